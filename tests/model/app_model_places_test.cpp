// Places, map clicks, place search, rotations and the two background checks of the model.

#include "model/app_model_fixture.h"

#include "imaging/image_loader.h"
#include "imaging/ocr_store.h"
#include "places/nominatim_place_search.h"
#include "support/exiftool.h"
#include "support/http_test_server.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

namespace corvalen::test {
namespace {

// Drives a real AppModel over small JPEG files in a temporary folder and checks both what the
// model reports and what ends up in the files, the session and the places store. Place searches
// and orientation checks are mostly answered by fakes, so a test decides whether a result arrives
// before or after a click, a move, a save or a hand turn. A test first makes its files and sets
// the fakes' answers, then opens the folder, because opening starts the background work. Results
// reach the model through the event loop, so the tests wait with helpers that keep that loop
// running.
class AppModelPlacesTest : public AppModelFixture {
protected:
    // Runs before the test body, and the fixture's constructor builds no model, so the interval is
    // in place before any model exists. The style hint belongs to the application, not to one
    // model.
    void SetUp() override
    {
        // A short double-click interval keeps the click tests quick; the gate takes it at creation.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(80);
    }

    // Runs the event loop until a map click's interval has certainly passed: a timer started after
    // the click's and due later has fired.
    static void waitPastTheClickInterval()
    {
        QEventLoop loop;
        // With the 80 ms from SetUp this fires after 180 ms. The loop has to run meanwhile, as a
        // plain sleep would keep the model's own timer from firing.
        QTimer::singleShot(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100),
                           &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Evaluates the condition on the test's thread between rounds of event processing and returns
    // as soon as it holds. After 10 seconds it gives false, so a result that never comes fails the
    // caller's assertion instead of hanging the run.
    static bool waitFor(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 10000);
    }
};

TEST_F(AppModelPlacesTest, ChosenPlacesGoIntoTheHistoryWithTheirNames)
{
    makePrints(1);
    AppModel& model = openScans();
    QSignalSpy relayed(&model, &AppModel::placesChanged);
    model.apply(GeoPoint(38.7, -9.1), QStringLiteral("Lisboa"));
    EXPECT_EQ(model.place(), GeoPoint(38.7, -9.1));
    ASSERT_EQ(places.history().size(), 1);
    EXPECT_EQ(places.history().first().name, "Lisboa");
    EXPECT_GE(relayed.count(), 1) << "the places store's changes reach the model's observers";

    model.saveCurrentPlace("Home");
    ASSERT_EQ(places.places().size(), 1);
    EXPECT_EQ(places.places().first().point(), GeoPoint(38.7, -9.1));
    model.clearPlace();
    EXPECT_EQ(model.place(), std::nullopt);
    // The place was just cleared, so this call has nothing to store and the list keeps its single
    // entry.
    model.saveCurrentPlace("Nothing");
    EXPECT_EQ(places.places().size(), 1) << "no place, nothing saved";

    // Saved places are numbered from 1 here: "Home" was saved first and "Cabin" second, so 2 picks
    // Cabin, and 3 is past the end and leaves the place as it was.
    places.addPlace("Cabin", GeoPoint(61.2, 24.5));
    model.applySavedPlace(2);
    EXPECT_EQ(model.place(), GeoPoint(61.2, 24.5));
    EXPECT_EQ(places.history().first().name, "Cabin");
    model.applySavedPlace(3);
    EXPECT_EQ(model.place(), GeoPoint(61.2, 24.5)) << "no third saved place";
    // The two entries are Lisboa and Cabin. Saving a place under a name adds nothing to the
    // history, nor does asking for a saved place that does not exist.
    EXPECT_EQ(places.history().size(), 2);
}

TEST_F(AppModelPlacesTest, SingleMapClickSettlesAfterTheIntervalAndDoubleClicksSetNothing)
{
    makePrints(1);
    AppModel& model = openScans();
    QSignalSpy placeChanges(&model, &AppModel::placeChanged);
    model.clickMap(GeoPoint(1, 1));
    EXPECT_EQ(model.place(), std::nullopt) << "not before the interval";
    ASSERT_TRUE(waitFor([&] { return model.place().has_value(); }));
    EXPECT_EQ(model.place(), GeoPoint(1, 1));
    EXPECT_TRUE(places.history().isEmpty()) << "a map click is recorded only by a save";

    // Two quick clicks, and a click with a count of two: none of them drops a pin, also once every
    // timer they started has run.
    const double clicked = ClickGate<GeoPoint>::uptime();
    model.clickMap(GeoPoint(2, 2));
    model.clickMap(GeoPoint(2, 2));
    model.clickMap(GeoPoint(3, 3), 2);
    // Cleared after the clicks, so that the count below covers just what their timers do later.
    // Counting signals also catches a pin that is set and then replaced, which comparing the final
    // place alone would miss.
    placeChanges.clear();
    ASSERT_TRUE(waitFor([&] { return ClickGate<GeoPoint>::uptime() > clicked + 0.3; }));
    EXPECT_EQ(placeChanges.count(), 0);
    EXPECT_EQ(model.place(), GeoPoint(1, 1));
}

TEST_F(AppModelPlacesTest, PendingClickIsFlushedByMovesAndSavesAndDroppedBySkipsAndPlaceChoices)
{
    const QStringList fronts = makePrints(4, false);
    AppModel& model = openScans();

    model.clickMap(GeoPoint(10, 10));
    // The move has to settle the waiting click before it loads the next print. In the other order
    // the click would land on print02, which the check for an empty place below rules out.
    model.goNext();
    EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg").latitude, 10.0) << "flushed into the left print";
    EXPECT_EQ(model.place(), std::nullopt);

    model.clickMap(GeoPoint(20, 20));
    model.saveAndNext();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_NEAR(exifTool(fronts[1])["GPS:GPSLatitude"].toDouble(), 20.0, 1e-6) << "flushed into the save";

    // The save has moved on to print03. The skip leads to print04, and index 2, counted from zero,
    // returns to print03, which would show the pin if the skip had kept the click.
    model.clickMap(GeoPoint(30, 30));
    model.skipAndNext();
    model.go(2);
    EXPECT_EQ(model.place(), std::nullopt) << "the skip's load dropped the click";

    // Each place choice drops the click still pending: once its interval has passed, the place is still
    // the choice's.
    places.addPlace("Cabin", GeoPoint(61.2, 24.5));
    // Each row pairs a way of choosing a place with the place expected afterwards. The rows run on
    // the same print one after another, so each starts from the place the row before it left.
    const struct {
        const char* name;
        std::function<void()> choose;
        std::optional<GeoPoint> chosen;
    } choices[] = {
        {"apply", [&] { model.apply(GeoPoint(50, 50)); }, GeoPoint(50, 50)},
        {"applySavedPlace", [&] { model.applySavedPlace(1); }, GeoPoint(61.2, 24.5)},
        {"clearPlace", [&] { model.clearPlace(); }, std::nullopt},
    };
    for (const auto& choice : choices) {
        model.clickMap(GeoPoint(40, 40));
        choice.choose();
        waitPastTheClickInterval();
        EXPECT_EQ(model.place(), choice.chosen) << choice.name;
    }

    // Leaves several timers behind: a click turned into a double click, and a click dropped by
    // clearing the place. The place is empty afterwards, so the wait below can end only when a
    // click settles, and the spy made after the clearing must count exactly one change.
    model.clickMap(GeoPoint(60, 60));
    model.clickMap(GeoPoint(61, 61), 2);
    model.clickMap(GeoPoint(70, 70));
    model.clearPlace();
    // A click after the others settles alone; every earlier timer has found nothing to settle.
    QSignalSpy placeChanges(&model, &AppModel::placeChanged);
    model.clickMap(GeoPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return model.place().has_value(); }));
    EXPECT_EQ(model.place(), GeoPoint(5, 5));
    EXPECT_EQ(placeChanges.count(), 1);
}

