/*
 * Drives the large map sheet as a user would, with mouse and keyboard, and checks what reaches the
 * model. The sheet keeps a draft place of its own: a map click sets it after the double-click
 * interval, a picked search result sets it at once with a name, and the use button hands it to the
 * model. Searches go through the model to a fake service, whose calls are answered by their number
 * in the order they were made. Since clicks and map movements take time, the tests wait for a
 * condition before they look at the draft or the map.
 */
#include "panels/big_place_picker.h"

#include "map/slippy_map.h"
#include "panels/place_views_fixture.h"
#include "panels/search_result_row.h"
#include "theme/theme_text.h"

#include <QLineEdit>
#include <QPushButton>

namespace corvalen::test {
namespace {

class BigPlacePickerTest : public PlaceViewsFixture {
protected:
    // Shows a new sheet over a new window and returns once the map stands still, because a pixel
    // means a fixed coordinate only then. A second call replaces the window, so a reference from
    // an earlier call must not be used afterwards.
    BigPlacePicker& open(const MapRegion& start = {48.85, 2.3, 2.5, 4})
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        picker = new BigPlacePicker(*model, start, tiles, window.get());
        picker->open();
        // The waits use EXPECT, since the ASSERT macros cannot be used in a function that returns
        // a value. A test therefore goes on after a wait that failed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->map().isAnimating(); }, 2000));
        return *picker;
    }

    // The point is in the map's own coordinates. The draft does not change on return, as the click
    // first has to outlast the double-click interval.
    void click(QPoint at) { QTest::mouseClick(&picker->map(), Qt::LeftButton, {}, at); }

    // The read-out's labels that are on screen, left to right.
    QStringList readout() const
    {
        QStringList shown;
        for (const char* name : {"readoutHint", "readoutName", "readoutPoint"}) {
            // A label that does not exist is left out just like a hidden one, so the list shows
            // what can be read on screen and nothing about the cause.
            const auto* label = picker->findChild<ThemeText*>(name);
            if (label && label->isVisible())
                shown.append(label->text());
        }
        return shown;
    }

    QList<SearchResultRow*> resultRows() const { return picker->resultsPanel()->findChildren<SearchResultRow*>(); }

    // The sheet of the latest open(), null before the first. It is created with the window as its
    // parent and is not deleted here.
    BigPlacePicker* picker = nullptr;
};

TEST(BigPlacePickerStart, CentresOnThePlaceAtMostAtTheWorkingSpanOrShowsTheStartRegion)
{
    // The span is the smaller of 0.32 and the start region's latitude span, used both ways: 2.5 is
    // cut to 0.32, while 0.1 by 0.15 below gives 0.1 by 0.1.
    EXPECT_EQ(BigPlacePicker::startRegion(GeoPoint(48.8, 2.3), {40, 0, 2.5, 4}), (MapRegion{48.8, 2.3, 0.32, 0.32}));
    EXPECT_EQ(BigPlacePicker::startRegion(GeoPoint(48.8, 2.3), {40, 0, 0.1, 0.15}), (MapRegion{48.8, 2.3, 0.1, 0.1}));
    EXPECT_EQ(BigPlacePicker::startRegion(std::nullopt, {40, 0, 2.5, 4}), (MapRegion{40, 0, 2.5, 4}));
}

TEST_F(BigPlacePickerTest, OpensWithThePlaceAsItsDraftAndKeepsItOnlyWhenUsed)
{
    EXPECT_FALSE(open().useButton()->isEnabled()) << "no place, no draft";
    EXPECT_EQ(readout(), QStringList{"Click the map to drop a pin."});
    picker->reject();

    model->setPlace(GeoPoint(48.858372, 2.294481));
    open();
    EXPECT_EQ(picker->draft(), GeoPoint(48.858372, 2.294481));
    // The read-out rounds to five decimals, while the draft above keeps all six of the place.
    EXPECT_EQ(readout(), QStringList{"48.85837, 2.29448"});
    EXPECT_TRUE(picker->useButton()->isEnabled());
    EXPECT_EQ(picker->size(), QSize(720, 520));

    click({300, 200});
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->draft() != GeoPoint(48.858372, 2.294481); }));
    EXPECT_EQ(model->place(), GeoPoint(48.858372, 2.294481)) << "the draft stays in the sheet";
    // Escape is sent to the search field, which must not keep the key for itself: the sheet closes
    // and the draft is dropped.
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(model->place(), GeoPoint(48.858372, 2.294481));
    EXPECT_TRUE(places.history().isEmpty());
}

