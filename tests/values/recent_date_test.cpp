/*
 * Exercises the list of recent dates: inserting an entry, writing entries as JSON and reading them
 * back. Entries are built from text by one helper and expected JSON by another, so the cases stay
 * readable as literals. Inserting is checked for order, duplicates and the length limit. Reading
 * is checked for both its result and the DecodeError it fills in, since a rejected entry has to
 * name the key and the reason.
 */
#include "values/recent_date.h"

#include <QJsonDocument>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

// The parse result is dereferenced unchecked, so date must be a text PartialDate accepts. A time
// pair outside the valid ranges would silently produce an entry without a time.
RecentDate entry(const char* date, std::optional<std::pair<int, int>> time = std::nullopt)
{
    return {*PartialDate::parse(date), time ? TimeOfDay::make(time->first, time->second) : std::nullopt};
}

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(RecentDateTest, InsertingPutsTheEntryFirstAndDropsItsEquals)
{
    // Equality covers the time too: 1987-06 at 10:00 differs from plain 1987-06 and stays. The
    // plain one moves to the front, and 2001 falls off as the fourth entry.
    const QList<RecentDate> list{entry("1987-06", {{10, 0}}), entry("1990"), entry("1987-06"), entry("2001")};
    const QList<RecentDate> expected{entry("1987-06"), entry("1987-06", {{10, 0}}), entry("1990")};
    EXPECT_EQ(RecentDate::inserting(entry("1987-06"), list), expected);
}

TEST(RecentDateTest, InsertingKeepsAtMostThree)
{
    EXPECT_EQ(RecentDate::inserting(entry("1990"), {}), QList<RecentDate>{entry("1990")});
    const QList<RecentDate> full{entry("1991"), entry("1992"), entry("1993")};
    const QList<RecentDate> expected{entry("1990"), entry("1991"), entry("1992")};
    EXPECT_EQ(RecentDate::inserting(entry("1990"), full), expected);
    // An equal entry anywhere is removed before the cut.
    const QList<RecentDate> withEqual{entry("1991"), entry("1992"), entry("1990")};
    EXPECT_EQ(RecentDate::inserting(entry("1990"), withEqual), expected);
    // A longer list than the limit (read from elsewhere) is cut too.
    const QList<RecentDate> five{entry("1991"), entry("1992"), entry("1993"), entry("1994"), entry("1995")};
    // Removing 1991 leaves four entries and putting it back in front makes five, so two more have
    // to go to reach the limit of three.
    EXPECT_EQ(RecentDate::inserting(entry("1991"), five).size(), RecentDate::maximum);
}

TEST(RecentDateTest, CodedForm)
{
    EXPECT_EQ(entry("1987-06").toJson(), object(R"({"date": "1987-06"})"));
    EXPECT_EQ(entry("1987-06-05", {{7, 5}}).toJson(), object(R"({"date": "1987-06-05", "time": "07:05"})"));
}

TEST(RecentDateTest, RoundTrip)
{
    const QList<RecentDate> list{entry("1987-06-05", {{23, 59}}), entry("1826"), entry("9999-12-31", {{0, 0}})};
    // Going through the serialized bytes, rather than comparing JSON objects in memory, also
    // proves that the list survives being written out as text.
    const QByteArray data = QJsonDocument(RecentDate::toJson(list)).toJson();
    EXPECT_EQ(RecentDate::fromJson(QJsonDocument::fromJson(data).array()), list);
}

TEST(RecentDateTest, Reading)
{
    struct Case {
        const char* json;
        std::optional<RecentDate> result;
        DecodeError error;
    };
    // A time that is text but not a valid clock, such as 25:00, is dropped and the date kept,
    // while a time of another type, such as 1030, fails the entry. Null counts as no time, seconds
    // are cut off, and a clock inside the date text does not become the entry's time.
    const Case cases[] = {
        {R"({"date": "1987-06"})", entry("1987-06"), {}},
        {R"({"date": "1987-06", "time": null})", entry("1987-06"), {}},
        {R"({"date": "1987-06", "time": "25:00"})", entry("1987-06"), {}},
        {R"({"date": "1987-06", "time": "10:30:45"})", entry("1987-06", {{10, 30}}), {}},
        {R"({"date": "1987:06:05 10:00:00"})", entry("1987-06-05"), {}},
        {R"({"date": "1987", "extra": 1})", entry("1987"), {}},
        {R"({"date": "87"})", std::nullopt, {"date", "not a date"}},
        {R"({"date": "1987-02-30"})", std::nullopt, {"date", "not a date"}},
        {R"({"time": "10:00"})", std::nullopt, {"date", "missing"}},
        {R"({"date": 1987})", std::nullopt, {"date", "not a text"}},
        {R"({"date": "1987", "time": 1030})", std::nullopt, {"time", "not a text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Declared inside the loop so that an error from one case cannot leak into the next;
        // successful cases expect it to remain at its default.
        DecodeError error;
        EXPECT_EQ(RecentDate::fromJson(object(c.json), &error), c.result);
        EXPECT_EQ(error, c.error);
    }
}

TEST(RecentDateTest, OneBadEntryFailsTheList)
{
    const auto array = QJsonDocument::fromJson(R"([{"date": "1990"}, {"date": "87"}])").array();
    DecodeError error;
    EXPECT_FALSE(RecentDate::fromJson(array, &error));
    EXPECT_EQ(error, (DecodeError{"date", "not a date"}));
    // Called without an error pointer, which is optional, and with an element that is not an
    // object.
    EXPECT_FALSE(RecentDate::fromJson(QJsonDocument::fromJson(R"([{"date": "1990"}, 5])").array()));
    // An empty array is a success holding an empty list, which differs from the empty optional of
    // a failure.
    EXPECT_EQ(RecentDate::fromJson(QJsonArray()), QList<RecentDate>());
}