TEST_F(AppModelPlacesTest, PlaceSearchShowsResultsOrItsMessages)
{
    makePrints(1);
    AppModel& model = openScans();
    // The place of the current print is handed to the searcher as the point to search near, as
    // checked on the recorded call below.
    model.setPlace(GeoPoint(38.7, -9.1));

    model.setSearchText("  \t");
    model.searchPlaces();
    EXPECT_TRUE(search.calls.isEmpty()) << "blank text searches nothing";
    EXPECT_FALSE(model.isSearching());
    EXPECT_EQ(model.problem(), std::nullopt);

    model.setSearchText("  Lisbon\n");
    model.searchPlaces();
    ASSERT_EQ(search.calls.size(), 1);
    EXPECT_EQ(search.calls[0].query, "Lisbon");
    EXPECT_EQ(search.calls[0].near, GeoPoint(38.7, -9.1));
    EXPECT_TRUE(model.isSearching());
    // Answering only completes the future. The model learns of it when the event loop delivers the
    // notification, hence the wait before the results are read.
    search.answer(0, {PlaceSearchResult("Lisboa", "Portugal", GeoPoint(38.7, -9.1))});
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    ASSERT_EQ(model.searchResults().size(), 1);
    EXPECT_EQ(model.searchResults().first().name, "Lisboa");
    EXPECT_EQ(model.problem(), std::nullopt);

    // The trailing space must be gone from the message too, not only from the query.
    model.setSearchText("Atlantis ");
    model.searchPlaces();
    search.answer(1, {});
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    EXPECT_TRUE(model.searchResults().isEmpty());
    EXPECT_EQ(model.problem(), "No place matched \"Atlantis\".");

    // Searching again with unchanged text starts a new call, so the failure goes to call 2, after
    // the answers to calls 0 and 1.
    model.searchPlaces();
    search.fail(2);
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    EXPECT_EQ(model.problem(), "Could not look that place up. Check the connection and try again.");

    model.clearSearch();
    EXPECT_EQ(model.searchText(), "");
    EXPECT_TRUE(model.searchResults().isEmpty());
}

