/*
 * Drives a map widget against a local HTTP server and checks projection, mouse and wheel handling,
 * the annotation, the disk cache and the offline look. Tiles of the position look carry their own
 * pixel position and a checksum in their colours, so a grabbed picture can be held against the
 * projection's formulas. Tests that need tiles paint the map repeatedly until nothing is pending.
 * The end of a camera movement arrives later as a signal, so tests wait for it through the event
 * loop.
 */
#include "map/slippy_map.h"

#include "support/http_test_server.h"
#include "support/tile_fixtures.h"
#include "theme/theme.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace corvalen {
namespace {

using test::HttpTestServer;
namespace TileFixtures = test::TileFixtures;

// Maps are locals of the test bodies, so they are destroyed before the server and the cache folder
// they use.
class SlippyMapTest : public ::testing::Test {
protected:
    std::unique_ptr<SlippyMap> makeMap(const QString& tiles, QSize size = QSize(400, 300))
    {
        // Every map of one test gets the same cache folder; the disk cache tests rely on that.
        auto map = std::make_unique<SlippyMap>(tiles, nullptr, cache.path());
        map->resize(size);
        map->show();
        return map;
    }

    // Paints until every tile in view has arrived or failed.
    static bool waitForTiles(SlippyMap& map)
    {
        // The grab comes first because an unpainted map may have nothing pending yet. A tile still
        // missing when nothing is pending keeps the loop going until the ten seconds run out and
        // the result is false.
        return QTest::qWaitFor([&] {
            map.grab();
            return map.tiles().pendingCount() == 0 && map.missingTiles() == 0;
        }, 10000);
    }

