#include "model/app_model_fixture.h"

#include "app/app_menus.h"
#include "app/corvalen_app.h"
#include "imaging/ocr_store.h"
#include "defaults/defaults.h"
#include "defaults/sandbox_folder.h"
#include "imaging/image_loader.h"
#include "mainwindow/main_window.h"
#include "mainwindow/side_rail.h"
#include "mainwindow/window_fit.h"
#include "panels/place_panel.h"
#include "reviewprompt/review_prompt.h"
#include "reviewprompt/review_prompt_center.h"
#include "theme/panel_action.h"
#include "settings/settings_window.h"
#include "support/exiftool.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace corvalen::test {
namespace {

class CorvalenAppTest : public AppModelFixture {
protected:
    void start(int prints = 3, std::optional<QString> websiteHost = std::nullopt)
    {
        makePrints(prints);
        app = std::make_unique<CorvalenApp>(defaults, places, search, nullptr, nullptr, websiteHost);
        app->setQuit([this] { ++quits; });
        app->showMain();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    void TearDown() override
    {
        // Destroyed while the fixture's defaults, places and search, which it was built from,
        // still exist.
        app.reset();
        // As the program does before it ends: a text read under way would run on through the exit.
        OcrStore::finishReads();
    }

    MainWindow& window() { return app->mainWindow(); }
    AppModel& shown() { return app->model(); }

    void openScansAndWaitForYear()
    {
        shown().open(scans());
        // Focus on the year field is the sign that typing can begin.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window().focus().is(RailField::year); }, 5000));
    }

    // After Escape no widget may hold the focus; the key then goes to the main window, where bare
    // keys act as shortcuts.
    QWidget* focused() { return QApplication::focusWidget() ? QApplication::focusWidget() : &window(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focused(), Qt::Key(key), modifiers);
    }
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !shown().isWorking(); }, 20000)); }

    std::unique_ptr<CorvalenApp> app;
    int quits = 0;
};

// Follows one print through save, undo and trash, checking the files on disk as well as the model
// at each stage.
TEST_F(CorvalenAppTest, AFolderIsDatedUndoneAndTrashedWithTheKeyboardAlone)
{
    start();
    openScansAndWaitForYear();
    QTest::keyClicks(focused(), "1972");
    EXPECT_EQ(shown().yearText(), "1972");
    EXPECT_TRUE(window().focus().is(RailField::month)) << "four digits pass the focus on";
    press(Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(shown().index(), 1) << "Return saves and moves on";
    // A year without month or day is written as 15 June; the time after it is left out of the
    // comparison.
    EXPECT_TRUE(exifTool(scan("print01_a.jpg"))["ExifIFD:DateTimeOriginal"].toString().startsWith("1972:06:15"));

    press(Qt::Key_Z, Qt::ControlModifier);
    // The file is read only once the undo has finished, or the old date could still be there.
    waitIdle();
    EXPECT_FALSE(exifTool(scan("print01_a.jpg")).contains("ExifIFD:DateTimeOriginal")) << "undone";
    EXPECT_EQ(shown().index(), 0);

    press(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(shown().confirmingTrash());
    // The model's flag is set at once, while the alert may appear later, so only the alert is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().trashAlert() && window().trashAlert()->isVisible(); }, 2000));
    EXPECT_EQ(window().trashAlert()->text(), "Move this photo to the Trash?");
    EXPECT_EQ(window().trashAlert()->informativeText(), "The scan goes to the Trash with its back. Undo puts them both back.");
    window().trashAlert()->findChild<QPushButton*>("confirmTrash")->click();
    waitIdle();
    EXPECT_FALSE(QFile::exists(scan("print01_a.jpg")));
    EXPECT_FALSE(QFile::exists(scan("print01_b.jpg")));
    // The count is of prints, not files: two files left, but three prints became two.
    EXPECT_EQ(shown().count(), 2);
}

TEST_F(CorvalenAppTest, CancellingTheTrashOnlyClosesTheQuestion)
{
    start();
    openScansAndWaitForYear();
    press(Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().trashAlert() && window().trashAlert()->isVisible(); }, 2000));
    // Sent straight to the alert, so the result does not depend on which widget has the focus.
    QTest::keyClick(window().trashAlert(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shown().confirmingTrash(); }, 2000));
    EXPECT_TRUE(QFile::exists(scan("print01_a.jpg")));
    EXPECT_EQ(shown().count(), 3);
}

TEST_F(CorvalenAppTest, BareKeysMoveAndPickPlacesWhileFieldsKeepTheirOwn)
{
    places.addPlace("Lisbon", GeoPoint(38.72, -9.14));
    places.addPlace("Porto", GeoPoint(41.15, -8.61));
    start();
    openScansAndWaitForYear();
    // With the focus still in the year field, the 2 below would be typed there instead of picking
    // a place.
    press(Qt::Key_Escape);
    EXPECT_FALSE(window().focus().field()) << "Escape releases the focus";

    // The digits count from 1, so 2 picks Porto, the second place added.
    press(Qt::Key_2);
    ASSERT_TRUE(shown().place());
    EXPECT_NEAR(shown().place()->latitude(), 41.15, 1e-9);
    press(Qt::Key_Right);
    EXPECT_EQ(shown().index(), 1);
    press(Qt::Key_Left);
    EXPECT_EQ(shown().index(), 0);

    window().focus().setField(RailField::caption);
    QTest::keyClicks(focused(), "1");
    EXPECT_EQ(shown().caption(), "1") << "a digit typed into the caption is text";
    press(Qt::Key_Left);
    EXPECT_EQ(shown().index(), 0) << "arrows move the caret while typing";

    // The month is still empty here, which is what makes Backspace go back a field.
    window().focus().setField(RailField::month);
    press(Qt::Key_Backspace);
    EXPECT_TRUE(window().focus().is(RailField::year)) << "Delete in the empty month steps back";
}

TEST_F(CorvalenAppTest, APanelLoadWhileTheWindowIsInactiveFocusesYearOnceItIsActive)
{
    start();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    shown().open(scans());
    QTest::qWait(50);
    EXPECT_FALSE(window().focus().field()) << "an inactive window keeps its focus as it was";

    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(window().focus().is(RailField::year));
    QTest::keyClicks(focused(), "1968");
    EXPECT_EQ(shown().yearText(), "1968");

    // The user moved the focus before the window came back: it stays there.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().isActiveWindow(); }));
    shown().goNext();
    QTest::qWait(50);
    window().focus().setField(RailField::caption);
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(window().focus().is(RailField::caption));
}

