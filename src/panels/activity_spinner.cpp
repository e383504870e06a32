/*
 * Draws a ring of eight ticks whose brightest one moves on every 90 ms, a full round in 720 ms.
 * The timer runs between show and hide events, so a hidden spinner asks for no repaints.
 */
#include "panels/activity_spinner.h"

#include "theme/theme.h"

#include <QPainter>

namespace corvalen {
namespace {
constexpr int ticks = 8;
constexpr int stepMs = 90;
} // namespace

ActivitySpinner::ActivitySpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % ticks;
        update();
    });
    m_timer.setInterval(stepMs);
}

void ActivitySpinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(QRectF(rect()).center());
    const QColor base = Theme::foreground(Theme::Foreground::primary, this);
    for (int tick = 0; tick < ticks; ++tick) {
        QColor color = base;
        // Steps since this tick was brightest; adding ticks keeps it from going negative. At
        // m_step 2, tick 2 has age 0 and alpha 0.85, while tick 3 has (2 - 3 + 8) % 8 = 7 and
        // alpha 0.15.
        const int age = (m_step - tick + ticks) % ticks;
        color.setAlphaF(0.85 - 0.1 * age);
        painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * tick / ticks);
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
        painter.restore();
    }
}

} // namespace corvalen
