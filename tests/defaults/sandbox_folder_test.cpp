/*
 * Tests how one chosen folder is kept under a settings key: as a bookmark, which here is the
 * folder's path in bytes, and as a folder held in memory for that key. adopt does both, restore
 * turns the stored bookmark back into a held folder, and held and accessCount show the state in
 * memory. That state belongs to the process and not to the store, so it outlasts a test's fixture.
 */
#include "defaults/sandbox_folder.h"

#include "defaults/json_defaults_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

// The held folders live for the whole process, so every test works under a key of its own.
class SandboxFolderTest : public ::testing::Test {
protected:
    QString makeFolder(const QString& name)
    {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The running test's name makes the key unique, so nothing held by an earlier test shows up
    // here.
    const QString key = QStringLiteral("test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QTemporaryDir root;
    JsonDefaultsStore defaults{root.filePath("defaults.json")};
};

TEST_F(SandboxFolderTest, AdoptedFolderIsStoredAsItsPathAndRestored)
{
    const QString folder = makeFolder("scans");
    // The path is tidied before use: "/./" at the end disappears from the stored bytes and from
    // the held folder alike.
    SandboxFolder::adopt(folder + "/./", key, defaults);
    EXPECT_EQ(defaults.data(key), folder.toUtf8());
    EXPECT_EQ(SandboxFolder::held(key), folder);
    EXPECT_EQ(SandboxFolder::restore(key, defaults), folder);
    EXPECT_EQ(SandboxFolder::held(key), folder);
}

TEST_F(SandboxFolderTest, RestoringADeletedFolderGivesNoneAndKeepsTheBookmark)
{
    const QString folder = makeFolder("gone");
    // Stores the bookmark without adopt, so nothing is held under the key when restore is tried.
    defaults.setData(key, *SandboxFolder::bookmarkData(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    EXPECT_EQ(SandboxFolder::restore(key, defaults), std::nullopt);
    EXPECT_EQ(SandboxFolder::held(key), std::nullopt);
    EXPECT_EQ(defaults.data(key), folder.toUtf8());
}

TEST_F(SandboxFolderTest, RestoringWithoutABookmarkOrWithBrokenDataGivesNone)
{
    EXPECT_EQ(SandboxFolder::restore(key, defaults), std::nullopt);
    // Nothing, a path that isn't absolute, and bytes that aren't valid UTF-8. Restoring gives no
    // folder and leaves the bytes alone.
    for (const QByteArray& data : {QByteArray(), QByteArray("relative/path"), QByteArray("\xff\xfe")}) {
        defaults.setData(key, data);
        EXPECT_EQ(SandboxFolder::restore(key, defaults), std::nullopt) << data.toStdString();
        EXPECT_EQ(defaults.data(key), data);
    }
    EXPECT_EQ(SandboxFolder::held(key), std::nullopt);
}

TEST_F(SandboxFolderTest, AdoptingAnotherFolderEndsTheAccessHeldUnderTheKey)
{
    const QString first = makeFolder("a");
    const QString second = makeFolder("b");
    const QString otherKey = key + ".other";
    SandboxFolder::adopt(first, key, defaults);
    SandboxFolder::adopt(first, otherKey, defaults);
    // Accesses are counted per folder over all keys. The first two calls bring first to 2, and
    // this repeat leaves it there. Moving key to second gives 1 and 1, and moving otherKey as well
    // brings first to 0. Without the check for the same folder, the count would never return to
    // zero.
    SandboxFolder::adopt(first, key, defaults);
    EXPECT_EQ(SandboxFolder::held(key), first);

    EXPECT_EQ(SandboxFolder::accessCount(first), 2) << "adopting the held folder again begins nothing";

    SandboxFolder::adopt(second, key, defaults);
    EXPECT_EQ(SandboxFolder::held(key), second);
    EXPECT_EQ(defaults.data(key), second.toUtf8());
    EXPECT_EQ(SandboxFolder::held(otherKey), first);
    EXPECT_EQ(SandboxFolder::accessCount(first), 1) << "ended under the key, still held under the other";
    EXPECT_EQ(SandboxFolder::accessCount(second), 1);
    SandboxFolder::adopt(second, otherKey, defaults);
    EXPECT_EQ(SandboxFolder::accessCount(first), 0);
}

TEST_F(SandboxFolderTest, AdoptingAFolderWithoutBookmarkKeepsTheStoredOne)
{
    const QString folder = makeFolder("kept");
    SandboxFolder::adopt(folder, key, defaults);
    const QString missing = root.filePath("missing");
    SandboxFolder::adopt(missing, key, defaults);
    EXPECT_EQ(defaults.data(key), folder.toUtf8());
    // The folder is held for this run although it can't be bookmarked; the next start would
    // restore the earlier one.
    EXPECT_EQ(SandboxFolder::held(key), missing);
}

TEST_F(SandboxFolderTest, BookmarksResolveOnlyToExistingDirectories)
{
    const QString folder = makeFolder("dir");
    QFile file(root.filePath("file.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The file exists, so this refusal comes from its not being a directory.
    EXPECT_EQ(SandboxFolder::bookmarkData(file.fileName()), std::nullopt);
    EXPECT_EQ(SandboxFolder::resolve(file.fileName().toUtf8()), std::nullopt);
    const auto resolved = SandboxFolder::resolve((folder + "/").toUtf8());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->location, folder);
    EXPECT_FALSE(resolved->isStale);
}

} // namespace
} // namespace corvalen
