// Save and Next, Skip, Move to Trash, Undo and Redo through the model, on real files.

#include "model/app_model_fixture.h"

#include "defaults/defaults.h"
#include "support/exiftool.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace corvalen::test {
namespace {

// The tests act on the model, wait until it is idle and then compare up to three places: the
// model's getters, the session on disk and the tags ExifTool reads from the files.
class AppModelActionsTest : public AppModelFixture {
protected:
    // The user's Trash folder of files, as the test main points it into the test's own folder.
    static QString trashFiles()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    }

    static void type(AppModel& model, const QString& date, const QString& hour = {}, const QString& minute = {})
    {
        // QStringList::value() gives an empty string for a part that isn't there, so "1950" fills
        // the year and empties month and day. Leaving out hour and minute empties those fields
        // too.
        const QStringList parts = date.split('-');
        model.setYearText(parts.value(0));
        model.setMonthText(parts.value(1));
        model.setDayText(parts.value(2));
        model.setHourText(hour);
        model.setMinuteText(minute);
    }
};

TEST_F(AppModelActionsTest, SaveAndNextWritesTheFilesAndMovesOn)
{
    const QStringList fronts = makePrints(3);
    AppModel& model = openScans();
    type(model, "1987-06-05", "14", "30");
    model.setCaption("At the fair");
    model.setPlace(GeoPoint(48.8566, 2.3522));
    model.rotateRight();
    // The spy and both serials are taken before the save, since afterwards there would be nothing
    // to compare with.
    QSignalSpy saved(&model, &AppModel::photoSaved);
    const qint64 serial = model.panelSerial();
    const qint64 imageSerial = model.imageSerial();

    model.saveAndNext();
    // The call returns while the save is still running, so the files and the session may only be
    // checked after the wait.
    EXPECT_TRUE(model.isWorking());
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(model.problem(), std::nullopt);

    const QList<QJsonObject> tags = exifTool({fronts[0], scan("print01_b.jpg")});
    EXPECT_EQ(tags[0]["ExifIFD:DateTimeOriginal"].toString(), "1987:06:05 14:30:00");
    EXPECT_EQ(tags[1]["ExifIFD:DateTimeOriginal"].toString(), "1987:06:05 14:30:01") << "the back a second later";
    for (const QJsonObject& file : tags) {
        EXPECT_EQ(file["IPTC:Caption-Abstract"].toString(), "At the fair");
        EXPECT_NEAR(file["GPS:GPSLatitude"].toDouble(), 48.8566, 1e-4);
        EXPECT_NEAR(file["GPS:GPSLongitude"].toDouble(), 2.3522, 1e-4);
    }
    // Orientation 6 is EXIF's value for an image to be shown turned 90 degrees clockwise, which is
    // the one rotateRight() above. The turn belongs to the front alone.
    EXPECT_EQ(tags[0]["IFD0:Orientation"].toInt(), 6);
    EXPECT_EQ(tags[1]["IFD0:Orientation"].toInt(), 1) << "the back's orientation is always written";

    const SessionState session = sessionOnDisk();
    EXPECT_EQ(session.currentIndex, 1);
    // The entry holds the date as typed and joins the two time fields into "14:30"; the seconds
    // appear only in the files.
    EXPECT_EQ(session.entries.value("print01_a.jpg"),
              (SessionEntry{PhotoState::dated, "1987-06-05", "14:30", "At the fair", 48.8566, 2.3522}));

    const RecentDate recent{*PartialDate::parse("1987-06-05"), TimeOfDay::make(14, 30)};
    EXPECT_EQ(model.recentDates(), QList<RecentDate>{recent});
    EXPECT_EQ(Defaults::readRecentDates(defaults), QList<RecentDate>{recent});
    ASSERT_EQ(places.history().size(), 1);
    EXPECT_EQ(places.history().first().point(), GeoPoint(48.8566, 2.3522));
    // The place was set as a bare point, so its history entry has no name.
    EXPECT_EQ(places.history().first().name, std::nullopt);

    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), fronts[0]);
    EXPECT_TRUE(model.datedOnDisk().contains("print01_a.jpg"));
    EXPECT_TRUE(model.canUndo());
    // Only growth is checked, because the number of steps a serial takes is not part of the rule.
    EXPECT_GT(model.imageSerial(), imageSerial);

    // The next print is loaded: empty panels, its own rotations.
    EXPECT_EQ(model.index(), 1);
    EXPECT_GT(model.panelSerial(), serial);
    EXPECT_EQ(model.yearText(), "");
    EXPECT_EQ(model.caption(), "");
    EXPECT_EQ(model.place(), std::nullopt);
    EXPECT_EQ(model.frontRotation(), PhotoRotation::none);
    EXPECT_EQ(model.state(0), PhotoState::dated);
    EXPECT_EQ(model.lastSavedDate(), PartialDate::parse("1987-06-05"));
}

TEST_F(AppModelActionsTest, SaveWithoutDateOrCaptionKeepsTheDateAndClearsTheCaption)
{
    const QStringList fronts = makePrints(2, false);
    // A year alone is written as the middle of that year: "1950" is read back as 1950:06:15 below.
    stamp(fronts[0], MetadataWrite{PartialDate::parse("1950"), "08:00:00", MetadataEdit<QString>::set("Old"),
                                   {}, std::nullopt});
    AppModel& model = openScans();
    QSignalSpy saved(&model, &AppModel::photoSaved);
    ASSERT_EQ(model.caption(), "Old");
    // The two empty fields mean different things on a save: no date leaves the file's date alone,
    // while an empty caption removes the tag.
    model.setDate(std::nullopt);
    model.setCaption("");
    model.setHourText("10"); // an hour without a minute is no time

    saveAndWait(model);
    const QJsonObject tags = exifTool(fronts[0]);
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"].toString(), "1950:06:15 08:00:00");
    EXPECT_FALSE(tags.contains("IPTC:Caption-Abstract"));
    EXPECT_EQ(model.state(0), PhotoState::dated) << "dated also without a date";
    // The expected entry is made from the state alone, so the lone hour 10 must not turn up in the
    // session as a time.
    EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg"), entryIn(PhotoState::dated));
    EXPECT_TRUE(model.recentDates().isEmpty());
    EXPECT_EQ(saved.count(), 1) << "the rotation is always written, so the save counts";
}

TEST_F(AppModelActionsTest, SaveWithoutTimeTakesTheClockOfTheQueuePosition)
{
    const QStringList fronts = makePrints(3, false);
    AppModel& model = openScans();
    // The position matters here: index 2 supplies the minute in the clock checked below.
    model.go(2);
    type(model, "1999-12");
    model.setHourText("7");
    saveAndWait(model);
    // An hour of 7 without a minute is no time, so the clock comes from the queue index: 2 gives
    // 00:02:00. The missing day becomes 15. Clocks made this way keep prints with the same date in
    // queue order.
    EXPECT_EQ(exifTool(fronts[2])["ExifIFD:DateTimeOriginal"].toString(), "1999:12:15 00:02:00");
    // The clock made from the position goes into the file only. The entry and the recent dates
    // keep what the user gave, which was no time.
    EXPECT_EQ(sessionOnDisk().entries.value("print03_a.jpg").time, std::nullopt);
    EXPECT_EQ(model.recentDates().first().time, std::nullopt);

    // The last print: the model stays there and loads it again from its file and new entry.
    EXPECT_EQ(model.index(), 2);
    EXPECT_EQ(model.yearText(), "1999");
    EXPECT_EQ(model.monthText(), "12");
    // The file now says 00:02:00, yet the hour stays empty because the entry records no time.
    EXPECT_EQ(model.hourText(), "");

    // The same date again is one entry at the head.
    type(model, "1999-12");
    // The model is still on the last print, so this saves the same file a second time with the
    // same date.
    saveAndWait(model);
    EXPECT_EQ(model.recentDates().size(), 1);
}

TEST_F(AppModelActionsTest, RecentDatesFillTheDateAndTimeFields)
{
    makePrints(3, false);
    AppModel& model = openScans();
    // With an empty list this must leave the fields as they are.
    model.useLastDate();
    EXPECT_EQ(model.yearText(), "") << "no recent date yet";
    type(model, "1988-03-04", "21", "05");
    saveAndWait(model);
    type(model, "1990");
    saveAndWait(model);
    ASSERT_EQ(model.recentDates().size(), 2);

    model.useLastDate();
    EXPECT_EQ((QStringList{model.yearText(), model.monthText(), model.dayText()}), (QStringList{"1990", "", ""}));
    model.setHourText("11");
    // The newest date comes first, so index 1 is the 1988 save. Its 21:05 replaces the 11 just
    // typed.
    model.use(model.recentDates().at(1));
    EXPECT_EQ((QStringList{model.yearText(), model.monthText(), model.dayText(), model.hourText(), model.minuteText()}),
              (QStringList{"1988", "03", "04", "21", "05"}));
    // The fields hold 21:05 from the 1988 entry at this point, so finding them empty afterwards
    // shows that they were cleared and not merely left alone.
    model.useLastDate();
    EXPECT_EQ(model.hourText(), "") << "a recent date without a time empties the time fields";
    EXPECT_EQ(model.minuteText(), "");
}

TEST_F(AppModelActionsTest, SaveInCopyModeWritesCopiesAndLeavesTheSourcesUndated)
{
    const QStringList fronts = makePrints(2);
    const QString copies = root.filePath("copies");
    QDir().mkpath(copies);
    // The answer has to be in place before chooseDestinationFolder() asks for it.
    chooser.answer = copies;
    AppModel& model = openScans();
    model.chooseDestinationFolder();
    model.setWriteMode(WriteMode::copyToFolder);
    type(model, "1970-01-02");
    saveAndWait(model);
    ASSERT_EQ(model.problem(), std::nullopt);
    // Copies follow the same clock rule as files saved in place: index 0 gives 00:00:00, and the
    // back is one second later.
    EXPECT_EQ(exifTool(copies + "/print01_a.jpg")["ExifIFD:DateTimeOriginal"].toString(), "1970:01:02 00:00:00");
    EXPECT_EQ(exifTool(copies + "/print01_b.jpg")["ExifIFD:DateTimeOriginal"].toString(), "1970:01:02 00:00:01");
    EXPECT_FALSE(exifTool(fronts[0]).contains("ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(model.recentDates().size(), 1);
    EXPECT_FALSE(model.datedOnDisk().contains("print01_a.jpg")) << "the source has no new date";

    // Copies into the folder being worked through are refused with the engine's message.
    chooser.answer = scans();
    // Only the folder changes; the write mode is still copyToFolder, so the next save runs into
    // the refusal.
    model.chooseDestinationFolder();
    saveAndWait(model);
    EXPECT_EQ(model.problem(), "The copies folder has to be somewhere other than the folder you're working through.");
    // The first save moved on from 0 to 1, and the refused one stays on that print.
    EXPECT_EQ(model.index(), 1);
}

TEST_F(AppModelActionsTest, FailingSaveShowsTheMessageAndKeepsTheFieldsAndThePrint)
{
    const QStringList fronts = makePrints(2, false);
    ASSERT_TRUE(QFile::setPermissions(fronts[0], QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    AppModel& model = openScans();
    type(model, "1962-08");
    model.setCaption("Kept");
    QSignalSpy saved(&model, &AppModel::photoSaved);
    saveAndWait(model);
    EXPECT_EQ(model.problem(), "Couldn't write the date into print01_a.jpg: Permission denied.");
    EXPECT_EQ(model.index(), 0);
    EXPECT_EQ(model.yearText(), "1962");
    EXPECT_EQ(model.monthText(), "08");
    EXPECT_EQ(model.caption(), "Kept");
    // A failed save leaves no trace beyond its message: the state, recent dates, undo history,
    // signal and file are all as before.
    EXPECT_EQ(model.state(0), PhotoState::untouched);
    EXPECT_TRUE(model.recentDates().isEmpty());
    EXPECT_FALSE(model.canUndo());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(exifTool(fronts[0]).contains("ExifIFD:DateTimeOriginal"));

    // The message stays until the next action starts.
    model.goNext();
    EXPECT_TRUE(model.problem());
    // The history is empty, as canUndo() showed, but undo() still counts as an action. It clears
    // the message at once, before the wait.
    model.undo();
    EXPECT_EQ(model.problem(), std::nullopt);
    ASSERT_TRUE(waitUntilIdle(model));
}

TEST_F(AppModelActionsTest, FinishedFolderIsNoReviewPromptMomentWhileASaveRuns)
{
    makePrints(1);
    AppModel& model = openScans();
    // There is only one print, so skipping it finishes the folder. A skipped print counts as done
    // just as a dated one does.
    model.skipAndNext();
    EXPECT_TRUE(model.isFolderFinished());
    EXPECT_TRUE(model.isAtReviewPromptMoment());
    model.saveAndNext();
    // The folder still counts as finished from the skip, so it is the running save that makes this
    // false. It turns true again once the model is idle.
    EXPECT_FALSE(model.isAtReviewPromptMoment());
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_TRUE(model.isAtReviewPromptMoment());
    EXPECT_EQ(model.state(0), PhotoState::dated) << "a skipped print that is saved becomes dated";
}

TEST_F(AppModelActionsTest, UndoWithAnEmptyHistoryOnlyTogglesTheWorkingState)
{
    makePrints(2);
    AppModel& model = openScans();
    model.go(1);
    QSignalSpy working(&model, &AppModel::isWorkingChanged);
    const qint64 serial = model.panelSerial();
    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    // Two changes: into the working state and out of it again.
    EXPECT_EQ(working.count(), 2);
    // An unchanged serial means the panels were not loaded again, so an undo with nothing to do
    // cannot disturb them.
    EXPECT_EQ(model.panelSerial(), serial);
    EXPECT_EQ(model.index(), 1);
}

TEST_F(AppModelActionsTest, SkipMarksThePrintWithoutStoringTypedValues)
{
    const QStringList fronts = makePrints(3, false);
    // The file's own 1944 makes the outcome visible: on return the year shows whether the typed
    // 2010 was dropped.
    stampDate(fronts[0], "1944");
    AppModel& model = openScans();
    type(model, "2010");
    QSignalSpy working(&model, &AppModel::isWorkingChanged);
    model.skipAndNext();
    EXPECT_EQ(working.count(), 0) << "a skip never sets the working state";
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg"), entryIn(PhotoState::skipped));
    EXPECT_EQ(sessionOnDisk().currentIndex, 1);
    model.go(0);
    EXPECT_EQ(model.yearText(), "1944") << "the file's values, not the typed ones";
    EXPECT_TRUE(model.canUndo());

    // Undoing the skip changes no state, and shows the skipped print again.
    model.go(2);
    // Undo is called from print three, so ending at index 0 shows that it goes to the print of the
    // undone step.
    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(model.index(), 0);
    // The step moves to the redo side although the state stays skipped, so undoing a skip only
    // leads back to the print.
    EXPECT_EQ(model.state(0), PhotoState::skipped);
    EXPECT_TRUE(model.canRedo());
}

TEST_F(AppModelActionsTest, TrashMovesThePrintAwayAndUndoBringsItBack)
{
    const QStringList fronts = makePrints(3);
    AppModel& model = openScans();
    model.go(1);
    model.setCaption("typed");
    // Leaving the print and returning stores the typed caption in its session entry. The trash
    // then has an entry to remove, and the undo could wrongly bring it back.
    model.go(2);
    model.go(1);
    model.moveToTrash();
    ASSERT_TRUE(waitUntilIdle(model));
    ASSERT_EQ(model.problem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(fronts[1]));
    EXPECT_FALSE(QFile::exists(scan("print02_b.jpg")));
    EXPECT_TRUE(QFile::exists(trashFiles() + "/print02_a.jpg"));
    EXPECT_TRUE(QFile::exists(trashFiles() + "/print02_b.jpg"));
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.currentPair()->front(), fronts[2]) << "the print that followed";
    EXPECT_FALSE(sessionOnDisk().entries.contains("print02_a.jpg"));
    // The index stays 1 while the list closes up, so it now refers to what was the third print.
    EXPECT_EQ(sessionOnDisk().currentIndex, 1);

    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_TRUE(QFile::exists(fronts[1]));
    ASSERT_EQ(model.count(), 3);
    // The pair goes back to its old place in the queue and is shown, with both files out of the
    // Trash.
    EXPECT_EQ(model.index(), 1);
    EXPECT_EQ(model.currentPair()->front(), fronts[1]);
    EXPECT_EQ(model.caption(), "") << "back from the Trash without an entry";
    EXPECT_EQ(model.state(1), PhotoState::untouched);

    model.redo();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_FALSE(QFile::exists(fronts[1]));
    EXPECT_EQ(model.count(), 2);
    EXPECT_TRUE(model.canUndo());
    EXPECT_FALSE(model.canRedo());
}

TEST_F(AppModelActionsTest, TrashOfTheLastPrints)
{
    makePrints(2, false);
    AppModel& model = openScans();
    model.go(1);
    model.moveToTrash();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(model.count(), 1);
    // Nothing follows the trashed print, so the index drops from 1 to 0 to stay inside the list.
    EXPECT_EQ(model.index(), 0) << "the new last print";
    model.setCaption("typed");
    model.moveToTrash();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(model.count(), 0);
    // An index of 0 does not prove that there is a print: with an empty list only count() and
    // currentPair() tell.
    EXPECT_EQ(model.index(), 0);
    EXPECT_EQ(model.currentPair(), std::nullopt);
    EXPECT_EQ(model.caption(), "") << "the panels are emptied";
    EXPECT_EQ(model.yearText(), "");
}

// Trashing a print before the shown one (the user moved on while it ran) keeps the shown print.
TEST_F(AppModelActionsTest, TrashOfAnEarlierPrintKeepsTheShownPrint)
{
    makePrints(5, false);
    AppModel& model = openScans();
    model.go(1);
    model.moveToTrash();
    // There is no wait before this move, so the trash of index 1 completes while print four is
    // shown.
    model.go(3);
    model.setCaption("typed on print four");
    ASSERT_TRUE(waitUntilIdle(model));
    ASSERT_EQ(model.count(), 4);
    EXPECT_EQ(model.currentPair()->displayName(), "print04_a.jpg");
    // Removing index 1 shifts print four from 3 to 2. The index must follow the print, or another
    // photo would appear under the typed caption.
    EXPECT_EQ(model.index(), 2);
    EXPECT_EQ(model.caption(), "typed on print four");
    EXPECT_EQ(sessionOnDisk().currentIndex, 2);
}

// What was typed on the shown print before an undo or redo finished is stored like a move stores it.
TEST_F(AppModelActionsTest, UndoAndRedoKeepWhatWasTypedOnTheShownPrint)
{
    makePrints(3, false);
    AppModel& model = openScans();
    type(model, "1950");
    saveAndWait(model);
    // The save has moved on to print two, and nothing leaves that print before the undo, so the
    // undo itself has to store this caption.
    model.setCaption("typed before the undo"); // on print two
    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    ASSERT_EQ(model.index(), 0) << "the undone save's print";
    EXPECT_EQ(sessionOnDisk().entries.value("print02_a.jpg").caption, "typed before the undo");
    model.go(1);
    EXPECT_EQ(model.caption(), "typed before the undo");

    model.go(0);
    // Here the typed print and the print the redo shows are the same one. The caption must be
    // stored before the panels load again, or the older entry would overwrite it.
    model.setCaption("typed before the redo"); // on print one, which the redo shows again
    model.redo();
    ASSERT_TRUE(waitUntilIdle(model));
    ASSERT_EQ(model.index(), 0);
    EXPECT_EQ(model.caption(), "typed before the redo");
    EXPECT_EQ(model.yearText(), "1950");
    EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg").caption, "typed before the redo");
}

TEST_F(AppModelActionsTest, UndoOfASaveRestoresTheFileButThePanelsShowTheEntry)
{
    const QStringList fronts = makePrints(2, false);
    stamp(fronts[0], MetadataWrite{PartialDate::parse("1930"), "06:00:00", MetadataEdit<QString>::set("Before"), {},
                                   std::nullopt});
    // Taking all the tags lets the undo be checked as a whole, so a leftover tag that no single
    // check names would still be found.
    const QJsonObject before = metadataOnly(exifTool(fronts[0]));
    AppModel& model = openScans();
    type(model, "1931-02-03");
    model.setCaption("After");
    saveAndWait(model);
    ASSERT_EQ(model.index(), 1);

    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(metadataOnly(exifTool(fronts[0])), before);
    EXPECT_EQ(model.index(), 0);
    // File and panels differ on purpose after an undo: the file is back to 1930, while the entry
    // keeps the values that were saved, so they can be corrected and saved again.
    EXPECT_EQ(model.yearText(), "1931");
    EXPECT_EQ(model.caption(), "After");
    EXPECT_EQ(model.state(0), PhotoState::untouched) << "the state from before the save, the saved values a draft";
    EXPECT_EQ(model.recentDates().size(), 1) << "the recent dates stay";

    model.redo();
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_EQ(exifTool(fronts[0])["IPTC:Caption-Abstract"].toString(), "After");
    // A redone save shows its own print and does not advance as saveAndNext() does.
    EXPECT_EQ(model.index(), 0) << "the step's position";
    EXPECT_EQ(model.state(0), PhotoState::dated);

    // A skipped print saved and undone is skipped again.
    model.go(1);
    model.skipAndNext();
    model.go(1);
    type(model, "1940");
    saveAndWait(model);
    // This takes back only the latest step, the save of print two. The skip before it and the
    // redone save of print one stay in the history.
    model.undo();
    ASSERT_TRUE(waitUntilIdle(model));
    // Undo returns to the state just before the save, which was skipped; falling back to untouched
    // would lose the skip.
    EXPECT_EQ(model.state(1), PhotoState::skipped);
    EXPECT_EQ(model.state(0), PhotoState::dated) << "the earlier save of another print stays";
}

TEST_F(AppModelActionsTest, StepsAfterASaveActOnThePrintItStartedWith)
{
    const QStringList fronts = makePrints(4, false);
    AppModel& model = openScans();
    type(model, "1977");
    model.setPlace(GeoPoint(1, 2));
    model.saveAndNext();
    model.go(2); // the user moves on while the save runs
    model.setCaption("on print three");
    ASSERT_TRUE(waitUntilIdle(model));
    const SessionState session = sessionOnDisk();
    EXPECT_EQ(session.entries.value("print01_a.jpg").state, PhotoState::dated);
    EXPECT_EQ(session.entries.value("print01_a.jpg").date, "1977");
    // Print three was on show when the save finished, but the result must go to the print the save
    // began with.
    EXPECT_EQ(session.entries.value("print03_a.jpg").state, PhotoState::untouched);
    EXPECT_EQ(session.entries.value("print03_a.jpg").caption, "on print three") << "typed values are kept";
    EXPECT_EQ(places.history().first().point(), GeoPoint(1, 2));
    // The advance goes from 2 to 3. Counting from the saved print at 0 would have pulled the user
    // back to 1.
    EXPECT_EQ(model.index(), 3) << "the advance starts from the print shown when the save completes";
}

TEST_F(AppModelActionsTest, ValuesTypedOnAnotherPrintDuringATrashAreKept)
{
    makePrints(3, false);
    AppModel& model = openScans();
    model.moveToTrash();
    model.go(2); // the user moves on while the trash runs
    model.setCaption("typed meanwhile");
    ASSERT_TRUE(waitUntilIdle(model));
    // No move follows the typing, yet the caption is on disk once the trash is done, under its own
    // file name although the positions have shifted.
    EXPECT_EQ(sessionOnDisk().entries.value("print03_a.jpg").caption, "typed meanwhile");
    EXPECT_EQ(sessionOnDisk().entries.value("print03_a.jpg").state, PhotoState::untouched);
}

// A save, trash or undo still running when another folder is opened: its later steps belong to the
// folder it started in; the folder now open keeps its entries, its position and what was typed there.
TEST_F(AppModelActionsTest, ActionFinishingAfterAnotherFolderOpenedLeavesThatFolderAlone)
{
    makePrints(3, false);
    const QString other = root.filePath("other");
    QDir().mkpath(other);
    // Both folders hold the same file names. Entries are looked up by name, so a step applied to
    // the wrong folder would hit a real entry and be noticed.
    for (const QString& name : QDir(scans()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(scan(name), QDir(other).filePath(name)));
    SessionEntry theirs = entryIn(PhotoState::skipped);
    theirs.caption = "theirs";

    enum class Action { undo, save, trash };
    // Trash comes last because it takes print01_a.jpg out of the scans folder, and the other two
    // actions need it there.
    for (const Action action : {Action::undo, Action::save, Action::trash}) {
        SessionState otherSession;
        otherSession.entries.insert("print01_a.jpg", theirs);
        // Written afresh in each round, because the round before left a typed caption in this
        // session.
        SessionStore::save(otherSession, other);
        AppModel& model = openScans();
        switch (action) {
        case Action::undo:
            type(model, "1980");
            // This save has to finish first, so that the undo has a step to take back; only the
            // undo is left running.
            saveAndWait(model);
            model.undo();
            break;
        case Action::save:
            model.go(0);
            type(model, "1977");
            model.saveAndNext();
            break;
        case Action::trash:
            model.go(0);
            model.moveToTrash();
            break;
        }
        // The other folder is opened without waiting, so the action's remaining steps run while
        // that folder is shown.
        model.open(other);
        model.go(1);
        model.setCaption("typed in the other folder");
        ASSERT_TRUE(waitUntilIdle(model));
        // Names the round in a failure message: 0 is undo, 1 is save and 2 is trash.
        const int step = int(action);
        EXPECT_EQ(model.problem(), std::nullopt) << step;
        EXPECT_EQ(model.folder(), QDir::cleanPath(other)) << step;
        EXPECT_EQ(model.index(), 1) << step;
        EXPECT_EQ(model.caption(), "typed in the other folder") << step;
        EXPECT_EQ(model.session().entries.value("print01_a.jpg"), theirs) << step;
        EXPECT_EQ(SessionStore::load(other).entries.value("print01_a.jpg"), theirs) << step;
        EXPECT_FALSE(model.datedOnDisk().contains("print01_a.jpg")) << step;
        if (action == Action::save) {
            EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg").state, PhotoState::dated) << "kept in its own folder";
            EXPECT_EQ(sessionOnDisk().entries.value("print01_a.jpg").date, "1977");
            // The recent dates do not belong to a folder, so the finished save adds its date even
            // while another folder is open.
            EXPECT_EQ(model.recentDates().first().date, PartialDate::parse("1977"));
        }
        if (action == Action::trash) {
            EXPECT_FALSE(sessionOnDisk().entries.contains("print01_a.jpg")) << "removed from its own folder";
        }
    }
}

// Ten prints from open to the last save, with undo and redo in between; then every file is checked.
TEST_F(AppModelActionsTest, WalkThroughAFolderOfTenPrints)
{
    const QStringList fronts = makePrints(10);
    AppModel& model = openScans();
    // Position 3 gives "1953-04" and position 9 gives "1959-01": the remainder keeps the month to
    // one digit from 1 to 9, and the nine dates that get saved all differ.
    const auto dateOf = [](int position) { return QStringLiteral("19%1-0%2").arg(50 + position).arg(position % 9 + 1); };

    for (int position = 0; position < 10; ++position) {
        ASSERT_EQ(model.index(), position);
        if (position == 4) {
            model.skipAndNext();
            continue;
        }
        // Odd positions type 08:15; even ones leave the time empty and so test the clock made from
        // the position.
        type(model, dateOf(position), position % 2 ? "08" : "", position % 2 ? "15" : "");
        model.setCaption(QStringLiteral("Print %1").arg(position + 1));
        saveAndWait(model);
        ASSERT_EQ(model.problem(), std::nullopt) << position;
        if (position == 6) {
            // Undo the save of print 7, redo it, undo again and save it once more with another caption.
            model.undo();
            ASSERT_TRUE(waitUntilIdle(model));
            ASSERT_EQ(model.index(), 6);
            model.redo();
            ASSERT_TRUE(waitUntilIdle(model));
            model.undo();
            ASSERT_TRUE(waitUntilIdle(model));
            ASSERT_EQ(model.index(), 6);
            // Only the caption is typed again. The date 1956-07 is back in the panels after the
            // undo, from the entry the first save left.
            model.setCaption("Print 7, again");
            saveAndWait(model);
            EXPECT_FALSE(model.canRedo()) << "a new save empties the redo stack";
        }
    }
    EXPECT_EQ(model.index(), 9) << "stays on the last print";
    EXPECT_TRUE(model.isFolderFinished());
    EXPECT_TRUE(model.isAtReviewPromptMoment());
    // Ten prints less the skipped one; the print saved twice counts once.
    EXPECT_EQ(model.datedCount(), 9);

    QStringList files;
    for (int number = 1; number <= 10; ++number) {
        files.append(scan(QStringLiteral("print%1_a.jpg").arg(number, 2, 10, QLatin1Char('0'))));
        files.append(scan(QStringLiteral("print%1_b.jpg").arg(number, 2, 10, QLatin1Char('0'))));
    }
    const QList<QJsonObject> tags = exifTool(files);
    for (int position = 0; position < 10; ++position) {
        // The files were listed front, back, front, back, so print n has its front at 2n and its
        // back at 2n + 1.
        const QJsonObject& front = tags[position * 2];
        const QJsonObject& back = tags[position * 2 + 1];
        if (position == 4) {
            EXPECT_FALSE(front.contains("ExifIFD:DateTimeOriginal")) << "skipped";
            EXPECT_FALSE(back.contains("IPTC:Caption-Abstract"));
            continue;
        }
        const PartialDate date = *PartialDate::parse(dateOf(position));
        // Position 6 gives "00:06:00". Padding the minute to two digits keeps the EXIF form.
        const QString clock = position % 2 ? "08:15:00" : QStringLiteral("00:%1:00").arg(position, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(front["ExifIFD:DateTimeOriginal"].toString(), date.exifDateTime(clock)) << position;
        // The first six characters, such as "08:15:", are kept and "01" takes the place of the
        // seconds: the back is one second after its front.
        EXPECT_EQ(back["ExifIFD:DateTimeOriginal"].toString(), date.exifDateTime(clock.left(6) + "01")) << position;
        const QString caption = position == 6 ? "Print 7, again" : QStringLiteral("Print %1").arg(position + 1);
        EXPECT_EQ(front["IPTC:Caption-Abstract"].toString(), caption);
        // The front is read through IPTC and the back through XMP, so the loop covers the caption
        // in both forms.
        EXPECT_EQ(back["XMP-dc:Description"].toString(), caption);
        EXPECT_EQ(front["IFD0:Orientation"].toInt(), 1);
    }
    const SessionState session = sessionOnDisk();
    EXPECT_EQ(session.currentIndex, 9);
    // The skipped print has an entry too, so all ten are there.
    EXPECT_EQ(session.entries.size(), 10);
    EXPECT_EQ(session.entries.value("print05_a.jpg").state, PhotoState::skipped);
    // Nine different dates were saved, yet three remain: the list is cut to the newest three, with
    // 1959-01 at the head.
    EXPECT_EQ(model.recentDates().size(), 3);
    EXPECT_EQ(model.recentDates().first().date, *PartialDate::parse(dateOf(9)));
}

} // namespace
} // namespace corvalen::test
