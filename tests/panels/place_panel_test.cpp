/*
 * Drives a PlacePanel in a live window and checks its search popover, its saved and recently used
 * rows, its coordinate fields, and the naming and clearing of a place. A search has two halves:
 * the panel or the model asks, and the test hands over the hits later, which lets it change the
 * focus or open the picker in between. Rows, fields and map clicks meet in the model's place,
 * while the place store holds the saved names and the history. The rail focus matters throughout:
 * the popover closes when the search field loses it, and a coordinate field that has it is not
 * rewritten.
 */
#include "panels/place_panel.h"

#include "theme/spinner.h"
#include "panels/coordinate_fields.h"
#include "panels/map_ghost_control.h"
#include "panels/place_list_row.h"
#include "panels/place_map.h"
#include "panels/plain_text_button.h"
#include "panels/place_views_fixture.h"
#include "panels/results_popover.h"
#include "panels/search_result_row.h"
#include "theme/panel_action.h"
#include "theme/symbol_button.h"
#include "theme/theme_text.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>

namespace corvalen::test {
namespace {

// TEST_F takes the suite's name from the fixture class, so an empty subclass is enough to give
// these tests a suite of their own.
class PlacePanelTest : public PlaceViewsFixture {};

TEST_F(PlacePanelTest, NewResultsOpenThePopoverWithTheFirstEightAndAPickAppliesIt)
{
    PlacePanel& panel = show<PlacePanel>();
    EXPECT_FALSE(panel.isShowingResults());
    // Twelve hits are more than the popover lists, so the eight rows below show the limit.
    searchAnswered("Place", hits(12));
    ASSERT_TRUE(panel.isShowingResults());
    EXPECT_TRUE(panel.popover()->isVisible());
    const QList<SearchResultRow*> rows = panel.popover()->rows();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows.first()->result().name, "Place 1");
    EXPECT_EQ(rows.last()->result().name, "Place 8");

    // Index 2 is the third hit. A pick does three things: it sets the place, records the use under
    // the hit's name, and closes the popover.
    rows.at(2)->click();
    EXPECT_EQ(model->place(), GeoPoint(40.3, -3.3));
    EXPECT_EQ(places.history().first().name, "Place 3");
    EXPECT_FALSE(panel.isShowingResults());
    EXPECT_FALSE(panel.popover()->isVisible());

    // An empty answer is reported through the model's problem, so the popover has nothing to add.
    searchAnswered("Nowhere", {});
    EXPECT_FALSE(panel.isShowingResults()) << "no hits, no popover";
    EXPECT_TRUE(model->problem());
}

TEST_F(PlacePanelTest, TheOpenPopoverTakesNoKeysAndClosesWhenTheSearchFieldLetsGo)
{
    PlacePanel& panel = show<PlacePanel>();
    focus.setField(RailField::search);
    QTest::keyClicks(panel.searchField(), "Lisbon");
    model->searchPlaces();
    // The focus leaves the search field before the hits arrive, so the popover opens while another
    // field is taking the keys.
    focus.setField(RailField::latitude);
    search.answer(0, hits(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.popover()->isVisible(); }, 5000));
    // As a window system delivers them: to the focused window, not to a widget.
    for (char key : std::string("40.5"))
        QTest::keyClick(QGuiApplication::focusWindow(), key);
    // The keys went to the latitude: the popover neither took them nor gave the focus back to the
    // search field.
    EXPECT_EQ(model->searchText(), "Lisbon");
    EXPECT_EQ(panel.coordinates()->latitudeEdit()->text(), "40.5");

    // Now the search field has the focus when the popover opens, which is the case where losing it
    // has to close the popover.
    focus.setField(RailField::search);
    searchAnswered("Lisbon", hits(3));
    ASSERT_TRUE(panel.popover()->isVisible());
    QTest::keyClick(QGuiApplication::focusWindow(), 'x');
    EXPECT_EQ(model->searchText(), "Lisbonx") << "the search field keeps its keys";
    focus.setField(RailField::caption);
    EXPECT_FALSE(panel.popover()->isVisible()) << "the search field lost the focus";
    EXPECT_FALSE(panel.isShowingResults());
}

