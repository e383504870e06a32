/*
 * Checks how a folder of scans becomes an ordered queue of fronts, some with a back. The fixture's
 * tests create real files and run the whole scan: listing, filtering by name, sorting and pairing.
 * The files are empty, so no result depends on image content. The later tests call the name
 * functions directly, which lets them choose an input order that a sorted scan would not produce.
 */
#include "scan/photo_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

// A real folder holding empty files of the given names.
class PhotoLibraryScanTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    void create(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
    }

    // The queue as "front" or "front+back" file names.
    QStringList queue(const QString& front = "_a", const QString& back = "_b", bool orphans = false) const
    {
        QStringList result;
        for (const PhotoPair& pair : PhotoLibrary::scan(folder.path(), front, back, orphans)) {
            // Holds for every queue the tests build: the front's location is the folder as given,
            // one slash and the file name.
            EXPECT_EQ(pair.front(), folder.path() + "/" + pair.displayName());
            QString entry = pair.displayName();
            // The extra 1 skips the slash after the folder, leaving the bare file name.
            if (pair.back())
                entry += "+" + pair.back()->sliced(folder.path().size() + 1);
            result.append(entry);
        }
        return result;
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(PhotoLibraryScanTest, PairingCases)
{
    // The expected list uses the "front+back" notation of queue(); a back that finds no front is
    // missing from it.
    struct Case {
        const char* what;
        QStringList files;
        QString front, back;
        QStringList expected;
    };
    // A back's stem loses its suffix, and the front is sought first with the front suffix and then
    // without: "x_b" gives "x", so "x_a" is preferred to "x". If two fronts share a stem the later
    // one gets the back, but if two backs want one front the earlier one does. A name that is
    // nothing but the back suffix counts as a front, since no stem would remain. An empty back
    // suffix turns pairing off. With equal suffixes "x_a" is taken as a back without a front and
    // is dropped.
    const Case cases[] = {
        {"suffixed pair", {"x_a.jpg", "x_b.jpg"}, "_a", "_b", {"x_a.jpg+x_b.jpg"}},
        {"front without suffix", {"x.jpg", "x_b.jpg"}, "_a", "_b", {"x.jpg+x_b.jpg"}},
        {"suffixed front first", {"x.jpg", "x_a.jpg", "x_b.jpg"}, "_a", "_b", {"x.jpg", "x_a.jpg+x_b.jpg"}},
        {"later stem wins", {"x_a.jpg", "x_a.tif", "x_b.jpg"}, "_a", "_b", {"x_a.jpg", "x_a.tif+x_b.jpg"}},
        {"earlier back wins", {"x_a.jpg", "x_b.jpg", "x_b.tif"}, "_a", "_b", {"x_a.jpg+x_b.jpg"}},
        {"stems are case-sensitive", {"X_A.jpg", "x_b.jpg"}, "_a", "_b", {"X_A.jpg"}},
        {"lone back", {"y_b.jpg"}, "_a", "_b", {}},
        {"stem is the suffix", {"_b.jpg"}, "_a", "_b", {"_b.jpg"}},
        {"empty back suffix", {"x_a.jpg", "x_b.jpg"}, "_a", "", {"x_a.jpg", "x_b.jpg"}},
        {"empty front suffix", {"x.jpg", "x_b.jpg"}, "", "_b", {"x.jpg+x_b.jpg"}},
        {"empty front suffix ignores suffixed", {"x_a.jpg", "x_b.jpg"}, "", "_b", {"x_a.jpg"}},
        {"equal suffixes", {"x_a.jpg"}, "_a", "_a", {}},
        {"other suffixes", {"p-front.png", "p-back.png", "q_b.png"}, "-front", "-back",
         {"p-front.png+p-back.png", "q_b.png"}},
        {"one front, one back each", {"x_a.jpg", "x_b.jpg", "x_b.png", "x_b.tif"}, "_a", "_b", {"x_a.jpg+x_b.jpg"}},
        {"back suffix in the middle", {"x_b_a.jpg", "x_b_b.jpg"}, "_a", "_b", {"x_b_a.jpg+x_b_b.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so files left from the case before would otherwise join this
        // one's queue.
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        create(c.files);
        EXPECT_EQ(queue(c.front, c.back), c.expected);
    }
}

TEST_F(PhotoLibraryScanTest, OrphanBacksOnlyWhenAsked)
{
    create({"y_b.jpg", "z_a.jpg"});
    EXPECT_EQ(queue("_a", "_b", false), QStringList{"z_a.jpg"});
    // A back without a front takes its normal place in the sort order instead of going to the end.
    EXPECT_EQ(queue("_a", "_b", true), (QStringList{"y_b.jpg", "z_a.jpg"}));
}

TEST_F(PhotoLibraryScanTest, SortsByLowerCasedPlainText)
{
    create({"IMG_2_a.jpg", "IMG_10_a.jpg", "C.png", "b.JPG", "a.jpg", "_z.jpg", "Z.jpg"});
    // Lower-casing decides where the underscore goes: "_" (0x5F) comes before "a" (0x61) but would
    // follow an upper-case "Z" (0x5A). Digits are compared one by one, not as numbers, so "IMG_10"
    // precedes "IMG_2" because "1" is less than "2".
    EXPECT_EQ(queue(), (QStringList{"_z.jpg", "a.jpg", "b.JPG", "C.png", "IMG_10_a.jpg", "IMG_2_a.jpg", "Z.jpg"}));
}

TEST_F(PhotoLibraryScanTest, SortsCanonicallyEquivalentNamesTogether)
{
    // "é" decomposed sorts as the precomposed letter, before "f" (its first code unit "e" would do too,
    // so compare against a name that only a canonical comparison places right).
    create({QString::fromUtf8("e\u0301b.jpg"), QString::fromUtf8("\u00e9a.jpg"), "ez.jpg"});
    // Both spellings count as the same letter, so the next one decides, "a" before "b". By raw
    // code units the decomposed name would come first of the two, as its "e" (U+0065) is below
    // U+00E9.
    EXPECT_EQ(queue(), (QStringList{"ez.jpg", QString::fromUtf8("\u00e9a.jpg"), QString::fromUtf8("e\u0301b.jpg")}));
}

TEST_F(PhotoLibraryScanTest, SortsByCodePointNotCodeUnit)
{
    // U+1F600 is encoded with surrogates (0xD83D…), below U+FF21 as code units but above it as a code point.
    create({QString::fromUtf8("\U0001F600.jpg"), QString::fromUtf8("\uFF41.jpg")});
    EXPECT_EQ(queue(), (QStringList{QString::fromUtf8("\uFF41.jpg"), QString::fromUtf8("\U0001F600.jpg")}));
}

// An entry is judged by its name alone. Names with a leading dot or without an accepted extension
// are left out, while a directory called "folder.jpg" and a link whose target is missing both stay
// in the queue.
TEST_F(PhotoLibraryScanTest, ListsOnlyVisibleEntriesWithAcceptedExtensions)
{
    create({"SCAN.TIFF", "img.Heic", "b.heif", "c.jpeg", "scan.gif", "scan.jpe", "._scan.jpg", ".hidden.png",
            "noextension", "jpg", "trailing.", ".corvalen-session.json"});
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.jpg"));
    ASSERT_TRUE(QDir(folder.path()).mkdir("plain"));
    ASSERT_TRUE(QFile::link(folder.filePath("missing-target"), folder.filePath("dangling.png")));
    EXPECT_EQ(queue(), (QStringList{"b.heif", "c.jpeg", "dangling.png", "folder.jpg", "img.Heic", "SCAN.TIFF"}));
}

// A slash at the end of the folder must not be doubled, or the locations would differ from those
// of the same folder given without it.
TEST_F(PhotoLibraryScanTest, LocationsAppendTheNameToTheGivenFolder)
{
    create({"x_a.jpg", "x_b.jpg"});
    const QString withSlash = folder.path() + "/";
    const auto pairs = PhotoLibrary::scan(withSlash, "_a", "_b");
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0], PhotoPair(folder.path() + "/x_a.jpg", folder.path() + "/x_b.jpg"));
}

// A missing folder, a path to a regular file and an empty path all give an empty list. The empty
// path must not stand for the current directory, as it does in QDir.
TEST_F(PhotoLibraryScanTest, FolderThatCannotBeListedGivesNothing)
{
    EXPECT_TRUE(PhotoLibrary::scan(folder.filePath("missing"), "_a", "_b").isEmpty());
    create({"file.jpg"});
    EXPECT_TRUE(PhotoLibrary::scan(folder.filePath("file.jpg"), "_a", "_b").isEmpty());
    EXPECT_TRUE(PhotoLibrary::scan(QString(), "_a", "_b").isEmpty());
}

TEST(PhotoLibraryTest, PairNamesWorksOnNamesAlone)
{
    using PhotoLibrary::NamePair;
    // The front of "z_b.png" is found without a suffix. The lone back "y_b.png" is reported among
    // the singles, so leaving such backs out of the queue is up to scan, not this function.
    const auto result = PhotoLibrary::pairNames({"a.jpg", "x_a.jpg", "x_b.jpg", "y_b.png", "z.png", "z_b.png"}, "_a", "_b");
    EXPECT_EQ(result.pairs, (QList<NamePair>{{"x_a.jpg", "x_b.jpg"}, {"z.png", "z_b.png"}}));
    EXPECT_EQ(result.singles, (QStringList{"a.jpg", "y_b.png"}));

    const auto none = PhotoLibrary::pairNames({"x_a.jpg", "x_b.jpg"}, "_a", "");
    EXPECT_TRUE(none.pairs.isEmpty());
    EXPECT_EQ(none.singles, (QStringList{"x_a.jpg", "x_b.jpg"}));
}

TEST(PhotoLibraryTest, PairsInTheOrderTheirBacksAreMet)
{
    using PhotoLibrary::NamePair;
    // The backs come before their fronts here, so all the names must be known before a back is
    // matched. The pairs then follow the backs, "b" before "a", and are not sorted.
    const auto result = PhotoLibrary::pairNames({"b_b.jpg", "a_b.jpg", "a_a.jpg", "b_a.jpg"}, "_a", "_b");
    EXPECT_EQ(result.pairs, (QList<NamePair>{{"b_a.jpg", "b_b.jpg"}, {"a_a.jpg", "a_b.jpg"}}));
    EXPECT_TRUE(result.singles.isEmpty());
}

TEST(PhotoLibraryTest, CanonicallyEquivalentStemsPair)
{
    const QString front = QString::fromUtf8("caf\u00e9_a.jpg");
    const QString back = QString::fromUtf8("cafe\u0301_b.jpg");
    // Stems are compared in canonical form, but the pair keeps each name exactly as given, so it
    // still matches the entry on disk.
    const auto result = PhotoLibrary::pairNames({front, back}, "_a", "_b");
    EXPECT_EQ(result.pairs, (QList<PhotoLibrary::NamePair>{{front, back}}));
}

// Only the last dot separates the extension, and a dot at the very end is removed with nothing
// after it.
TEST(PhotoLibraryTest, Stem)
{
    EXPECT_EQ(PhotoLibrary::stem("a.b.jpg"), "a.b");
    EXPECT_EQ(PhotoLibrary::stem("x_a.jpg"), "x_a");
    EXPECT_EQ(PhotoLibrary::stem("noextension"), "noextension");
    EXPECT_EQ(PhotoLibrary::stem("trailing."), "trailing");
}

TEST(PhotoLibraryTest, IsSupportedIgnoresTheCaseOfTheExtension)
{
    for (const char* location : {"/scans/IMG.JPG", "img.Heic", "/a/b.tiff", "/a/b.TIF", "x.png", "x.jpeg", "x.heif"})
        EXPECT_TRUE(PhotoLibrary::isSupported(location)) << location;
    // The extension comes from the last path component and its last dot: the dot in "/a.jpg/b"
    // belongs to a folder, and "x.jpg.txt" ends in txt. A leading dot, as in ".jpg", marks a
    // hidden name and starts no extension.
    for (const char* location : {"/scans/scan.gif", "scan.jpe", "/a.jpg/b", "jpg", "/scans/.jpg", "x.jpg.txt", ""})
        EXPECT_FALSE(PhotoLibrary::isSupported(location)) << location;
    EXPECT_EQ(PhotoLibrary::supportedExtensions(),
              (QSet<QString>{"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif"}));
}
