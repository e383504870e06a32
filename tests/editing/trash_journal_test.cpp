#include "editing/trash_journal.h"

#include "editing/save_journal.h"
#include "editing/system_trash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace corvalen {
namespace {

QString makeFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(path.toUtf8());
    return path;
}

QStringList recordsIn(const QString& folder)
{
    return QDir(folder).entryList({".corvalen-trashing-*"}, QDir::Files | QDir::Hidden);
}

// Runs the step in a child process that ends without unwinding, as a kill would end it.
void cutShort(const std::function<void()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        step();
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

// A trash, or the undo of one, cut short after the front: the opening of the folder finishes the step
// for the back, so the print is wholly in the Trash or wholly back, and the record goes.
TEST(TrashJournal, RecoveryFinishesAStepCutShortAfterTheFront)
{
    QTemporaryDir dir;
    const QString front = makeFile(dir.filePath("p_a.jpg")), back = makeFile(dir.filePath("p_b.jpg"));
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files";
    cutShort([&] {
        const TrashJournal journal = TrashJournal::beginTrash({front, back});
        SystemTrash().trash(front);
        ::_exit(0);
    });
    ASSERT_EQ(recordsIn(dir.path()).size(), 1);
    ASSERT_TRUE(QFile::exists(back));

    SaveJournal::recover(dir.path());
    EXPECT_FALSE(QFile::exists(front));
    EXPECT_FALSE(QFile::exists(back));
    EXPECT_TRUE(QFile::exists(trash + "/p_b.jpg"));
    EXPECT_TRUE(recordsIn(dir.path()).isEmpty());

    const QList<TrashedFile> trashed{{front, trash + "/p_a.jpg"}, {back, trash + "/p_b.jpg"}};
    cutShort([&] {
        const TrashJournal journal = TrashJournal::beginRestore(trashed);
        SystemTrash().restore(trashed[0].trashed, front);
        ::_exit(0);
    });
    SaveJournal::recover(dir.path());
    EXPECT_TRUE(QFile::exists(front));
    EXPECT_TRUE(QFile::exists(back));
    EXPECT_FALSE(QFile::exists(trash + "/p_b.jpg"));
    EXPECT_TRUE(recordsIn(dir.path()).isEmpty());
}

// A step that is still running, in this process or another, is not finished by an opening.
TEST(TrashJournal, RecoveryLeavesARunningStep)
{
    QTemporaryDir dir;
    const QString front = makeFile(dir.filePath("r_a.jpg")), back = makeFile(dir.filePath("r_b.jpg"));
    const TrashJournal running = TrashJournal::beginTrash({front, back});
    SaveJournal::recover(dir.path());
    EXPECT_TRUE(QFile::exists(front));
    EXPECT_TRUE(QFile::exists(back));
    EXPECT_EQ(recordsIn(dir.path()).size(), 1);
}

} // namespace
} // namespace corvalen
