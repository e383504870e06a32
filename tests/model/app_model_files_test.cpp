// What the model's file actions do when the files, the disk or the Trash are not as they should be:
// the Trash folder missing or blocked, a file changed by another program between a save and its undo,
// writes the system refuses, and a front that cannot be followed.

#include "model/app_model_fixture.h"

#include "storage/atomic_file.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen::test {
namespace {

class AppModelFilesTest : public AppModelFixture {
protected:
    AppModelFilesTest() : savedDataHome(qgetenv("XDG_DATA_HOME")) {}
    ~AppModelFilesTest() override
    {
        AtomicFile::injectFault(std::nullopt);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The rows share the scans folder: the last row's model has finished writing its session first.
    void freshFolder()
    {
        model.reset();
        QDir(scans()).removeRecursively();
        QDir().mkpath(scans());
    }

    void dateAndSave(AppModel& model, const QString& year)
    {
        model.setYearText(year);
        saveAndWait(model);
    }

    void step(AppModel& model, void (AppModel::*action)())
    {
        (model.*action)();
        ASSERT_TRUE(waitUntilIdle(model));
    }

    QByteArray savedDataHome;
};

// Where the Trash folder is missing it is made, private; where something else blocks it, the trash
// fails, says why, and the print stays.
TEST_F(AppModelFilesTest, TrashMakesAMissingTrashFolderAndReportsABlockedOne)
{
    struct Row {
        const char* name;
        bool blocked;
    };
    for (const Row& row : {Row{"no data folder yet", false}, Row{"a file where the Trash belongs", true}}) {
        SCOPED_TRACE(row.name);
        const QString dataHome = root.filePath(QStringLiteral("data-%1").arg(row.blocked));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome + "/share"));
        if (row.blocked) {
            QDir().mkpath(dataHome + "/share");
            QFile blocker(dataHome + "/share/Trash");
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        freshFolder();
        const QStringList fronts = makePrints(1);
        AppModel& model = openScans();
        step(model, &AppModel::moveToTrash);
        if (row.blocked) {
            EXPECT_EQ(model.problem(), "Couldn't move print01_a.jpg to the Trash: Not a directory.");
            EXPECT_TRUE(QFile::exists(fronts[0]));
            EXPECT_TRUE(QFile::exists(scan("print01_b.jpg")));
            EXPECT_EQ(model.count(), 1);
            continue;
        }
        ASSERT_EQ(model.problem(), std::nullopt);
        const QString trash = dataHome + "/share/Trash";
        EXPECT_TRUE(QFile::exists(trash + "/files/print01_a.jpg"));
        EXPECT_TRUE(QFile::exists(trash + "/files/print01_b.jpg"));
        QFile info(trash + "/info/print01_a.jpg.trashinfo");
        ASSERT_TRUE(info.open(QIODevice::ReadOnly));
        EXPECT_TRUE(info.readAll().contains("\nPath=" + QFile::encodeName(fronts[0]) + "\n"));
        for (const char* folder : {"", "/files", "/info"}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(trash + folder).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
        }
        EXPECT_TRUE(QDir::current().entryList({"files", "info"}).isEmpty()) << "nothing beside the process";
    }
}

// Another program changed the saved file (rewrote it, or put another photo in its place): undo and
// redo leave it alone, say which file, and the history keeps the step.
TEST_F(AppModelFilesTest, UndoAndRedoLeaveAFileChangedSinceTheSave)
{
    struct Row {
        const char* name;
        bool redo;
        bool replace; // a rename of another file over it, else a write into it
    };
    for (const Row& row : {Row{"undo, replaced", false, true}, Row{"undo, rewritten", false, false},
                           Row{"redo, replaced", true, true}}) {
        SCOPED_TRACE(row.name);
        freshFolder();
        const QStringList fronts = makePrints(2, false);
        AppModel& model = openScans();
        dateAndSave(model, "1950");
        if (row.redo)
            step(model, &AppModel::undo);
        const QString other = makeJpeg("other.jpg", Qt::green, 64);
        if (row.replace) {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(fronts[0]).constData()), 0);
        } else {
            QFile file(fronts[0]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(contents(other));
            QFile::remove(other);
        }
        const QByteArray changed = contents(fronts[0]);

        step(model, row.redo ? &AppModel::redo : &AppModel::undo);
        EXPECT_EQ(model.problem(), "print01_a.jpg has changed since it was saved, so it was left as it is.");
        EXPECT_EQ(contents(fronts[0]), changed);
        EXPECT_EQ(row.redo ? model.canRedo() : model.canUndo(), true) << "the history keeps the step";
    }
}

