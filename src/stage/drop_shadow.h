#pragma once

#include <QRectF>

class QPainter;

namespace corvalen {

// The soft black shadow a rounded rectangle casts: the shape blurred with a near-Gaussian of the given
// radius (its spread is about half the radius), offset, at an opacity. Blurred shapes are cached by
// size, corner and radius, and rendered at a reduced scale when the blur is wide, so painting one each
// frame of an animation stays cheap.
class DropShadow {
public:
    DropShadow() = delete;

    static void paint(QPainter& painter, const QRectF& shape, double corner, double opacity, double radius,
                      QPointF offset);
};

} // namespace corvalen
