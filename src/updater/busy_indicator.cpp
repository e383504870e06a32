/*
 * Turns a three-quarter arc by 30 degrees every 50 ms, a full turn in 12 ticks or 0.6 s. The timer
 * runs only between a show and a hide event, so a hidden indicator asks for no repaints.
 */
#include "updater/busy_indicator.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {

BusyIndicator::BusyIndicator(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::foreground(Theme::Foreground::secondary, this), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Arc angles are in sixteenths of a degree and grow counter-clockwise, so the negated start
    // makes the arc turn clockwise.
    painter.drawArc(circle, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent*)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

} // namespace corvalen