enum class PlaceSetBy { coordinates, savedPlace, mapClick };

class SearchProblemAfterPlace : public AppModelPlacesTest, public ::testing::WithParamInterface<PlaceSetBy> {};

// The message comes from a search that matched nothing. It must outlast clearing the place and go
// once a place is set, whichever of the three ways sets it.
TEST_P(SearchProblemAfterPlace, AFailedSearchsMessageGoesOnceThePlaceIsSet)
{
    makePrints(1);
    AppModel& model = openScans();
    places.addPlace("Home", GeoPoint(38.7, -9.1));
    model.setSearchText("Atlantis");
    model.searchPlaces();
    search.answer(0, {});
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    ASSERT_TRUE(model.problem());
    model.clearPlace();
    EXPECT_TRUE(model.problem()) << "taking the place off sets nothing";

    switch (GetParam()) {
    case PlaceSetBy::coordinates: model.setPlace(GeoPoint(10, 20)); break;
    case PlaceSetBy::savedPlace: model.applySavedPlace(1); break;
    // A click sets the place only after the double-click interval, so the message may still stand
    // until then. The other two ways set it at once and need no wait.
    case PlaceSetBy::mapClick:
        model.clickMap(GeoPoint(5, 5));
        ASSERT_TRUE(waitFor([&] { return model.place().has_value(); }));
        break;
    }
    EXPECT_EQ(model.problem(), std::nullopt);
}

// Each value runs as a test of its own with a fresh fixture, so the saved place "Home" is number 1
// every time.
INSTANTIATE_TEST_SUITE_P(Ways, SearchProblemAfterPlace,
                         ::testing::Values(PlaceSetBy::coordinates, PlaceSetBy::savedPlace, PlaceSetBy::mapClick));

