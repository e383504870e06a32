/*
 * Checks the list of recently used folders that RecentFolders keeps as a list of path bytes in the
 * settings store. remember puts a folder at the front, removes its duplicates and drops folders
 * that have disappeared; list only reads, and hides what no longer resolves. Because the two
 * differ, tests look both at list and at the raw stored bytes.
 */
#include "defaults/recent_folders.h"

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

using ::testing::ElementsAre;

class RecentFoldersTest : public ::testing::Test {
protected:
    // Folders must really exist, since a path that doesn't resolve is neither remembered nor
    // listed.
    QString makeFolder(const QString& name)
    {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The raw entries, including those that list would leave out.
    QByteArrayList stored() const { return defaults.dataList(Defaults::recentFolderBookmarks); }

    QTemporaryDir root;
    JsonDefaultsStore defaults{root.filePath("defaults.json")};
};

TEST_F(RecentFoldersTest, RememberPutsTheFolderFirstOnceMatchedByStandardisedPath)
{
    const QString a = makeFolder("a");
    const QString b = makeFolder("b");
    RecentFolders::remember(a, defaults);
    RecentFolders::remember(b, defaults);
    // "a/" and "a" are one folder, so this moves the existing entry to the front and adds none.
    // The "/./b" below works the same way.
    RecentFolders::remember(a + "/", defaults);
    EXPECT_THAT(RecentFolders::list(defaults), ElementsAre(a, b));
    RecentFolders::remember(root.path() + "/./b", defaults);
    EXPECT_THAT(RecentFolders::list(defaults), ElementsAre(b, a));
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(RecentFoldersTest, KeepsTheTenNewest)
{
    QStringList folders;
    for (int i = 0; i < 11; ++i) {
        // Prepending keeps the expected order, newest first. With a limit of 10, the folders 10
        // down to 1 stay and 0 falls out.
        folders.prepend(makeFolder(QString::number(i)));
        RecentFolders::remember(folders.first(), defaults);
    }
    EXPECT_EQ(RecentFolders::list(defaults), folders.mid(0, RecentFolders::limit));
}

TEST_F(RecentFoldersTest, FolderThatNoLongerResolvesIsListedNotAndDroppedAtTheNextRemember)
{
    const QString gone = makeFolder("gone");
    const QString kept = makeFolder("kept");
    RecentFolders::remember(gone, defaults);
    RecentFolders::remember(kept, defaults);
    ASSERT_TRUE(QDir(gone).removeRecursively());

    EXPECT_THAT(RecentFolders::list(defaults), ElementsAre(kept));
    EXPECT_EQ(stored().size(), 2); // listing writes nothing

    const QString added = makeFolder("added");
    // The store goes from kept, gone to added, kept: the vanished folder is dropped by the write,
    // not by the listing before it.
    RecentFolders::remember(added, defaults);
    EXPECT_THAT(stored(), ElementsAre(added.toUtf8(), kept.toUtf8()));
}

TEST_F(RecentFoldersTest, StoredValueOfAnotherTypeReadsAsEmptyAndIsReplaced)
{
    defaults.setString(Defaults::recentFolderBookmarks, "not a list");
    EXPECT_TRUE(RecentFolders::list(defaults).isEmpty());
    const QString folder = makeFolder("first");
    RecentFolders::remember(folder, defaults);
    EXPECT_THAT(stored(), ElementsAre(folder.toUtf8()));
}

TEST_F(RecentFoldersTest, BookmarksOfOnePathAreListedOnce)
{
    const QString folder = makeFolder("twice");
    // Written past remember, which would have merged the two spellings, so that list has to do it.
    defaults.setDataList(Defaults::recentFolderBookmarks, {folder.toUtf8(), (folder + "/.").toUtf8()});
    EXPECT_THAT(RecentFolders::list(defaults), ElementsAre(folder));
}

TEST_F(RecentFoldersTest, FolderWithoutBookmarkChangesNothing)
{
    const QString folder = makeFolder("only");
    RecentFolders::remember(folder, defaults);
    // This folder was never created, so no bookmark can be made and the stored list stays as it
    // is.
    RecentFolders::remember(root.filePath("missing"), defaults);
    EXPECT_THAT(stored(), ElementsAre(folder.toUtf8()));
}

} // namespace
} // namespace corvalen
