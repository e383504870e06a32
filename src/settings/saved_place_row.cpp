/*
 * Shows one place and reports what the user does with it; it never changes the place in a store
 * itself. A press or a focused name field emits pressed, an edit emits renamed, and follow brings
 * the resulting place back in. A drag carries only the row's position as decimal text, so the
 * position must match the row's place in the list when the drop is handled.
 */
#include "settings/saved_place_row.h"

#include "theme/theme.h"
#include "theme/theme_text.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace corvalen {

namespace {

// The number key's badge: 18 by 18, accent at 0.16, invisible from the tenth place on.
class NumberBadge : public QWidget {
public:
    explicit NumberBadge(QString text) : m_text(std::move(text)) { setFixedSize(18, 18); }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_text.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::accent.current(this);
        fill.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        const QFont font = Theme::font(Theme::TextStyle::caption, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Theme::accent.current(this));
        const double width = Theme::monospacedDigitsWidth(font, m_text);
        const QFontMetricsF metrics(font);
        // Centres the digits in the 18-pixel square; y is the baseline, not the top. With an
        // ascent of 10 and a descent of 2 it is 13, so the text spans 3 to 15 and leaves 3 on
        // either side.
        const QPointF origin((18 - width) / 2, (18 + metrics.ascent() - metrics.descent()) / 2);
        Theme::drawMonospacedDigits(painter, origin, m_text);
    }

private:
    QString m_text;
};

QString coordinateText(const SavedPlace& place)
{
    // Rounds to four decimals: 48.85837 and 2.29448 give "48.8584, 2.2945".
    return QString::asprintf("%.4f, %.4f", place.latitude, place.longitude);
}

} // namespace

SavedPlaceRow::SavedPlaceRow(qsizetype position, const SavedPlace& place, QWidget* parent)
    : QWidget(parent)
    , m_position(position)
    , m_place(place)
{
    setObjectName(QStringLiteral("placeRow%1").arg(position));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(10);
    layout->addWidget(new NumberBadge(badge()));

    m_name = new QLineEdit(place.name);
    m_name->setObjectName("placeName");
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setFrame(false);
    m_name->setFont(Theme::font(Theme::TextStyle::body));
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette transparent = m_name->palette();
    // A transparent base lets the row's selection fill show through the field.
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(transparent);
    // The field takes its own clicks, so mousePressEvent does not see them; its focus is watched
    // instead.
    m_name->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so follow cannot send a rename
    // back.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { Q_EMIT renamed(m_place.id(), text); });
    layout->addWidget(m_name, 1);

    layout->addWidget(new ThemeText(coordinateText(place), Theme::monospacedFont(Theme::TextStyle::subheadline),
                                    Theme::Foreground::tertiary));
}

QString SavedPlaceRow::badge() const
{
    // Positions count from 0: 0 gives "1", 8 gives "9", and 9 gives an empty badge.
    return m_position <= 8 ? QString::number(m_position + 1) : QString();
}

QString SavedPlaceRow::coordinates() const
{
    return coordinateText(m_place);
}

void SavedPlaceRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SavedPlaceRow::follow(const SavedPlace& place)
{
    // Stored even while the field has focus, so later signals and coordinates() use the current
    // place.
    m_place = place;
    if (!m_name->hasFocus() && m_name->text() != place.name)
        m_name->setText(place.name);
}

void SavedPlaceRow::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent.current(this);
    fill.setAlphaF(0.22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 0, -2, 0), 5, 5);
}

void SavedPlaceRow::mousePressEvent(QMouseEvent* event)
{
    // Kept for the drag distance and as the hot spot. The base handler, which would ignore the
    // event, is not called, so the moves that follow come to this row.
    m_pressAt = event->position().toPoint();
    Q_EMIT pressed(m_place.id());
}

void SavedPlaceRow::mouseMoveEvent(QMouseEvent* event)
{
    // Small movements during a click do not start a drag: with a start distance of 10, a move of
    // (6, 3) adds up to 9 and is ignored, while (6, 4) reaches 10 and starts it.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* data = new QMimeData;
    data->setData(dragFormat, QByteArray::number(m_position));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressAt);
    // Returns only when the drag has ended, so the drop is handled while this function is still
    // running and the row must stay alive until then.
    drag->exec(Qt::MoveAction);
}

bool SavedPlaceRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && event->type() == QEvent::FocusIn)
        Q_EMIT pressed(m_place.id());
    // The event is only observed; passing on the base result lets the field handle its focus as
    // usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalen
