/*
 * Runs SystemTrash against real files: each test writes a small file into a temporary folder,
 * trashes it, and inspects the result on disk. A trashed file has two halves that must stay in
 * step, its bytes under Trash/files and a .trashinfo record under Trash/info. The path that
 * trash() returns is what restore() needs to find the entry again, together with the place to put
 * it back.
 */
#include "storage/file_system_error.h"
#include "editing/system_trash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalen {
namespace {

// XDG_DATA_HOME points into this test's own temporary folder, so this is never the user's Trash.
class SystemTrashTest : public ::testing::Test {
protected:
    QString trash() const { return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash"; }

    // Writing to an existing name replaces its content. The bytes reach the disk when the local
    // QFile closes on return, so callers can trash the path straight away.
    QString makeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(SystemTrashTest, TrashAndRestoreLeaveNoEntryBehind)
{
    const QString file = makeFile("scan.jpg", "bytes");

    const QString inTrash = SystemTrash().trash(file);
    // The exact name holds only while the Trash has no earlier scan.jpg; a second one would get a
    // number.
    EXPECT_EQ(inTrash, trash() + "/files/scan.jpg");
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(trash() + "/info/scan.jpg.trashinfo"));

    SystemTrash().restore(inTrash, file);
    QFile restored(file);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), "bytes");
    EXPECT_FALSE(QFile::exists(inTrash));
    EXPECT_FALSE(QFile::exists(trash() + "/info/scan.jpg.trashinfo"));
}

TEST_F(SystemTrashTest, RestoreNeverOverwritesAFileThatTookThePlace)
{
    const QString file = makeFile("scan.jpg", "old");
    const QString inTrash = SystemTrash().trash(file);
    // Trashing freed the original path, so this new file now blocks the restore.
    makeFile("scan.jpg", "new");

    try {
        SystemTrash().restore(inTrash, file);
        FAIL() << "restored over a file";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.errorNumber(), EEXIST);
    }
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "new");
    // A refused restore leaves both halves of the entry, so the trashed bytes can still be
    // recovered.
    EXPECT_TRUE(QFile::exists(inTrash));
    EXPECT_TRUE(QFile::exists(trash() + "/info/scan.jpg.trashinfo"));
}

TEST_F(SystemTrashTest, TrashingAMissingFileFailsWithTheSystemsDescription)
{
    try {
        SystemTrash().trash(dir.filePath("gone.jpg"));
        FAIL() << "trashed a missing file";
    } catch (const UserError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
}

// Files of one name trashed from several places each get their own entry, and none replaces another.
TEST_F(SystemTrashTest, FilesOfOneNameGetTheirOwnEntries)
{
    QTemporaryDir other;
    const QString first = makeFile("twice.jpg", "first");
    const QString second = other.filePath("twice.jpg");
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("second");
    // This QFile lives until the test ends, so without closing it the bytes could still be
    // buffered when the file is trashed.
    file.close();

    EXPECT_EQ(SystemTrash().trash(first), trash() + "/files/twice.jpg");
    EXPECT_EQ(SystemTrash().trash(second), trash() + "/files/twice.2.jpg");
    QFile info(trash() + "/info/twice.2.jpg.trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // Only the start is compared, as the deletion time changes with each run.
    EXPECT_TRUE(info.readAll().startsWith("[Trash Info]\nPath=" + QFile::encodeName(second) + "\nDeletionDate="));
    QFile firstInTrash(trash() + "/files/twice.jpg");
    ASSERT_TRUE(firstInTrash.open(QIODevice::ReadOnly));
    EXPECT_EQ(firstInTrash.readAll(), "first");
}

} // namespace
} // namespace corvalen
