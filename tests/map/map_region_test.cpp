/*
 * Checks two rules of a map region given as centre and spans: which points count as well inside
 * it, and how far one zoom step may shrink or widen it.
 */
#include "map/map_region.h"

#include <gtest/gtest.h>

namespace corvalen {
namespace {

TEST(MapRegion, ContainsWhatLiesWithinFourTenthsOfTheSpan)
{
    const MapRegion region{48.0, 2.0, 1.0, 1.6};
    struct Case {
        GeoPoint point;
        bool inside;
    };
    // Latitude 48 with a span of 1 reaches from 47.6 to 48.4, longitude 2 with a span of 1.6 from
    // 1.36 to 2.64, limits included.
    for (const Case& c : {Case{{48.3, 2.5}, true}, Case{{48.4, 2.64}, true}, Case{{48.5, 2.0}, false},
                          Case{{47.5, 2.0}, false}, Case{{48.0, 2.65}, false}, Case{{48.0, 1.36}, true}}) {
        EXPECT_EQ(region.contains(c.point), c.inside) << c.point.latitude() << ", " << c.point.longitude();
    }
}

TEST(MapRegion, StepScalesBothSpansWithinTheirLimitsAroundTheSameCentre)
{
    struct Case {
        MapRegion from;
        double factor;
        double latitudeDelta;
        double longitudeDelta;
    };
    // The latitude span is limited first, to 0.0015..120, and the longitude follows the factor
    // that is left: 0.002 * 0.5 is raised to 0.0015, a factor of 0.75, so 0.003 becomes 0.00225.
    // The longitude then has its own ceiling of 360, which cuts 320 * 1.2 = 384.
    for (const Case& c : {
             Case{{10, 20, 0.002, 0.003}, 0.5, 0.0015, 0.00225},
             Case{{10, 20, 100, 200}, 2.0, 120, 240},
             Case{{10, 20, 100, 320}, 2.0, 120, 360},
             Case{{10, 20, 1.0, 1.6}, 0.5, 0.5, 0.8},
             Case{{10, 20, 1.0, 1.6}, 2.0, 2.0, 3.2},
             Case{{10, 20, 0, 0.001}, 2.0, 0.0015, 360}, // a zero span counts as 1e-9
         }) {
        const MapRegion stepped = c.from.stepped(c.factor);
        EXPECT_DOUBLE_EQ(stepped.latitude, 10);
        EXPECT_DOUBLE_EQ(stepped.longitude, 20);
        EXPECT_DOUBLE_EQ(stepped.latitudeDelta, c.latitudeDelta) << c.from.latitudeDelta << " × " << c.factor;
        EXPECT_DOUBLE_EQ(stepped.longitudeDelta, c.longitudeDelta) << c.from.longitudeDelta << " × " << c.factor;
    }
}

} // namespace
} // namespace corvalen