TEST_F(BigPlacePickerTest, AClickSettlesAfterTheIntervalAndADoubleClickDropsIt)
{
    open();
    const QPoint at(300, 200);
    click(at);
    EXPECT_EQ(picker->draft(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->draft().has_value(); }));
    // The draft is turned back into a pixel and must land where the click was, which checks the
    // map's two conversions against each other.
    const QPointF drawn = picker->map().point(*picker->draft());
    EXPECT_NEAR(drawn.x(), at.x(), 1e-6);
    EXPECT_NEAR(drawn.y(), at.y(), 1e-6);

    const auto settled = picker->draft();
    click({100, 100});
    QTest::mouseDClick(&picker->map(), Qt::LeftButton, {}, {100, 100});
    QTest::mouseRelease(&picker->map(), Qt::LeftButton, {}, {100, 100});
    // Without this wait a click that was still pending would look the same as one that was
    // dropped.
    waitPastClickInterval();
    EXPECT_EQ(picker->draft(), settled);
}

TEST_F(BigPlacePickerTest, UseThisLocationTakesAClickStillWaiting)
{
    model->setPlace(GeoPoint(48.85, 2.3));
    open();
    click({200, 150});
    // Worked out while the sheet is still open, as the button closes it, and the map's region is
    // what gives the pixel its meaning.
    const auto clicked = picker->map().coordinate(QPointF(200, 150));
    // Pressed at once, before the click has settled. The waiting click must win over the draft the
    // sheet opened with.
    picker->useButton()->click();
    EXPECT_FALSE(picker->isVisible());
    ASSERT_TRUE(model->place());
    EXPECT_EQ(model->place(), clicked);
    EXPECT_NE(model->place(), GeoPoint(48.85, 2.3));
    EXPECT_EQ(places.history().first().name, std::nullopt);
}

TEST_F(BigPlacePickerTest, SearchResultsShowSixAndAPickBecomesTheNamedDraft)
{
    searchAnswered("Place", hits(2));
    open();
    EXPECT_FALSE(picker->isShowingResults()) << "results from before the sheet do not show";

    picker->searchField()->setFocus();
    // The field opens with the model's text "Place", so one typed letter makes it "Places" and
    // shows that typing goes on to the model.
    QTest::keyClicks(picker->searchField(), "s");
    EXPECT_EQ(model->searchText(), "Places");
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_EQ(search.calls.size(), 2) << "Return searches";
    EXPECT_TRUE(picker->isVisible()) << "and closes nothing";
    // Call 0 was the search from before the sheet, so the one started by Return is number 1. Of
    // its eight hits six get a row.
    search.answer(1, hits(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isShowingResults(); }));
    ASSERT_EQ(resultRows().size(), 6);

    resultRows().at(1)->click();
    EXPECT_FALSE(picker->isShowingResults());
    EXPECT_EQ(picker->draft(), GeoPoint(40.2, -3.2));
    EXPECT_EQ(picker->draftName(), "Place 2");
    EXPECT_EQ(readout(), (QStringList{"Place 2", "40.20000, -3.20000"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->map().isAnimating(); }, 2000));
    // A pick also moves the map: it centres on the place and shows no more than the working span,
    // with a little room for rounding.
    EXPECT_NEAR(picker->visible().latitude, 40.2, 1e-9);
    EXPECT_LE(picker->visible().latitudeDelta, 0.32 + 1e-9);

    click({300, 200});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->draftName(); })) << "a map click drops the result's name";
    picker->useButton()->click();
    EXPECT_EQ(places.history().first().name, std::nullopt);

    open();
    model->setSearchText("Nowhere");
    // This search starts from the model and not from the field; the sheet shows its results just
    // the same. The empty answer to the next one closes the list again.
    model->searchPlaces();
    search.answer(2, hits(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isShowingResults(); }));
    model->searchPlaces();
    search.answer(3, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isShowingResults(); }));
}

TEST_F(BigPlacePickerTest, AFailedSearchSaysSoInsideTheSheetUntilThePlaceIsSet)
{
    searchAnswered("Atlantis", {}); // the same message, already under the rail
    ASSERT_TRUE(model->problem());
    open();
    EXPECT_FALSE(picker->problemText()->isVisible());
    model->setSearchText("Atlantis");
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    // Answers the latest call. Its message is the same text as the one from before the sheet, so
    // the sheet has to react to the new search and not to a changed text.
    search.answer(search.calls.size() - 1, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->problemText()->isVisible(); }));
    EXPECT_EQ(picker->problemText()->text(), "No place matched \"Atlantis\".");

    click({300, 200});
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->draft().has_value(); }));
    picker->useButton()->click();
    EXPECT_EQ(model->problem(), std::nullopt) << "a place set from the map ends the search's message";
}

} // namespace
} // namespace corvalen::test