TEST_F(PlacePanelTest, ThePopoverStaysShutWhileTheLargerPickerIsOpenAndClosesWhenItOpens)
{
    PlacePanel& panel = show<PlacePanel>();
    searchAnswered("Place", hits(3));
    ASSERT_TRUE(panel.isShowingResults());
    panel.placeMap()->expandControl()->click();
    ASSERT_TRUE(panel.isShowingBigMap());
    EXPECT_FALSE(panel.isShowingResults());
    // Four hits after three, so the results really change while the picker is open.
    searchAnswered("Place", hits(4));
    EXPECT_FALSE(panel.isShowingResults()) << "hits for the picker do not open the panel's popover";
    panel.placeMap()->picker()->reject();
    EXPECT_FALSE(panel.isShowingBigMap());
}

TEST_F(PlacePanelTest, SearchControlsFollowTheTextAndTheSearch)
{
    PlacePanel& panel = show<PlacePanel>();
    EXPECT_FALSE(panel.searchButton()->isEnabled());
    EXPECT_TRUE(panel.clearSearchButton()->isHidden());
    EXPECT_TRUE(panel.spinner()->isHidden());

    // Typing only carries the text to the model; the single call counted after the button's click
    // shows that no search started by itself.
    QTest::keyClicks(panel.searchField(), "Lis");
    EXPECT_EQ(model->searchText(), "Lis");
    EXPECT_TRUE(panel.searchButton()->isEnabled());
    EXPECT_FALSE(panel.clearSearchButton()->isHidden());

    panel.searchButton()->click();
    ASSERT_EQ(search.calls.size(), 1);
    EXPECT_EQ(search.calls.first().query, "Lis");
    EXPECT_FALSE(panel.spinner()->isHidden());
    EXPECT_TRUE(panel.clearSearchButton()->isHidden()) << "the spinner takes the clear button's place";
    search.answer(0, hits(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSearching(); }));
    EXPECT_TRUE(panel.spinner()->isHidden());

    // Clearing drops the old hits along with the text, so no results remain for an empty search.
    panel.clearSearchButton()->click();
    EXPECT_EQ(model->searchText(), "");
    EXPECT_EQ(panel.searchField()->text(), "");
    EXPECT_TRUE(model->searchResults().isEmpty());

    // Return is the main window's: the field itself does not search.
    focus.setField(RailField::search);
    QTest::keyClicks(panel.searchField(), "Porto");
    QTest::keyClick(panel.searchField(), Qt::Key_Return);
    EXPECT_EQ(search.calls.size(), 1);
    // This is the call for whoever handles Return; it searches for the text in the field just as
    // the button does.
    panel.submitSearch();
    ASSERT_EQ(search.calls.size(), 2);
    EXPECT_EQ(search.calls.last().query, "Porto");
}

TEST_F(PlacePanelTest, SavedPlacesAreAllListedWithNumberBadgesForTheFirstNine)
{
    PlacePanel& panel = show<PlacePanel>();
    EXPECT_FALSE(panel.noSavedPlacesLabel()->isHidden());
    EXPECT_EQ(panel.noSavedPlacesLabel()->text(), "Save a pin here and it comes back with a number key.");
    EXPECT_TRUE(panel.keyHintRow()->isHidden()) << "no esc hint without saved places";
    EXPECT_TRUE(panel.historySection()->isHidden());

    // The places are added while the panel is on screen, so the rows have to follow the store
    // without a new panel.
    for (int number = 1; number <= 11; ++number)
        places.addPlace(QStringLiteral("Saved %1").arg(number), GeoPoint(50 + number, 10));
    const QList<PlaceListRow*> rows = panel.savedRows();
    ASSERT_EQ(rows.size(), 11);
    for (int position = 0; position < 11; ++position) {
        const PlaceListRow::Badge badge = rows[position]->badge();
        // Positions 0 to 8 carry the numbers 1 to 9, one for each number key; the tenth and
        // eleventh rows stay clickable but have a blank badge.
        if (position < 9) {
            EXPECT_EQ(badge.kind, PlaceListRow::Badge::Kind::number);
            EXPECT_EQ(badge.number, position + 1);
        } else {
            EXPECT_EQ(badge.kind, PlaceListRow::Badge::Kind::blank) << position;
        }
    }
    EXPECT_EQ(rows[0]->toolTip(), "Pin Saved 1");
    EXPECT_TRUE(panel.noSavedPlacesLabel()->isHidden());
    EXPECT_FALSE(panel.keyHintRow()->isHidden());

    // Index 4 is "Saved 5" at latitude 50 + 5. Neither coordinate field has the focus, so both are
    // filled, with five decimals.
    rows[4]->click();
    EXPECT_EQ(model->place(), GeoPoint(55, 10));
    EXPECT_EQ(places.history().first().name, "Saved 5");
    EXPECT_EQ(panel.coordinates()->latitudeText(), "55.00000");
    EXPECT_EQ(panel.coordinates()->longitudeText(), "10.00000");
}

