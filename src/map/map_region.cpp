/*
 * Tests and scales a map's span in plain degrees.
 */
#include "map/map_region.h"

#include <algorithm>
#include <cmath>

namespace corvalen {

bool MapRegion::contains(const GeoPoint& point) const
{
    return std::abs(point.latitude() - latitude) <= 0.4 * latitudeDelta
           && std::abs(point.longitude() - longitude) <= 0.4 * longitudeDelta;
}

MapRegion MapRegion::stepped(double factor) const
{
    // Keeps a span of 0 from dividing by zero below.
    const double span = std::max(latitudeDelta, 1e-9);
    const double newLatitudeDelta = std::min(std::max(factor * span, 0.0015), 120.0);
    // Scales by the ratio left after clamping: 10 by 20 degrees with factor 0.5 gives 5 by 10.
    const double newLongitudeDelta = std::min(std::max(longitudeDelta * (newLatitudeDelta / span), 0.0015), 360.0);
    return MapRegion{latitude, longitude, newLatitudeDelta, newLongitudeDelta};
}

} // namespace corvalen
