#include "storage/file_system_error.h"
#include "metadata/photo_metadata.h"
#include "editing/edit_engine.h"
#include "editing/edit_error.h"
#include "editing/save_journal.h"
#include "editing/system_trash.h"
#include "support/exiftool.h"
#include "support/image_fixtures.h"
#include "support/write_faults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>

#include <sys/stat.h>

namespace corvalen {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using Kind = EditRecord::Kind;

// Waits on the GUI thread for the engine's result, as the application's event loop would.
template <typename T>
T await(QFuture<T> future)
{
    // The loop has to keep processing events, because the engine hands its results back through
    // this thread. Blocking on the future instead would hold up the delivery being waited for. The
    // 5 is a limit in milliseconds on one pass.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // result() rethrows an exception stored in the future, which is what awaitError relies on. The
    // future must hold a result or an exception, so a cancelled one can't be passed here.
    return future.result();
}

// The record as an undo hands it on: with the files as the undo left them.
EditRecord asUndone(EditRecord record)
{
    // The identities are read from the disk at the moment of the call, so call this after the undo
    // has finished and before anything writes to the files again. Records of a skip or a trash are
    // compared without it.
    QStringList files;
    for (const FileMetadataChange& change : record.modified)
        files.append(change.url);
    record.left = FileIdentity::ofAll(files);
    return record;
}

// The error a failed operation carries, or a failure when it succeeded.
template <typename Error, typename T>
Error awaitError(QFuture<T> future)
{
    // An exception of another type isn't caught here and leaves the test as an unexpected
    // exception, so a wrong error type fails as well as a missing error.
    try {
        await(future);
    } catch (const Error& error) {
        return error;
    }
    // ADD_FAILURE marks the test as failed but lets it run on. The throw then ends it, since there
    // is no Error to return.
    ADD_FAILURE() << "the operation did not fail with the expected error";
    throw std::logic_error("no error");
}

// A file that can't be opened gives an empty array, the same as an empty file. Two missing files
// would therefore compare equal, so where absence matters the tests ask QFile::exists.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under a folder with its bytes, to prove a folder is exactly as it was.
QMap<QString, QByteArray> tree(const QString& folder)
{
    // The map sorts by relative path, so two trees compare equal whatever order the directory
    // iterator yields. Hidden files are included, which lets a forgotten temporary file show up as
    // a difference; empty subfolders leave no trace here.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), contents(path));
    }
    return files;
}

// XDG_DATA_HOME has to point at a disposable folder before the tests start, because SetUp deletes
// the folder named here with everything in it.
QString trashFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
}

// GoogleTest builds a new fixture object for each test, so history, write mode and folders start
// afresh. The copies folder is deliberately not created in SetUp: a test that needs it beforehand
// makes it itself, and the others show that a save creates it.
class EditEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(scans()));
        // The Trash outlives a single test. An entry left by an earlier one could make the Trash
        // choose another name for a new file, and the tests expect exact names such as
        // files/print_a.jpg.
        ASSERT_TRUE(QDir(trashFolder()).removeRecursively() || !QDir(trashFolder()).exists());
    }

    QString scans() const { return dir.filePath("scans"); }
    QString copies() const { return dir.filePath("copies"); }
    // Builds a path and creates nothing. Some tests use it for a back that is missing or that they
    // fill with something other than an image.
    QString scan(const QString& name) const { return QDir(scans()).filePath(name); }

    // A scan that already carries a camera date, a caption and GPS, so undo has tags to bring back.
    QString makeJpeg(const QString& name) const
    {
        using test::operator+;
        test::ImageFixture fixture;
        fixture.tags = test::cameraTags() + test::iptcTags() + test::gpsTags(10.5, 20.25);
        return test::makeImage(scan(name), fixture);
    }

    // The front ends in _a and the back in _b. FailingBackTrash recognises the back by the _b. in
    // its name, so the two have to change together.
    PhotoPair makePair(const QString& stem = "print") const
    {
        return PhotoPair(makeJpeg(stem + "_a.jpg"), makeJpeg(stem + "_b.jpg"));
    }

    // The expected values in the tests follow from this request. June 1987 without a day is
    // written as 15 June, queue index 3 doubles as the slot and gives the clock 00:03:00, a right
    // turn gives the front orientation 6, and no turn gives the back orientation 1.
    SaveRequest datedRequest(const PhotoPair& pair, qint64 queueIndex = 3) const
    {
        SaveRequest request(queueIndex, pair);
        request.date = PartialDate::make(1987, 6);
        request.caption = MetadataEdit<QString>::set("Beach");
        request.place = MetadataEdit<GeoPoint>::set(GeoPoint(43.5, -1.25));
        request.rotation = PhotoRotation::right;
        request.backRotation = PhotoRotation::none;
        return request;
    }

    // Members are destroyed in reverse order, so the engine goes first, while the folder its work
    // may still refer to exists. Keep dir declared before engine.
    QTemporaryDir dir;
    EditEngine engine;
};

TEST(SaveRequest, IsEmptyOnlyWhenNothingWouldBeWritten)
{
    // A time only refines a date, so with no date there is nothing to write. The constructor
    // without a slot uses the queue index as the slot, here 0, while the third argument below sets
    // slot 2 for queue index 7.
    SaveRequest request(0, PhotoPair("/s/a.jpg"));
    request.time = TimeOfDay::make(10, 30);
    EXPECT_TRUE(request.isEmpty()) << "a time alone writes nothing";
    EXPECT_EQ(request.slotIndex, 0);
    EXPECT_EQ(SaveRequest(7, PhotoPair("/s/a.jpg"), 2).slotIndex, 2);

    // Each change alone must make the request count as non-empty. That includes the ones that look
    // like nothing: a rotation of none, a cleared place and an empty caption are still
    // instructions to write, unlike a field that was not set.
    const std::function<void(SaveRequest&)> changes[] = {
        [](SaveRequest& r) { r.date = PartialDate::make(1990); },
        [](SaveRequest& r) { r.rotation = PhotoRotation::none; },
        [](SaveRequest& r) { r.backRotation = PhotoRotation::left; },
        [](SaveRequest& r) { r.place = MetadataEdit<GeoPoint>::clear(); },
        [](SaveRequest& r) { r.caption = MetadataEdit<QString>::set(""); },
    };
    for (const auto& change : changes) {
        // A new copy per round keeps the changes apart. Applied to one object, the first change
        // would make the later checks pass whatever they did.
        SaveRequest changed = request;
        change(changed);
        EXPECT_FALSE(changed.isEmpty());
    }
}

