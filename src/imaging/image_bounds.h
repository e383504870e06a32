#pragma once

#include <QImage>
#include <QSize>

namespace corvalen::ImageBounds {

// The size scaled down to at most `maxDimension` on its longest side, keeping the aspect ratio (the
// shorter side rounded, at least 1); a size within the bound is kept. Never enlarges.
QSize fitted(QSize size, int maxDimension);

// The image smoothly scaled to `fitted` of its size; the same image when it is within the bound.
QImage fitted(const QImage& image, int maxDimension);

} // namespace corvalen::ImageBounds
