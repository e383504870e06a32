/*
 * Checks how a PlaceMap's camera follows the model's place and which mouse actions on the map set
 * a place. The rule for the camera is tested first as a plain function and then in a live window,
 * where moves are animated and the camera is read after waitForCamera. A single click sets its
 * place only after the double-click interval, so the mouse tests wait for that too. The last test
 * opens the larger picker and closes it again with Escape.
 */
#include "panels/place_map.h"

#include "map/slippy_map.h"
#include "panels/map_ghost_control.h"
#include "panels/map_zoom_stepper.h"
#include "panels/pin_mark.h"
#include "panels/place_views_fixture.h"

#include <QLineEdit>

namespace corvalen::test {
namespace {

class PlaceMapTest : public PlaceViewsFixture {
protected:
    // A timeout is recorded as a failure but does not end the calling test, because EXPECT_TRUE
    // only notes it and goes on.
    void waitForCamera(PlaceMap& map)
    {
        // Until the move has ended and the view has heard of it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !map.map().isAnimating() && map.visible() == map.map().region(); }, 2000));
    }
};

TEST(PlaceMapFollow, JumpsFromFarOutStaysWhenWellInsideAndCentresOtherwise)
{
    // An empty `camera` means that the view stays where it is.
    struct Case {
        MapRegion visible;
        GeoPoint place;
        std::optional<MapRegion> camera;
    };
    // A latitude span above 3.84 jumps to the place with a span of 0.32. Otherwise the distance
    // from the centre decides: 0.3 in a span of 1.0 is well inside and nothing moves, while 0.5
    // lies on the edge and the place is centred. The new region uses the shorter span both ways,
    // so 1.0 by 1.6 becomes 1.0 by 1.0. In a span of 3.84 the same 0.5 is well inside.
    for (const Case& c : {
             Case{PlaceMap::defaultRegion, {48.85, 2.35}, MapRegion{48.85, 2.35, 0.32, 0.32}},
             Case{{48.0, 2.0, 1.0, 1.6}, {48.3, 2.5}, std::nullopt},
             Case{{48.0, 2.0, 1.0, 1.6}, {48.5, 2.0}, MapRegion{48.5, 2.0, 1.0, 1.0}},
             Case{{48.0, 2.0, 3.84, 6.0}, {48.5, 2.0}, std::nullopt}, // exactly 3.84 is not far out
             Case{{48.0, 2.0, 3.85, 6.0}, {48.5, 2.0}, MapRegion{48.5, 2.0, 0.32, 0.32}},
         }) {
        EXPECT_EQ(PlaceMap::followed(c.visible, c.place), c.camera) << c.visible.latitudeDelta;
    }
}

TEST_F(PlaceMapTest, TheCameraFollowsThePlaceAndTheZoomButtonsStep)
{
    // Set before the map exists, so the map has to open on the place and not merely react to a
    // change.
    model->setPlace(GeoPoint(48.85, 2.35));
    PlaceMap& map = show<PlaceMap>();
    waitForCamera(map);
    EXPECT_NEAR(map.map().region().latitude, 48.85, 1e-9);
    EXPECT_NEAR(map.map().region().latitudeDelta, 0.32, 1e-4) << "the short side shows the working span";
    EXPECT_TRUE(map.pin()->isVisible());

    const MapRegion before = map.visible();
    model->setPlace(GeoPoint(48.9, 2.4)); // well inside
    waitForCamera(map);
    // Compared exactly: a place well inside must not shift the camera even slightly.
    EXPECT_EQ(map.visible(), before);
    // This lies 0.65 degrees north of the centre at 48.85, far beyond the 0.16 that half the span
    // covers.
    model->setPlace(GeoPoint(49.5, 2.4));
    waitForCamera(map);
    EXPECT_NEAR(map.map().region().latitude, 49.5, 1e-9);
    model->clearPlace();
    waitForCamera(map);
    EXPECT_NEAR(map.map().region().latitude, 49.5, 1e-9) << "clearing leaves the camera";
    EXPECT_FALSE(map.pin()->isVisible());

    const double span = map.visible().latitudeDelta;
    map.zoomStepper()->zoomInButton()->click();
    waitForCamera(map);
    EXPECT_NEAR(map.visible().latitudeDelta, span / 2, span * 1e-4);
    // Two clicks without a wait between them: the second has to build on the target of the first,
    // not on the point its animation has reached. From half the span, two doublings give twice the
    // span.
    map.zoomStepper()->zoomOutButton()->click();
    map.zoomStepper()->zoomOutButton()->click();
    waitForCamera(map);
    EXPECT_NEAR(map.visible().latitudeDelta, span * 2, span * 1e-4);
}

TEST_F(PlaceMapTest, ASingleClickSetsTheClickedPlaceAndClearsTheRailFocus)
{
    model->setPlace(GeoPoint(-33.87, 151.21));
    PlaceMap& map = show<PlaceMap>();
    waitForCamera(map);
    focus.setField(RailField::caption);
    const QPoint at(60, 40);
    // Taken before the click, while the camera rests, as the coordinate the click must produce.
    const auto expected = map.map().coordinate(at);
    QTest::mouseClick(&map.map(), Qt::LeftButton, {}, at);
    EXPECT_EQ(focus.field(), std::nullopt);
    EXPECT_EQ(model->place(), GeoPoint(-33.87, 151.21)) << "a single click waits out the interval";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->place() != GeoPoint(-33.87, 151.21); }));
    // Turning the place back into a pixel shows that the camera has not moved and that the pin
    // sits under the click.
    const QPointF landed = map.map().point(*model->place());
    EXPECT_NEAR(landed.x(), at.x(), 1e-6);
    EXPECT_NEAR(landed.y(), at.y(), 1e-6);
    EXPECT_EQ(model->place(), expected);
    EXPECT_TRUE(places.history().isEmpty()) << "a map click is recorded only by a save";
}