TEST(EditError, MessagesAreTheFixedTexts)
{
    // The message shows the file name without its folder: /scans/IMG_1_a.jpg becomes IMG_1_a.jpg.
    EXPECT_STREQ(EditError(EditError::Kind::trashFailed, "/scans/IMG_1_a.jpg").what(),
                 "Couldn't move IMG_1_a.jpg to the Trash.");
    EXPECT_STREQ(EditError(EditError::Kind::destinationMissing).what(),
                 "Choose a folder to write copies into, in Settings.");
    EXPECT_STREQ(EditError(EditError::Kind::destinationIsSourceFolder).what(),
                 "The copies folder has to be somewhere other than the folder you're working through.");
    EXPECT_EQ(toRawValue(Kind::save), "save");
    EXPECT_EQ(toRawValue(Kind::skip), "skip");
    EXPECT_EQ(toRawValue(Kind::trash), "trash");
}

TEST_F(EditEngineTest, SaveInPlaceRecordsBothSnapshotsOfEachFile)
{
    const PhotoPair pair = makePair();
    const SaveRequest request = datedRequest(pair);
    // Taken before the save starts, because the save rewrites the file on another thread and a
    // later snapshot could already show the new tags.
    const MetadataSnapshot frontBefore = PhotoMetadata::snapshot(pair.front());

    const QFuture<EditRecord> pending = engine.save(request);
    // No event has been processed since save returned, so even if the worker has already finished,
    // its result can't have reached the stacks yet. The await below is what lets it through.
    EXPECT_FALSE(engine.canUndo()) << "the stacks change only when the result is back on the GUI thread";
    const EditRecord record = await(pending);

    EXPECT_EQ(record.kind, Kind::save);
    EXPECT_EQ(record.queueIndex, 3);
    EXPECT_EQ(record.request, request);
    ASSERT_EQ(record.modified.size(), 2);
    EXPECT_EQ(record.modified[0].url, pair.front());
    EXPECT_EQ(record.modified[1].url, *pair.back());
    EXPECT_EQ(record.modified[0].before, frontBefore);
    EXPECT_EQ(record.modified[0].after, PhotoMetadata::snapshot(pair.front()));
    // The slot counts minutes from midnight, so slot 3 becomes 00:03:00. The back gets the same
    // clock plus one second, 00:03:01, which keeps it behind its front when sorted by time.
    EXPECT_EQ(record.modified[0].after.exifDateTimeOriginal, "1987:06:15 00:03:00") << "the scan clock of slot 3";
    EXPECT_EQ(record.modified[1].after.exifDateTimeOriginal, "1987:06:15 00:03:01") << "the back one second later";
    EXPECT_EQ(record.modified[0].after.orientation, 6);
    EXPECT_EQ(record.modified[1].after.orientation, 1);
    EXPECT_EQ(record.modified[1].after.iptcCaptionAbstract, "Beach");
    EXPECT_THAT(record.created, IsEmpty());
    EXPECT_THAT(record.displaced, IsEmpty());
    EXPECT_THAT(record.trashed, IsEmpty());
    EXPECT_EQ(engine.undoStack(), QList<EditRecord>{record});
}

TEST_F(EditEngineTest, EnteredTimeOrSlotGivesTheClock)
{
    PhotoPair pair = makePair();
    SaveRequest timed = datedRequest(pair, 3);
    // An entered time wins over the slot: the request still carries slot 3, but the front gets
    // 14:30:00 and the back 14:30:01.
    timed.time = TimeOfDay::make(14, 30);
    const EditRecord first = await(engine.save(timed));
    EXPECT_EQ(first.modified[0].after.exifDateTimeOriginal, "1987:06:15 14:30:00");
    EXPECT_EQ(first.modified[1].after.xmpCreateDate, "1987-06-15T14:30:01");

    // Slot 61 runs over the hour: 61 minutes are 1 hour and 1 minute, so the clock is 01:01:00.
    // Queue index 5 differs from the slot on purpose, to show that the clock comes from the slot
    // and the record keeps the queue index.
    SaveRequest slotted(5, pair, 61);
    slotted.date = PartialDate::make(1990, 1, 2);
    const EditRecord second = await(engine.save(slotted));
    EXPECT_EQ(second.modified[0].after.exifDateTimeOriginal, "1990:01:02 01:01:00");
    EXPECT_EQ(second.queueIndex, 5);
}

TEST_F(EditEngineTest, PrintWithoutABackHasOneTargetAndOneTrashEntry)
{
    const PhotoPair single(makeJpeg("alone.jpg"));
    EXPECT_EQ(await(engine.save(datedRequest(single))).modified.size(), 1);

    const EditRecord trashed = await(engine.trash(4, single));
    ASSERT_EQ(trashed.trashed.size(), 1);
    await(engine.undo());
    // Redo trashes the file again and returns a new record, whose trashed list must again hold one
    // entry, not a second one for a back that doesn't exist.
    const EditRecord again = *await(engine.redo());
    ASSERT_EQ(again.trashed.size(), 1);
    EXPECT_EQ(again.trashed[0].original, single.front());
    EXPECT_FALSE(QFile::exists(single.front()));
}

TEST_F(EditEngineTest, UndoWritesTheEarlierTagsBackAndRedoWritesAgain)
{
    const PhotoPair pair = makePair();
    const MetadataSnapshot frontBefore = PhotoMetadata::snapshot(pair.front());
    const MetadataSnapshot backBefore = PhotoMetadata::snapshot(*pair.back());
    // ExifTool reads the file independently of PhotoMetadata, so a mistake shared by the engine's
    // own reading and writing would still be noticed.
    const QJsonObject tagsBefore = test::exifTool(pair.front());
    const QByteArray frontBytes = contents(pair.front());
    const QByteArray backBytes = contents(*pair.back());
    const EditRecord saved = await(engine.save(datedRequest(pair)));
    // The spy is created after the save has been recorded, so it counts just the undo and the redo
    // that follow: the 2 expected further down.
    QSignalSpy changes(&engine, &EditEngine::historyChanged);

    const std::optional<EditRecord> undone = await(engine.undo());
    EXPECT_EQ(undone, asUndone(saved));
    // The comparison sits inside EXPECT_TRUE rather than EXPECT_EQ so that a failure doesn't print
    // two whole JPEG files.
    EXPECT_TRUE(contents(pair.front()) == frontBytes) << "the front is not byte for byte as before";
    EXPECT_TRUE(contents(*pair.back()) == backBytes) << "the back is not byte for byte as before";
    EXPECT_EQ(PhotoMetadata::snapshot(pair.front()), frontBefore);
    EXPECT_EQ(PhotoMetadata::snapshot(*pair.back()), backBefore);
    const QJsonObject tagsAfter = test::exifTool(pair.front());
    for (const char* key : {"ExifIFD:DateTimeOriginal", "IPTC:Caption-Abstract", "IPTC:DateCreated",
                            "IFD0:ImageDescription", "GPS:GPSLatitude", "GPS:GPSLongitude"})
        EXPECT_EQ(tagsAfter[key], tagsBefore[key]) << key << " as ExifTool reads it";
    // The scan had no such tag before the save, so undo must remove what the save added as well as
    // restore what it changed.
    EXPECT_FALSE(tagsAfter.contains("XMP-photoshop:DateCreated"));
    EXPECT_THAT(engine.undoStack(), IsEmpty());
    EXPECT_EQ(engine.redoStack(), QList<EditRecord>{*undone});

    // Redo runs the stored request again as a new save. Its record therefore takes its own
    // snapshots, and its before must equal the state the undo restored.
    const EditRecord redone = *await(engine.redo());
    EXPECT_EQ(redone.request, saved.request);
    EXPECT_EQ(redone.modified[0].before, frontBefore);
    EXPECT_EQ(PhotoMetadata::snapshot(pair.front()), saved.modified[0].after);
    EXPECT_EQ(engine.undoStack(), QList<EditRecord>{redone});
    EXPECT_THAT(engine.redoStack(), IsEmpty());
    EXPECT_EQ(changes.count(), 2);

    // The redone save keeps what it replaced in its own record.
    await(engine.undo());
    EXPECT_TRUE(contents(pair.front()) == frontBytes);
}

TEST_F(EditEngineTest, EmptyHistoryUndoesAndRedoesNothing)
{
    // With nothing to move, undo and redo finish with an empty optional instead of an error, and
    // historyChanged stays silent because neither stack changed.
    QSignalSpy changes(&engine, &EditEngine::historyChanged);
    EXPECT_EQ(await(engine.undo()), std::nullopt);
    EXPECT_EQ(await(engine.redo()), std::nullopt);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(EditEngineTest, SkipTouchesNoFileAndMovesBetweenTheStacks)
{
    const PhotoPair pair = makePair();
    const QByteArray bytes = contents(pair.front());
    QSignalSpy changes(&engine, &EditEngine::historyChanged);

    const EditRecord skip = engine.skip(2);
    // A skip record holds its kind and queue index and nothing else: no request, and the remaining
    // fields empty. It comes back directly instead of through a future, since no file work has to
    // be waited for.
    EXPECT_EQ(skip, (EditRecord{Kind::skip, 2, std::nullopt, {}, {}, {}, {}, {}}));
    EXPECT_EQ(changes.count(), 1) << "skip is immediate";
    EXPECT_EQ(await(engine.undo()), skip);
    EXPECT_EQ(engine.redoStack(), QList<EditRecord>{skip});
    EXPECT_EQ(await(engine.redo()), skip);
    EXPECT_EQ(engine.undoStack(), QList<EditRecord>{skip});
    EXPECT_EQ(contents(pair.front()), bytes);
}

TEST_F(EditEngineTest, NewStepEmptiesTheRedoStackAndEachUndoOrRedoMovesOneRecord)
{
    const PhotoPair pair = makePair();
    const EditRecord saved = await(engine.save(datedRequest(pair)));
    const EditRecord skipped = engine.skip(4);
    await(engine.undo());
    await(engine.undo());
    // The end of the list is the top of the stack. The first undo takes the skip and the second
    // the save, giving skip, save; the redo below then takes the save from the end and leaves the
    // skip.
    EXPECT_EQ(engine.redoStack(), (QList<EditRecord>{skipped, asUndone(saved)}));
    const EditRecord redone = *await(engine.redo());
    EXPECT_EQ(redone.request, saved.request);
    EXPECT_EQ(engine.redoStack(), QList<EditRecord>{skipped}) << "redo keeps the rest of the redo stack";

    engine.skip(5);
    EXPECT_FALSE(engine.canRedo()) << "a new step ends the redo history";
    // The two entries are the redone save and skip 5. Skip 4 was still waiting to be redone when
    // the new step came, and is gone.
    EXPECT_EQ(engine.undoStack().size(), 2);
}

TEST_F(EditEngineTest, TrashMovesThePairAndUndoBringsItBackWithoutAGhost)
{
    const PhotoPair pair = makePair();
    const QByteArray frontBytes = contents(pair.front());

    const EditRecord record = await(engine.trash(6, pair));
    EXPECT_EQ(record.kind, Kind::trash);
    EXPECT_EQ(record.queueIndex, 6);
    EXPECT_EQ(record.request, std::nullopt);
    ASSERT_EQ(record.trashed.size(), 2);
    EXPECT_EQ(record.trashed[0].original, pair.front());
    EXPECT_EQ(record.trashed[1].original, *pair.back());
    EXPECT_EQ(record.trashed[0].trashed, trashFolder() + "/files/print_a.jpg");
    EXPECT_FALSE(QFile::exists(pair.front()));
    EXPECT_EQ(contents(record.trashed[0].trashed), frontBytes);
    // The Trash keeps a trashinfo file beside the moved file, recording where it came from. Undo
    // has to remove both: an info file left alone would show up as an entry with nothing behind
    // it, which is why both folders are checked for being empty below.
    EXPECT_TRUE(QFile::exists(trashFolder() + "/info/print_a.jpg.trashinfo"));

    EXPECT_EQ(await(engine.undo()), record);
    EXPECT_EQ(contents(pair.front()), frontBytes);
    EXPECT_TRUE(QFile::exists(*pair.back()));
    EXPECT_THAT(QDir(trashFolder() + "/files").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), IsEmpty());
    EXPECT_THAT(QDir(trashFolder() + "/info").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), IsEmpty());

    const EditRecord redone = *await(engine.redo());
    EXPECT_EQ(redone.queueIndex, 6);
    EXPECT_EQ(redone.trashed.size(), 2);
    EXPECT_FALSE(QFile::exists(pair.front()));
    EXPECT_FALSE(QFile::exists(*pair.back()));
}

