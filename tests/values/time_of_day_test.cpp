/*
 * Covers building a time of day from numbers, from separate hour and minute texts, and from one
 * text, along with its text forms, equality and hash. The factories return an empty optional for
 * bad input, so the parsing tables compare through a helper that turns a result into its stored
 * text or nothing.
 */
#include "values/time_of_day.h"

#include <QSet>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

// Keeps failure distinct from any text, so a table row can expect std::nullopt directly.
std::optional<QString> stored(const std::optional<TimeOfDay>& time)
{
    return time ? std::optional(time->storageString()) : std::nullopt;
}

} // namespace

TEST(TimeOfDayTest, MakeChecksTheRanges)
{
    EXPECT_TRUE(TimeOfDay::make(0, 0));
    EXPECT_TRUE(TimeOfDay::make(23, 59));
    EXPECT_FALSE(TimeOfDay::make(24, 0));
    EXPECT_FALSE(TimeOfDay::make(10, 60));
    EXPECT_FALSE(TimeOfDay::make(-1, 0));
    EXPECT_FALSE(TimeOfDay::make(0, -1));
    // The value is 2^32 + 10, so the range check has to run on the wide number before any
    // narrowing to int.
    EXPECT_FALSE(TimeOfDay::make(4294967306, 0)); // would be 10 if narrowed to 32 bits
}

TEST(TimeOfDayTest, TextForms)
{
    const auto time = *TimeOfDay::make(7, 5);
    EXPECT_EQ(time.storageString(), "07:05");
    EXPECT_EQ(time.clock(), "07:05:00");
    EXPECT_EQ(TimeOfDay::make(23, 59)->clock(), "23:59:00");
}

TEST(TimeOfDayTest, EqualityAndHash)
{
    EXPECT_EQ(*TimeOfDay::make(7, 5), *TimeOfDay::make(7, 5));
    EXPECT_NE(*TimeOfDay::make(7, 5), *TimeOfDay::make(5, 7));
    // The repeated 07:05 collapses into one element, which needs equal times to have equal hashes;
    // 05:07 stays separate.
    const QSet<TimeOfDay> set{*TimeOfDay::make(7, 5), *TimeOfDay::make(7, 5), *TimeOfDay::make(5, 7)};
    EXPECT_EQ(set.size(), 2);
}

TEST(TimeOfDayTest, ParseTwoFields)
{
    struct Case {
        QString hour, minute;
        std::optional<QString> result;
    };
    // Surrounding spaces, tabs and no-break spaces are trimmed, but a newline is not and makes the
    // field invalid. Both fields are required: an empty minute is not read as zero.
    const Case cases[] = {
        {"9", "05", "09:05"},
        {" 9 ", "\t5\u00A0", "09:05"},
        {"23", "59", "23:59"},
        {"0", "0", "00:00"},
        {"10", "", std::nullopt},
        {"", "30", std::nullopt},
        {"  ", "30", std::nullopt},
        {"24", "00", std::nullopt},
        {"10", "60", std::nullopt},
        {"10\n", "30", std::nullopt},
        {"-1", "30", std::nullopt},
        {"1 0", "30", std::nullopt},
        {"ten", "30", std::nullopt},
        {"99999999999999999999", "0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.hour + "|" + c.minute).toStdString());
        EXPECT_EQ(stored(TimeOfDay::parse(c.hour, c.minute)), c.result);
    }
}

TEST(TimeOfDayTest, ParseOneText)
{
    struct Case {
        QString text;
        std::optional<QString> result;
    };
    // Two or three pieces are accepted. Seconds are range checked and then dropped, so 10:30:45
    // gives 10:30 while 10:30:60 fails. Because empty pieces vanish before counting, 10::30 has
    // two pieces, whereas 10:30:00:00 has four and is rejected.
    const Case cases[] = {
        {"10:30", "10:30"},
        {"7:5", "07:05"},
        {"10:30:45", "10:30"},
        {"10:30:00", "10:30"},
        {" 10:30\t", "10:30"},
        {"10::30", "10:30"}, // empty pieces are dropped
        {"10", std::nullopt},
        {"10:30:60", std::nullopt},
        {"24:00", std::nullopt},
        {"10:30 PM", std::nullopt},
        {"10.30", std::nullopt},
        {"10:30\n", std::nullopt},
        {"10:30:00:00", std::nullopt},
        {"", std::nullopt},
        {"10:30:99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(stored(TimeOfDay::parse(c.text)), c.result);
    }
}
