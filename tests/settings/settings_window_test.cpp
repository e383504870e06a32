/*
 * Drives the settings window with real key presses, clicks and focus changes, then checks the
 * model, the stored defaults and the places store behind it. Suffix fields hold a draft that
 * reaches the model when it is committed, while place names are written on every keystroke. Focus
 * decides much of this, so the window has to be active before a test types. The three tab views
 * share one accessor on the window, and a tab must be opened before its view is used.
 */
#include "model/app_model_fixture.h"

#include "defaults/defaults.h"
#include "settings/pairing_settings.h"
#include "settings/places_settings.h"
#include "settings/saved_place_row.h"
#include "settings/saving_settings.h"
#include "settings/settings_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace corvalen::test {
namespace {

class SettingsWindowTest : public AppModelFixture {
protected:
    // The scans are opened before the window is built, so the tabs start from a loaded queue.
    // Waiting for activation matters because focus changes reach the fields only in an active
    // window.
    void SetUp() override
    {
        makePrints(2);
        openScans();
        window = std::make_unique<SettingsWindow>(*model, SettingsTab::pairing);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // tabView returns the view of the open tab. With another tab open the cast gives null and the
    // dereference is invalid, so call setTab first.
    PairingSettings& pairing() { return *qobject_cast<PairingSettings*>(window->tabView()); }
    SavingSettings& saving() { return *qobject_cast<SavingSettings*>(window->tabView()); }
    PlacesSettings& placesTab() { return *qobject_cast<PlacesSettings*>(window->tabView()); }
    QLineEdit* field(const char* name) { return window->findChild<QLineEdit*>(name); }

    // Goes through key events, so the field reacts as it does to a user. Taking the focus also
    // commits a draft in the field that had it before. With an empty text the Backspace on the
    // selection does all the work and the field ends up empty.
    void retype(const char* name, const QString& text)
    {
        QLineEdit* editor = field(name);
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
    }

    // Reads the store, not the rows on screen, so it shows what an edit has really changed.
    QStringList placeNames() const
    {
        QStringList names;
        for (const SavedPlace& place : places.places())
            names.append(place.name);
        return names;
    }

    void addPlaces(const QStringList& names)
    {
        for (const QString& name : names)
            places.addPlace(name, GeoPoint(40, -8));
    }

    // Picks an item of a pop-up from the keyboard, as a user would.
    static void choose(QComboBox* popup, int index)
    {
        // Home selects item 0, then each Down moves on by one, so the index counts from zero: 5
        // picks June in the month list.
        popup->setFocus();
        QTest::keyClick(popup, Qt::Key_Home);
        for (int step = 0; step < index; ++step)
            QTest::keyClick(popup, Qt::Key_Down);
    }

    std::unique_ptr<SettingsWindow> window;
};

// The moments at which a suffix draft is committed. A new value needs a case in the switch below
// and a place in the list of instantiated values.
enum class Commit { returnKey, focusToBack, otherTab, otherWindow };

class PairingCommits : public SettingsWindowTest, public ::testing::WithParamInterface<Commit> {};

TEST_P(PairingCommits, ADraftReachesTheModelOnlyWhenCommitted)
{
    // Created after the scans were opened, so that opening is not counted.
    QSignalSpy rescans(model.get(), &AppModel::queueChanged);
    retype("frontSuffix", "_f");
    EXPECT_EQ(model->frontSuffix(), "_a") << "typing alone commits nothing";
    EXPECT_EQ(rescans.count(), 0);

    // Declared before the switch so that it is still open, and still the active window, when the
    // expectations run. The other three cases never show it.
    QWidget other;
    switch (GetParam()) {
    case Commit::returnKey: QTest::keyClick(field("frontSuffix"), Qt::Key_Return); break;
    case Commit::focusToBack: field("backSuffix")->setFocus(); break;
    case Commit::otherTab: window->setTab(SettingsTab::saving); break;
    case Commit::otherWindow:
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        break;
    }
    EXPECT_EQ(model->frontSuffix(), "_f");
    // The commit must also reach the stored defaults, not just the running model.
    EXPECT_EQ(defaults.string(Defaults::frontSuffix), "_f");
    EXPECT_EQ(rescans.count(), 1) << "one rescan for one commit";
}

INSTANTIATE_TEST_SUITE_P(Moments, PairingCommits,
                         ::testing::Values(Commit::returnKey, Commit::focusToBack, Commit::otherTab, Commit::otherWindow));

TEST_F(SettingsWindowTest, TheExampleFollowsTheDraftsAsTheyAreTyped)
{
    EXPECT_EQ(pairing().heading(), "THESE PAIR");
    EXPECT_EQ(pairing().exampleRows(),
              QStringList({"photo_0001_a.jpg  +  photo_0001_b.jpg", "photo_0002.jpg  +  photo_0002_b.jpg"}));
    EXPECT_TRUE(pairing().note().startsWith("A front with no suffix pairs too"));

    // With an empty front suffix, the suffixed and the plain front would be the same name, so one
    // example row is left and the note changes.
    retype("frontSuffix", "");
    EXPECT_EQ(pairing().exampleRows(), QStringList({"photo_0001.jpg  +  photo_0001_b.jpg"}));
    EXPECT_TRUE(pairing().note().startsWith("Matching is case sensitive"));

    // Moving to the back field commits the empty front suffix. The back field keeps the focus, so
    // its own empty text stays a draft: the example already says pairing is off while the model
    // still holds "_b".
    retype("backSuffix", "");
    EXPECT_EQ(pairing().heading(), "PAIRING IS OFF");
    EXPECT_EQ(pairing().exampleRows(), QStringList({"every scan is reviewed on its own"}));
    EXPECT_EQ(model->backSuffix(), "_b");
    EXPECT_EQ(model->frontSuffix(), "") << "leaving the front field committed it";
}

TEST_F(SettingsWindowTest, TheFocusedDraftIsNotOverwrittenFromElsewhere)
{
    // Leaves the focus in the front field. That is why the model's "_z" shows up in the back field
    // while "_q" does not replace the text being typed in front.
    retype("frontSuffix", "_fr");
    model->setBackSuffix("_z");
    EXPECT_EQ(pairing().backDraft(), "_z") << "an unfocused draft follows the model";
    model->setFrontSuffix("_q");
    EXPECT_EQ(pairing().frontDraft(), "_fr");
}

TEST_F(SettingsWindowTest, LeavingTheTabUnchangedRescansNothing)
{
    // Runs through focus changes, a tab change and closing with the texts untouched. These are
    // moments that can commit, so an unchanged draft has to be recognised or the queue would be
    // rebuilt for nothing.
    QSignalSpy rescans(model.get(), &AppModel::queueChanged);
    field("frontSuffix")->setFocus();
    field("backSuffix")->setFocus();
    window->setTab(SettingsTab::places);
    window->close();
    EXPECT_EQ(rescans.count(), 0);
}

TEST_F(SettingsWindowTest, TheWriteModeAndCopiesFolderReachTheModelAndDefaults)
{
    window->setTab(SettingsTab::saving);
    EXPECT_FALSE(saving().showsCopiesBlock());
    window->findChild<QRadioButton*>("copyToFolder")->click();
    EXPECT_EQ(model->writeMode(), WriteMode::copyToFolder);
    EXPECT_EQ(Defaults::readWriteMode(defaults), WriteMode::copyToFolder);
    EXPECT_TRUE(saving().showsCopiesBlock());
    EXPECT_EQ(saving().shownFolder(), "No folder chosen yet");

    const QString copies = root.filePath("copies");
    QDir().mkpath(copies);
    // The answer has to be in place before the click, since the click is what asks the chooser for
    // a folder.
    chooser.answer = copies;
    window->findChild<QPushButton*>("chooseCopiesFolder")->click();
    EXPECT_EQ(model->destinationFolder(), copies);
    EXPECT_EQ(saving().shownFolder(), copies);

    // Switching to in-place writing hides the folder block but must not clear the chosen folder,
    // which is shown again when the mode returns.
    window->findChild<QRadioButton*>("inPlace")->click();
    EXPECT_FALSE(saving().showsCopiesBlock());
    window->findChild<QRadioButton*>("copyToFolder")->click();
    EXPECT_EQ(saving().shownFolder(), copies) << "the folder comes back with the mode";
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindowWhichOpensCentredOverItsOwner)
{
    // Each round closes the window, so present has to bring it back for the next key. The key is
    // sent to a text field, not to the window, which shows that typing in a field does not block
    // closing.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        window->present(SettingsTab::pairing);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(field("frontSuffix"), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(key).toString().toStdString();
    }

    QWidget owner;
    owner.setGeometry(20, 20, 700, 520);
    owner.show();
    // Declared after its owner, so it is destroyed first and removes itself from the owner's
    // children. In the other order the owner would delete an object on the stack.
    SettingsWindow owned(*model, SettingsTab::saving, &owner);
    owned.present(SettingsTab::saving);
    // Within a window frame's width: the frame is known only once the window is shown.
    EXPECT_LE((owned.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 8);
}

// Month and day are the values as stored; the example is the sentence the tab shows for them.
struct FillCase {
    qint64 month;
    qint64 day;
    const char* example;
};

class UnknownParts : public SettingsWindowTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(UnknownParts, ThePickersSetTheFillAndTheExample)
{
    window->setTab(SettingsTab::saving);
    auto* month = window->findChild<QComboBox*>("unknownMonth");
    auto* day = window->findChild<QComboBox*>("unknownDay");
    // The pickers offer months 1 to 12, so a month such as 13 can only be set on the model
    // directly. Picker indexes start at zero, hence the subtraction.
    if (GetParam().month >= 1 && GetParam().month <= 12) {
        choose(month, int(GetParam().month - 1));
        choose(day, int(GetParam().day - 1));
    } else {
        model->setUnknownMonth(GetParam().month);
        model->setUnknownDay(GetParam().day);
    }
    // The values are kept as chosen, even when the example has to adjust them: day 31 with
    // February stays 31 in the defaults.
    EXPECT_EQ(model->unknownMonth(), GetParam().month);
    EXPECT_EQ(defaults.integer(Defaults::unknownDay), GetParam().day);
    EXPECT_EQ(saving().example(), GetParam().example);
}

// 1972 is a leap year, so February 31 is shown as the 29th, and April 31 as the 30th. Month 13 is
// shown as June, with its day 3 unchanged.
INSTANTIATE_TEST_SUITE_P(Fills, UnknownParts, ::testing::Values(
    FillCase{6, 15, "1972 is stamped as June 15, 1972."},
    FillCase{2, 31, "1972 is stamped as February 29, 1972."},
    FillCase{4, 31, "1972 is stamped as April 30, 1972."},
    FillCase{13, 3, "1972 is stamped as June 3, 1972."}));

TEST_F(SettingsWindowTest, RenamingWritesEveryKeystrokeAndKeepsTheRow)
{
    addPlaces({"Lisbon", "Porto"});
    window->setTab(SettingsTab::places);
    // The pointer is kept to compare after typing. A rebuilt row would be a different object and
    // would take the focus away in the middle of a word.
    SavedPlaceRow* row = placesTab().rows().at(0);
    QLineEdit* name = row->nameField();
    name->setFocus();
    name->end(false);
    QTest::keyClicks(name, " old town");
    EXPECT_EQ(placeNames(), QStringList({"Lisbon old town", "Porto"}));
    EXPECT_EQ(placesTab().rows().at(0), row) << "the row being typed in is not rebuilt";
    EXPECT_TRUE(name->hasFocus());
    // A second store reading the same file proves that the name is already on disk, without
    // closing the window or leaving the field.
    PlacesStore reread(root.filePath("places.json"));
    EXPECT_EQ(reread.places().at(0).name, "Lisbon old town");

    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(placeNames().at(0), "") << "an empty name is stored as empty";
}

TEST_F(SettingsWindowTest, TheArrowsMoveTheSelectedPlaceAndKeepItSelected)
{
    addPlaces({"A", "B", "C", "D", "E"});
    window->setTab(SettingsTab::places);
    auto* up = window->findChild<QPushButton*>("moveUp");
    auto* down = window->findChild<QPushButton*>("moveDown");
    EXPECT_FALSE(up->isEnabled());
    // Selection goes by id, not by position, so it still means C after C has moved from index 2 to
    // 3.
    const QUuid c = places.places().at(2).id();
    placesTab().select(c);
    down->click();
    EXPECT_EQ(placeNames(), QStringList({"A", "B", "D", "C", "E"}));
    EXPECT_EQ(placesTab().selection(), c);
    up->click();
    EXPECT_EQ(placeNames(), QStringList({"A", "B", "C", "D", "E"}));

    // Counts from here on, so the two moves above are left out. A click on a disabled button does
    // nothing, so a disabled arrow and a refused move both pass.
    QSignalSpy writes(&places, &PlacesStore::placesChanged);
    placesTab().select(places.places().first().id());
    up->click();
    placesTab().select(places.places().last().id());
    down->click();
    EXPECT_EQ(writes.count(), 0) << "the ends do not move";
}

TEST_F(SettingsWindowTest, ADropMovesTheRow)
{
    addPlaces({"A", "B", "C"});
    window->setTab(SettingsTab::places);
    // The target is a gap counted before the row is taken out: 3 is the gap after the last of
    // three rows, and A ends up at index 2 with badge 3.
    placesTab().dropRow(0, 3);
    EXPECT_EQ(placeNames(), QStringList({"B", "C", "A"}));
    EXPECT_EQ(placesTab().rows().at(2)->badge(), "3");
}

TEST_F(SettingsWindowTest, DeletingRenumbersAndTheLastLeavesTheEmptyState)
{
    addPlaces({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    window->setTab(SettingsTab::places);
    QStringList badges;
    for (SavedPlaceRow* row : placesTab().rows())
        badges.append(row->badge());
    // Only the first nine places carry a number; the tenth and eleventh have an empty badge.
    EXPECT_EQ(badges, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "", ""}));

    auto* remove = window->findChild<QPushButton*>("deletePlace");
    placesTab().select(places.places().at(0).id());
    remove->click();
    EXPECT_EQ(placeNames().first(), "2");
    // Deleting leaves nothing selected, which disables the button. The loop below therefore has to
    // select a place again before each click.
    EXPECT_FALSE(placesTab().selection());
    EXPECT_FALSE(remove->isEnabled());
    QTest::qWait(0); // the old rows go on the next turn of the loop
    // With "1" gone the names run from "2" to "11", so index 8 holds "10", which moves up from no
    // badge to 9.
    EXPECT_EQ(placesTab().rows().at(8)->badge(), "9");
    EXPECT_EQ(placesTab().rows().at(8)->nameField()->text(), "10");

    while (!places.places().isEmpty()) {
        placesTab().select(places.places().first().id());
        remove->click();
    }
    EXPECT_TRUE(placesTab().showsEmptyState());
}

} // namespace
} // namespace corvalen::test