TEST_F(AppModelPlacesTest, OverlappingSearchesLetTheLastToFinishWin)
{
    // No folder is opened: searching works without a current print.
    AppModel& model = makeModel();
    model.setSearchText("first");
    model.searchPlaces();
    model.setSearchText("second");
    model.searchPlaces();
    // The calls are answered in reverse order. The later search ends the searching state while the
    // earlier one still runs, and the earlier one's answer then replaces the results without
    // bringing that state back.
    search.answer(1, {PlaceSearchResult("Second", std::nullopt, GeoPoint(2, 2))});
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); })) << "the first to finish ends the searching state";
    EXPECT_EQ(model.searchResults().first().name, "Second");
    search.answer(0, {PlaceSearchResult("First", std::nullopt, GeoPoint(1, 1))});
    ASSERT_TRUE(waitFor([&] { return model.searchResults().first().name == "First"; }));
    EXPECT_FALSE(model.isSearching());

    // A search whose searcher gives up without an answer counts as failed.
    model.searchPlaces();
    // The recorded call holds the last reference, so this destroys the promise. Qt then cancels
    // and finishes its future without a result, and reading a result from it would be an error, so
    // the model has to tell this case from an empty list.
    search.calls[2].promise.reset();
    ASSERT_TRUE(waitFor([&] { return !model.isSearching(); }));
    EXPECT_EQ(model.problem(), "Could not look that place up. Check the connection and try again.");

    // One still running when the model goes reaches nobody. A watcher of our own, started after the
    // model's, sees the answer delivered, so any handler the model left behind has run by then and
    // touched freed memory (which the sanitizer build reports).
    model.searchPlaces();
    QFutureWatcher<QList<PlaceSearchResult>> ours;
    QSignalSpy delivered(&ours, &QFutureWatcherBase::finished);
    ours.setFuture(search.calls[3].promise->future());
    // The local reference hides the fixture's member of the same name, hence the explicit this.
    // The reference dangles from here on and must not be used again.
    this->model.reset();
    search.answer(3, {});
    EXPECT_TRUE(delivered.wait(5000));
}

TEST_F(AppModelPlacesTest, SearchThroughTheNominatimServiceOnALoopbackServer)
{
    HttpTestServer server;
    server.setReply("/search", {200, R"([{"lat":"38.7077507","lon":"-9.1365919","name":"Lisboa",
                                          "display_name":"Lisboa, Portugal"}])"});
    // Replaces the fake searcher with the real one, so the request's query and the parsing of the
    // reply are covered as well. The reply gives its coordinates as strings, which must come out
    // as numbers.
    NominatimPlaceSearch nominatim(server.url("/search"));
    model = std::make_unique<AppModel>(defaults, places, nullptr, nominatim);
    model->setSearchText("Lisbon");
    model->searchPlaces();
    ASSERT_TRUE(waitFor([&] { return !model->isSearching(); }));
    ASSERT_EQ(model->searchResults().size(), 1);
    EXPECT_EQ(model->searchResults().first().name, "Lisboa");
    EXPECT_NEAR(model->searchResults().first().point.latitude(), 38.7077507, 1e-9);
    EXPECT_EQ(server.requests().value(0).query().queryItemValue("q"), "Lisbon");
    // The searcher and the server are locals that end with this body, while the model is a member
    // that would live until the fixture's destructor. Resetting it here keeps it from outliving
    // the searcher it was given.
    model.reset();
}

TEST_F(AppModelPlacesTest, HandTurnsActOnTheFocusedSideAndAreSaved)
{
    const QStringList fronts = makePrints(2);
    AppModel& model = openScans();
    model.rotateRight();
    model.rotateRight();
    // Turns add up: two quarter turns to the right make 180 degrees. The later right turn of the
    // front brings it to 270, which is the same as left.
    EXPECT_EQ(model.frontRotation(), PhotoRotation::upsideDown);
    // While a side is lifted, a turn without an argument goes to that side. Naming the side, as
    // the call for the front does below, overrides this.
    model.setLiftedSide(PrintSide::back);
    model.rotateLeft();
    EXPECT_EQ(model.backRotation(), PhotoRotation::left);
    model.rotateRight(PrintSide::front);
    EXPECT_EQ(model.frontRotation(), PhotoRotation::left);
    EXPECT_EQ(model.visualRotation(PrintSide::front), PhotoRotation::left);
    saveAndWait(model);
    const QList<QJsonObject> tags = exifTool({fronts[0], scan("print01_b.jpg")});
    // In EXIF, 8 means the image must be turned 270 degrees clockwise to be shown upright, which
    // is the model's left.
    EXPECT_EQ(tags[0]["IFD0:Orientation"].toInt(), 8);
    EXPECT_EQ(tags[1]["IFD0:Orientation"].toInt(), 8);

    // Loading the print again takes the rotations from the files: no visual turn left.
    model.go(0);
    // The saved turn is now the file's own rotation. The visual rotation is only what the model
    // adds to that base, so it falls back to none while the rotation as a whole stays left.
    EXPECT_EQ(model.frontBaseRotation(), PhotoRotation::left);
    EXPECT_EQ(model.visualRotation(PrintSide::front), PhotoRotation::none);
    EXPECT_EQ(model.liftedSide(), std::nullopt) << "every load lowers the lifted side";
}

