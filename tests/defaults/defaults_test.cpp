/*
 * Pins down how settings are read from a JsonDefaultsStore through the Defaults functions: the
 * stored key texts, the value given when nothing usable is stored, and which odd values pass
 * through unchanged. Tests write raw values with the store's typed setters and read them back with
 * the Defaults readers, so a mismatch between stored type and expected type can be set up on
 * purpose. Recent dates have the longest path: a list under one key, and behind it two older keys
 * that are used when the list is absent or can't be decoded.
 */
#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corvalen {
namespace {

class DefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Needs dir to exist first, so the order of these two members matters.
    JsonDefaultsStore store{dir.filePath("defaults.json")};
};

TEST(DefaultsKeys, KeyTextsAreSpelledOnce)
{
    // Compared by position with the list below, so a new key goes into both at the same place. The
    // constant's name and its text can differ: updateFeedLastCheck is stored as
    // "corvalen.updateLastCheck". Changing a text would orphan values users have already saved.
    const QStringList keys{Defaults::frontSuffix, Defaults::backSuffix, Defaults::writeMode,
                           Defaults::sourceFolderBookmark, Defaults::destinationFolderBookmark,
                           Defaults::recentFolderBookmarks, Defaults::lastDate, Defaults::lastTime,
                           Defaults::recentDates, Defaults::unknownMonth, Defaults::unknownDay,
                           Defaults::updateAutoCheck, Defaults::updateFeedLastCheck,
                           Defaults::updateSkippedVersion, Defaults::placeSearchURL,
                           Defaults::mapTileURL};
    const QStringList expected{"corvalen.frontSuffix", "corvalen.backSuffix", "corvalen.writeMode",
                               "corvalen.sourceFolderBookmark", "corvalen.destinationFolderBookmark",
                               "corvalen.recentFolderBookmarks", "corvalen.lastDate", "corvalen.lastTime",
                               "corvalen.recentDates", "corvalen.unknownMonth", "corvalen.unknownDay",
                               "corvalen.updateAutoCheck", "corvalen.updateLastCheck",
                               "corvalen.updateSkippedVersion", "corvalen.placeSearchURL",
                               "corvalen.mapTileURL"};
    EXPECT_EQ(keys, expected);
}

TEST_F(DefaultsTest, FreshStoreGivesEveryDefault)
{
    EXPECT_EQ(Defaults::readWriteMode(store), WriteMode::inPlace);
    EXPECT_EQ(Defaults::readFrontSuffix(store), "_a");
    EXPECT_EQ(Defaults::readBackSuffix(store), "_b");
    EXPECT_EQ(Defaults::readUnknownMonth(store), 6);
    EXPECT_EQ(Defaults::readUnknownDay(store), 15);
    EXPECT_TRUE(Defaults::readRecentDates(store).isEmpty());
    // A missing number reads as 0.0, while a missing text reads as an empty optional. Only the
    // second can be told apart from a stored value.
    EXPECT_EQ(store.real(Defaults::updateFeedLastCheck), 0.0);
    EXPECT_FALSE(store.string(Defaults::updateSkippedVersion));
}

TEST_F(DefaultsTest, StoredValuesAreReadAsStored)
{
    store.setString(Defaults::writeMode, "copyToFolder");
    store.setString(Defaults::frontSuffix, "-front");
    // An empty text counts as stored, so it must not turn into the "_b" default.
    store.setString(Defaults::backSuffix, "");
    store.setInteger(Defaults::unknownMonth, 13);
    store.setInteger(Defaults::unknownDay, 1);
    EXPECT_EQ(Defaults::readWriteMode(store), WriteMode::copyToFolder);
    EXPECT_EQ(Defaults::readFrontSuffix(store), "-front");
    EXPECT_EQ(Defaults::readBackSuffix(store), "") << "an empty back suffix keeps pairing off";
    EXPECT_EQ(Defaults::readUnknownMonth(store), 13) << "no range check here";
    EXPECT_EQ(Defaults::readUnknownDay(store), 1);
}

TEST_F(DefaultsTest, ValuesOfTheWrongTypeOrTextGiveTheDefaults)
{
    // The trailing space is deliberate: the mode is matched exactly, without trimming.
    store.setString(Defaults::writeMode, "copyToFolder ");
    store.setString(Defaults::unknownMonth, "7");
    // 20.0 is whole but stored as a real, so the integer reader ignores it and the day falls back
    // to 15.
    store.setReal(Defaults::unknownDay, 20.0);
    store.setInteger(Defaults::frontSuffix, 5);
    EXPECT_EQ(Defaults::readWriteMode(store), WriteMode::inPlace);
    EXPECT_EQ(Defaults::readUnknownMonth(store), 6) << "a month stored as text is not an integer";
    EXPECT_EQ(Defaults::readUnknownDay(store), 15);
    EXPECT_EQ(Defaults::readFrontSuffix(store), "5") << "a stored number reads as its text";
}

