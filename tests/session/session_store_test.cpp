/*
 * Runs the session store against real files in a temporary folder, in both directions: what a
 * saved state looks like on disk, and what comes back from files written by hand. States are built
 * with set, which files an entry under the front's file name, and then go through save and load.
 * Loading is all or nothing: a malformed member or a version above 1 yields a default state and
 * leaves the file alone. The protective work falls to saving, which keeps a newer file's contents
 * aside, clears abandoned temporary files and, when a write fails, throws with the old file
 * intact.
 */
#include "session/session_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "storage/scratch_lock.h"
#include "storage/store_write_error.h"
#include "support/write_faults.h"

namespace corvalen {
namespace {

// The folder is made anew for each test and removed with the fixture, so no test sees another's
// files. The session file's name starts with a dot, which is why the listings below ask for
// QDir::Hidden.
class SessionStoreTest : public ::testing::Test {
protected:
    QString sessionPath() const { return QDir(dir.path()).filePath(".corvalen-session.json"); }

    // Puts raw bytes in place without going through the store, replacing what was there. The file
    // is closed when the helper returns, so a load that follows sees the full contents. A failed
    // ASSERT leaves this helper only, not the calling test.
    void writeSession(const QByteArray& bytes) const
    {
        QFile file(sessionPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A missing file and an empty one both come back as an empty array; use QFile::exists to tell
    // them apart.
    QByteArray readSession() const
    {
        QFile file(sessionPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// One entry for each of the three photo states, with and without a back. The skipped entry has no
// caption while the untouched one has an empty caption, and the longitude is negative, so a round
// trip covers these values too.
SessionState sampleState()
{
    SessionState state;
    state.currentIndex = 4;
    state.set({PhotoState::dated, "1987-06", "14:30", "Grandma's garden", 48.85837, -2.29448},
              PhotoPair("/scans/a_a.jpg", "/scans/a_b.jpg"));
    state.set({PhotoState::skipped, {}, {}, {}, {}, {}}, PhotoPair("/scans/b.jpg"));
    state.set({PhotoState::untouched, {}, {}, "", {}, {}}, PhotoPair("/scans/c.tif"));
    return state;
}

TEST_F(SessionStoreTest, FolderWithoutSessionFileGivesAFreshState)
{
    const SessionState state = SessionStore::load(dir.path());
    EXPECT_EQ(state, SessionState());
    EXPECT_EQ(state.version, 1);
    EXPECT_EQ(state.currentIndex, 0);
    EXPECT_TRUE(state.entries.isEmpty());
    EXPECT_FALSE(QFile::exists(sessionPath())) << "loading writes nothing";
}

TEST_F(SessionStoreTest, SavedStateLoadsBackEqual)
{
    const SessionState state = sampleState();
    SessionStore::save(state, dir.path());
    EXPECT_EQ(SessionStore::load(dir.path()), state);
    // "/scans/b.jpg" was saved and "/elsewhere/b.jpg" is looked up: both reduce to the key
    // "b.jpg". The loaded state is a temporary, which lives until the comparison is done.
    EXPECT_EQ(SessionStore::load(dir.path()).entry(PhotoPair("/elsewhere/b.jpg"))->state, PhotoState::skipped)
        << "entries are keyed by the front's file name";
}

TEST_F(SessionStoreTest, FileIsPrettyPrintedWithSortedKeys)
{
    SessionState state;
    state.set({PhotoState::dated, "1987", "10:00", "x", 1.5, 2.5}, PhotoPair("/s/p.jpg"));
    state.set({PhotoState::skipped, {}, {}, {}, {}, {}}, PhotoPair("/s/q.jpg"));
    SessionStore::save(state, dir.path());
    const QString text = QString::fromUtf8(readSession());
    EXPECT_TRUE(text.contains("\n    \"entries\": {")) << qPrintable(text);

    // Each search starts where the previous key was found, so a key that appears only earlier in
    // the text fails the check. The quotes are part of the search: "date" with its closing quote
    // does not match the value "dated".
    auto inOrder = [&](QStringList keys) {
        qsizetype from = 0;
        for (const QString& key : keys) {
            const qsizetype at = text.indexOf('"' + key + '"', from);
            if (at < 0)
                return false;
            from = at;
        }
        return true;
    };
    // The list follows the text from top to bottom: "entries" opens after "currentIndex", the
    // members of p.jpg come inside it, and "version" follows once it is closed.
    EXPECT_TRUE(inOrder({"currentIndex", "entries", "caption", "date", "latitude", "longitude", "state",
                         "time", "version"}));
    // Comparing the whole object, not just its state, makes a member written as null or as an
    // empty string fail here.
    const QJsonObject skipped =
        QJsonDocument::fromJson(text.toUtf8()).object()["entries"].toObject()["q.jpg"].toObject();
    EXPECT_EQ(skipped, QJsonObject({{"state", "skipped"}})) << "absent values are left out";
}

TEST_F(SessionStoreTest, OneBadMemberDiscardsTheWholeFile)
{
    // A valid entry placed beside a bad one in two of the cases. If loading dropped just the bad
    // entry, p.jpg would survive and the result would differ from a default state.
    const char* good = R"("p.jpg": {"state": "dated", "date": "1987"})";
    struct Case {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"not JSON", "{\"version\": 1,"},
        {"an array", "[1, 2]"},
        {"no version", R"({"currentIndex": 0, "entries": {}})"},
        {"no currentIndex", R"({"version": 1, "entries": {}})"},
        {"no entries", R"({"version": 1, "currentIndex": 0})"},
        {"entries not an object", R"({"version": 1, "currentIndex": 0, "entries": []})"},
        {"fractional index", R"({"version": 1, "currentIndex": 1.5, "entries": {}})"},
        {"version as text", R"({"version": "1", "currentIndex": 0, "entries": {}})"},
        {"entry without state", QByteArray(R"({"version": 1, "currentIndex": 0, "entries": {)") + good
                                    + R"(, "q.jpg": {"date": "1987"}}})"},
        {"unknown state", QByteArray(R"({"version": 1, "currentIndex": 0, "entries": {)") + good
                              + R"(, "q.jpg": {"state": "done"}}})"},
        {"state of wrong case", R"({"version": 1, "currentIndex": 0, "entries": {"q.jpg": {"state": "Dated"}}})"},
        {"entry not an object", R"({"version": 1, "currentIndex": 0, "entries": {"q.jpg": "dated"}})"},
        {"date as number", R"({"version": 1, "currentIndex": 0, "entries": {"q.jpg": {"state": "dated", "date": 1987}}})"},
        {"latitude as text", R"({"version": 1, "currentIndex": 0, "entries": {"q.jpg": {"state": "dated", "latitude": "1"}}})"},
        {"newer version", R"({"version": 2, "currentIndex": 3, "entries": {}})"},
    };
    // Nothing is saved inside the loop, so the bytes read back must be exactly those just written.
    // The newer version case has index 3, which would show up against the default 0 if the file
    // were partly used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSession(c.file);
        EXPECT_EQ(SessionStore::load(dir.path()), SessionState());
        EXPECT_EQ(readSession(), c.file) << "a discarded file stays until the next save";
    }
}

TEST_F(SessionStoreTest, NullOrUnknownMembersAreAccepted)
{
    // A null caption counts as absent, the whole number 10 is read as the coordinate 10.0, and the
    // unknown "extra" and "note" are ignored instead of discarding the file.
    writeSession(R"({"version": 1, "currentIndex": 2, "extra": true,
                     "entries": {"p.jpg": {"state": "dated", "caption": null, "latitude": 10, "note": 1}}})");
    SessionState expected;
    expected.currentIndex = 2;
    expected.entries.insert("p.jpg", {PhotoState::dated, {}, {}, {}, 10.0, {}});
    EXPECT_EQ(SessionStore::load(dir.path()), expected);
}

TEST_F(SessionStoreTest, OlderVersionsAreKeptAndWrittenBackAsTheyAre)
{
    // Just versions above 1 are refused; 0 and even -3 load normally. Saving writes the version
    // held in the state, so a file with -3 still says -3 afterwards and is not raised to 1.
    for (qint64 version : {0, -3}) {
        writeSession(QByteArray(R"({"version": )") + QByteArray::number(version)
                     + R"(, "currentIndex": 7, "entries": {}})");
        SessionState loaded = SessionStore::load(dir.path());
        EXPECT_EQ(loaded.version, version);
        EXPECT_EQ(loaded.currentIndex, 7);
        SessionStore::save(loaded, dir.path());
        EXPECT_EQ(SessionStore::load(dir.path()).version, version);
    }
}

TEST_F(SessionStoreTest, NewerFileIsReplacedByTheNextSave)
{
    const QByteArray newer = R"({"version": 2, "currentIndex": 3, "entries": {}})";
    writeSession(newer);
    // Loading the newer file gives a default state with version 1, and that is what gets saved
    // over it.
    SessionStore::save(SessionStore::load(dir.path()), dir.path());
    EXPECT_EQ(QJsonDocument::fromJson(readSession()).object()["version"].toInt(), 1);
    // Sorting by name puts the kept file first, because '-' comes before '.' after the common
    // start ".corvalen-session". The size is asserted before either element is read.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(files.size(), 2) << "no temporary file is left beside it";
    EXPECT_EQ(files[1], ".corvalen-session.json");
    ASSERT_TRUE(files[0].startsWith(".corvalen-session-discarded-")) << files[0].toStdString();
    QFile aside(dir.filePath(files[0]));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), newer) << "the replaced file's contents are kept";