TEST_F(AppModelPlacesTest, BackRotationOfAPrintWithoutBackIsNotWritten)
{
    const QString front = makeJpeg("single.jpg");
    AppModel& model = openScans();
    // The model accepts the turn although this print has no back file. The save must leave it out
    // of the request, and the front must keep orientation 1, upright, instead of receiving the
    // back's turn.
    model.rotateRight(PrintSide::back);
    EXPECT_EQ(model.backRotation(), PhotoRotation::right);
    saveAndWait(model);
    EXPECT_EQ(exifTool(front)["IFD0:Orientation"].toInt(), 1);
    EXPECT_EQ(model.engine().undoStack().last().request->backRotation, std::nullopt);
}

// The checks run one at a time, front before back, so a result that shows tells that every check
// started before it has reported.
TEST_F(AppModelPlacesTest, OrientationProposalsTurnUntouchedSidesOfTheLoadedPrint)
{
    // Scans are known to the fake classifier by their widths.
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("a_b.jpg", Qt::white, 42);
    makeJpeg("b_a.jpg", Qt::blue, 43);
    makeJpeg("c_a.jpg", Qt::green, 44);
    makeJpeg("d_a.jpg", Qt::cyan, 45);
    // A proposal is a clockwise angle with a confidence. 41 and 42 are applied, 42 exactly at the
    // limit of 0.5; 43 proposes no turn; 44 stays just under the limit; 45 is applied on top of a
    // file that is already upside down.
    fakes->propose(41, {90, 0.9});
    fakes->propose(42, {180, 0.5});
    fakes->propose(43, {0, 0.99});
    fakes->propose(44, {270, 0.49});
    fakes->propose(45, {90, 0.6});
    // Half a turn keeps the width at 45, so the fake still recognises the print. A quarter turn
    // could swap width and height.
    stamp(scan("d_a.jpg"), MetadataWrite{std::nullopt, "00:00:00", {}, {}, PhotoRotation::upsideDown});
    AppModel& model = openScans();
    ASSERT_TRUE(waitFor([&] { return model.autoTurnedSides().size() == 2; }));
    EXPECT_EQ(model.frontRotation(), PhotoRotation::right);
    EXPECT_EQ(model.backRotation(), PhotoRotation::upsideDown) << "a confidence of 0.5 is enough";
    EXPECT_EQ(model.visualRotation(PrintSide::front), PhotoRotation::right);

    // No turn, or too little confidence: never applied. The base of an applied turn is the file's own.
    model.go(1);
    // Passing through the third print queues its check before that of the fourth. When the fourth
    // print's turn shows, the two skipped prints have therefore been judged too, and their lack of
    // a turn below is a decision, not a delay.
    model.go(2);
    model.go(3);
    ASSERT_TRUE(waitFor([&] { return !model.autoTurnedSides().isEmpty(); }));
    // The file's 180 degrees plus the proposed 90 make 270, which is left. Only the added 90
    // counts as the visual turn.
    EXPECT_EQ(model.frontRotation(), PhotoRotation::left);
    EXPECT_EQ(model.visualRotation(PrintSide::front), PhotoRotation::right);
    model.go(1);
    EXPECT_TRUE(model.autoTurnedSides().isEmpty());
    model.go(2);
    EXPECT_TRUE(model.autoTurnedSides().isEmpty());
    EXPECT_EQ(model.frontRotation(), PhotoRotation::none);

    // Back on the first print the cached results apply at once, without another detection.
    model.go(0);
    EXPECT_EQ(model.autoTurnedSides(), (SideSet{PrintSide::front, PrintSide::back}));
    EXPECT_EQ(model.frontRotation(), PhotoRotation::right);
    // Five files, one detection each: the revisits above ran none again.
    EXPECT_EQ(fakes->detections, 5);

    // A hand turn takes the side out of the automatic ones.
    model.rotateLeft(PrintSide::front);
    EXPECT_EQ(model.autoTurnedSides(), SideSet{PrintSide::back});
    EXPECT_EQ(model.frontRotation(), PhotoRotation::none);
}

