/*
 * Copies the current pair's name, position and pairing hint out of the model and paints them on
 * one line. Five model signals lead to refresh, which rebuilds all three strings together and asks
 * for a repaint; painting and measuring then use these strings and not the model. Name and
 * position are drawn in full, while the hint takes the room left and is elided to fit.
 */
#include "stage/caption_row.h"

#include "model/app_model.h"
#include "theme/theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace corvalen {
namespace {

QFont nameFont()
{
    return Theme::font(Theme::TextStyle::callout, QFont::Medium);
}

QFont positionFont()
{
    return Theme::font(Theme::TextStyle::callout);
}

QFont hintFont()
{
    return Theme::font(Theme::TextStyle::caption);
}

} // namespace

CaptionRow::CaptionRow(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list fixes one type for the loop variable, so a signal added here must have the same
    // signature as the others.
    for (auto changed : {&AppModel::indexChanged, &AppModel::queueChanged, &AppModel::folderChanged,
                         &AppModel::frontSuffixChanged, &AppModel::backSuffixChanged})
        connect(&model, changed, this, &CaptionRow::refresh);
    refresh();
}

QString CaptionRow::expectedBackName(const QString& displayName, const QString& frontSuffix,
                                     const QString& backSuffix)
{
    const int dot = int(displayName.lastIndexOf(QLatin1Char('.')));
    // A leading dot starts a hidden name, not an extension.
    const bool hasExtension = dot > 0;
    QString base = hasExtension ? displayName.left(dot) : displayName;
    const QString extension = hasExtension ? displayName.mid(dot + 1) : QString();
    // With suffixes _a and _b, scan_a.jpg loses _a and becomes scan_b.jpg, while scan.jpg has
    // nothing to strip and also becomes scan_b.jpg. The match is case-sensitive.
    if (!frontSuffix.isEmpty() && base.endsWith(frontSuffix))
        base.chop(frontSuffix.size());
    QString name = base + (backSuffix.isEmpty() ? QStringLiteral("_b") : backSuffix);
    if (!extension.isEmpty())
        name += "." + extension;
    return name;
}

void CaptionRow::refresh()
{
    // Without a current pair all three strings become empty, and paintEvent then draws nothing.
    const std::optional<PhotoPair> pair = m_model.currentPair();
    m_name = pair ? pair->displayName() : QString();
    m_position = pair ? QStringLiteral("%1 of %2").arg(m_model.index() + 1).arg(m_model.count()) : QString();
    m_hint = pair && !pair->hasBack()
                 ? "No back found. Name a scan "
                       + expectedBackName(m_name, m_model.frontSuffix(), m_model.backSuffix()) + " to pair it."
                 : QString();
    setAccessibleName(QStringList{m_name, m_position, m_hint}.join(QLatin1Char(' ')).trimmed());
    update();
}

QSize CaptionRow::sizeHint() const
{
    const double height = std::max(QFontMetricsF(nameFont()).height(), QFontMetricsF(hintFont()).height());
    // The hint is left out of the width because it can be elided.
    const double width = QFontMetricsF(nameFont()).horizontalAdvance(m_name) + spacing
                         + Theme::monospacedDigitsWidth(positionFont(), m_position) + spacing;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize CaptionRow::minimumSizeHint() const
{
    // Zero lets a layout squeeze the row narrower than its text.
    return QSize(0, sizeHint().height());
}

void CaptionRow::paintEvent(QPaintEvent*)
{
    if (m_name.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = Theme::foreground(Theme::Foreground::primary, this);
    const QColor secondary = Theme::foreground(Theme::Foreground::secondary, this);
    // Each text sits on one shared baseline.
    const QFontMetricsF nameMetrics(nameFont());
    // Centres the name's ascent and descent: a height of 20 with ascent 12 and descent 4 gives 14,
    // so the text spans 2 to 18.
    const double baseline = std::round((height() + nameMetrics.ascent() - nameMetrics.descent()) / 2);
    double x = 0;
    painter.setFont(nameFont());
    painter.setPen(primary);
    painter.drawText(QPointF(x, baseline), m_name);
    x += nameMetrics.horizontalAdvance(m_name) + spacing;

    painter.setFont(positionFont());
    painter.setPen(secondary);
    Theme::drawMonospacedDigits(painter, QPointF(x, baseline), m_position);
    x += Theme::monospacedDigitsWidth(positionFont(), m_position) + spacing;

    if (m_hint.isEmpty())
        return;
    // The flexible space after the hint keeps at least the spacing.
    const double room = width() - x - spacing;
    // A row too narrow for the hint drops it altogether.
    if (room <= 0)
        return;
    painter.setFont(hintFont());
    painter.drawText(QPointF(x, baseline), QFontMetricsF(hintFont()).elidedText(m_hint, Qt::ElideMiddle, room));
}

void CaptionRow::changeEvent(QEvent* event)
{
    // Colours are looked up while painting, so a repaint is enough to follow a new palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvalen
