/*
 * Checks how GeoPoint cleans its coordinates, builds its four-decimal key and compares.
 * Construction settles the values once, and key, equality and hash then work on the settled ones,
 * so differing inputs can give equal points.
 */
#include "values/geo_point.h"

#include <QLocale>
#include <QSet>

#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace corvalen;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(GeoPointTest, ConstructionMakesFiniteThenClamps)
{
    struct Case {
        double latitude, longitude;
        double expectedLatitude, expectedLongitude;
    };
    // The order shows in the infinities: -infinity becomes 0 and not -90, because non-finite
    // values are replaced before clamping. The largest double is finite, so it clamps to 90.
    const Case cases[] = {
        {48.85837, 2.29448, 48.85837, 2.29448},
        {95, -200, 90, -180},
        {-90.5, 180.5, -90, 180},
        {infinity, -infinity, 0, 0},
        {notANumber, notANumber, 0, 0},
        {-infinity, 500, 0, 180},
        {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(), 90, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.latitude << ", " << c.longitude);
        const GeoPoint point(c.latitude, c.longitude);
        EXPECT_EQ(point.latitude(), c.expectedLatitude);
        EXPECT_EQ(point.longitude(), c.expectedLongitude);
    }
}

TEST(GeoPointTest, RoundedKey)
{
    EXPECT_EQ(GeoPoint(48.85837, 2.29448).roundedKey(), "48.8584,2.2945");
    // The value rounds to zero but keeps its sign, so this key differs from the one for latitude
    // 0.
    EXPECT_EQ(GeoPoint(-0.00001, 0).roundedKey(), "-0.0000,0.0000");
    EXPECT_EQ(GeoPoint(90, -180).roundedKey(), "90.0000,-180.0000");
    // 48.85661 and 48.85659 both round to 48.8566, so nearby points share a key.
    EXPECT_EQ(GeoPoint(48.85661, 2.35222).roundedKey(), GeoPoint(48.85659, 2.35218).roundedKey());
    EXPECT_NE(GeoPoint(48.8566, 2.3522).roundedKey(), GeoPoint(48.8567, 2.3522).roundedKey());
}

TEST(GeoPointTest, RoundedKeyIgnoresTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns null if the locale is not installed. The result is asserted only after both locales
    // are restored, so a failure does not leak German settings into later tests.
    const char* cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString key = GeoPoint(48.85837, 2.29448).roundedKey();
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(previous);
    ASSERT_NE(cLocale, nullptr) << "the locale de_DE.UTF-8 is missing; scripts/install-deps generates it";
    EXPECT_EQ(key, "48.8584,2.2945");
}

TEST(GeoPointTest, EqualityAndHash)
{
    EXPECT_EQ(GeoPoint(1, 2), GeoPoint(1, 2));
    EXPECT_NE(GeoPoint(1, 2), GeoPoint(2, 1));
    EXPECT_EQ(GeoPoint(95, 0), GeoPoint(90, 0));
    EXPECT_EQ(GeoPoint(0.0, 1), GeoPoint(-0.0, 1));
    EXPECT_EQ(qHash(GeoPoint(0.0, 1)), qHash(GeoPoint(-0.0, 1))); // equal values hash alike
    const QSet<GeoPoint> set{GeoPoint(1, 2), GeoPoint(1, 2), GeoPoint(2, 1)};
    EXPECT_EQ(set.size(), 2);
}
