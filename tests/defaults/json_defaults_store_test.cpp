/*
 * Tests the JSON file behind the settings: typed values that survive a reload, defaults that stay
 * in memory, and what happens to damaged files and failed writes. A setter changes the value in
 * memory and writes the file, so many tests open a second store on the same path to see what is
 * really on disk. Damage is handled at two levels: a bad entry reads as absent but stays in the
 * file, while a file that isn't JSON is moved aside under a new name. Reading alone never creates
 * the file.
 */
#include "defaults/json_defaults_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "support/write_faults.h"

namespace corvalen {
namespace {

// A file that can't be opened gives the same empty bytes as an empty one, so a caller that cares
// must also check the size or that the file exists.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class JsonDefaultsStoreTest : public ::testing::Test {
protected:
    // The config folder isn't created by the fixture. Tests that don't call writeFile therefore
    // rely on the store to make it.
    QString path() const { return dir.filePath("config/defaults.json"); }

    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(dir.filePath("config"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(JsonDefaultsStoreTest, FreshStoreHoldsNothing)
{
    JsonDefaultsStore store(path());
    EXPECT_FALSE(store.object("k").isValid());
    EXPECT_FALSE(store.string("k"));
    EXPECT_FALSE(store.integer("k"));
    EXPECT_FALSE(store.data("k"));
    EXPECT_TRUE(store.dataList("k").isEmpty());
    EXPECT_FALSE(store.boolean("k"));
    EXPECT_EQ(store.real("k"), 0.0);
    EXPECT_FALSE(QFile::exists(path())) << "reading writes nothing";
}

TEST_F(JsonDefaultsStoreTest, EveryTypeSurvivesAReload)
{
    // The length is given because the first byte is zero, where a plain C string would end. It
    // counts three binary bytes, nine characters and the closing zero.
    const QByteArray binary("\x00\xff\x10 bookmark", 13);
    {
        // This store is gone before the next one opens the file, so the values below can only come
        // from disk.
        JsonDefaultsStore store(path());
        store.setString("text", "7");
        store.setInteger("integer", 13);
        // This is 2^53 + 1, which a double can't hold: a trip through a JSON number read as a
        // double would return 9007199254740992.
        store.setInteger("big", 9007199254740993LL);
        // A whole number on purpose: the file has to keep the type, or it would come back as an
        // integer.
        store.setReal("double", 1700000000.0);
        store.setReal("fraction", 0.25);
        store.setBoolean("boolean", true);
        store.setData("data", binary);
        store.setDataList("list", {binary, QByteArray("b")});
        store.setString("empty", "");
    }
    JsonDefaultsStore store(path());
    EXPECT_EQ(store.string("text"), "7");
    EXPECT_FALSE(store.integer("text")) << "a number stored as text is not an integer";
    EXPECT_EQ(store.integer("integer"), 13);
    EXPECT_EQ(store.integer("big"), 9007199254740993LL);
    EXPECT_EQ(store.real("double"), 1700000000.0);
    EXPECT_FALSE(store.integer("double")) << "a whole double stays a double";
    EXPECT_EQ(store.real("fraction"), 0.25);
    EXPECT_TRUE(store.boolean("boolean"));
    EXPECT_FALSE(store.integer("boolean"));
    EXPECT_EQ(store.data("data"), binary);
    EXPECT_FALSE(store.data("text"));
    EXPECT_EQ(store.dataList("list"), QByteArrayList({binary, QByteArray("b")}));
    // A single data value is not treated as a list of one.
    EXPECT_TRUE(store.dataList("data").isEmpty());
    EXPECT_EQ(store.string("empty"), "");
}

TEST_F(JsonDefaultsStoreTest, NumbersReadAsTextAndTruth)
{
    JsonDefaultsStore store(path());
    store.setInteger("n", 42);
    store.setReal("zero", 0.0);
    EXPECT_EQ(store.string("n"), "42");
    EXPECT_TRUE(store.boolean("n"));
    EXPECT_EQ(store.real("n"), 42.0);
    EXPECT_FALSE(store.boolean("zero"));
    store.setString("s", "true");
    // Text never converts: "true" is not true, and as a number it reads 0.0. The integer 42, by
    // contrast, reads as "42", true and 42.0.
    EXPECT_FALSE(store.boolean("s"));
    EXPECT_EQ(store.real("s"), 0.0);
}

TEST_F(JsonDefaultsStoreTest, RegisteredDefaultAppliesOnlyWhileNothingIsStored)
{
    JsonDefaultsStore store(path());
    store.registerDefaults({{"auto", true}});
    EXPECT_TRUE(store.boolean("auto"));
    store.setBoolean("auto", false);
    EXPECT_FALSE(store.boolean("auto"));
    // Removing the stored false uncovers the registered true again; the registration isn't used up
    // by the set.
    store.remove("auto");
    EXPECT_TRUE(store.boolean("auto"));
    EXPECT_FALSE(JsonDefaultsStore(path()).object("auto").isValid()) << "registration is never written";
}

TEST_F(JsonDefaultsStoreTest, RemoveDeletesTheKeyFromTheFile)
{
    JsonDefaultsStore store(path());
    store.setString("a", "x");
    store.remove("a");
    EXPECT_FALSE(store.string("a"));
    EXPECT_FALSE(JsonDefaultsStore(path()).string("a"));
}

TEST_F(JsonDefaultsStoreTest, UndecodableEntryReadsAsAbsentAndIsKept)
{
    // "bad" claims to be an integer but holds text, and "odd" lacks the type and value wrapper.
    // The entry beside them must still be readable.
    writeFile(R"({"bad": {"type": "integer", "value": "7"}, "odd": 3, "ok": {"type": "text", "value": "x"}})");
    {
        JsonDefaultsStore store(path());
        EXPECT_FALSE(store.object("bad").isValid());
        EXPECT_FALSE(store.object("odd").isValid());
        EXPECT_EQ(store.string("ok"), "x");
        // Makes the store rewrite the file, which is the moment the two undecodable entries could
        // get lost.
        store.setInteger("new", 1);
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed directly, because the store itself reports these entries as absent.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("bad").toObject().value("value").toString(), "7");
    EXPECT_EQ(root.value("odd").toInt(), 3);
}

TEST_F(JsonDefaultsStoreTest, CorruptFileIsMovedAsideAndReadsAsEmpty)
{
    writeFile("{ not json");
    JsonDefaultsStore store(path());
    EXPECT_FALSE(store.object("a").isValid());
    store.setString("a", "x");
    // The name holds a varying part, so the file is found by pattern. Exactly one may exist
    // although the store has both read and written since.
    const QStringList aside = QDir(dir.filePath("config")).entryList({"defaults-corrupt-*.json"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath("config/" + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ not json");
    EXPECT_EQ(JsonDefaultsStore(path()).string("a"), "x");
}

// A failure at any step of the write, or a really full disk, keeps the whole old file and is reported.
TEST_F(JsonDefaultsStoreTest, FailedWriteKeepsTheOldFileWholeAndIsReported)
{
    for (const test::FaultRow& row : test::faultRows()) {
        SCOPED_TRACE(row.name.toStdString());
        const test::FaultFolder folder(row);
        // A row whose conditions can't be set up on this machine is skipped, not failed.
        if (!folder.usable())
            continue;
        const QString file = folder.path() + "/config/defaults.json";
        // Declared before the store because the handler refers to it for as long as the store
        // lives.
        QStringList failures;
        JsonDefaultsStore store(file);
        store.setWriteFailureHandler([&](const QString& message) { failures.append(message); });
        // 20 items of 100 bytes are 2000 bytes before encoding; the check below wants more than
        // 2048 in the file, so that a half-written file would differ clearly from a whole one.
        store.setDataList("bookmarks", QByteArrayList(20, QByteArray(100, 'b')));
        const QByteArray before = contents(file);
        ASSERT_GT(before.size(), 2048);

        folder.failWrites();
        store.setString("corvalen.frontSuffix", "_front");
        // The fault is set for the whole program, so it is cleared before any check that could
        // leave the test early.
        AtomicFile::injectFault(std::nullopt);
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(store.string("corvalen.frontSuffix"), "_front") << "the value stays in memory";
        // Exactly one report: the first, successful write must not call the handler.
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].startsWith("Couldn't save defaults.json: ")) << failures[0].toStdString();
        EXPECT_THAT(test::strayFiles(folder.path() + "/config"), ::testing::IsEmpty());
    }
}

// A second unreadable file in the same second is moved aside too, not written over.
TEST_F(JsonDefaultsStoreTest, EveryCorruptFileIsKept)
{
    for (const QByteArray& text : {QByteArray("{ first"), QByteArray("{ second")}) {
        // In the second round this replaces the valid file that the store wrote in the first, so
        // both rounds start from a corrupt file.
        writeFile(text);
        JsonDefaultsStore store(path());
        store.setString("a", "x");
    }
    QStringList kept;
    for (const QString& name : QDir(dir.filePath("config")).entryList({"defaults-corrupt-*.json"}))
        kept.append(QString::fromUtf8(contents(dir.filePath("config/" + name))));
    // The order of the files depends on their generated names, so the texts are sorted before
    // comparing.
    kept.sort();
    EXPECT_EQ(kept, QStringList({"{ first", "{ second"}));
}

TEST(JsonDefaultsStoreLocation, StandardFileIsInTheUsersConfigurationFolder)
{
    // Has to be set by whoever starts the tests, so that the standard store doesn't point at the
    // real user's settings.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(JsonDefaultsStore::standardFilePath(), config + "/Corvalen/defaults.json");
    EXPECT_EQ(JsonDefaultsStore::standard().filePath(), JsonDefaultsStore::standardFilePath());
}

} // namespace
} // namespace corvalen