TEST_F(CorvalenAppTest, AReleasedFocusStaysReleasedWhileBrowsingUntilAnActionOrAField)
{
    places.addPlace("Lisbon", GeoPoint(38.72, -9.14));
    makePrints(4);
    stampDate(scan("print02_a.jpg"), "1999");
    start(0);
    openScansAndWaitForYear();
    auto settle = [] { QTest::qWait(20); };

    struct Step {
        const char* what;
        std::function<void()> act;
        bool yearFocused;
    };
    const Step steps[] = {
        {"Escape lets go", [&] { press(Qt::Key_Escape); }, false},
        {"an arrow browses", [&] { press(Qt::Key_Right); }, false},
        {"so does a second", [&] { press(Qt::Key_Right); }, false},
        {"and one back", [&] { press(Qt::Key_Left); }, false},
        {"a digit pins a place", [&] { press(Qt::Key_1); }, false},
        {"the filmstrip browses", [&] { shown().go(0); }, false},
        {"Skip brings Year back", [&] { shown().skipAndNext(); }, true},
        {"a click on the stage lets go", [&] { QTest::mouseClick(window().findChild<QWidget*>("stage"), Qt::LeftButton, {}, QPoint(5, 5)); }, false},
        {"Tab takes a field", [&] { press(Qt::Key_Tab); shown().goNext(); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(window().focus().is(RailField::year), step.yearFocused) << step.what;
        if (step.what == steps[4].what) {
            EXPECT_EQ(shown().index(), 1) << "two on and one back";
            EXPECT_EQ(shown().yearText(), "1999") << "the digit went to the place, not the year";
            EXPECT_TRUE(shown().place());
        }
    }
}

TEST_F(CorvalenAppTest, ReturnInTheNamingFieldNamesThePlaceAndSavesNothing)
{
    start();
    openScansAndWaitForYear();
    shown().apply(GeoPoint(38.72, -9.14));
    PlacePanel* panel = window().rail()->placePanel();
    panel->savePlaceAction()->click();
    ASSERT_TRUE(window().focus().is(RailField::placeName));
    QTest::keyClicks(focused(), "Home");
    press(Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_FALSE(shown().isWorking());
    EXPECT_EQ(shown().index(), 0) << "no save, no move";
    ASSERT_EQ(places.places().size(), 1);
    EXPECT_EQ(places.places().first().name, "Home");
    EXPECT_FALSE(panel->isNamingPlace());
}

TEST_F(CorvalenAppTest, ASavedPhotoIsCountedAndAQuietMomentAsksForTheReview)
{
    qputenv("CORVALEN_REVIEW_PROMPT_AT", "1");
    start(1, QStringLiteral("example.org"));
    qunsetenv("CORVALEN_REVIEW_PROMPT_AT");
    EXPECT_TRUE(app->menus().action("Corvalen Help")->isEnabled());
    EXPECT_TRUE(app->menus().action(ReviewPrompt::menuItem)->isEnabled());
    openScansAndWaitForYear();
    QTest::keyClicks(focused(), "1972");
    press(Qt::Key_Return);
    waitIdle();
    EXPECT_EQ(app->reviewPrompt().policy().count(), 1) << "the save reached the review prompt";
    // The only print is dated: a quiet moment, and the request is due.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->reviewPrompt().isShowing(); }, 5000));
}

TEST_F(CorvalenAppTest, WithoutAWebSiteThereIsNoHelpNorReviewToAskFor)
{
    qputenv("CORVALEN_REVIEW_PROMPT_AT", "1");
    start(1, QString());
    qunsetenv("CORVALEN_REVIEW_PROMPT_AT");
    EXPECT_FALSE(app->menus().action("Corvalen Help")->isEnabled());
    EXPECT_FALSE(app->menus().action(ReviewPrompt::menuItem)->isEnabled());
    openScansAndWaitForYear();
    shown().setYearText("1972");
    shown().saveAndNext();
    waitIdle();
    EXPECT_EQ(app->reviewPrompt().policy().count(), 1);
    QTest::qWait(ReviewPromptCenter::waitMs + 300);
    EXPECT_FALSE(app->reviewPrompt().isShowing());
    EXPECT_FALSE(app->reviewPrompt().holdsCaret());
}

TEST_F(CorvalenAppTest, MenusFollowTheModel)
{
    start();
    AppMenus& menus = app->menus();
    // A missing action counts as a failure in its own right; otherwise its false result would
    // satisfy the EXPECT_FALSE checks.
    auto enabled = [&](const char* title) {
        QAction* action = menus.action(title);
        EXPECT_TRUE(action) << title;
        return action && action->isEnabled();
    };
    // No folder: nothing to act on, nowhere to move.
    for (const char* title : {"Save and Next", "Skip", "Turn Right", "Turn Left", "Move to Trash\u2026",
                              "Previous Photo", "Next Photo", "Undo", "Redo", "Use Last Date", "Clear Place"})
        EXPECT_FALSE(enabled(title)) << title << " with no folder";
    EXPECT_FALSE(enabled("No Saved Places"));
    // Found by position: Open Recent has to stay the second entry of the File menu.
    EXPECT_FALSE(menus.menu("File")->actions().at(1)->isEnabled()) << "Open Recent with no recent folder";

    openScansAndWaitForYear();
    for (const char* title : {"Save and Next", "Skip", "Turn Right", "Turn Left", "Move to Trash\u2026",
                              "Previous Photo", "Next Photo"})
        EXPECT_TRUE(enabled(title)) << title << " with a print shown";
    EXPECT_TRUE(menus.menu("File")->actions().at(1)->isEnabled());

    // The open question blocks saving but not moving between prints.
    shown().setConfirmingTrash(true);
    EXPECT_FALSE(enabled("Save and Next")) << "the question is up";
    EXPECT_TRUE(enabled("Next Photo"));
    shown().setConfirmingTrash(false);
    // The alert must be gone before the save below starts.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window().trashAlert(); }, 2000));

    shown().setYearText("1980");
    // The next three checks need the save still under way, so waitIdle() comes after them.
    shown().saveAndNext();
    EXPECT_FALSE(enabled("Undo")) << "while saving";
    EXPECT_FALSE(enabled("Save and Next"));
    EXPECT_TRUE(enabled("Previous Photo"));
    waitIdle();
    EXPECT_TRUE(enabled("Undo"));
    // A saved date gets its own menu item; the assertion also guards the pointer used on the next
    // line.
    ASSERT_TRUE(menus.action("Use 1980"));
    EXPECT_TRUE(menus.action("Use 1980")->isEnabled());
}

TEST_F(CorvalenAppTest, ThePlaceMenuListsTheFirstNine)
{
    // One place more than the menu shows: nine places and Clear Place make the ten titles, and
    // Place 10 is left out.
    for (int i = 1; i <= 10; ++i)
        places.addPlace(QString("Place %1").arg(i), GeoPoint(10 + i, 20));
    start();
    QMenu* placeMenu = app->menus().menu("Place");
    QStringList titles;
    for (QAction* item : placeMenu->actions())
        if (!item->isSeparator())
            titles.append(item->text());
    EXPECT_EQ(titles.size(), 10);
    EXPECT_EQ(titles.first(), "1  Place 1");
    EXPECT_EQ(titles.at(8), "9  Place 9");
    EXPECT_EQ(titles.last(), "Clear Place");
}

// The settings window must not stay open alone once the main window has closed.
TEST_F(CorvalenAppTest, ClosingTheWindowQuitsAndTakesTheSettingsAlong)
{
    start();
    app->openSettings();
    ASSERT_TRUE(app->settingsWindow().isVisible());
    window().close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(app->settingsWindow().isVisible());
}

TEST_F(CorvalenAppTest, AReopenedFolderStartsItsBackgroundWorkOnceTheWindowHasPainted)
{
    // Does not use start(), because the folder has to be stored in the defaults before the app is
    // built and the window must stay hidden at first.
    const QStringList fronts = makePrints(3);
    SandboxFolder::adopt(scans(), Defaults::sourceFolderBookmark, defaults);
    app = std::make_unique<CorvalenApp>(defaults, places, search);
    // Runs the event loop for a while, giving work that starts too early a chance to show up in
    // the thumbnail cache.
    QTest::qWait(200);
    EXPECT_TRUE(shown().images().cachedThumbnail(fronts[2]).isNull()) << "nothing before the window shows";
    app->showMain();
    // The last print's thumbnail shows that background work has got past the print on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown().images().cachedThumbnail(fronts[2]).isNull(); }, 10000));
}

TEST_F(CorvalenAppTest, TheTitleNamesTheFolder)
{
    start();
    EXPECT_EQ(window().windowTitle(), "Corvalen");
    EXPECT_EQ(window().screen(), MainWindow::Screen::welcome);
    EXPECT_EQ(window().minimumSize(), QSize(980, 640));
    const QSize available = static_cast<QWidget&>(window()).screen()->availableGeometry().size();
    EXPECT_EQ(window().size(), WindowFit::fitted(QSize(1200, 760), QSize(980, 640), available))
        << "the default size, cut to the screen";
    openScansAndWaitForYear();
    EXPECT_EQ(window().windowTitle(), "scans");
    EXPECT_EQ(window().screen(), MainWindow::Screen::review);

    const QString empty = root.filePath("empty");
    QDir().mkpath(empty);
    shown().open(empty);
    EXPECT_EQ(window().screen(), MainWindow::Screen::emptyFolder);
    EXPECT_EQ(window().windowTitle(), "empty");
}

} // namespace
} // namespace corvalen::test
