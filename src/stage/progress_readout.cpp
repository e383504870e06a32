/*
 * Paints a count text with a rounded progress bar to its right. Text, size hint and bar are all
 * computed from the two stored counts when asked for, so a change of counts only has to announce a
 * new size and a repaint. The size hint and the painting measure the text with the same font and
 * digit function, which keeps the bar inside the fixed-size widget.
 */
#include "stage/progress_readout.h"

#include "theme/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvalen {
namespace {

QFont readoutFont()
{
    return Theme::font(Theme::TextStyle::callout);
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, color);
}

} // namespace

ProgressReadout::ProgressReadout(int dated, int total, QWidget* parent)
    : QWidget(parent), m_dated(dated), m_total(total)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void ProgressReadout::setCounts(int dated, int total)
{
    if (dated == m_dated && total == m_total)
        return;
    m_dated = dated;
    m_total = total;
    setAccessibleName(text());
    // The hint depends on the text's width, so going from 9 to 10 needs room for another digit.
    updateGeometry();
    update();
}

QString ProgressReadout::text() const
{
    return QStringLiteral("%1 of %2 dated").arg(m_dated).arg(m_total);
}

double ProgressReadout::fillWidth(int dated, int total)
{
    // A total of zero would divide by zero, so it gives an empty bar. With 30 of 120 the fill is
    // 22.5 of 90; 130 of 120 is capped at 90.
    if (total <= 0)
        return 0;
    return std::min(double(dated) / double(total), 1.0) * trackWidth;
}

QSize ProgressReadout::sizeHint() const
{
    const double textWidth = Theme::monospacedDigitsWidth(readoutFont(), text());
    return QSize(int(std::ceil(textWidth + spacing + trackWidth)), int(std::ceil(QFontMetricsF(readoutFont()).height())));
}

void ProgressReadout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(readoutFont());
    // Centres the text between ascent and descent: a height of 20 with ascent 12 and descent 4
    // puts the baseline at 14, so the text spans 2 to 18.
    const double baseline = std::round((height() + metrics.ascent() - metrics.descent()) / 2);
    painter.setFont(readoutFont());
    painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
    Theme::drawMonospacedDigits(painter, QPointF(0, baseline), text());

    const double left = Theme::monospacedDigitsWidth(readoutFont(), text()) + spacing;
    const QRectF track(left, (height() - trackHeight) / 2, trackWidth, trackHeight);
    QColor trackColor = Theme::foreground(Theme::Foreground::primary, this);
    trackColor.setAlphaF(0.1);
    fillCapsule(painter, track, trackColor);
    const double fill = fillWidth();
    if (fill > 0)
        fillCapsule(painter, QRectF(track.topLeft(), QSizeF(fill, trackHeight)), Theme::accent.current(this));
}

void ProgressReadout::changeEvent(QEvent* event)
{
    // Colours are looked up while painting, so a palette change needs only a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvalen
