// The model's state, start-up, settings, folders and moving between prints.

#include "model/app_model_fixture.h"

#include "defaults/defaults.h"
#include "defaults/recent_folders.h"
#include "defaults/sandbox_folder.h"
#include "imaging/image_loader.h"
#include "imaging/ocr_store.h"
#include "storage/atomic_file.h"
#include "values/date_fill.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace corvalen::test {
namespace {

// Adds nothing of its own. The stored defaults, the temporary folders, the chooser and the fakes
// come from the fixture, so a test has to put its files and settings in place before it calls
// makeModel().
class AppModelTest : public AppModelFixture {};

TEST_F(AppModelTest, FreshDefaultsGiveTheDefaultSettingsAndNoFolder)
{
    AppModel& model = makeModel();
    EXPECT_EQ(model.writeMode(), WriteMode::inPlace);
    EXPECT_EQ(model.frontSuffix(), "_a");
    EXPECT_EQ(model.backSuffix(), "_b");
    EXPECT_EQ(model.unknownMonth(), 6);
    EXPECT_EQ(model.unknownDay(), 15);
    EXPECT_TRUE(model.recentDates().isEmpty());
    EXPECT_EQ(model.destinationFolder(), std::nullopt);
    // The engine holds a destination folder of its own, so it is checked beside the model's.
    EXPECT_EQ(model.engine().destinationFolder(), std::nullopt);
    EXPECT_EQ(model.folder(), std::nullopt);
    EXPECT_TRUE(model.queue().isEmpty());
    EXPECT_EQ(model.currentPair(), std::nullopt);
    // With no folder open the two answers differ: the prompt may show although nothing is
    // finished. An open but empty folder gives false here instead, see
    // GoInAnEmptyFolderDoesNothing.
    EXPECT_TRUE(model.isAtReviewPromptMoment()) << "no folder open";
    EXPECT_FALSE(model.isFolderFinished());
}

TEST_F(AppModelTest, StoredSettingsAreReadWithTheirFallbacks)
{
    // The trailing blank is the point: the stored text must match a raw value exactly and is not
    // trimmed, so the mode falls back to inPlace.
    defaults.setString(Defaults::writeMode, "copyToFolder ");
    defaults.setString(Defaults::backSuffix, "");
    // A month out of range is handed back by the model as stored. The shared fill replaces it: 13
    // becomes the default 6, while the valid day 31 stays.
    defaults.setInteger(Defaults::unknownMonth, 13);
    defaults.setInteger(Defaults::unknownDay, 31);
    // With an unreadable list the recent dates are built from the last date and time instead:
    // 1987-06 and 14:30 give a list of one entry.
    defaults.setData(Defaults::recentDates, "not json");
    defaults.setString(Defaults::lastDate, "1987-06");
    defaults.setString(Defaults::lastTime, "14:30");
    AppModel& model = makeModel();
    EXPECT_EQ(model.writeMode(), WriteMode::inPlace) << "not a raw value";
    EXPECT_EQ(model.backSuffix(), "") << "a stored empty suffix turns pairing off";
    EXPECT_EQ(model.unknownMonth(), 13);
    EXPECT_EQ(PartialDate::fill(), DateFill(6, 31)) << "the fill corrects the month by itself";
    ASSERT_EQ(model.recentDates().size(), 1);
    EXPECT_EQ(model.recentDates().first(), (RecentDate{*PartialDate::parse("1987-06"), TimeOfDay::make(14, 30)}));
    EXPECT_EQ(model.lastSavedDate(), PartialDate::parse("1987-06"));
    EXPECT_EQ(defaults.data(Defaults::recentDates), QByteArray("not json")) << "the fallback is not written back";
}

TEST_F(AppModelTest, CopiesFolderAndLastFolderAreRestoredAtStartUp)
{
    makePrints(3);
    const QString copies = root.filePath("copies");
    QDir().mkpath(copies);
    SandboxFolder::adopt(copies, Defaults::destinationFolderBookmark, defaults);
    SandboxFolder::adopt(scans(), Defaults::sourceFolderBookmark, defaults);
    // Index 2 differs from the 0 a folder without a session starts at, so finding it again shows
    // that the session was read.
    SessionState session;
    session.currentIndex = 2;
    SessionStore::save(session, scans());

    // Both ways of reopening must end in the same state; they differ in when the source folder
    // appears. The copies folder is there at once in either case.
    for (const auto reopening : {AppModel::Reopening::atOnce, AppModel::Reopening::inBackground}) {
        const bool inBackground = reopening == AppModel::Reopening::inBackground;
        AppModel& model = makeModel(nullptr, reopening);
        EXPECT_EQ(model.destinationFolder(), copies);
        EXPECT_EQ(model.engine().destinationFolder(), copies);
        if (inBackground) {
            EXPECT_EQ(model.folder(), std::nullopt) << "open only once the reading is taken";
            // Takes the result of the background reading into the model. Until this call the
            // folder stays unset, even if the reading itself has long ended.
            model.finishReopening();
        }
        EXPECT_EQ(model.folder(), scans()) << inBackground;
        EXPECT_EQ(model.count(), 3) << inBackground;
        EXPECT_EQ(model.index(), 2) << inBackground;
        // The list of recent folders grows when a folder is opened by hand, as
        // OpeningAFolderScansItAndFillsThePanelsFromTheFrontFile shows, and not on this path.
        EXPECT_TRUE(RecentFolders::list(defaults).isEmpty()) << "a folder reopened at start-up is not remembered again";
    }
}

TEST_F(AppModelTest, AFolderOpenedWhileTheLastIsReadInTheBackgroundWins)
{
    makePrints(3);
    SandboxFolder::adopt(scans(), Defaults::sourceFolderBookmark, defaults);
    const QString other = root.filePath("other");
    QDir().mkpath(other);
    AppModel& model = makeModel(nullptr, AppModel::Reopening::inBackground);
    // This open comes between the start of the background reading and the moment its result is
    // taken, so the late result must be dropped rather than replace the folder now shown.
    model.open(other);
    model.finishReopening();
    EXPECT_EQ(model.folder(), other);
    // The other folder is empty. A count of 3 would mean that the queue of the last folder had got
    // in after all.
    EXPECT_EQ(model.count(), 0);
}

TEST_F(AppModelTest, ReopenedFolderHoldsItsBackgroundWorkUntilToldOrMoved)
{
    const QStringList fronts = makePrints(3);
    const QString back = scan("print01_b.jpg");
    {
        // The text is put in under the fakes' lock and before the first model is made, so that it
        // is there whenever the back is read.
        std::lock_guard guard(fakes->lock);
        fakes->backTexts.insert(back, "1962");
    }
    SandboxFolder::adopt(scans(), Defaults::sourceFolderBookmark, defaults);
    for (const bool told : {true, false}) {
        // The former model goes before the counter is set to zero, so that its orientation checks
        // are not taken for those of the next one.
        model.reset();
        fakes->started = 0;
        AppModel& reopened = makeModel();
        // Gives work that was not held back the time to show itself; without the wait the three
        // checks below would pass simply by coming too early.
        QTest::qWait(300);
        EXPECT_FALSE(reopened.ocr().text(back).has_value()) << told;
        EXPECT_EQ(fakes->started, 0) << told;
        // The third print is not the one shown, so its thumbnail can stand for the work done ahead
        // of need.
        EXPECT_TRUE(reopened.images().cachedThumbnail(fronts[2]).isNull()) << told;

        // Two ways to release the work: being told, or a move. The move goes to index 0, the print
        // already shown, and counts all the same.
        told ? reopened.startBackgroundWork() : reopened.go(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.ocr().text(back) == "1962"; }, 10000)) << told;
        EXPECT_TRUE(QTest::qWaitFor([&] { return fakes->started > 0; }, 10000)) << told << ": the orientation check";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reopened.images().cachedThumbnail(fronts[2]).isNull(); }, 10000))
            << told;
    }
}

TEST_F(AppModelTest, FolderWhoseBookmarkNoLongerLeadsAnywhereIsPassedOver)
{
    const QString gone = root.filePath("gone");
    QDir().mkpath(gone);
    // The bookmark is made while the folder still exists and the folder removed afterwards, so a
    // stored bookmark is there but cannot be resolved.
    SandboxFolder::adopt(gone, Defaults::sourceFolderBookmark, defaults);
    QDir(gone).removeRecursively();
    AppModel& model = makeModel();
    EXPECT_EQ(model.folder(), std::nullopt);
}

TEST_F(AppModelTest, SettingsAreStoredOnEveryWriteAndSuffixesOnlyWhenChanged)
{
    AppModel& model = makeModel();
    QSignalSpy suffixChanges(&model, &AppModel::frontSuffixChanged);
    // The front suffix is "_a" by default, so this sets the value already in force. The key stays
    // absent from the defaults and no signal is sent.
    model.setFrontSuffix("_a");
    EXPECT_EQ(defaults.string(Defaults::frontSuffix), std::nullopt) << "the same text writes nothing";
    EXPECT_EQ(suffixChanges.count(), 0);
    model.setFrontSuffix("-front");
    EXPECT_EQ(defaults.string(Defaults::frontSuffix), "-front");
    EXPECT_EQ(suffixChanges.count(), 1);

    // The write mode follows another rule than the suffixes: each set stores the value, but the
    // signal is kept for a real change.
    QSignalSpy modeChanges(&model, &AppModel::writeModeChanged);
    model.setWriteMode(WriteMode::inPlace);
    EXPECT_EQ(defaults.string(Defaults::writeMode), "inPlace") << "the same mode is still stored";
    EXPECT_EQ(modeChanges.count(), 0) << "but it is no change";
    model.setWriteMode(WriteMode::copyToFolder);
    EXPECT_EQ(defaults.string(Defaults::writeMode), "copyToFolder");
    EXPECT_EQ(model.engine().writeMode(), WriteMode::copyToFolder);

    model.setUnknownMonth(2);
    // Day 31 is stored as given although February is shorter, and the fill equals the one made
    // from the same two numbers.
    model.setUnknownDay(31);
    EXPECT_EQ(defaults.integer(Defaults::unknownMonth), 2);
    EXPECT_EQ(defaults.integer(Defaults::unknownDay), 31);
    EXPECT_EQ(PartialDate::fill(), DateFill(2, 31));
}

