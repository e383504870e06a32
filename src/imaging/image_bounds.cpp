/*
 * Works out bounded sizes and decode divisors, and scales images to them.
 */
#include "imaging/image_bounds.h"

#include <algorithm>
#include <cmath>

namespace corvalen::ImageBounds {

QSize fitted(QSize size, int maxDimension)
{
    const int longest = std::max(size.width(), size.height());
    if (longest <= maxDimension || longest <= 0 || maxDimension <= 0)
        return size;
    // For 4000 by 3000 and a bound of 1000 the scale is 0.25, giving 1000 by 750.
    const double scale = double(maxDimension) / longest;
    const auto side = [&](int length) { return std::max(1, int(std::lround(length * scale))); };
    return {side(size.width()), side(size.height())};
}

int reducedDecodeDivisor(QSize stored, int maxDimension)
{
    const int longest = std::max(stored.width(), stored.height());
    int divisor = 1;
    // With a longest side of 4000 and a bound of 900, 2000 and 1000 still cover it but 500 does
    // not, so the divisor is 4.
    while (divisor < 8 && longest / (divisor * 2) >= maxDimension)
        divisor *= 2;
    return divisor;
}

QSize reduced(QSize stored, int divisor)
{
    return {std::max(1, stored.width() / divisor), std::max(1, stored.height() / divisor)};
}

QImage fitted(const QImage& image, int maxDimension)
{
    const QSize target = fitted(image.size(), maxDimension);
    if (target == image.size())
        return image;
    // The target already carries the ratio, with its rounding.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace corvalen::ImageBounds
