/*
 * Converts between degrees and positions on the unit square in both directions, without any state;
 * a position times worldSize gives pixels.
 */
#include "map/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvalen::WebMercator {

QPointF unitPoint(double latitude, double longitude)
{
    const double clamped = std::clamp(latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180.0;
    const double x = (longitude + 180.0) / 360.0;
    const double y = (1.0 - std::asinh(std::tan(clamped)) / std::numbers::pi) / 2.0;
    return {x, y};
}

double latitude(double y)
{
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
}

double longitude(double x)
{
    // fmod keeps the sign of x: −0.25 stays −0.25 and needs the added 1 to become 0.75, which is
    // 90°, while 1.25 becomes 0.25, which is −90°.
    double wrapped = std::fmod(x, 1.0);
    if (wrapped < 0)
        wrapped += 1.0;
    double degrees = wrapped * 360.0 - 180.0;
    // Keep the world's east edge itself at 180 rather than −180.
    if (degrees == -180.0 && x > 0.5)
        degrees = 180.0;
    return degrees;
}

double worldSize(double zoom)
{
    return tileSize * std::exp2(zoom);
}

} // namespace corvalen::WebMercator