TEST_F(EditEngineTest, UndoOfATrashWhoseTrashWasEmptiedFailsAndKeepsTheRecord)
{
    const PhotoPair pair = makePair();
    const EditRecord record = await(engine.trash(0, pair));
    // Removing the folder plays the part of the user emptying the Trash between the trash and its
    // undo.
    ASSERT_TRUE(QDir(trashFolder()).removeRecursively());

    const FileSystemError error = awaitError<FileSystemError>(engine.undo());
    EXPECT_EQ(error.errorNumber(), ENOENT);
    EXPECT_EQ(error.message(), qt_error_string(ENOENT));
    // The record stays on the undo stack and doesn't reach the redo stack, so a failed undo can be
    // tried again and the history doesn't claim it happened.
    EXPECT_EQ(engine.undoStack(), QList<EditRecord>{record});
    EXPECT_FALSE(engine.canRedo());
}

TEST_F(EditEngineTest, UndoOfATrashWhoseBackIsGoneRestoresTheFrontOnly)
{
    const PhotoPair pair = makePair();
    const EditRecord record = await(engine.trash(0, pair));
    // Just the back is removed from the Trash. Undo restores the front first and then fails on the
    // back; unlike a failed trash or save, it doesn't reverse the half it completed.
    ASSERT_TRUE(QFile::remove(record.trashed[1].trashed));

    awaitError<FileSystemError>(engine.undo());
    EXPECT_TRUE(QFile::exists(pair.front())) << "steps done before the failure stay done";
    EXPECT_EQ(engine.undoStack(), QList<EditRecord>{record});
}

TEST_F(EditEngineTest, TrashThatFailsAtTheBackPutsTheFrontBackAndRecordsNothing)
{
    // The back's path is never given a file, so the trash succeeds on the front and fails on the
    // back. That exercises the step that takes the finished half back.
    const PhotoPair pair(makeJpeg("x_a.jpg"), scan("x_b.jpg"));
    const QByteArray front = contents(pair.front());
    awaitError<UserError>(engine.trash(0, pair));
    EXPECT_EQ(contents(pair.front()), front) << "the front is not left in the Trash without a record";
    EXPECT_FALSE(QFile::exists(trashFolder() + "/files/x_a.jpg"));
    EXPECT_FALSE(QFile::exists(trashFolder() + "/info/x_a.jpg.trashinfo"));
    EXPECT_FALSE(engine.canUndo());
}

TEST_F(EditEngineTest, SaveInPlaceThatFailsAtTheBackTakesTheFrontBackAndRecordsNothing)
{
    const PhotoPair pair(makeJpeg("y_a.jpg"), scan("y_b.jpg"));
    const MetadataSnapshot original = PhotoMetadata::snapshot(pair.front());
    // Plain text under a .jpg name can be opened but not stamped, so the save fails once it gets
    // to the back.
    QFile notAnImage(*pair.back());
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("plain text");
    notAnImage.close();
    // The skip puts one record on the stack beforehand. The size of 1 at the end then shows both
    // that the failed save added nothing and that the earlier history survived.
    engine.skip(0);

    const MetadataError error = awaitError<MetadataError>(engine.save(datedRequest(pair)));
    EXPECT_EQ(error.kind(), MetadataError::Kind::unsupportedFormat);
    EXPECT_STREQ(error.what(), "y_b.jpg isn't a format Corvalen can stamp.");
    EXPECT_EQ(PhotoMetadata::snapshot(pair.front()), original) << "the front's earlier tags are back";
    EXPECT_EQ(engine.undoStack().size(), 1);
}

