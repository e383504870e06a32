/*
 * Paints a pill-shaped, slightly see-through background with a soft shadow, all inside its own
 * widget. The widget is larger than the pill by shadowMargin on every side, and capsule() takes
 * that margin off again for painting. The layers go from back to front: shadow, fill, edge line.
 */
#include "panels/map_ghost_background.h"

#include "theme/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvalen {
namespace {

constexpr double fillOpacity = 0.88;
constexpr double shadowOpacity = 0.18;
constexpr double shadowRadius = 2;
constexpr double shadowOffset = 1;

void addCapsule(QPainterPath& path, const QRectF& rect)
{
    // Half the shorter side makes the two ends full semicircles: 26 by 24 gives a radius of 12.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
}

} // namespace

MapGhostBackground::MapGhostBackground(QWidget* parent) : QWidget(parent)
{
    // A layout on this widget starts inside these margins, so it can have zero margins of its own
    // and still keep its controls on the capsule.
    setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
}

QRectF MapGhostBackground::capsule() const
{
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void MapGhostBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsule();
    // A shadow of radius 2: a few widening rings of fading black under the capsule.
    painter.setPen(Qt::NoPen);
    // The rings spread by 2, 1.33 and 0.67, each with an alpha of 15; where they overlap the black
    // adds up, so it is darkest next to the capsule. The furthest reach is downwards, 2 + 1 = 3,
    // which is all of shadowMargin: a larger radius or offset needs a larger margin.
    for (int step = 3; step >= 1; --step) {
        const double spread = shadowRadius * step / 3;
        QPainterPath ring;
        addCapsule(ring, shape.translated(0, shadowOffset).adjusted(-spread, -spread, spread, spread));
        painter.setBrush(QColor(0, 0, 0, int(255 * shadowOpacity / 3)));
        painter.drawPath(ring);
    }
    QPainterPath body;
    addCapsule(body, shape);
    QColor fill = Theme::bar.current(this);
    fill.setAlphaF(fillOpacity);
    painter.fillPath(body, fill);
    QPainterPath edge;
    addCapsule(edge, shape.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Theme::hairline.current(this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(edge);
}

} // namespace corvalen