TEST_F(PlacePanelTest, RowsAreSelectedByTheRoundedKeyOfTheCurrentPlace)
{
    places.addPlace("Bridge", GeoPoint(51.50001, -0.12));
    PlacePanel& panel = show<PlacePanel>();
    ASSERT_EQ(panel.savedRows().size(), 1);
    EXPECT_FALSE(panel.savedRows().first()->isSelected());
    // At four decimals 51.50001 and 51.50004 are both 51.5000, so the row counts as the current
    // place although the points differ. 51.50006 rounds to 51.5001 and no longer matches.
    model->setPlace(GeoPoint(51.50004, -0.12));
    EXPECT_TRUE(panel.savedRows().first()->isSelected()) << "both read 51.5000,-0.1200";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(panel.savedRows().first());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->state().selected) << "assistive technology hears which row is the place";
    model->setPlace(GeoPoint(51.50006, -0.12));
    EXPECT_FALSE(panel.savedRows().first()->isSelected());
    // The row is fetched from the panel again and not kept from above, so the check holds even if
    // the rows were rebuilt in between.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(panel.savedRows().first())->state().selected);
}

TEST_F(PlacePanelTest, RecentlyUsedShowsTheNewestSixWithDroppedPinsUnnamed)
{
    // Use number 50 is the newest and the only one without a name. The newest comes first, so the
    // six rows run from 50 down to 45.
    for (int number = 1; number <= 50; ++number)
        places.recordUse(GeoPoint(number, number), number == 50 ? std::nullopt : std::optional(QStringLiteral("Used %1").arg(number)));
    PlacePanel& panel = show<PlacePanel>();
    EXPECT_FALSE(panel.historySection()->isHidden());
    const QList<PlaceListRow*> rows = panel.historyRows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0]->shownName(), "Dropped pin");
    EXPECT_EQ(rows[0]->toolTip(), "Pin this spot again");
    EXPECT_EQ(rows[1]->shownName(), "Used 49");
    EXPECT_EQ(rows[1]->toolTip(), "Pin Used 49 again");
    EXPECT_EQ(rows[5]->shownName(), "Used 45");
    EXPECT_EQ(rows[0]->badge().kind, PlaceListRow::Badge::Kind::clock);

    rows[0]->click();
    EXPECT_EQ(model->place(), GeoPoint(50, 50));
    // "Dropped pin" is only the text shown for a missing name; using the row again must not store
    // it as a name.
    EXPECT_EQ(places.history().first().name, std::nullopt);
    QTest::qWait(10); // the rows rebuilt by the click go once it is over
    EXPECT_EQ(panel.historyRows().size(), 6);
}

TEST_F(PlacePanelTest, TypedCoordinatesSetThePlaceWhenBothRead)
{
    PlacePanel& panel = show<PlacePanel>();
    QLineEdit* latitude = panel.coordinates()->latitudeEdit();
    QLineEdit* longitude = panel.coordinates()->longitudeEdit();
    // The longitude comes first on purpose: one readable coordinate alone must not set a place.
    focus.setField(RailField::longitude);
    QTest::keyClicks(longitude, "-3.7");
    EXPECT_EQ(model->place(), std::nullopt) << "the latitude is still empty";
    focus.setField(RailField::latitude);
    // The place follows while the keys arrive, and the field still reads "40.5", not the five
    // decimals it shows when it is filled from the model.
    QTest::keyClicks(latitude, "40.5");
    EXPECT_EQ(model->place(), GeoPoint(40.5, -3.7));
    EXPECT_EQ(latitude->text(), "40.5") << "not rewritten while the focus is in the field";

    // `place` is what the model holds after the text; for a text that cannot be read that is the
    // place from the step before.
    struct Case {
        const char* latitude;
        std::optional<GeoPoint> place;
    };
    // Each text arrives whole, as a paste would bring it.
    const auto paste = [](QLineEdit* field, const QString& text) {
        // insert and del replace the selection as an edit by the user would, whereas setText would
        // not emit textEdited.
        field->selectAll();
        if (text.isEmpty())
            field->del();
        else
            field->insert(text);
    };
    // The cases build on each other. "95" is held at 90, and the four texts after it, blanks
    // around digits included, cannot be read and leave the 90 in place. "nan" does count as a
    // number and gives 0, and "-91.5" is held at -90. The longitude stays at -3.7 throughout.
    for (const Case& c : {Case{"95", GeoPoint(90, -3.7)}, Case{" 41", GeoPoint(90, -3.7)}, Case{"41 ", GeoPoint(90, -3.7)},
                          Case{"", GeoPoint(90, -3.7)}, Case{"-", GeoPoint(90, -3.7)}, Case{"nan", GeoPoint(0, -3.7)},
                          Case{"-91.5", GeoPoint(-90, -3.7)}}) {
        paste(latitude, QString::fromUtf8(c.latitude));
        EXPECT_EQ(model->place(), c.place) << c.latitude;
        EXPECT_EQ(latitude->text(), c.latitude);
    }
    EXPECT_TRUE(places.history().isEmpty()) << "typing records no use";

    // The fields take the model's place only when they are not being edited, so the focus has to
    // go first.
    focus.clear();
    model->setPlace(GeoPoint(48.858372, 2.294481));
    EXPECT_EQ(latitude->text(), "48.85837");
    EXPECT_EQ(longitude->text(), "2.29448");
    EXPECT_EQ(model->place(), GeoPoint(48.858372, 2.294481)) << "filling the fields leaves the place unrounded";
}