// The front fits on the disk and the back does not (the back's write fails, and every write after it;
// or a really full disk): the front is put back by rename, which needs no space, nothing is recorded
// and none of our working files is left.
TEST_F(EditEngineTest, SaveThatRunsOutOfSpaceAtTheBackPutsTheFrontBack)
{
    const QList<test::FaultRow> rows = {
        {"the back's write fails", AtomicFile::Fault{AtomicFile::Step::write, 1, INT_MAX, ENOSPC}},
        {"a really full disk", std::nullopt},
    };
    for (const test::FaultRow& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const test::FaultFolder folder(row, 4 * 1024 * 1024);
        // A row whose folder can't be set up on this machine is passed over, so the test can
        // succeed without having exercised it.
        if (!folder.usable())
            continue;
        test::ImageFixture fixture;
        // The pictures must be large enough for half a back to be a clear margin over rounding to
        // whole blocks. The assertion on 32 KiB below guards this.
        fixture.size = QSize(1600, 1200);
        fixture.tags = test::cameraTags();
        const PhotoPair pair(test::makeImage(folder.path() + "/x_a.jpg", fixture),
                             test::makeImage(folder.path() + "/x_b.jpg", fixture));
        const QByteArray front = contents(pair.front());
        const QByteArray back = contents(*pair.back());
        ASSERT_GT(back.size(), 32 * 1024);
        // Room for the intent record and the new front beside the kept one, and half the back.
        const auto pages = [](qint64 bytes) { return (bytes + 4095) / 4096 * 4096; };
        // Sizes are rounded up to whole 4096-byte blocks. With a front and a back of 100000 bytes,
        // the front part is 108192 rounded up to 110592, and half the back is 102400 / 2 = 51200.
        // With 4096 for the intent record that makes 165888 bytes: enough for the front, too
        // little for the back.
        folder.failWrites(4096 + pages(front.size() + 8192) + pages(back.size()) / 2);

        const MetadataError error = awaitError<MetadataError>(engine.save(datedRequest(pair)));
        // The injected fault applies to AtomicFile as a whole, not to this engine, so it has to be
        // cleared here or it would carry over into the next row and later tests.
        AtomicFile::injectFault(std::nullopt);
        EXPECT_STREQ(error.what(), "Couldn't write the date into x_b.jpg: No space left on device.");
        EXPECT_EQ(contents(pair.front()), front);
        EXPECT_EQ(contents(*pair.back()), back);
        EXPECT_THAT(test::strayFiles(folder.path()), IsEmpty());
        EXPECT_FALSE(engine.canUndo());
    }
}

// A photo that is a link into another folder: the file it leads to is dated in its own folder, and the
// link stays a link, through the undo too.
TEST_F(EditEngineTest, SaveThroughALinkWritesTheFileItLeadsToAndKeepsTheLink)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("originals")));
    test::ImageFixture fixture;
    fixture.tags = test::cameraTags();
    const QString front = test::makeImage(dir.filePath("originals/l_a.jpg"), fixture);
    const QString back = test::makeImage(dir.filePath("originals/l_b.jpg"), fixture);
    const MetadataSnapshot original = PhotoMetadata::snapshot(front);
    // One link is relative and the other absolute, so both ways of following a link are covered.
    // The relative target counts from the scans folder that holds the link, not from the working
    // directory.
    ASSERT_TRUE(QFile::link("../originals/l_a.jpg", scan("l_a.jpg")));
    ASSERT_TRUE(QFile::link(back, scan("l_b.jpg")));
    const PhotoPair pair(scan("l_a.jpg"), scan("l_b.jpg"));

    await(engine.save(datedRequest(pair)));
    for (const QString& link : {scan("l_a.jpg"), scan("l_b.jpg")})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    for (const QString& file : {front, back})
        EXPECT_EQ(PhotoMetadata::read(file).date->year(), 1987) << file.toStdString();
    // Both folders are checked, since a temporary file could be left beside the link as well as
    // beside the file it leads to.
    EXPECT_THAT(test::strayFiles(scans()), IsEmpty());
    EXPECT_THAT(test::strayFiles(dir.filePath("originals")), IsEmpty());

    await(engine.undo());
    EXPECT_TRUE(QFileInfo(scan("l_a.jpg")).isSymLink());
    EXPECT_EQ(PhotoMetadata::snapshot(front), original);
}