// A settings or places file that cannot be written (the disk is full) is no longer silent.
TEST_F(AppModelTest, FilesThatCannotBeWrittenAreShownAsTheProblem)
{
    makePrints(2);
    // The folder is opened before the fault is set, so that the writes which belong to opening it
    // still succeed and leave no problem behind.
    AppModel& model = openScans();
    // ENOSPC is the system's error for a full disk, and its text is what ends the message checked
    // below.
    AtomicFile::injectFault(AtomicFile::Fault{AtomicFile::Step::write, 0, INT_MAX, ENOSPC});
    const struct {
        const char* file;
        std::function<void()> change;
    } cases[] = {
        {"defaults.json", [&] { model.setUnknownMonth(3); }},
        {"places.json", [&] { model.apply(GeoPoint(1, 2), "Here"); }},
    };
    // The cases run on one model, so the second also shows that a new failure takes the place of
    // the problem already told.
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(model.problem(), QString("Couldn't save %1: No space left on device.").arg(c.file));
    }
    // The fault is set through a static call and not on this model, so it has to be taken out here
    // or it could reach the writes of later tests.
    AtomicFile::injectFault(std::nullopt);
}

TEST_F(AppModelTest, GivenEngineIsBroughtIntoLineWithTheSettings)
{
    defaults.setString(Defaults::writeMode, "copyToFolder");
    // The engine starts with the opposite mode and a folder that the settings do not know. Both
    // must give way: the stored mode wins, and the missing bookmark clears the folder.
    EditEngine engine(WriteMode::inPlace, QStringLiteral("/elsewhere"));
    AppModel& model = makeModel(&engine);
    EXPECT_EQ(&model.engine(), &engine);
    EXPECT_EQ(engine.writeMode(), WriteMode::copyToFolder);
    EXPECT_EQ(engine.destinationFolder(), std::nullopt);
}