TEST_F(PlacePanelTest, NamingTheCurrentPlaceSavesItTrimmed)
{
    PlacePanel& panel = show<PlacePanel>();
    // Without a place there is nothing to name, so the action waits for one.
    EXPECT_FALSE(panel.savePlaceAction()->isEnabled());
    model->setPlace(GeoPoint(38.7, -9.1));
    ASSERT_TRUE(panel.savePlaceAction()->isEnabled());
    // The action gives way to the name field, which gets both the rail focus and the keyboard
    // focus, so the name can be typed at once.
    panel.savePlaceAction()->click();
    EXPECT_TRUE(panel.isNamingPlace());
    EXPECT_TRUE(panel.savePlaceAction()->isHidden());
    EXPECT_EQ(focus.field(), RailField::placeName);
    EXPECT_TRUE(panel.nameField()->hasFocus());
    EXPECT_FALSE(panel.saveNameButton()->isEnabled());
    QTest::keyClicks(panel.nameField(), " \t ");
    EXPECT_FALSE(panel.saveNameButton()->isEnabled()) << "blanks are no name";
    // The name now has blanks before and after it; only "Home" may reach the store.
    QTest::keyClicks(panel.nameField(), "Home ");
    ASSERT_TRUE(panel.saveNameButton()->isEnabled());
    panel.saveNameButton()->click();
    ASSERT_EQ(places.places().size(), 1);
    EXPECT_EQ(places.places().first().name, "Home");
    EXPECT_EQ(places.places().first().point(), GeoPoint(38.7, -9.1));
    EXPECT_FALSE(panel.isNamingPlace());
    // Saving ends the naming and gives up the focus, unlike Cancel further down.
    EXPECT_EQ(focus.field(), std::nullopt);

    panel.savePlaceAction()->click();
    EXPECT_EQ(panel.nameField()->text(), "") << "a new name starts empty";
    // Moved away first, to show that Cancel does not touch a focus that is already in another
    // field.
    focus.setField(RailField::search);
    panel.cancelNameButton()->click();
    EXPECT_FALSE(panel.isNamingPlace());
    EXPECT_EQ(focus.field(), RailField::search) << "Cancel leaves the focus alone";
    EXPECT_EQ(places.places().size(), 1);
}

TEST_F(PlacePanelTest, ClearEmptiesThePlaceAndTheFieldsUnlessOneHasTheFocus)
{
    PlacePanel& panel = show<PlacePanel>();
    EXPECT_FALSE(panel.clearAction()->isEnabled());
    model->setPlace(GeoPoint(38.7, -9.1));
    ASSERT_TRUE(panel.clearAction()->isEnabled());
    panel.clearAction()->click();
    EXPECT_EQ(model->place(), std::nullopt);
    EXPECT_EQ(panel.coordinates()->latitudeText(), "");
    EXPECT_FALSE(panel.clearAction()->isEnabled());

    // The place is set before the latitude gets the focus, so the field is filled first and there
    // is a text for it to keep.
    model->setPlace(GeoPoint(38.7, -9.1));
    focus.setField(RailField::latitude);
    panel.clearAction()->click();
    EXPECT_EQ(model->place(), std::nullopt);
    EXPECT_EQ(panel.coordinates()->latitudeText(), "38.70000") << "a focused coordinate field keeps its text";
}

} // namespace
} // namespace corvalen::test