TEST_F(EditEngineTest, SaveAsCopiesWritesCopiesAndLeavesTheSources)
{
    engine.setWriteMode(WriteMode::copyToFolder);
    // Neither copies nor nested exists yet, so the save has to create the whole path.
    engine.setDestinationFolder(copies() + "/nested");
    const PhotoPair pair = makePair();
    const QByteArray frontBytes = contents(pair.front());

    const EditRecord record = await(engine.save(datedRequest(pair)));
    EXPECT_EQ(record.kind, Kind::save);
    EXPECT_THAT(record.modified, IsEmpty());
    EXPECT_THAT(record.created, ElementsAre(copies() + "/nested/print_a.jpg", copies() + "/nested/print_b.jpg"));
    EXPECT_THAT(record.displaced, IsEmpty());
    EXPECT_EQ(contents(pair.front()), frontBytes);
    EXPECT_EQ(PhotoMetadata::snapshot(record.created[1]).exifDateTimeOriginal, "1987:06:15 00:03:01");
    // The scratch folder exists after the first copy save, even though nothing was moved aside.
    // The pattern below fixes its name, an uppercase UUID after a set prefix, which the start-up
    // sweep test also uses for its abandoned folder.
    ASSERT_TRUE(engine.scratchDirectory());
    EXPECT_THAT(engine.scratchDirectory()->toStdString(),
                MatchesRegex(QDir::tempPath().toStdString()
                             + "/corvalen-session-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));

    // For a copy save, undo means deleting the files listed in created; the sources were not
    // written, so nothing has to be restored in them.
    await(engine.undo());
    EXPECT_FALSE(QFile::exists(record.created[0]));
    EXPECT_FALSE(QFile::exists(record.created[1]));
    EXPECT_EQ(contents(pair.front()), frontBytes);
}

TEST_F(EditEngineTest, SecondCopySaveMovesTheFirstCopyAsideUntilUndone)
{
    engine.setWriteMode(WriteMode::copyToFolder);
    engine.setDestinationFolder(copies());
    const PhotoPair pair(makeJpeg("z.jpg"));
    await(engine.save(datedRequest(pair)));
    const QByteArray firstCopy = contents(copies() + "/z.jpg");

    SaveRequest later = datedRequest(pair);
    later.date = PartialDate::make(2001);
    const EditRecord second = await(engine.save(later));
    // The second save finds z.jpg already in the copies folder and moves it to the scratch folder
    // before writing its own. The UUID of 36 characters in front of the name keeps several
    // versions of the same file apart there.
    ASSERT_EQ(second.displaced.size(), 1);
    const QString aside = second.displaced[0].trashed;
    EXPECT_EQ(second.displaced[0].original, copies() + "/z.jpg");
    EXPECT_THAT(aside.toStdString(), MatchesRegex(engine.scratchDirectory()->toStdString() + "/[0-9A-F-]{36}-z\\.jpg"));
    EXPECT_EQ(contents(aside), firstCopy);

    await(engine.undo());
    EXPECT_EQ(contents(copies() + "/z.jpg"), firstCopy);
    EXPECT_FALSE(QFile::exists(aside));

    const EditRecord redone = *await(engine.redo());
    ASSERT_EQ(redone.displaced.size(), 1);
    // Undo has moved the first file back, so redo has to move it aside again and records a new
    // place. Code that keeps the old path would look for a file that no longer exists.
    EXPECT_NE(redone.displaced[0].trashed, aside) << "a new UUID each time";
    EXPECT_EQ(contents(redone.displaced[0].trashed), firstCopy);
    // With just a year given, the date is filled in as 15 June: 2001 becomes 2001:06:15, with the
    // clock of slot 3 as before.
    EXPECT_EQ(PhotoMetadata::snapshot(copies() + "/z.jpg").exifDateTimeOriginal, "2001:06:15 00:03:00");
}

TEST_F(EditEngineTest, FailedSecondCopyLeavesTheCopiesFolderExactlyAsBefore)
{
    engine.setWriteMode(WriteMode::copyToFolder);
    engine.setDestinationFolder(copies());
    const PhotoPair pair(makeJpeg("w_a.jpg"), scan("w_b.jpg"));
    // Saving the front alone leaves w_a.jpg in the copies folder. Together with the handwritten
    // w_b.jpg below, both names are taken when the failing save runs, so it has earlier copies to
    // preserve.
    await(engine.save(datedRequest(PhotoPair(pair.front()))));
    QDir().mkpath(copies());
    QFile earlierBack(copies() + "/w_b.jpg");
    ASSERT_TRUE(earlierBack.open(QIODevice::WriteOnly));
    earlierBack.write("an earlier copy of the back");
    earlierBack.close();
    QFile notAnImage(*pair.back());
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("not an image");
    notAnImage.close();
    const auto before = tree(copies());
    const auto history = engine.undoStack();

    const MetadataError error = awaitError<MetadataError>(engine.save(datedRequest(pair)));
    EXPECT_EQ(error.kind(), MetadataError::Kind::unsupportedFormat);
    EXPECT_EQ(tree(copies()), before);
    // The filter leaves out hidden entries, so a lock file such as .lock doesn't count; what must
    // be gone are the copies moved aside.
    EXPECT_THAT(QDir(*engine.scratchDirectory()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), IsEmpty());
    EXPECT_EQ(engine.undoStack(), history);
}

TEST_F(EditEngineTest, CopiesFolderChecksComeBeforeAnyFileIsTouched)
{
    const PhotoPair pair = makePair();
    const QByteArray bytes = contents(pair.front());
    engine.setWriteMode(WriteMode::copyToFolder);

    EXPECT_EQ(awaitError<EditError>(engine.save(datedRequest(pair))).kind(), EditError::Kind::destinationMissing);
    // These are four spellings of the same folder. Neither sub nor x exists on disk, so the check
    // must tidy the path as text; resolving it through the file system would fail on the missing
    // parts.
    for (const QString& same : {scans(), scans() + "/", scans() + "/./sub/..", dir.path() + "/x/../scans"}) {
        engine.setDestinationFolder(same);
        EXPECT_EQ(awaitError<EditError>(engine.save(datedRequest(pair))).kind(),
                  EditError::Kind::destinationIsSourceFolder)
            << qPrintable(same);
    }
    // No scratch folder was made, which shows that the destination is checked before any
    // preparation for copying begins.
    EXPECT_EQ(engine.scratchDirectory(), std::nullopt);
    EXPECT_EQ(contents(pair.front()), bytes);
    EXPECT_FALSE(engine.canUndo());
}

TEST_F(EditEngineTest, RedoOfASaveUsesTheWriteModeOfTheRedo)
{
    const PhotoPair pair = makePair();
    await(engine.save(datedRequest(pair)));
    await(engine.undo());
    const MetadataSnapshot restored = PhotoMetadata::snapshot(pair.front());
    // Captured before the failing redo, so that the comparison below shows the record still
    // waiting to be redone once a folder has been chosen.
    const auto history = engine.redoStack();

    engine.setWriteMode(WriteMode::copyToFolder);
    const EditError error = awaitError<EditError>(engine.redo());
    EXPECT_EQ(error.message(), "Choose a folder to write copies into, in Settings.");
    EXPECT_EQ(engine.redoStack(), history);
    EXPECT_FALSE(engine.canUndo());

    engine.setDestinationFolder(copies());
    // The stored request carries no write mode. The save that first changed the sources in place
    // is now redone as copies, so its record lists created files and no modified ones.
    const EditRecord redone = *await(engine.redo());
    EXPECT_THAT(redone.created, ElementsAre(copies() + "/print_a.jpg", copies() + "/print_b.jpg"));
    EXPECT_THAT(redone.modified, IsEmpty());
    EXPECT_EQ(PhotoMetadata::snapshot(pair.front()), restored) << "the sources stay as the undo left them";
}

QByteArray trashInfo(const QString& name)
{
    QFile info(trashFolder() + "/info/" + name + ".trashinfo");
    return info.open(QIODevice::ReadOnly) ? info.readAll() : QByteArray();
}

// A copy that a save moved aside is the user's file: when the history goes, it goes to the Trash,
// named by its place in the copies folder, never away.
TEST_F(EditEngineTest, CleanupEmptiesTheHistoryAndTrashesWhatTheScratchFolderHolds)
{
    engine.setWriteMode(WriteMode::copyToFolder);
    engine.setDestinationFolder(copies());
    QDir().mkpath(copies());
    const QString unrelated = makeJpeg("v.jpg");
    // This copy was put there by the user, not by the engine. The save has to move it aside, the
    // undo puts it back and the redo moves it aside again, so it lies in the scratch folder when
    // cleanup runs.
    ASSERT_TRUE(QFile::copy(unrelated, copies() + "/v.jpg"));
    const QByteArray unrelatedBytes = contents(copies() + "/v.jpg");
    const PhotoPair pair(makeJpeg("v.jpg"));
    await(engine.save(datedRequest(pair)));
    await(engine.undo());
    await(engine.redo());
    const QString scratch = *engine.scratchDirectory();
    ASSERT_FALSE(QDir(scratch).isEmpty()) << "a moved-aside copy lies in the scratch folder";
    QSignalSpy changes(&engine, &EditEngine::historyChanged);

    // The stacks and the scratch path are reset before cleanup returns, with one signal for both
    // stacks. Moving the files to the Trash happens later, so their state may be checked only
    // after the wait below.
    engine.cleanup();
    EXPECT_FALSE(engine.canUndo());
    EXPECT_FALSE(engine.canRedo());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(engine.scratchDirectory(), std::nullopt);
    // The Trash work runs on the engine's thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(scratch); }));
    // The name in the Trash is v.jpg, without the UUID prefix it had in the scratch folder.
    EXPECT_EQ(contents(trashFolder() + "/files/v.jpg"), unrelatedBytes);
    // The info file stores the path percent-encoded with the slashes kept. It has to name the
    // copies folder, since that is where restoring from the Trash puts the file.
    EXPECT_TRUE(trashInfo("v.jpg").contains("Path=" + QFile::encodeName(copies() + "/v.jpg").toPercentEncoding("/")));

    await(engine.save(datedRequest(pair)));
    ASSERT_TRUE(engine.scratchDirectory());
    EXPECT_NE(*engine.scratchDirectory(), scratch) << "the next copy save makes a new scratch folder";
}

// The scratch folder lives no longer than its engine, and a start-up sweep takes the folders that
// killed processes left (their lock is free) to the Trash, but never one in use.
TEST_F(EditEngineTest, ScratchFoldersGoWithTheirEngineOrAtTheNextStartUp)
{
    auto copying = std::make_unique<EditEngine>(WriteMode::copyToFolder, copies());
    const PhotoPair pair(makeJpeg("s.jpg"));
    await(copying->save(datedRequest(pair)));
    // The second save moves the first copy aside. Without it the scratch folder would hold no
    // photo to send to the Trash.
    await(copying->save(datedRequest(pair)));
    const QString ended = *copying->scratchDirectory();
    copying.reset();
    // There is no waiting loop here: the destructor must have finished emptying and removing the
    // folder by the time reset returns.
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFile::exists(trashFolder() + "/files/s.jpg"));

    const QString abandoned = QDir::tempPath() + "/corvalen-session-0A1B2C3D-0000-4000-8000-000000000000";
    QDir().mkpath(abandoned);
    ASSERT_TRUE(QFile::copy(pair.front(), abandoned + "/0A1B2C3D-0000-4000-8000-000000000001-left.jpg"));
    // The temporary QFile creates an empty .lock and closes it at once, so the file exists but
    // nobody holds it, as after a process was killed.
    QFile(abandoned + "/.lock").open(QIODevice::WriteOnly);
    EditEngine running(WriteMode::copyToFolder, copies());
    await(running.save(datedRequest(pair)));
    await(running.save(datedRequest(pair)));
    const QString inUse = *running.scratchDirectory();

    EditEngine starting;
    starting.sweepAbandonedScratchFolders();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(abandoned); }));
    // The abandoned file was named with a UUID and -left.jpg; it reaches the Trash as left.jpg, so
    // the prefix is stripped here too.
    EXPECT_TRUE(QFile::exists(trashFolder() + "/files/left.jpg"));
    EXPECT_FALSE(QDir(inUse).isEmpty()) << "a running engine's folder stays whole";
}

