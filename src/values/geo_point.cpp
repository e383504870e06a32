#include "values/geo_point.h"

#include <algorithm>
#include <cmath>

namespace corvalen {

namespace {

double finiteClamped(double value, double limit)
{
    return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0;
}

} // namespace

GeoPoint::GeoPoint(double latitude, double longitude)
    : m_latitude(finiteClamped(latitude, 90)), m_longitude(finiteClamped(longitude, 180))
{
}

QString GeoPoint::roundedKey() const
{
    // asprintf formats in the C locale, so the decimal separator is always a full stop.
    return QString::asprintf("%.4f,%.4f", m_latitude, m_longitude);
}

size_t qHash(const GeoPoint& point, size_t seed) noexcept
{
    // qHash(double) already hashes 0.0 and -0.0 alike, as equality demands.
    return qHashMulti(seed, point.latitude(), point.longitude());
}

} // namespace corvalen
