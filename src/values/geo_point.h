#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace corvalen {

// A point on the earth in decimal degrees; made finite and clamped on construction, fixed after.
class GeoPoint {
public:
    // A value that is not finite becomes 0; then latitude is clamped to −90 … 90, longitude to −180 … 180.
    GeoPoint(double latitude = 0, double longitude = 0);

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }

    // "48.8584,2.2945": four decimals each, a full stop whatever the locale. Points with one key count
    // as the same place.
    QString roundedKey() const;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;

private:
    double m_latitude;
    double m_longitude;
};

size_t qHash(const GeoPoint& point, size_t seed = 0) noexcept;

} // namespace corvalen

template <>
struct std::hash<corvalen::GeoPoint> {
    size_t operator()(const corvalen::GeoPoint& point) const noexcept { return corvalen::qHash(point); }
};