    // The file on disk is now version 1, so this save sets nothing aside and the count stays at
    // two.
    SessionStore::save(sampleState(), dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a good file is replaced as usual";
}

TEST_F(SessionStoreTest, SaveReportsAFolderItCannotWriteInto)
{
    // The subfolder does not exist, and save throws instead of creating it.
    EXPECT_THROW(SessionStore::save(sampleState(), dir.filePath("missing")), std::runtime_error);
    SessionState state;
    // JSON has no way to write infinity. The save must throw before a session file appears, not
    // store the coordinate as something else.
    state.set({PhotoState::dated, {}, {}, {}, qInf(), 1.0}, PhotoPair("/s/p.jpg"));
    EXPECT_THROW(SessionStore::save(state, dir.path()), std::runtime_error);
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// A failure at any step of the write, or a really full disk, keeps the whole old file and throws.
TEST_F(SessionStoreTest, FailedWriteKeepsTheOldFileWhole)
{
    SessionState state;
    for (int i = 0; i < 40; ++i)
        state.set({PhotoState::dated, "1987-06", "14:30", "Garden", 48.5, 2.25}, PhotoPair(QString("/s/p%1_a.jpg").arg(i)));
    // Each row describes one way for a write to fail. A row whose folder cannot be used on this
    // machine is passed over without failing the test.
    for (const test::FaultRow& row : test::faultRows()) {
        SCOPED_TRACE(row.name.toStdString());
        const test::FaultFolder folder(row);
        if (!folder.usable())
            continue;
        // This save has to come before failWrites: it creates the old file whose bytes are
        // compared later.
        SessionStore::save(state, folder.path());
        QFile file(folder.path() + "/.corvalen-session.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        folder.failWrites();
        // The changed index makes the new contents differ from the old, so a write that went
        // through would show in the comparison.
        SessionState moved = state;
        moved.currentIndex = 5;
        try {
            SessionStore::save(moved, folder.path());
            ADD_FAILURE() << "the save did not fail";
        } catch (const StoreWriteError& error) {
            EXPECT_TRUE(error.message().startsWith("Couldn't save .corvalen-session.json: ")) << error.what();
        }
        // The fault is set on the AtomicFile class, not on this row's folder, so it is cleared
        // before the next row makes its first, successful save.
        AtomicFile::injectFault(std::nullopt);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        EXPECT_THAT(test::strayFiles(folder.path()), ::testing::IsEmpty());
    }
}

// Two newer files replaced in the same second: each is kept aside under a name of its own.
TEST_F(SessionStoreTest, EveryDiscardedFileIsKept)
{
    // The second round overwrites the version 1 file left by the first save. These files have no
    // other members, so the version alone is enough for one to be kept.
    for (const QByteArray& text : {QByteArray("{\"version\": 2}"), QByteArray("{\"version\": 3}")}) {
        writeSession(text);
        SessionStore::save(SessionStore::load(dir.path()), dir.path());
    }
    QStringList kept;
    for (const QString& name : QDir(dir.path()).entryList({".corvalen-session-discarded-*"}, QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(QString::fromUtf8(file.readAll()));
    }
    // Sorted by contents, so the result does not depend on how the kept files are named.
    kept.sort();
    EXPECT_EQ(kept, QStringList({"{\"version\": 2}", "{\"version\": 3}"}));
}

// What a killed write left beside the file goes with the next write: our scratch files and the named
// temporary files of the QSaveFile of earlier versions. A scratch file still being written stays, and
// so do the user's own files.
TEST_F(SessionStoreTest, TemporaryFilesLeftByAKilledWriteGoWithTheNextWrite)
{
    const QStringList stale = {".corvalen-write-6A1F3C2E-9B7D-4E8A-B0C1-2D3E4F5A6B7C.json",
                               ".corvalen-session.json.Ab3dE9", ".corvalen-session.json.x7Qp0z"};
    // Near misses: "backup" has six characters like the random endings above, so length alone does
    // not mark a file as stale, and the second name has the scratch prefix in its middle, not at
    // its start.
    const QStringList kept = {".corvalen-session.json.backup", "notes.corvalen-write-1.txt"};
    for (const QString& name : stale + kept) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"partial");
    }
    // The lock is held for as long as this object lives, so it must stay in scope until the save
    // below has done its cleaning.
    const ScratchLock live = ScratchLock::create(dir.filePath(".corvalen-write-live.json"), 0600);
    SessionStore::save(sampleState(), dir.path());
    QStringList expected = kept + QStringList{".corvalen-session.json", ".corvalen-write-live.json"};
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// Both fronts are named x_a.jpg, so the second set replaces the first although the folders differ.
// The back's name is no key: looking up x_b.jpg finds nothing.
TEST(SessionState, SetReplacesTheEntryOfTheSameFrontName)
{
    SessionState state;
    state.set({PhotoState::skipped, {}, {}, {}, {}, {}}, PhotoPair("/a/x_a.jpg"));
    state.set({PhotoState::dated, "1990", {}, {}, {}, {}}, PhotoPair("/b/x_a.jpg", "/b/x_b.jpg"));
    EXPECT_EQ(state.entries.size(), 1);
    EXPECT_EQ(state.entry(PhotoPair("/a/x_a.jpg"))->state, PhotoState::dated);
    EXPECT_FALSE(state.entry(PhotoPair("/a/x_b.jpg")));
}

} // namespace
} // namespace corvalen