TEST_F(AppModelTest, OpeningAFolderScansItAndFillsThePanelsFromTheFrontFile)
{
    const QStringList fronts = makePrints(2);
    // Every panel the file can fill gets a value, and a time is stamped too, so that the empty
    // hour below is a choice of the model and not a gap in the file.
    stamp(fronts[0], MetadataWrite{PartialDate::parse("1962-08-04"), "09:00:00", MetadataEdit<QString>::set("Beach"),
                                   MetadataEdit<GeoPoint>::set(GeoPoint(43.5, 7.0)), PhotoRotation::right});
    chooser.answer = scans();
    AppModel& model = makeModel();
    QSignalSpy serials(&model, &AppModel::panelSerialChanged);
    model.chooseFolder();
    EXPECT_EQ(chooser.messages, QStringList{"Choose a folder of scanned photos."});
    EXPECT_EQ(model.folder(), scans());
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.queue().at(0), PhotoPair(fronts[0], scan("print01_b.jpg")));
    EXPECT_EQ(model.index(), 0);
    // The panels are filled in one go: several fields change, but the serial moves once.
    EXPECT_EQ(serials.count(), 1);
    EXPECT_EQ(model.yearText(), "1962");
    EXPECT_EQ(model.monthText(), "08");
    EXPECT_EQ(model.dayText(), "04");
    EXPECT_EQ(model.hourText(), "") << "the time never comes from the file";
    EXPECT_EQ(model.caption(), "Beach");
    ASSERT_TRUE(model.place());
    // The place has been written to the file and read back, so it is compared within a tolerance
    // and not for equality.
    EXPECT_NEAR(model.place()->latitude(), 43.5, 1e-6);
    EXPECT_NEAR(model.place()->longitude(), 7.0, 1e-6);
    EXPECT_EQ(model.frontRotation(), PhotoRotation::right);
    // The turn found in the file is taken as the base as well. What is drawn is the turn beyond
    // that base, and right over a base of right leaves none.
    EXPECT_EQ(model.frontBaseRotation(), PhotoRotation::right);
    EXPECT_EQ(model.visualRotation(PrintSide::front), PhotoRotation::none);
    EXPECT_EQ(model.backRotation(), PhotoRotation::none);
    EXPECT_EQ(model.recentFolders(), QStringList{scans()});
    EXPECT_EQ(SandboxFolder::restore(Defaults::sourceFolderBookmark, defaults), scans());
    EXPECT_FALSE(model.isAtReviewPromptMoment());
}

TEST_F(AppModelTest, CancelledChooserChangesNothing)
{
    AppModel& model = makeModel();
    // The chooser has been given no answer, which stands for a cancelled dialog. The messages are
    // still recorded, so the test knows that both dialogs were asked for.
    model.chooseFolder();
    model.chooseDestinationFolder();
    EXPECT_EQ(model.folder(), std::nullopt);
    EXPECT_EQ(model.destinationFolder(), std::nullopt);
    EXPECT_EQ(chooser.messages,
              (QStringList{"Choose a folder of scanned photos.", "Choose a folder to write stamped copies into."}));
}

TEST_F(AppModelTest, ChosenCopiesFolderIsBookmarkedAndGoesToTheEngine)
{
    AppModel& model = makeModel();
    chooser.answer = root.filePath("copies");
    QDir().mkpath(*chooser.answer);
    model.chooseDestinationFolder();
    EXPECT_EQ(model.destinationFolder(), chooser.answer);
    EXPECT_EQ(model.engine().destinationFolder(), chooser.answer);
    EXPECT_EQ(model.writeMode(), WriteMode::inPlace) << "choosing a folder does not switch the mode";
    EXPECT_EQ(SandboxFolder::restore(Defaults::destinationFolderBookmark, defaults), chooser.answer);
}

TEST_F(AppModelTest, GoClampsToTheQueueAndWritesTheSession)
{
    makePrints(10, false);
    AppModel& model = openScans();
    const struct {
        int target;
        int shown;
    } cases[] = {{1000, 9}, {-5, 0}, {4, 4}};
    for (const auto& step : cases) {
        model.go(step.target);
        EXPECT_EQ(model.index(), step.shown) << step.target;
        EXPECT_EQ(model.session().currentIndex, step.shown);
        EXPECT_EQ(sessionOnDisk().currentIndex, step.shown);
    }
    // From the 4 of the last case one step forward gives 5, and two steps back give 3.
    model.goNext();
    EXPECT_EQ(model.index(), 5);
    model.goPrevious();
    model.goPrevious();
    EXPECT_EQ(model.index(), 3);
}

