/*
 * Tests a store that holds saved places and a history of used places in memory and writes both to
 * one JSON file on a change. Tests act on one store and often open a second on the same path,
 * which shows what really reached the disk. A file that cannot be read or decoded is renamed out
 * of the way when the store is constructed, and the next change writes a new one. A failed write
 * is reported by a signal, keeps the lists in memory and leaves the old file as it was.
 */
#include "places/places_store.h"

#include "places/places_file.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A fixed time on a whole second, because the file format drops fractions and a time with
// milliseconds would not compare equal after reading.
const QDateTime may1 = QDateTime::fromString("2024-05-01T09:30:00Z", Qt::ISODate);

class PlacesStoreTest : public ::testing::Test {
protected:
    QByteArray fileText() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The temporary folder starts empty, so the parent folder has to be made before the file.
    void writeFile(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // AllEntries makes folders count as well, which matters where a folder stands at the store's
    // path and is moved aside.
    QStringList corruptFiles() const
    {
        return QDir(QFileInfo(path).path()).entryList({"places-corrupt-*.json"}, QDir::AllEntries);
    }

    // Declared before the path, which is built from it; the folder and all it holds are deleted
    // after each test.
    QTemporaryDir root;
    const QString path = root.filePath("Corvalen/places.json");
};

QStringList names(const QList<SavedPlace>& places)
{
    QStringList result;
    for (const SavedPlace& place : places)
        result.append(place.name);
    return result;
}

TEST_F(PlacesStoreTest, DefaultFileIsInTheUserDataFolder)
{
    EXPECT_EQ(PlacesStore::defaultFilePath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Corvalen/places.json");
}

TEST_F(PlacesStoreTest, MissingFileGivesEmptyListsAndTheFirstChangeCreatesIt)
{
    PlacesStore store(path);
    EXPECT_TRUE(store.places().isEmpty());
    EXPECT_TRUE(store.history().isEmpty());
    // Opening a store must not create the file; only a change does.
    EXPECT_FALSE(QFile::exists(path));

    const SavedPlace home = store.addPlace("Home", GeoPoint(48.85, 2.35));
    EXPECT_EQ(home.name, "Home");
    EXPECT_THAT(store.places(), ElementsAre(home));
    // A second store on the same path reads from the disk, so this checks the file and not the
    // first store's memory.
    EXPECT_THAT(PlacesStore(path).places(), ElementsAre(home));
}

TEST_F(PlacesStoreTest, FileIsSortedPrettyJsonWithWholeSecondDates)
{
    PlacesStore store(path);
    const SavedPlace place = store.addPlace("Harbour", GeoPoint(38.7, -9.1));
    store.recordUse(GeoPoint(1, 2), std::nullopt, may1.addMSecs(700));

    const QByteArray text = fileText();
    // Keys are in alphabetical order, so history comes before places and places before version.
    EXPECT_LT(text.indexOf("\"history\""), text.indexOf("\"places\""));
    EXPECT_LT(text.indexOf("\"places\""), text.indexOf("\"version\""));
    EXPECT_TRUE(text.contains("\n    \"history\": [\n"));
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(root.value("version").toInteger(), 1);
    const QJsonObject entry = root.value("history")[0].toObject();
    // The 700 ms added above are cut off, not rounded up to the next second.
    EXPECT_EQ(entry.value("lastUsed").toString(), "2024-05-01T09:30:00Z");
    // A missing name is left out of the entry rather than written as null.
    EXPECT_FALSE(entry.contains("name"));
    // Ids are written in upper case without braces, which is not QUuid's default form.
    EXPECT_EQ(root.value("places")[0]["id"].toString(), place.id().toString(QUuid::WithoutBraces).toUpper());
}

TEST_F(PlacesStoreTest, RecordingAPointWithTheSameRoundedKeyReplacesTheEntry)
{
    PlacesStore store(path);
    store.recordUse(GeoPoint(10, 10), "Elsewhere", may1);
    store.recordUse(GeoPoint(48.85659, 2.35218), "Louvre", may1.addSecs(1));
    // The key has four decimals: 48.85659 and 48.85661 both give 48.8566, and 2.35218 and 2.35222
    // both give 2.3522. So this replaces the Louvre entry instead of adding a third.
    store.recordUse(GeoPoint(48.85661, 2.35222), "Paris", may1.addSecs(2));
    EXPECT_THAT(store.history(), ElementsAre(PlaceHistoryEntry(GeoPoint(48.85661, 2.35222), "Paris", may1.addSecs(2)),
                                             PlaceHistoryEntry(GeoPoint(10, 10), "Elsewhere", may1)));

    // No name keeps the entry's own; the new time and point win.
    store.recordUse(GeoPoint(10.00001, 10), std::nullopt, may1.addSecs(3));
    // 10.00001 still rounds to 10.0000, so the older entry is updated and moves to the front.
    EXPECT_THAT(store.history(), ElementsAre(PlaceHistoryEntry(GeoPoint(10.00001, 10), "Elsewhere", may1.addSecs(3)),
                                             PlaceHistoryEntry(GeoPoint(48.85661, 2.35222), "Paris", may1.addSecs(2))));
    EXPECT_EQ(PlacesStore(path).history(), store.history());
}

TEST_F(PlacesStoreTest, HistoryKeepsTheFiftyNewest)
{
    PlacesStore store(path);
    // The loop runs from 0 to 50, which makes 51 uses, one too many, and entry 0 drops out. All
    // share one time, so the order comes from the calls and not from the dates.
    for (int i = 0; i <= PlacesStore::historyLimit; ++i)
        store.recordUse(GeoPoint(i, 0), QString::number(i), may1);
    ASSERT_EQ(store.history().size(), PlacesStore::historyLimit);
    EXPECT_EQ(store.history().first().name, "50");
    EXPECT_EQ(store.history().last().name, "1");
}

TEST_F(PlacesStoreTest, HistoryBeyondFiftyInTheFileIsDroppedOnReading)
{
    PlacesFile file;
    for (int i = 0; i < 60; ++i)
        file.history.append(PlaceHistoryEntry(GeoPoint(i, 0), std::nullopt, may1));
    writeFile(file.encoded());
    PlacesStore store(path);
    // The file lists the newest first, so the ten dropped entries are the last ones.
    EXPECT_EQ(store.history(), file.history.first(50));
}

TEST_F(PlacesStoreTest, ShortcutsReachTheFirstNinePlaces)
{
    PlacesStore store(path);
    for (int i = 1; i <= 10; ++i)
        store.addPlace(QString::number(i), GeoPoint(i, i));
    EXPECT_EQ(store.place(1)->name, "1");
    EXPECT_EQ(store.place(9)->name, "9");
    // Numbers count from 1, as on the keys. 0 and 10 give nothing although a tenth place exists.
    EXPECT_EQ(store.place(0), std::nullopt);
    EXPECT_EQ(store.place(10), std::nullopt);
    EXPECT_EQ(PlacesStore(root.filePath("other.json")).place(1), std::nullopt);
}

TEST_F(PlacesStoreTest, ReorderMovesTheGivenPlacesAsOneBlock)
{
    struct Case {
        QList<qsizetype> from;
        qsizetype to;
        QStringList expected;
    };
    // The target is a position in the list before the move. Moving 0 and 2 to 4 takes out A and C
    // and puts them before E, giving B D A C E. A target past the end means the end, the block
    // keeps the list's order even when given as 3, 1, and unknown or repeated positions are
    // ignored.
    const Case cases[] = {
        {{0, 2}, 4, {"B", "D", "A", "C", "E"}},
        {{4}, 0, {"E", "A", "B", "C", "D"}},
        {{1}, 99, {"A", "C", "D", "E", "B"}},
        {{3, 1}, 1, {"A", "B", "D", "C", "E"}},
        {{1, 9}, 0, {"B", "A", "C", "D", "E"}},
        {{2, 2}, 0, {"C", "A", "B", "D", "E"}},
    };
    for (const Case& c : cases) {
        // Each case starts without a file; otherwise the five places of the previous case would be
        // loaded too.
        QFile::remove(path);
        PlacesStore store(path);
        for (const char* name : {"A", "B", "C", "D", "E"})
            store.addPlace(name, GeoPoint());
        store.reorderPlaces(c.from, c.to);
        EXPECT_EQ(names(store.places()), c.expected) << c.to;
        EXPECT_EQ(names(PlacesStore(path).places()), c.expected) << c.to;
    }
}

TEST_F(PlacesStoreTest, ChangesThatMatchNothingWriteNothing)
{
    PlacesStore store(path);
    // The store is empty, so neither position exists and there is nothing to save.
    store.reorderPlaces({0, 5}, 1);
    store.rename(QUuid::createUuid(), "Nowhere");
    EXPECT_FALSE(QFile::exists(path));
    // Removing writes even when no place matched.
    store.removePlace(QUuid::createUuid());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PlacesStoreTest, RenameAndRemoveActOnTheIdAndAnnounceTheChange)
{
    PlacesStore store(path);
    QSignalSpy placesChanged(&store, &PlacesStore::placesChanged);
    QSignalSpy historyChanged(&store, &PlacesStore::historyChanged);
    const SavedPlace a = store.addPlace("A", GeoPoint(1, 1));
    const SavedPlace b = store.addPlace("B", GeoPoint(2, 2));
    store.rename(b.id(), "Bee");
    store.removePlace(a.id());
    // Two additions, one rename and one removal. The history has its own signal, which stays
    // silent.
    EXPECT_EQ(placesChanged.count(), 4);
    EXPECT_EQ(historyChanged.count(), 0);
    EXPECT_EQ(names(PlacesStore(path).places()), QStringList{"Bee"});
}

TEST_F(PlacesStoreTest, NewerVersionIsReadNormallyAndWrittenBackAsOne)
{
    writeFile(R"({"version": 7, "extra": true, "history": [],
                  "places": [{"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "name": "Far", "latitude": 120, "longitude": 5}]})");
    PlacesStore store(path);
    ASSERT_EQ(store.places().size(), 1);
    // The stored latitude is kept as read, and only point() limits it to 90, so loading does not
    // alter the user's data.
    EXPECT_EQ(store.places()[0].latitude, 120);
    EXPECT_EQ(store.places()[0].point().latitude(), 90);
    // A change to the history rewrites the whole file, including the version number.
    store.recordUse(GeoPoint(1, 1));
    EXPECT_EQ(QJsonDocument::fromJson(fileText())["version"].toInteger(), 1);
    EXPECT_TRUE(corruptFiles().isEmpty());
}

TEST_F(PlacesStoreTest, UndecodableFileIsQuarantinedAndTheNextChangeWritesAFreshFile)
{
    const QByteArray place = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "P", "latitude": 1, "longitude": 2})";
    // One bad part rejects the whole file: a wrong top-level type, a missing list, a version that
    // is no whole number, a wrong list or entry type, or a bad id. In the last case the place is
    // fine, and the fraction of a second in a history date is enough.
    const QByteArray cases[] = {
        "not json",
        "[]",
        R"({"version": 1, "places": []})",
        R"({"version": "1", "places": [], "history": []})",
        R"({"version": 1.5, "places": [], "history": []})",
        R"({"version": 1, "places": {}, "history": []})",
        R"({"version": 1, "places": [1], "history": []})",
        R"({"version": 1, "places": [{"id": "nope", "name": "P", "latitude": 1, "longitude": 2}], "history": []})",
        R"({"version": 1, "places": [)" + place + R"(], "history": [{"latitude": 1, "longitude": 2, "lastUsed": "2024-05-01T09:30:00.5Z"}]})",
    };
    for (const QByteArray& text : cases) {
        // Removes what earlier cases left behind, so that exactly one moved file can be expected
        // below.
        for (const QString& name : corruptFiles())
            QFile::remove(QFileInfo(path).dir().filePath(name));
        writeFile(text);
        // The file name holds the time of the move, so the clock is read on both sides and the
        // name must lie between.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        PlacesStore store(path);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        EXPECT_TRUE(store.places().isEmpty()) << text.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << text.toStdString();

        const QStringList moved = corruptFiles();
        ASSERT_EQ(moved.size(), 1) << text.toStdString();
        // The prefix "places-corrupt-" has 15 characters and ".json" has 5; what is left between
        // them is the time in seconds.
        const qint64 seconds = moved[0].mid(15).chopped(5).toLongLong();
        EXPECT_TRUE(seconds >= before && seconds <= after) << moved[0].toStdString();
        QFile copy(QFileInfo(path).dir().filePath(moved[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), text);

        store.addPlace("New", GeoPoint());
        EXPECT_THAT(names(PlacesStore(path).places()), ElementsAre("New"));
    }
}

TEST_F(PlacesStoreTest, FileThatCannotBeReadIsMovedAsideNotOverwritten)
{
    // Makes a folder where the file should be, so it exists but cannot be read as a file. The
    // entry inside shows later that it was moved whole.
    QDir().mkpath(path + "/inside");
    PlacesStore store(path);
    EXPECT_TRUE(store.places().isEmpty());
    ASSERT_EQ(corruptFiles().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath(corruptFiles()[0]) + "/inside"));
    store.addPlace("New", GeoPoint());
    EXPECT_THAT(names(PlacesStore(path).places()), ElementsAre("New"));
}

TEST_F(PlacesStoreTest, SaveKeepsTheFilePermissions)
{
    PlacesStore store(path);
    store.addPlace("A", GeoPoint());
    // Narrower than the usual rights of a new file, so a save that replaced the file without
    // copying them would be noticed.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    store.addPlace("B", GeoPoint());
    // Qt reports the rights of the current user separately; the test owns the file, so these equal
    // the owner's.
    EXPECT_EQ(QFile::permissions(path), permissions | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(PlacesStoreTest, WriteFailureKeepsTheListsInMemoryAndIsReported)
{
    // An ordinary file stands where the path needs a folder, so each write fails no matter which
    // user runs the test.
    QFile blocker(root.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PlacesStore store(root.filePath("blocker/places.json"));
    QSignalSpy failed(&store, &PlacesStore::writeFailed);
    store.addPlace("A", GeoPoint());
    store.recordUse(GeoPoint(1, 1), "One");
    EXPECT_EQ(names(store.places()), QStringList{"A"});
    EXPECT_EQ(store.history().size(), 1);
    // Each failed change is reported once, and the first failure does not stop the store from
    // trying again.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0][0].toString(), "Couldn't save places.json: Not a directory.");
}

// A failure at any step of the write, or a really full disk, keeps the whole old file (4.8 KB here, more
// than one buffer) and leaves no scratch file.
TEST_F(PlacesStoreTest, FailedWriteKeepsTheOldFileWhole)
{
    for (const test::FaultRow& row : test::faultRows()) {
        SCOPED_TRACE(row.name.toStdString());
        const test::FaultFolder folder(row);
        // Some fault rows may not be possible on this machine; these are skipped, not failed.
        if (!folder.usable())
            continue;
        const QString file = folder.path() + "/Corvalen/places.json";
        PlacesFile contents;
        for (int i = 0; i < 40; ++i)
            contents.places.append(SavedPlace(QString("Place number %1").arg(i), GeoPoint(i, -i)));
        QDir().mkpath(folder.path() + "/Corvalen");
        // Written directly and not through a store, so the starting file does not depend on the
        // code under test.
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(contents.encoded());
        written.close();
        // The store must load the good file before the fault is switched on, so that only the save
        // is hit.
        PlacesStore store(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray before = written.readAll();
        written.close();
        ASSERT_GT(before.size(), 4096);

        QSignalSpy failed(&store, &PlacesStore::writeFailed);
        folder.failWrites();
        store.recordUse(GeoPoint(1, 2), "Here");
        // The fault is cleared before the checks, so it cannot reach the next row or a later test.
        AtomicFile::injectFault(std::nullopt);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), before);
        EXPECT_EQ(failed.size(), 1);
        EXPECT_THAT(test::strayFiles(folder.path() + "/Corvalen"), IsEmpty());
    }
}

// Two unreadable files in one second: the second gets a name of its own, and the first stays.
TEST_F(PlacesStoreTest, EveryQuarantinedFileIsKept)
{
    const QDir folder = QFileInfo(path).dir();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QByteArray& text : {QByteArray("first"), QByteArray("second")}) {
        writeFile(text);
        // Constructing the store is what moves the file aside; it is destroyed at once, and the
        // next round writes a new file at the same path.
        PlacesStore store(path);
    }
    QStringList kept;
    for (const QString& name : corruptFiles()) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(QString::fromUtf8(file.readAll()));
        // Reads only the ten digits of the time, since a name made unique may have more after
        // them.
        EXPECT_GE(name.mid(15, 10).toLongLong(), now) << name.toStdString();
    }
    // The folder lists by name, which need not match the order of the moves, so the contents are
    // sorted before comparing.
    kept.sort();
    EXPECT_THAT(kept, ElementsAre("first", "second"));
}

} // namespace
} // namespace corvalen