TEST_F(AppModelPlacesTest, ResultForAPrintTheUserLeftIsCachedAndAppliedOnReturn)
{
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("b_a.jpg", Qt::blue, 43);
    makeJpeg("c_a.jpg", Qt::green, 44);
    fakes->propose(41, {90, 0.9});
    fakes->propose(44, {270, 0.9});
    // Set before the model opens, so the first print's check is held until the user has already
    // moved on.
    fakes->holding = true;
    AppModel& model = openScans();
    model.go(1);
    fakes->gate.release(3);
    model.go(2);
    // The third print's turn shows last, as the checks run in order, so the first print's result
    // has arrived by now while another print was loaded.
    ASSERT_TRUE(waitFor([&] { return !model.autoTurnedSides().isEmpty(); }));
    EXPECT_EQ(model.frontRotation(), PhotoRotation::left);
    model.go(1);
    EXPECT_TRUE(model.autoTurnedSides().isEmpty());
    model.go(0);
    EXPECT_EQ(model.autoTurnedSides(), SideSet{PrintSide::front}) << "the late result was cached";
    EXPECT_EQ(model.frontRotation(), PhotoRotation::right);
    EXPECT_EQ(fakes->detections, 3);
}

TEST_F(AppModelPlacesTest, HandTurnedSideKeepsTheUsersRotation)
{
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("a_b.jpg", Qt::white, 42);
    fakes->propose(41, {90, 0.9});
    fakes->propose(42, {90, 0.9});
    fakes->holding = true;
    AppModel& model = openScans();
    // Both detections are still held, so the hand turn surely comes before any result. Waiting for
    // the back alone to be turned is enough, as the front's result is reported before it and has
    // been turned down by then.
    model.rotateLeft(PrintSide::front);
    fakes->gate.release(2);
    ASSERT_TRUE(waitFor([&] { return model.autoTurnedSides() == SideSet{PrintSide::back}; }));
    EXPECT_EQ(model.frontRotation(), PhotoRotation::left);
    EXPECT_EQ(model.backRotation(), PhotoRotation::right);
}

TEST_F(AppModelPlacesTest, SavingAFileDropsItsCachedOrientation)
{
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("b_a.jpg", Qt::blue, 43);
    fakes->propose(41, {90, 0.9});
    AppModel& model = openScans();
    // Waits until the result is applied, so there is a cached entry for the save to drop.
    ASSERT_TRUE(waitFor([&] { return !model.autoTurnedSides().isEmpty(); }));
    saveAndWait(model);
    // The save moved on to the second print, whose check is the second detection. Once it is
    // counted, a third can only come from going back.
    ASSERT_TRUE(waitFor([&] { return fakes->detections == 2; }));
    model.go(0);
    // Read straight after the move, before the event loop runs again: a cached result would have
    // been applied within the move itself.
    EXPECT_TRUE(model.autoTurnedSides().isEmpty()) << "nothing cached for the saved file";
    ASSERT_TRUE(waitFor([&] { return fakes->detections == 3; })) << "it is checked again";
}

// A check that began before its file was saved judged the image as it was: a result that arrives
// after the save is neither kept nor applied on return to the print.
TEST_F(AppModelPlacesTest, CheckOfAFileSavedMeanwhileIsNotCached)
{
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("b_a.jpg", Qt::blue, 43);
    fakes->propose(41, {90, 0.9});
    fakes->holding = true;
    AppModel& model = openScans();
    ASSERT_TRUE(waitFor([&] { return fakes->started == 1; })) << "the front's check has its preview";
    model.rotateRight(PrintSide::front); // upright by hand before the check reports
    saveAndWait(model);
    // Holding ends before the release, so the held check takes its release from the gate and the
    // later ones, including the repeat at the end, pass without waiting.
    fakes->holding = false;
    fakes->gate.release(2);
    ASSERT_TRUE(waitFor([&] { return fakes->detections == 2; }));
    // The fake counts a detection on the worker's thread before its result reaches the model.
    // These 50 ms of event loop give the outdated result time to arrive, so that its rejection is
    // really tested.
    QTest::qWait(50);
    model.go(0);
    EXPECT_TRUE(model.autoTurnedSides().isEmpty());
    // Applying the old proposal of 90 degrees to the saved quarter turn would give upside down.
    EXPECT_EQ(model.frontRotation(), PhotoRotation::right) << "the saved turn, not turned again";
    ASSERT_TRUE(waitFor([&] { return fakes->detections == 3; })) << "the saved file is checked afresh";
}