// Moves write the session file off the GUI thread, a quick series of them together; the last state
// still reaches the file when the model goes (quit), when another folder opens, and soon by itself.
TEST_F(AppModelTest, QuickMovesLeaveTheLastStateInTheSessionFile)
{
    makePrints(6);
    const QString other = root.filePath("other");
    QDir().mkpath(other);
    enum class Flush { quit, otherFolder, waiting };
    // One pass for each way the pending state can reach the file: the model ends, another folder
    // opens, or time simply passes.
    for (const Flush flush : {Flush::quit, Flush::otherFolder, Flush::waiting}) {
        // The file of the pass before is removed, so that what is read at the end was written in
        // this pass.
        QFile::remove(scan(SessionStore::filename));
        AppModel& model = openScans();
        for (int step = 0; step < 5; ++step) {
            // The years differ from pass to pass as well: the last one typed is 1954, 1964 or
            // 1974, so no state of an earlier pass can equal this one.
            model.setYearText(QString::number(1950 + step + 10 * int(flush)));
            model.goNext();
        }
        // Five moves forward have stored prints 1 to 5 and left the sixth on show. This move
        // stores the sixth, which makes the six entries expected below, and the caption then goes
        // to the fifth.
        model.goPrevious();
        model.setCaption("typed last");
        model.go(0);
        // A copy, because the model it comes from may be gone or hold another folder by the time
        // the file is compared.
        const SessionState last = model.session();
        ASSERT_EQ(last.entries.size(), 6);
        switch (flush) {
        case Flush::quit:
            // The local reference hides the fixture's pointer of the same name, hence the this->.
            // The reference dangles from here on and must not be used again in this pass.
            this->model.reset();
            break;
        case Flush::otherFolder:
            model.open(other);
            break;
        case Flush::waiting:
            // Nothing is flushed here. The file is read again and again until the delayed write
            // has arrived by itself.
            EXPECT_TRUE(QTest::qWaitFor([&] { return SessionStore::load(scans()) == last; }, 5000));
            break;
        }
        EXPECT_EQ(SessionStore::load(scans()), last) << int(flush);
    }
}

// A session file that cannot be written is told as the problem; the state stays in memory and the
// next write that succeeds carries every change since.
TEST_F(AppModelTest, FailedSessionWriteIsToldAndTheNextWriteCatchesUp)
{
    makePrints(3);
    AppModel& model = openScans();
    ASSERT_TRUE(QDir().mkpath(scan(SessionStore::filename))); // a folder where the file should go
    model.setCaption("first");
    model.goNext();
    model.flushSession();
    // The write fails away from the GUI thread, so its outcome reaches the model a little later
    // and has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.problem().has_value(); }, 5000));
    // The message made with an empty argument serves as the expected beginning. The rest is left
    // open, as it depends on the reason for the failure.
    EXPECT_TRUE(model.problem()->startsWith(AppModel::sessionWriteFailedMessage({}))) << model.problem()->toStdString();
    EXPECT_EQ(model.session().entries.value("print01_a.jpg").caption, "first");

    ASSERT_TRUE(QDir(scan(SessionStore::filename)).removeRecursively());
    model.setCaption("second");
    model.goNext();
    const SessionState onDisk = sessionOnDisk();
    // The first caption was never written by a move that succeeded. Finding it here shows that a
    // write carries the whole state and not just the latest change.
    EXPECT_EQ(onDisk.entries.value("print01_a.jpg").caption, "first");
    EXPECT_EQ(onDisk.entries.value("print02_a.jpg").caption, "second");
    EXPECT_EQ(onDisk.currentIndex, 2);
}

TEST_F(AppModelTest, GoInAnEmptyFolderDoesNothing)
{
    AppModel& model = openScans();
    EXPECT_FALSE(model.isAtReviewPromptMoment()) << "an empty folder is never finished";
    // With no print there is no last index to clamp to, so the move is ignored and the later flush
    // has nothing to write.
    model.go(3);
    EXPECT_EQ(model.index(), 0);
    model.flushSession();
    EXPECT_FALSE(QFile::exists(scan(SessionStore::filename)));
}