// Holds the engine's one worker in a trash until the test lets it go; the real Trash does the work.
class HeldTrash : public PhotoTrashing {
public:
    QString trash(const QString& filePath) override
    {
        // The semaphore starts at zero, so the worker stops here until the test releases it. One
        // release lets one trash call through; restore doesn't wait at the gate.
        gate.acquire();
        return SystemTrash().trash(filePath);
    }
    void restore(const QString& from, const QString& to) override { SystemTrash().restore(from, to); }
    QSemaphore gate;
};

// A folder opened while an undo waits for the worker: the copy it puts back from the scratch folder
// is still there when the undo runs, and the scratch folder goes after it.
TEST_F(EditEngineTest, CleanupWaitsForWorkThatUsesTheScratchFolder)
{
    auto held = std::make_shared<HeldTrash>();
    EditEngine copying(WriteMode::copyToFolder, copies(), held);
    const PhotoPair pair(makeJpeg("w.jpg"));
    await(copying.save(datedRequest(pair)));
    const QByteArray firstCopy = contents(copies() + "/w.jpg");
    // The second save moves the first copy into the scratch folder, which gives the undo below
    // something there to bring back.
    await(copying.save(datedRequest(pair)));
    const QString scratch = *copying.scratchDirectory();

    // The order matters. The trash occupies the worker, so the undo and then the cleanup queue up
    // behind it. The gate is opened only when both are waiting, and before the first await, which
    // would otherwise never end.
    QFuture<EditRecord> trash = copying.trash(5, PhotoPair(makeJpeg("busy.jpg")));
    QFuture<std::optional<EditRecord>> undo = copying.undo();
    copying.cleanup();
    held->gate.release();
    await(trash);
    EXPECT_NO_THROW(await(undo));
    EXPECT_EQ(contents(copies() + "/w.jpg"), firstCopy) << "the earlier copy is back in place";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(scratch); }));
    // The trash and the undo both finish after cleanup has emptied the history. Their late results
    // must not put records back on either stack, since the files those records refer to may be
    // gone.
    EXPECT_FALSE(copying.canUndo());
    EXPECT_FALSE(copying.canRedo());
}

