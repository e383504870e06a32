/*
 * Paints a map pin in three layers: a fading shadow, a disc in the accent colour and a white ring
 * over the disc's rim. The measures depend on each other, since the shadow's radius and offset
 * must fit into the margin around the disc.
 */
#include "panels/pin_mark.h"

#include "theme/theme.h"

#include <QPainter>
#include <QRadialGradient>

namespace corvalen {
namespace {

constexpr double shadowRadius = 2;
constexpr double shadowOffset = 1;
constexpr double shadowOpacity = 0.35;
constexpr double ringWidth = 2.5;
// Room for the shadow on every side; even so that the disc's centre is the widget's.
constexpr int margin = 4;

} // namespace

PinMark::PinMark(QWidget* parent) : QWidget(parent)
{
    // Clicks on the pin go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize PinMark::sizeHint() const
{
    // 14 + 2 * 4 = 22, so 11 on each side of the centre; the shadow reaches 7 + 2 + 1 = 10 below
    // it.
    const int side = int(diameter) + 2 * margin;
    return QSize(side, side);
}

void PinMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = diameter / 2;

    const QPointF shadowCentre = centre + QPointF(0, shadowOffset);
    QRadialGradient shadow(shadowCentre, radius + shadowRadius);
    // (7 - 2) / (7 + 2) = 0.56: the shadow is at full strength up to 5 from its centre and fades
    // to nothing at 9.
    const double edge = (radius - shadowRadius) / (radius + shadowRadius);
    shadow.setColorAt(0, QColor(0, 0, 0, int(255 * shadowOpacity)));
    shadow.setColorAt(edge, QColor(0, 0, 0, int(255 * shadowOpacity)));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(shadowCentre, radius + shadowRadius, radius + shadowRadius);

    painter.setBrush(Theme::accent.current(this));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(Qt::white, ringWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen paints half its width on either side of the path, so a path at 7 - 1.25 = 5.75 covers
    // 4.5 to 7 and stays within the disc.
    const double ring = radius - ringWidth / 2;
    painter.drawEllipse(centre, ring, ring);
}

} // namespace corvalen
