#pragma once

#include <QImage>
#include <QSize>

namespace corvalen::ImageBounds {

// The size scaled down to at most `maxDimension` on its longest side, keeping the aspect ratio (the
// shorter side rounded, at least 1); a size within the bound is kept. Never enlarges.
QSize fitted(QSize size, int maxDimension);

// libjpeg-turbo decodes fast only at 1/2, 1/4 and 1/8 scale (and in full): the largest of these
// divisors (1, 2, 4 or 8) that still leaves the longest side at least `maxDimension`.
int reducedDecodeDivisor(QSize stored, int maxDimension);
// The size divided by such a divisor, rounded down, at least 1 on each side.
QSize reduced(QSize stored, int divisor);

// The image smoothly scaled to `fitted` of its size; the same image when it is within the bound.
QImage fitted(const QImage& image, int maxDimension);

} // namespace corvalen::ImageBounds