TEST_F(AppModelPlacesTest, SweepMarksPrintsDatedOnDiskInBatchesOfSixteen)
{
    const QStringList fronts = makePrints(40, false);
    for (const QString& front : fronts)
        stampDate(front, "1960");
    AppModel& model = makeModel();
    // The spy has to exist before the folder is opened, or the first batch could be missed. Forty
    // files give changes at 16, 32 and 40.
    QSignalSpy changes(&model, &AppModel::datedOnDiskChanged);
    model.open(scans());
    ASSERT_TRUE(waitFor([&] { return model.datedOnDisk().size() == 40; }));
    EXPECT_EQ(changes.count(), 3) << "after the 16th and 32nd files and at the end";
    EXPECT_TRUE(model.hasDateOnDisk(39));
    EXPECT_TRUE(waitFor([&] { return !model.images().cachedThumbnail(fronts[39]).isNull(); }))
        << "the sweep prefetches the thumbnails";

    // Acts on the current print, the first one after opening. Its name must leave the set with the
    // file.
    model.moveToTrash();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_FALSE(model.datedOnDisk().contains("print01_a.jpg"));
}

TEST_F(AppModelPlacesTest, SuffixChangeDuringASweepDropsItsBatches)
{
    // Dated fronts "_a" with undated backs "_b", except the last back. Turning the back suffix into
    // "_a" makes the backs the prints: the old sweep's names must not arrive. The old sweep is held
    // after it handed over its first batch, so that batch is sure to be waiting when the suffix changes.
    for (int number = 1; number <= 40; ++number) {
        const QString stem = QStringLiteral("p%1").arg(number, 2, 10, QLatin1Char('0'));
        stampDate(makeJpeg(stem + "_a.jpg"), "1960");
        makeJpeg(stem + "_b.jpg");
    }
    stampDate(scan("p40_b.jpg"), "1961");
    // The 17th front is the first one after a full batch of 16, so the sweep stops with one batch
    // handed over and more to come. The name is set before the model opens because the worker
    // reads it without the lock.
    fakes->sweepHoldsAt = scan("p17_a.jpg");
    AppModel& model = openScans();
    // Blocks this thread without running the event loop, so the first batch stays undelivered
    // until after the suffix change.
    ASSERT_TRUE(fakes->sweepReached.tryAcquire(1, 10000));
    model.setBackSuffix("_a");
    fakes->sweepGate.release();
    ASSERT_EQ(model.count(), 40);
    EXPECT_EQ(model.currentPair()->displayName(), "p01_b.jpg");
    ASSERT_TRUE(waitFor([&] { return !model.datedOnDisk().isEmpty(); }));
    // Any name ending in "_a.jpg" here would come from the old sweep, either from the waiting
    // batch or from the files it read after its release. The only dated file among the new prints
    // is the last.
    EXPECT_EQ(model.datedOnDisk(), QSet<QString>{"p40_b.jpg"});
}

TEST_F(AppModelPlacesTest, BackTextIsTheTrimmedRecognisedTextUnlessTheCaptionSaysIt)
{
    makePrints(2);
    const QString back = scan("print01_b.jpg");
    {
        std::lock_guard guard(fakes->lock);
        // Only the first back gets a text. The second is missing from the map, so the fake reads
        // it as an empty string, which the end of this test relies on.
        fakes->backTexts.insert(back, "  Grandma, 1962\n");
    }
    AppModel& model = makeModel();
    QSignalSpy relayed(&model, &AppModel::recognitionChanged);
    model.open(scans());
    ASSERT_TRUE(waitFor([&] { return model.ocr().text(back).has_value(); }));
    EXPECT_GE(relayed.count(), 1);
    EXPECT_FALSE(model.isReadingBack());
    EXPECT_EQ(model.backText(), "Grandma, 1962");
    // The caption differs from the reading only by spaces at the ends, so it counts as saying the
    // same and the text is no longer offered.
    model.setCaption("Grandma, 1962 ");
    EXPECT_EQ(model.backText(), std::nullopt);
    EXPECT_TRUE(waitFor([&] { return model.ocr().text(scan("print02_b.jpg")).has_value(); }))
        << "then the backs after it";
    model.go(1);
    EXPECT_EQ(model.backText(), std::nullopt) << "an empty reading gives no text";
}

} // namespace
} // namespace corvalen::test