TEST_F(AppModelTest, TypedValuesAreKeptInTheSessionWhenMovingAway)
{
    const QStringList fronts = makePrints(5);
    // The fourth print gets a caption in its file, so that a value from the file can be told from
    // one kept in the session.
    stamp(fronts[3], MetadataWrite{std::nullopt, "00:00:00", MetadataEdit<QString>::set("From file"), {}, std::nullopt});
    AppModel& model = openScans();
    model.go(2);
    model.setYearText("1975");
    model.setMonthText("7");
    model.setHourText("9");
    model.setMinuteText("5");
    model.setCaption("  ");
    model.setPlace(GeoPoint(10, 20));
    model.go(3);
    EXPECT_EQ(model.caption(), "From file");
    model.setCaption("");
    // Leaving the fourth print is what stores its panels; until then the emptied caption exists in
    // the model alone.
    model.go(2);
    EXPECT_EQ(model.yearText(), "1975");
    // The single digits typed come back with two, because the panels are filled again from the
    // stored texts "1975-07" and "09:05".
    EXPECT_EQ(model.monthText(), "07");
    EXPECT_EQ(model.hourText(), "09");
    EXPECT_EQ(model.minuteText(), "05");
    EXPECT_EQ(model.caption(), "  ") << "a caption of blanks is kept as typed";
    EXPECT_EQ(model.place(), GeoPoint(10, 20));

    const SessionState onDisk = sessionOnDisk();
    const SessionEntry third = onDisk.entries.value("print03_a.jpg");
    // Typing alone does not change the photo's state: the entry holds all the values and is still
    // untouched.
    EXPECT_EQ(third, (SessionEntry{PhotoState::untouched, "1975-07", "09:05", "  ", 10.0, 20.0}));
    EXPECT_EQ(onDisk.entries.value("print04_a.jpg").caption, std::nullopt) << "an empty caption is stored as none";
    model.go(3);
    EXPECT_EQ(model.caption(), "From file") << "so the file's caption shows again";
}

TEST_F(AppModelTest, DerivedEntryState)
{
    makePrints(1);
    AppModel& model = openScans();
    model.setYearText("1987");
    model.setMonthText("13");
    // A month that is typed but impossible makes the whole date invalid; it does not fall back to
    // the year. An empty month does, as the next step shows.
    EXPECT_EQ(model.enteredDate(), std::nullopt);
    model.setMonthText("");
    EXPECT_EQ(model.enteredDate(), PartialDate::parse("1987"));
    EXPECT_FALSE(model.hasTimeText());
    model.setHourText("10");
    EXPECT_TRUE(model.hasTimeText());
    EXPECT_EQ(model.enteredTime(), std::nullopt) << "a time needs both fields";
    model.setMinuteText("30");
    EXPECT_EQ(model.enteredTime(), TimeOfDay::make(10, 30));

    model.setDate(PartialDate::parse("2001-02-03"));
    EXPECT_EQ((QStringList{model.yearText(), model.monthText(), model.dayText()}), (QStringList{"2001", "02", "03"}));
    // The month and day of the date before must be cleared, or 1901 would be shown with the 02 and
    // 03 left from 2001.
    model.setDate(PartialDate::parse("1901"));
    EXPECT_EQ((QStringList{model.yearText(), model.monthText(), model.dayText()}), (QStringList{"1901", "", ""}));
    model.setTime(std::nullopt);
    EXPECT_EQ(model.hourText(), "");
    EXPECT_EQ(model.minuteText(), "");

    EXPECT_EQ(model.state(0), PhotoState::untouched);
    // The folder has one print, so 7 and -1 lie outside the queue. Such an index gets a harmless
    // answer instead of reading past the list.
    EXPECT_EQ(model.state(7), PhotoState::untouched);
    EXPECT_FALSE(model.hasDateOnDisk(-1));
    EXPECT_EQ(model.focusedSide(), PrintSide::front);
    // The front has the focus as long as no side is lifted; a lifted side takes it over.
    model.setLiftedSide(PrintSide::back);
    EXPECT_EQ(model.focusedSide(), PrintSide::back);
}

TEST_F(AppModelTest, DatedCountCountsEntriesOfFilesThatLeftTheFolder)
{
    makePrints(2);
    SessionState session;
    session.entries.insert("gone_a.jpg", entryIn(PhotoState::dated));
    session.entries.insert("print01_a.jpg", entryIn(PhotoState::skipped));
    session.entries.insert("print02_a.jpg", entryIn(PhotoState::dated));
    SessionStore::save(session, scans());
    AppModel& model = openScans();
    // The count goes over the session's entries and not over the queue: gone_a.jpg and
    // print02_a.jpg make 2, and the skipped print01_a.jpg does not count.
    EXPECT_EQ(model.datedCount(), 2);
    // Skipped is as good as dated here: both prints in the folder have been dealt with, so it is
    // finished.
    EXPECT_TRUE(model.isFolderFinished());
    EXPECT_TRUE(model.isAtReviewPromptMoment());
}