TEST_F(PlaceMapTest, NeitherADragNorADoubleClickDropsAPin)
{
    PlaceMap& map = show<PlaceMap>();
    const QPoint from(100, 60);
    QTest::mousePress(&map.map(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&map.map(), from + QPoint(30, 10));
    QTest::mouseRelease(&map.map(), Qt::LeftButton, {}, from + QPoint(30, 10));
    // Without this wait the check would pass merely because a pin was not due yet.
    waitPastClickInterval();
    EXPECT_EQ(model->place(), std::nullopt);

    QTest::mouseClick(&map.map(), Qt::LeftButton, {}, from);
    QTest::mouseDClick(&map.map(), Qt::LeftButton, {}, from);
    QTest::mouseRelease(&map.map(), Qt::LeftButton, {}, from);
    waitPastClickInterval();
    EXPECT_EQ(model->place(), std::nullopt) << "the double click also drops the first click's pin";
}

TEST_F(PlaceMapTest, TheGhostControlOpensTheLargerPickerOnTheRegionInView)
{
    model->setPlace(GeoPoint(48.85, 2.35));
    PlaceMap& map = show<PlaceMap>();
    waitForCamera(map);
    // Counts both changes, the opening and the closing, hence the 2 at the end.
    QSignalSpy expanded(&map, &PlaceMap::expandedChanged);
    EXPECT_EQ(map.expandControl()->toolTip(), "Open a bigger map");
    map.expandControl()->click();
    ASSERT_TRUE(map.isExpanded());
    ASSERT_TRUE(map.picker());
    EXPECT_TRUE(map.picker()->isVisible());
    EXPECT_EQ(map.picker()->windowModality(), Qt::WindowModal);
    // The picker takes over the span of the small map but opens no wider than 0.32 degrees.
    EXPECT_NEAR(map.picker()->visible().latitudeDelta, std::min(0.32, map.visible().latitudeDelta), 1e-9);
    // Escape closes the picker without choosing anything, so the model's place has to stay as it
    // was.
    QTest::keyClick(map.picker(), Qt::Key_Escape);
    EXPECT_FALSE(map.isExpanded());
    EXPECT_EQ(expanded.count(), 2);
    EXPECT_EQ(model->place(), GeoPoint(48.85, 2.35));
}

} // namespace
} // namespace corvalen::test
