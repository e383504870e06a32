#pragma once

#include <QRectF>

class QImage;
class QPainter;

namespace corvalen {

// The soft black shadow a rounded rectangle casts: the shape blurred with a near-Gaussian of the given
// radius (its spread is about half the radius), offset, at an opacity. Shadows are made at a reduced
// scale and cached by size, corner and radius, so painting one each frame of an animation stays cheap.
class DropShadow {
public:
    DropShadow() = delete;

    static void paint(QPainter& painter, const QRectF& shape, double corner, double opacity, double radius,
                      QPointF offset);

    // The shadow of a shape `size` logical pixels big, at `scale` image pixels to one, with the blur's
    // margin on every side. A large shape's is put together from the blurred corners of a small one.
    static QImage image(QSizeF size, double corner, double radius, double scale);
    // The same, blurring the whole shape.
    static QImage blurredImage(QSizeF size, double corner, double radius, double scale);
    // How far the blur reaches beyond the shape, in logical pixels.
    static double margin(double radius);
};

} // namespace corvalen