TEST_F(AppModelTest, ReopeningAFolderRestoresItsSessionAndDropsTheHistory)
{
    makePrints(4);
    AppModel& model = openScans();
    model.go(1);
    model.setYearText("1950");
    model.go(2);
    // Marks the third print as skipped, moves on to the fourth and leaves a step that can be
    // undone. The index of 3 after the reopening comes from this move.
    model.skipAndNext();
    EXPECT_TRUE(model.canUndo());
    model.setYearText("1999"); // typed since the last move: dropped by the reopen

    QSignalSpy history(&model, &AppModel::editHistoryChanged);
    model.open(scans());
    EXPECT_FALSE(model.canUndo());
    // At least one signal is asked for, not exactly one, so the history may be reported more than
    // once while the folder opens.
    EXPECT_GE(history.count(), 1);
    EXPECT_EQ(model.index(), 3);
    EXPECT_EQ(model.yearText(), "");
    EXPECT_EQ(model.state(2), PhotoState::skipped);
    // This move also puts index 1 into the session, which is where the relaunched model starts.
    model.go(1);
    EXPECT_EQ(model.yearText(), "1950");

    AppModel& relaunched = makeModel();
    relaunched.open(scans());
    EXPECT_EQ(relaunched.index(), 1);
    EXPECT_EQ(relaunched.yearText(), "1950");
    EXPECT_EQ(relaunched.state(2), PhotoState::skipped);
}

TEST_F(AppModelTest, RescanAfterASuffixChangeKeepsTheShownPrintOrFallsBack)
{
    // print01_a, print02_a + print02_b, print03_a
    makeJpeg("print01_a.jpg");
    makeJpeg("print02_a.jpg");
    makeJpeg("print02_b.jpg");
    makeJpeg("print03_a.jpg");
    AppModel& model = openScans();
    ASSERT_EQ(model.count(), 3);
    model.go(2);
    model.setCaption("typed before the change");
    model.setBackSuffix("");
    EXPECT_EQ(model.count(), 4) << "pairing off: every file is a print";
    EXPECT_EQ(model.currentPair()->displayName(), "print03_a.jpg");
    // The shown print is found again by its file and not by its number: print02_b.jpg is now a
    // print of its own and pushes print03_a.jpg from 2 to 3.
    EXPECT_EQ(model.index(), 3);
    EXPECT_EQ(model.caption(), "typed before the change") << "the panels were stored first";
    EXPECT_EQ(defaults.string(Defaults::backSuffix), "");

    // The shown print's front becomes a back: the old position, capped at the last print.
    model.go(3);
    // Now print03_a.jpg ends in the back suffix and is no front any more, while print02_b.jpg is
    // one. Of the three prints left the last is 2, so the old position 3 is cut to that.
    model.setBackSuffix("3_a");
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.index(), 2);
    EXPECT_EQ(sessionOnDisk().currentIndex, 3) << "a rescan does not write the session file";
}

TEST_F(AppModelTest, RescanKeepsTheTurnsOfTheShownPrint)
{
    // A front without a suffix pairs whatever the front suffix, so the pair outlives the change.
    makeJpeg("print01_a.jpg");
    makeJpeg("print02.jpg");
    makeJpeg("print02_b.jpg");
    AppModel& model = openScans();
    model.go(1);
    ASSERT_TRUE(model.currentPair()->hasBack());
    // The sides are turned in opposite directions, so that a rescan which mixed them up or read
    // them again from the files would be noticed.
    model.rotateRight(PrintSide::back);
    model.rotateLeft(PrintSide::front);
    model.setCaption("kept");
    model.setFrontSuffix("_f");
    ASSERT_EQ(model.currentPair()->displayName(), "print02.jpg");
    ASSERT_TRUE(model.currentPair()->hasBack());
    EXPECT_EQ(model.caption(), "kept");
    EXPECT_EQ(model.backRotation(), PhotoRotation::right);
    EXPECT_EQ(model.frontRotation(), PhotoRotation::left);
}

} // namespace
} // namespace corvalen::test
