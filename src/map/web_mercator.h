#pragma once

#include <QPointF>

namespace corvalen::WebMercator {

// The tiles' square: 256 pixels at zoom 0, twice as many each way at every next zoom level.
inline constexpr double tileSize = 256;
// The latitude at which the projection's square ends, north and south.
inline constexpr double maxLatitude = 85.0511287798066;

// The point on the world square of side 1 (x eastwards from −180°, y southwards from the top edge);
// latitudes beyond the square's edges are taken at the edge.
QPointF unitPoint(double latitude, double longitude);
// The latitude of a y on the unit square (0 … 1).
double latitude(double y);
// The longitude of an x on the unit square, brought into −180 … 180 (the world repeats sideways).
double longitude(double x);
// Pixels across the world at a zoom level.
double worldSize(double zoom);

} // namespace corvalen::WebMercator
