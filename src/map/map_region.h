#pragma once

#include "values/geo_point.h"

#include <QMetaType>

namespace corvalen {

// What a map shows: a centre and the span around it, in degrees.
struct MapRegion {
    double latitude = 0;
    double longitude = 0;
    double latitudeDelta = 0;
    double longitudeDelta = 0;

    // The point lies within 0.4 of the span from the centre on both axes: well inside, not at an edge.
    bool contains(const GeoPoint& point) const;
    // The same centre with the latitude span times the factor (kept within 0.0015 … 120) and the
    // longitude span scaled alike (kept within 0.0015 … 360): the zoom buttons' step.
    MapRegion stepped(double factor) const;

    friend bool operator==(const MapRegion&, const MapRegion&) = default;
};

} // namespace corvalen

Q_DECLARE_METATYPE(corvalen::MapRegion)