TEST_F(DefaultsTest, MapTileAddressMustBeAWebAddressWithTheTilePlaceholders)
{
    EXPECT_EQ(Defaults::readMapTileURL(store), "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    const QString own = "http://127.0.0.1:8080/tiles/{z}/{x}/{y}.png?style=plain";
    store.setString(Defaults::mapTileURL, own);
    EXPECT_EQ(Defaults::readMapTileURL(store), own);
    // In turn: empty, a scheme that isn't http or https, no {y} placeholder, and no scheme at all.
    // Each one gives the default address instead.
    for (const char* unusable : {"", "file:///tmp/{z}/{x}/{y}.png", "https://tiles.example/{z}/{x}.png",
                                 "tile.openstreetmap.org/{z}/{x}/{y}.png"}) {
        store.setString(Defaults::mapTileURL, unusable);
        EXPECT_EQ(Defaults::readMapTileURL(store), Defaults::defaultMapTileURL) << unusable;
    }
}

TEST_F(DefaultsTest, RecentDatesKeepTheFirstThreeAndRoundTrip)
{
    QList<RecentDate> five;
    for (int year : {1990, 1991, 1992, 1993, 1994})
        five.append({*PartialDate::make(year), TimeOfDay::make(10, 30)});
    Defaults::storeRecentDates(store, five);
    // A second store on the same file proves that the list reached the disk. Of 1990 to 1994, the
    // years 1990, 1991 and 1992 remain, in that order.
    EXPECT_EQ(Defaults::readRecentDates(JsonDefaultsStore(store.filePath())), five.first(3));

    Defaults::storeRecentDates(store, {});
    // The older key is filled so that a wrong fallback would show up as one entry. A stored empty
    // list is a valid answer, unlike a missing one.
    store.setString(Defaults::lastDate, "1987-06");
    EXPECT_TRUE(Defaults::readRecentDates(store).isEmpty()) << "a stored empty list is no fallback";
}

TEST_F(DefaultsTest, UndecodableRecentDatesFallBackToTheOlderKeys)
{
    const RecentDate june87at1430{*PartialDate::make(1987, 6), TimeOfDay::make(14, 30)};
    const RecentDate june87{*PartialDate::make(1987, 6), std::nullopt};
    // In each row std::nullopt means the key is absent. One bad entry rejects the whole list: with
    // "1990" followed by "87", the good 1990 is dropped too and the older keys give June 1987 at
    // 14:30. A bad time such as "25:00" costs only the time, but without a readable date nothing
    // is returned, even when the time is good.
    struct Case {
        const char* name;
        std::optional<QByteArray> recent;
        std::optional<QString> lastDate;
        std::optional<QString> lastTime;
        QList<RecentDate> expected;
    } cases[] = {
        {"not JSON", QByteArray("nope"), "1987-06", "14:30", {june87at1430}},
        {"not an array", QByteArray(R"({"date":"1990"})"), "1987-06", "14:30", {june87at1430}},
        {"a bad entry", QByteArray(R"([{"date":"1990"},{"date":"87"}])"), "1987-06", "14:30", {june87at1430}},
        {"missing key", std::nullopt, "1987-06", "14:30", {june87at1430}},
        {"time does not parse", std::nullopt, "1987-06", "25:00", {june87}},
        {"no time", std::nullopt, "1987-06", std::nullopt, {june87}},
        {"no date", QByteArray("nope"), std::nullopt, "14:30", {}},
        {"date does not parse", QByteArray("nope"), "June 1987", "14:30", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one store, so values from the row before have to go first.
        for (const QString& key : {Defaults::recentDates, Defaults::lastDate, Defaults::lastTime})
            store.remove(key);
        if (c.recent)
            store.setData(Defaults::recentDates, *c.recent);
        if (c.lastDate)
            store.setString(Defaults::lastDate, *c.lastDate);
        if (c.lastTime)
            store.setString(Defaults::lastTime, *c.lastTime);
        EXPECT_EQ(Defaults::readRecentDates(store), c.expected);
        // For a row without a list both sides are empty optionals, so this also shows that the key
        // wasn't created.
        EXPECT_EQ(store.data(Defaults::recentDates), c.recent) << "the fallback is not written back";
    }
}

} // namespace
} // namespace corvalen
