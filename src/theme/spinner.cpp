/*
 * Turns an arc over a faint ring by letting an endless animation write the angle and ask for a
 * repaint. The animation runs only between show and hide, so a hidden spinner costs no timer.
 */
#include "theme/spinner.h"

#include "theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace corvalen {

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

void Spinner::showEvent(QShowEvent*)
{
    // With reduced motion the arc is still drawn, but stands still.
    if (!Theme::reducedMotion())
        m_turn->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    m_turn->stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At least 1.5: a diameter of 16 gives 2, while 8 would give 1 and is raised.
    const double width = std::max(1.5, m_diameter / 8.0);
    const QRectF ring = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor track = Theme::foreground(Theme::Foreground::quaternary, this);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    QPen arc(Theme::foreground(Theme::Foreground::secondary, this), width);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock. The minus sign makes the
    // turn clockwise: an angle of 90 starts at -1440, six o'clock.
    painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

} // namespace corvalen