    QTemporaryDir cache;
    HttpTestServer server;
};

// The tile pixel at a coordinate, worked out here from the projection's formulas.
struct TilePixel {
    // x and y number the tile; column and row are the pixel inside its 256 by 256 square.
    int x, y, column, row;
};

TilePixel tilePixelAt(const GeoPoint& point, int zoom)
{
    // The world is 256 pixels wide at zoom 0 and doubles with each level. At zoom 1 the point 0, 0
    // lies at pixel 256, 256 of 512, which is tile 1, 1 at column 0, row 0.
    const double world = 256.0 * std::exp2(zoom);
    const double phi = point.latitude() * std::numbers::pi / 180.0;
    const double x = (point.longitude() + 180.0) / 360.0 * world;
    // Web Mercator's northing, divided by pi, runs from -1 to 1 over the square map. It is
    // subtracted from 1 because latitude grows upwards and pixel rows grow downwards.
    const double y = (1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0 * world;
    return {int(std::floor(x / 256)), int(std::floor(y / 256)), int(std::floor(std::fmod(x, 256.0))),
            int(std::floor(std::fmod(y, 256.0)))};
}

TEST_F(SlippyMapTest, TheCoordinateOfAPointIsTheOneDrawnThereAtEveryZoomAndLatitude)
{
    const QString tiles = TileFixtures::serve(server, TileFixtures::Look::position);
    auto map = makeMap(tiles);
    for (const MapRegion& region : {MapRegion{0, 0, 60, 60}, MapRegion{48.8566, 2.3522, 0.32, 0.32},
                                    MapRegion{-33.87, 151.21, 0.01, 0.01}, MapRegion{64.15, -21.94, 2, 2},
                                    MapRegion{39.5, -98.35, 42, 42}, MapRegion{-54.8, -68.3, 0.0015, 0.0015}}) {
        map->setRegion(region);
        ASSERT_TRUE(waitForTiles(*map));
        const QImage picture = map->grab().toImage();
        // A region can give a fractional zoom while tiles exist only at whole levels; the nearest
        // level is the one expected on screen.
        const int zoom = int(std::lround(map->zoom()));
        int checked = 0;
        for (int px = 20; px < map->width(); px += 37) {
            for (int py = 10; py < map->height() - 20; py += 29) {
                // The middle of the pixel, since the colour read below stands for the whole pixel
                // and not its corner.
                const QPointF where(px + 0.5, py + 0.5);
                const auto coordinate = map->coordinate(where);
                ASSERT_TRUE(coordinate);
                const QPointF back = map->point(*coordinate);
                EXPECT_NEAR(back.x(), where.x(), 1e-6);
                EXPECT_NEAR(back.y(), where.y(), 1e-6);
                const TilePixel expected = tilePixelAt(*coordinate, zoom);
                if (expected.column < 3 || expected.column > 252 || expected.row < 3 || expected.row > 252)
                    continue; // smoothing mixes the neighbouring tile in at the edges
                const QRgb drawn = picture.pixel(px, py);
                EXPECT_NEAR(qRed(drawn), expected.column, 2) << region.latitude << " at " << px << "," << py;
                EXPECT_NEAR(qGreen(drawn), expected.row, 2) << region.latitude << " at " << px << "," << py;
                const int count = 1 << zoom;
                // Red and green give only the place within a tile; the checksum tells which tile
                // it is. Columns repeat around the world, so x is wrapped: at zoom 2, column -1
                // becomes 3. Rows do not repeat and stay as they are.
                EXPECT_EQ(qBlue(drawn), TileFixtures::checksum(zoom, (expected.x % count + count) % count, expected.y));
                ++checked;
            }
        }
        // On a 400 by 300 map the grid has 11 by 10 points, less those skipped near tile edges.
        // Without this floor a run that skipped them all would pass.
        EXPECT_GT(checked, 40);
        const MapRegion shown = map->region();
        EXPECT_NEAR(shown.latitude, region.latitude, 1e-9);
        EXPECT_NEAR(shown.longitude, region.longitude, 1e-9);
        // The whole region shows: one span fits exactly, the other is wider.
        EXPECT_GE(shown.latitudeDelta, region.latitudeDelta * 0.999);
        EXPECT_GE(shown.longitudeDelta, region.longitudeDelta * 0.999);
    }
    for (const HttpTestServer::Request& request : server.requests())
        EXPECT_EQ(request.header("User-Agent"), "Corvalen/" CORVALEN_VERSION);
}

TEST_F(SlippyMapTest, ADragPansWithoutAClickAndEndsOneCameraChange)
{
    auto map = makeMap(TileFixtures::serve(server, TileFixtures::Look::position));
    map->setRegion({48.85, 2.35, 0.32, 0.32});
    QTest::qWait(20);
    QSignalSpy clicks(map.get(), &SlippyMap::clicked);
    QSignalSpy ended(map.get(), &SlippyMap::cameraChangeEnded);
    const QPoint from(200, 150), to(240, 175);
    // Remembers the place under the press: the drag is right when this place ends up under the
    // release point, 40 pixels right and 25 down.
    const auto grabbed = map->coordinate(from);
    QTest::mousePress(map.get(), Qt::LeftButton, {}, from);
    // Five moves of 8 by 5 pixels, the last one landing on the release point.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(map.get(), from + (to - from) * step / 5);
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(ended.wait(1000));
    EXPECT_EQ(clicks.count(), 0);
    // The wait returns at the first signal; the count shows that the five moves had not each ended
    // a change of their own.
    EXPECT_EQ(ended.count(), 1);
    const QPointF nowAt = map->point(*grabbed);
    EXPECT_NEAR(nowAt.x(), to.x(), 0.5);
    EXPECT_NEAR(nowAt.y(), to.y(), 0.5);
}

TEST_F(SlippyMapTest, ClicksCarryTheirCountAndASmallTremorIsNoDrag)
{
    auto map = makeMap(TileFixtures::serve(server, TileFixtures::Look::position));
    QSignalSpy clicks(map.get(), &SlippyMap::clicked);
    const QPoint at(120, 80);
    QTest::mousePress(map.get(), Qt::LeftButton, {}, at);
    // One pixel each way has to stay below the drag threshold, or the release would not count as a
    // click.
    QTest::mouseMove(map.get(), at + QPoint(1, 1));
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, at + QPoint(1, 1));
    QTest::mouseDClick(map.get(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, at);
    ASSERT_EQ(clicks.count(), 2);
    // Argument 0 of the signal is the position and argument 1 the click count.
    EXPECT_EQ(clicks.at(0).at(1).toInt(), 1);
    EXPECT_EQ(clicks.at(1).at(1).toInt(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toPointF(), QPointF(at));
}

TEST_F(SlippyMapTest, WheelZoomKeepsThePointUnderThePointer)
{
    auto map = makeMap(TileFixtures::serve(server, TileFixtures::Look::position));
    map->setRegion({48.85, 2.35, 0.32, 0.32});
    QSignalSpy ended(map.get(), &SlippyMap::cameraChangeEnded);
    // Setting the region ends a camera change too. Waiting for it here leaves the later wait to
    // the wheel's own change.
    ASSERT_TRUE(ended.wait(1000));
    const QPointF pointer(90, 60);
    const auto under = map->coordinate(pointer);
    const double zoom = map->zoom();
    // An angle of 240 is two notches of a common wheel, at 120 each, and is expected to zoom in by
    // one whole level.
    QWheelEvent wheel(pointer, map->mapToGlobal(pointer), {}, QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map.get(), &wheel);
    EXPECT_NEAR(map->zoom(), zoom + 1, 1e-9);
    const QPointF nowAt = map->point(*under);
    EXPECT_NEAR(nowAt.x(), pointer.x(), 1e-6);
    EXPECT_NEAR(nowAt.y(), pointer.y(), 1e-6);
    ASSERT_TRUE(ended.wait(1000));
    EXPECT_NEAR(ended.last().at(0).value<MapRegion>().latitudeDelta, map->region().latitudeDelta, 1e-12);
}

TEST_F(SlippyMapTest, InAScrollingPageThePlainWheelGoesOnToThePageAndCtrlWheelZooms)
{
    auto map = makeMap(TileFixtures::unreachableTemplate());
    map->setRegion({48.85, 2.35, 0.32, 0.32});
    map->setWheelScrollsPage(true);
    const double zoom = map->zoom();
    const QPointF pointer(90, 60);
    // Sends one notch and reports whether the map kept it. The event is built anew each time, so
    // acceptance does not carry over from the turn before.
    const auto turn = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(pointer, map->mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(map.get(), &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn(Qt::NoModifier)) << "an ignored wheel event travels on to the scrolling parent";
    EXPECT_EQ(map->zoom(), zoom);
    EXPECT_TRUE(turn(Qt::ControlModifier));
    // One notch is half a level, in step with the two notches for one level in the test above.
    EXPECT_NEAR(map->zoom(), zoom + 0.5, 1e-9);
}

TEST_F(SlippyMapTest, TheAnnotationSitsCentredOnItsCoordinateAndHidesWithout)
{
    auto map = makeMap(TileFixtures::serve(server, TileFixtures::Look::position));
    map->setRegion({48.85, 2.35, 0.32, 0.32});
    auto* pin = new QWidget;
    pin->resize(14, 14);
    map->setAnnotation(pin);
    EXPECT_FALSE(pin->isVisible());
    const GeoPoint place(48.9, 2.3);
    map->setAnnotationCoordinate(place);
    EXPECT_TRUE(pin->isVisible());
    // QRect::center() rounds down: 14 pixels starting at 0 give 6, while the true middle is 7. The
    // added half and the tolerance of one pixel absorb that.
    EXPECT_NEAR(pin->geometry().center().x() + 0.5, map->point(place).x(), 1);
    EXPECT_NEAR(pin->geometry().center().y() + 0.5, map->point(place).y(), 1);
    // Moves the map without setting the coordinate again, so the pin has to follow the camera by
    // itself.
    map->setRegion({48.95, 2.4, 0.32, 0.32});
    EXPECT_NEAR(pin->geometry().center().y() + 0.5, map->point(place).y(), 1);
    map->setAnnotationCoordinate(std::nullopt);
    EXPECT_FALSE(pin->isVisible());
}

TEST_F(SlippyMapTest, ASecondViewOfTheSameTilesComesFromTheDiskCache)
{
    const QString tiles = TileFixtures::serve(server, TileFixtures::Look::position);
    const MapRegion region{51.5, -0.12, 0.1, 0.1};
    {
        // The block destroys the first map, so the second one cannot draw on tiles held by a
        // living widget.
        auto first = makeMap(tiles);
        first->setRegion(region);
        ASSERT_TRUE(waitForTiles(*first));
        EXPECT_GT(first->drawnTiles(), 0);
    }
    const qsizetype fetched = server.requestCount("/tiles/");
    // Without this the equal counts below would also hold if no tile had ever been requested.
    ASSERT_GT(fetched, 0);
    auto second = makeMap(tiles);
    second->setRegion(region);
    ASSERT_TRUE(waitForTiles(*second));
    EXPECT_GT(second->drawnTiles(), 0);
    EXPECT_EQ(server.requestCount("/tiles/"), fetched);
    EXPECT_TRUE(second->showsAttribution());
    EXPECT_FALSE(second->showsOfflineLine());
}

TEST_F(SlippyMapTest, OfflineAnExpiredTileFromTheDiskCacheStillShows)
{
    const MapRegion region{51.5, -0.12, 0.1, 0.1};
    // Outlives the block because both maps need the same address template, though its server is
    // gone by the second.
    QString tiles;
    {
        HttpTestServer goingAway;
        // A max-age of 0 makes the tiles stale as soon as they are stored, so the second map finds
        // only expired ones.
        tiles = TileFixtures::serve(goingAway, TileFixtures::Look::position, "max-age=0");
        auto first = makeMap(tiles);
        first->setRegion(region);
        ASSERT_TRUE(waitForTiles(*first));
    }
    auto offline = makeMap(tiles);
    offline->setRegion(region);
    ASSERT_TRUE(waitForTiles(*offline));
    EXPECT_GT(offline->drawnTiles(), 0);
}

TEST_F(SlippyMapTest, WithTheServerDownThePlaceholderShowsAndNothingElse)
{
    auto map = makeMap(TileFixtures::unreachableTemplate());
    map->setRegion({48.85, 2.35, 0.32, 0.32});
    // waitForTiles would time out here, since it also wants no tile missing; this loop waits only
    // for the requests to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        map->grab();
        return map->tiles().pendingCount() == 0;
    }, 10000));
    EXPECT_EQ(map->drawnTiles(), 0);
    EXPECT_GT(map->missingTiles(), 0);
    const QImage picture = map->grab().toImage();
    // This point lies 50 pixels above the middle row, clear of the offline line, so only the
    // background shows.
    EXPECT_EQ(picture.pixelColor(200, 100), Theme::bar.current(map.get()));
    EXPECT_FALSE(map->showsAttribution()) << "no credit for tiles that never came";
    EXPECT_TRUE(map->showsOfflineLine());
    int inked = 0;
    // Counts the pixels of the middle row that differ from the background, which shows that
    // something is drawn there without depending on the font.
    for (int x = 0; x < picture.width(); ++x)
        inked += picture.pixelColor(x, picture.height() / 2) != Theme::bar.current(map.get());
    EXPECT_GT(inked, 20) << "the line is drawn across the middle";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1) << "no error dialog";
    // Failed tiles wait before they are asked for again.
    map->grab();
    EXPECT_EQ(map->tiles().pendingCount(), 0);
}

} // namespace
} // namespace corvalen