// A write the system refuses says why, for a save and for an undo.
TEST_F(AppModelFilesTest, RefusedWritesGiveTheSystemsReason)
{
    const QStringList fronts = makePrints(2, false);
    AppModel& model = openScans();
    ASSERT_TRUE(QFile::setPermissions(fronts[0], QFileDevice::ReadOwner));
    dateAndSave(model, "1950");
    EXPECT_EQ(model.problem(), "Couldn't write the date into print01_a.jpg: Permission denied.");

    ASSERT_TRUE(QFile::setPermissions(fronts[0], QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    dateAndSave(model, "1950");
    ASSERT_EQ(model.problem(), std::nullopt);
    AtomicFile::injectFault(AtomicFile::Fault{AtomicFile::Step::write, 0, INT_MAX, ENOSPC});
    step(model, &AppModel::undo);
    EXPECT_EQ(model.problem(), "Couldn't write the date into print01_a.jpg: No space left on device.");
    EXPECT_TRUE(model.canUndo());
}

// A front that is a link leading round in a circle cannot be saved; the failure leaves nothing of
// ours behind in the folder.
TEST_F(AppModelFilesTest, FailedSaveOfAnUnfollowableFrontLeavesNoKeptCopy)
{
    makeJpeg("loop_b.jpg");
    ASSERT_EQ(::symlink("loop_a.jpg", QFile::encodeName(scan("loop_a.jpg")).constData()), 0);
    AppModel& model = openScans();
    ASSERT_EQ(model.count(), 1);
    dateAndSave(model, "1950");
    EXPECT_NE(model.problem(), std::nullopt);
    EXPECT_EQ(QDir(scans()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"loop_a.jpg", "loop_b.jpg"}))
        << "no kept copy, no record";
}

// A pair whose names are not UTF-8 (one byte of an old Latin-1 name) is saved, undone, trashed and
// brought back like any other, by the bytes its names have on disk.
TEST_F(AppModelFilesTest, NamesThatAreNotUtf8AreSavedUndoneAndTrashed)
{
    const QByteArray folder = QFile::encodeName(scans());
    const QByteArray front = folder + "/f\xe9te_a.jpg", back = folder + "/f\xe9te_b.jpg";
    const QByteArray bytes = contents(makeJpeg("model.jpg"));
    QFile::remove(scan("model.jpg"));
    for (const QByteArray& name : {front, back}) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    const auto onDisk = [](const QByteArray& name) {
        QFile file;
        const int fd = ::open(name.constData(), O_RDONLY);
        return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ? file.readAll() : QByteArray();
    };
    AppModel& model = openScans();
    ASSERT_EQ(model.count(), 1);
    const QString shownFront = model.currentPair()->front();

    dateAndSave(model, "1950");
    ASSERT_EQ(model.problem(), std::nullopt);
    EXPECT_TRUE(PhotoMetadata::hasCaptureDate(shownFront));
    EXPECT_NE(onDisk(front), bytes);
    step(model, &AppModel::undo);
    ASSERT_EQ(model.problem(), std::nullopt);
    EXPECT_EQ(onDisk(front), bytes);

    step(model, &AppModel::moveToTrash);
    ASSERT_EQ(model.problem(), std::nullopt);
    EXPECT_TRUE(onDisk(front).isEmpty());
    EXPECT_EQ(onDisk(QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME")) + "/Trash/files/f\xe9te_b.jpg"), bytes);
    step(model, &AppModel::undo);
    ASSERT_EQ(model.problem(), std::nullopt);
    EXPECT_EQ(onDisk(front), bytes);
    EXPECT_EQ(onDisk(back), bytes);
    EXPECT_EQ(model.count(), 1);
}

} // namespace
} // namespace corvalen::test