// Records the thread the engine calls it on; the real Trash does the work.
class ThreadRecordingTrash : public PhotoTrashing {
public:
    QString trash(const QString& filePath) override
    {
        thread = QThread::currentThread();
        return SystemTrash().trash(filePath);
    }
    void restore(const QString& from, const QString& to) override
    {
        thread = QThread::currentThread();
        SystemTrash().restore(from, to);
    }
    // Written on the engine's worker and read by the test, hence atomic.
    std::atomic<QThread*> thread = nullptr;
};

// Trashes the front with the real Trash, fails on the back and can bring nothing back.
class FailingBackTrash : public PhotoTrashing {
public:
    QString trash(const QString& filePath) override
    {
        // The names come from makePair, so the front, ending in _a.jpg, passes and is really
        // trashed before the back fails.
        if (filePath.contains("_b."))
            throw FileSystemError(EIO, filePath);
        return SystemTrash().trash(filePath);
    }
    // Makes the engine's attempt to take the front back fail as well, which leaves the pair split
    // on disk.
    void restore(const QString&, const QString& to) override { throw FileSystemError(EIO, to); }
};

// A trash that can be neither done nor taken back keeps its record: the next opening sends the back
// after the front rather than leaving the print split.
TEST_F(EditEngineTest, ATrashThatCanNeitherFinishNorBeTakenBackIsFinishedByTheNextOpening)
{
    EditEngine failing(WriteMode::inPlace, std::nullopt, std::make_shared<FailingBackTrash>());
    const PhotoPair pair = makePair("split");
    EXPECT_ANY_THROW(await(failing.trash(0, pair)));
    ASSERT_FALSE(QFile::exists(pair.front()));
    ASSERT_TRUE(QFile::exists(*pair.back()));

    // The engine's own trasher isn't passed here, so the recovery isn't bound to the one that
    // fails. It works from what was recorded for this folder, which is why it can know that the
    // back belongs to a front already gone.
    SaveJournal::recover(QFileInfo(pair.front()).absolutePath());
    EXPECT_FALSE(QFile::exists(*pair.back())) << "the back stayed behind the trashed front";
    EXPECT_TRUE(QFile::exists(trashFolder() + "/files/" + QFileInfo(*pair.back()).fileName()));
}

TEST_F(EditEngineTest, FileWorkRunsOffTheGuiThread)
{
    auto trasher = std::make_shared<ThreadRecordingTrash>();
    EditEngine recording(WriteMode::inPlace, std::nullopt, trasher);
    await(recording.trash(0, PhotoPair(makeJpeg("t.jpg"))));
    // This check has to accompany the next one: if trash had never been called, the null pointer
    // would also differ from the current thread.
    EXPECT_NE(trasher->thread.load(), nullptr);
    EXPECT_NE(trasher->thread.load(), QThread::currentThread());
}

TEST_F(EditEngineTest, EngineDestroyedWhileWorkingCancelsTheResult)
{
    auto doomed = std::make_unique<EditEngine>();
    QFuture<EditRecord> pending = doomed->save(datedRequest(makePair()));
    doomed.reset();
    // Waits by hand instead of with await, because await ends in result(), and a cancelled future
    // has no result to give.
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(pending.isCanceled());
}

// The copies folder on another file system than the temporary folder: moved-aside copies are copied
// across and removed.
TEST_F(EditEngineTest, MovedAsideCopiesCrossFileSystems)
{
    QTemporaryDir otherDevice("/dev/shm/corvalen-test-XXXXXX");
    // Two paths lie on the same file system when their device numbers match. In that case a plain
    // rename would do, and the test would prove nothing, so it is skipped.
    struct stat here {}, there {};
    if (!otherDevice.isValid() || stat(qPrintable(dir.path()), &here) != 0
        || stat(qPrintable(otherDevice.path()), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system for the temporary folder";
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // This must happen before the first copy save, because the scratch folder is created then,
    // under the temporary folder in force at that moment. The copies folder stays on the first
    // device, so moving a file aside has to cross between them.
    qputenv("TMPDIR", otherDevice.path().toUtf8());

    engine.setWriteMode(WriteMode::copyToFolder);
    engine.setDestinationFolder(copies());
    const PhotoPair pair(makeJpeg("c.jpg"));
    await(engine.save(datedRequest(pair)));
    const QByteArray firstCopy = contents(copies() + "/c.jpg");
    const EditRecord second = await(engine.save(datedRequest(pair)));
    EXPECT_TRUE(second.displaced[0].trashed.startsWith(otherDevice.path()));
    EXPECT_EQ(contents(second.displaced[0].trashed), firstCopy);
    // The way back crosses the devices too. The bytes must be back in the copies folder and the
    // file in the scratch folder gone, so the undo moves the copy instead of duplicating it.
    await(engine.undo());
    EXPECT_EQ(contents(copies() + "/c.jpg"), firstCopy);
    EXPECT_FALSE(QFile::exists(second.displaced[0].trashed));
    engine.cleanup();
    qputenv("TMPDIR", savedTmp);
}

} // namespace
} // namespace corvalen
