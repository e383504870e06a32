/*
 * Checks PartialDate, a date whose month and day may be missing, and DateFill, the shared month
 * and day that stand in for them. Text or numbers become a date only if every rule holds; storage
 * and display show just the known parts, while the tag formats widen the date with the fill. The
 * fill is global and read at the moment of widening, so changing it alters the result for existing
 * dates, and the fixture resets it after each test. The last test reads and writes it from several
 * threads.
 */
#include "values/partial_date.h"

#include <QLocale>
#include <QSet>

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace corvalen;

namespace {

// Restores the shared fill after a test that changes it.
class PartialDateTest : public ::testing::Test {
protected:
    void TearDown() override { PartialDate::setFill(DateFill()); }
};

// Lets the parse tables compare plain text, with nullopt for a rejected input.
std::optional<QString> stored(const std::optional<PartialDate>& date)
{
    return date ? std::optional(date->storageString()) : std::nullopt;
}

} // namespace

TEST_F(PartialDateTest, MakeChecksEveryRule)
{
    struct Case {
        qint64 year;
        std::optional<qint64> month;
        std::optional<qint64> day;
        bool valid;
    };
    // Years run from 1826 to 9999. A day needs a month, and the pair must exist in that year:
    // 2000-02-29 passes since 2000 is divisible by 400, 1900-02-29 does not.
    const Case cases[] = {
        {1825, {}, {}, false},
        {1826, {}, {}, true},
        {9999, 12, 31, true},
        {10000, {}, {}, false},
        {-1987, {}, {}, false},
        {1987, {}, 5, false},
        {1987, 0, {}, false},
        {1987, 13, {}, false},
        {1987, 6, 0, false},
        {1987, 6, 31, false},
        {1987, 4294967302, {}, false}, // would be 6 if narrowed to 32 bits
        {2000, 2, 29, true},
        {1900, 2, 29, false},
        {1988, 2, 29, true},
    };
    for (const Case& c : cases) {
        // -99 marks a missing part in the trace; no case uses it as a value.
        SCOPED_TRACE(::testing::Message() << c.year << " " << c.month.value_or(-99) << " " << c.day.value_or(-99));
        const auto date = PartialDate::make(c.year, c.month, c.day);
        ASSERT_EQ(date.has_value(), c.valid);
        if (date) {
            EXPECT_EQ(date->year(), c.year);
            EXPECT_EQ(date->month().has_value(), c.month.has_value());
            EXPECT_EQ(date->day().has_value(), c.day.has_value());
        }
    }
}

TEST_F(PartialDateTest, DaysInMonthAndLeapYears)
{
    EXPECT_EQ(PartialDate::daysInMonth(1987, 1), 31);
    EXPECT_EQ(PartialDate::daysInMonth(1987, 4), 30);
    EXPECT_EQ(PartialDate::daysInMonth(1987, 2), 28);
    EXPECT_EQ(PartialDate::daysInMonth(1988, 2), 29);
    EXPECT_EQ(PartialDate::daysInMonth(1900, 2), 28);
    EXPECT_EQ(PartialDate::daysInMonth(2000, 2), 29);
    // A month outside 1 to 12 gives 0 days, so no day can be valid in it.
    EXPECT_EQ(PartialDate::daysInMonth(1987, 0), 0);
    EXPECT_EQ(PartialDate::daysInMonth(1987, 13), 0);
    EXPECT_TRUE(PartialDate::isLeapYear(1600)); // the Gregorian rule also before its introduction
    EXPECT_FALSE(PartialDate::isLeapYear(1700));
}

// A missing month or day is a state of its own: 1987, 1987-06 and 1987-06-05 are three different
// values for equality and for hashing.
TEST_F(PartialDateTest, AbsentPartsDifferFromEveryNumber)
{
    const auto year = *PartialDate::make(1987);
    const auto june = *PartialDate::make(1987, 6);
    const auto fifth = *PartialDate::make(1987, 6, 5);
    EXPECT_NE(year, june);
    EXPECT_NE(june, fifth);
    EXPECT_EQ(june, *PartialDate::make(1987, 6));
    const QSet<PartialDate> set{year, june, fifth, *PartialDate::make(1987, 6)};
    // Four entries, but June 1987 occurs twice.
    EXPECT_EQ(set.size(), 3);
    EXPECT_EQ(std::hash<PartialDate>()(june), std::hash<PartialDate>()(*PartialDate::make(1987, 6)));
}

// A month outside 1 to 12 becomes 6 and a day outside 1 to 31 becomes 15, without touching the
// other part: (0, 10) gives (6, 10) and (3, 32) gives (3, 15).
TEST_F(PartialDateTest, FillCorrectsEachPartByItself)
{
    EXPECT_EQ(DateFill(), DateFill(6, 15));
    EXPECT_EQ(DateFill(13, 0), DateFill(6, 15));
    // The pair is not checked against the calendar here, since the month and year it will meet are
    // not known yet; widening cuts the day.
    const DateFill kept(2, 31);
    EXPECT_EQ(kept.month(), 2);
    EXPECT_EQ(kept.day(), 31);
    EXPECT_EQ(DateFill(0, 10), DateFill(6, 10));
    EXPECT_EQ(DateFill(3, 32), DateFill(3, 15));
    // These are 2^32 + 3 and 2^32 + 15; narrowed to 32 bits before the check they would pass as 3
    // and 15.
    EXPECT_EQ(DateFill(4294967299, 4294967311), DateFill(6, 15));
}

TEST_F(PartialDateTest, WideningCutsTheFillDayToTheMonth)
{
    struct Case {
        const char* date;
        DateFill fill;
        PartialDate::Widened widened;
    };
    // Known parts win and the fill supplies the rest, with its day cut to the month's length.
    // "1987-02" with fill 6/31 keeps February, takes day 31 and ends at 28; in 1988 it ends at 29.
    // A full date ignores the fill.
    const Case cases[] = {
        {"1987", DateFill(6, 31), {1987, 6, 30}},
        {"1987-02", DateFill(6, 31), {1987, 2, 28}},
        {"1988-02", DateFill(6, 31), {1988, 2, 29}},
        {"1987-04", DateFill(1, 31), {1987, 4, 30}},
        {"1987", DateFill(2, 30), {1987, 2, 28}},
        {"1987", DateFill(12, 31), {1987, 12, 31}},
        {"1987-06-05", DateFill(1, 1), {1987, 6, 5}},
        {"1987", DateFill(), {1987, 6, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        PartialDate::setFill(c.fill);
        EXPECT_EQ(PartialDate::parse(c.date)->widened(), c.widened);
    }
}

TEST_F(PartialDateTest, TextFormsForTheTags)
{
    // Uses the default fill, 15 June, as no test leaves another one behind.
    const auto year = *PartialDate::make(1987);
    EXPECT_EQ(year.exifDateTime("00:01:00"), "1987:06:15 00:01:00");
    EXPECT_EQ(year.xmpDateTime("00:01:00"), "1987-06-15T00:01:00");
    EXPECT_EQ(year.iptcDate(), "1987-06-15");
    // The date already exists; only the fill changes, and February 1987 cuts 31 to 28.
    PartialDate::setFill(DateFill(2, 31));
    EXPECT_EQ(year.iptcDate(), "1987-02-28"); // read at the moment of widening
    EXPECT_EQ(PartialDate::make(1987, 6, 5)->exifDateTime("10:30:01"), "1987:06:05 10:30:01");
}

// Missing parts are left out and not filled; month and day are padded to two digits, which parse
// reads back.
TEST_F(PartialDateTest, StorageString)
{
    EXPECT_EQ(PartialDate::make(1987)->storageString(), "1987");
    EXPECT_EQ(PartialDate::make(1987, 6)->storageString(), "1987-06");
    EXPECT_EQ(PartialDate::make(1987, 6, 5)->storageString(), "1987-06-05");
    EXPECT_EQ(PartialDate::make(1826, 12, 31)->storageString(), "1826-12-31");
}

TEST_F(PartialDateTest, ParseOneText)
{
    struct Case {
        QString text;
        std::optional<QString> result;
    };
    // White space at the ends goes first, though not line breaks, then a time is cut off at a
    // capital T or plain space, and the rest is split at -, / or :. So "1987:06:15 10:30:00" loses
    // its time and yields 1987, 06, 15. Leading zeros are allowed, but a piece with anything other
    // than ASCII digits, or a fourth piece, rejects the whole text.
    const Case cases[] = {
        {"1987", "1987"},
        {"  1987\t", "1987"},
        {"\u00A01987\u2003", "1987"}, // no-break space and em space are white space
        {"1987-06", "1987-06"},
        {"1987-6-5", "1987-06-05"},
        {"1987/06/15", "1987-06-15"},
        {"1987:06:15 10:30:00", "1987-06-15"},
        {"1987-06-15T10:30:00", "1987-06-15"},
        {"1987-06-15T10:30:00+02:00", "1987-06-15"},
        {"0001987-006-05", "1987-06-05"},
        {"1987--06", "1987-06"}, // empty pieces are dropped
        {"1987-06-15   10:30", "1987-06-15"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"87", std::nullopt},
        {"June 1987", std::nullopt},
        {"1987-13", std::nullopt},
        {"1987-0", std::nullopt},
        {"1987-06-00", std::nullopt},
        {"1987-02-30", std::nullopt},
        {"1987-06-15-01", std::nullopt},
        {"1987.06", std::nullopt},
        {"1987-06-15\n", std::nullopt},
        {"\n1987", std::nullopt},
        {"1987-06x", std::nullopt},
        {"1987-t06", std::nullopt}, // only a capital T cuts
        {"+1987", std::nullopt},
        {"\u0661\u0669\u0668\u0667", std::nullopt}, // Arabic-Indic digits are not digits
        {"1987-\u00B2", std::nullopt},
        {"99999999999999999999", std::nullopt},       // overflows 64 bits
        {"1987-18446744073709551622", std::nullopt}, // would wrap to 6
        {"1987-06-15\u00A010:30", std::nullopt},      // only the plain space drops a time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(stored(PartialDate::parse(c.text)), c.result);
    }
}

TEST_F(PartialDateTest, ParseThreeFields)
{
    struct Case {
        QString year, month, day;
        std::optional<QString> result;
    };
    // Each field is trimmed by itself and a blank one counts as missing, so blank month and day
    // give a year alone. A day without a month fails as in make, and so does a blank year.
    // Separators are not split here: "-6" is simply not a number.
    const Case cases[] = {
        {"1987", "", "", "1987"},
        {"1987", "6", "05", "1987-06-05"},
        {" 1987 ", "\t6", "5\u00A0", "1987-06-05"},
        {"1987", "6", "", "1987-06"},
        {"1987", "  ", "  ", "1987"},
        {"1987", "six", "", std::nullopt},
        {"", "6", "5", std::nullopt},
        {"  ", "", "", std::nullopt},
        {"1987", "", "5", std::nullopt},
        {"1987", "0", "", std::nullopt},
        {"1987", "6", "31", std::nullopt},
        {"1987\n", "", "", std::nullopt},
        {"1987", "6\n", "", std::nullopt},
        {"1987", "-6", "", std::nullopt},
        {"1987", "6", "5th", std::nullopt},
        {"19 87", "", "", std::nullopt},
        {"1987", "99999999999999999999", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.year + "|" + c.month + "|" + c.day).toStdString());
        EXPECT_EQ(stored(PartialDate::parse(c.year, c.month, c.day)), c.result);
    }
}

TEST_F(PartialDateTest, DisplayStrings)
{
    // Given explicitly, so the expected texts do not depend on the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(PartialDate::make(1987, 6, 5)->displayString(english), "June 5, 1987");
    EXPECT_EQ(PartialDate::make(1987, 6, 5)->shortDisplayString(english), "Jun 5, 1987");
    EXPECT_EQ(PartialDate::make(1987, 6)->displayString(english), "June 1987");
    EXPECT_EQ(PartialDate::make(1987, 6)->shortDisplayString(english), "Jun 1987");
    EXPECT_EQ(PartialDate::make(1987)->displayString(english), "1987");
    EXPECT_EQ(PartialDate::make(1987)->shortDisplayString(english), "1987");
    EXPECT_EQ(PartialDate::make(1987, 12, 25)->displayString(english), "December 25, 1987");

    // Only the month names follow the locale; the order stays.
    const QLocale german(QLocale::German, QLocale::Germany);
    // The expected name comes from QLocale itself, because abbreviations and spellings belong to
    // Qt's locale data.
    EXPECT_EQ(PartialDate::make(1987, 3, 5)->displayString(german), german.monthName(3) + " 5, 1987");
    EXPECT_EQ(PartialDate::make(1987, 3)->shortDisplayString(german),
              german.monthName(3, QLocale::ShortFormat) + " 1987");
}

TEST_F(PartialDateTest, DisplayUsesTheDefaultLocale)
{
    const QLocale previous;
    // British English would write the day first; the result still has the month first, as only
    // names come from the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(PartialDate::make(1987, 6, 5)->displayString(), "June 5, 1987");
    // Reached even if the check above fails, because EXPECT does not leave the test.
    QLocale::setDefault(previous);
}

// A writer flips between two fills while readers check they never see a month of one with the day of
// the other.
TEST_F(PartialDateTest, FillIsReadAndWrittenAsOneUnit)
{
    // The two differ in both parts, so a mix such as 1/31 or 12/1 matches neither. December has 31
    // days, so widening does not cut the second fill.
    const DateFill first(1, 1);
    const DateFill second(12, 31);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Must come before the threads start, or a reader could see the default 6/15 and count it as
    // torn.
    PartialDate::setFill(first);
    std::thread writer([&] {
        for (int i = 0; i < 200000; ++i)
            PartialDate::setFill(i % 2 ? first : second);
        // Set after the last write; the readers run until then.
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            const auto date = *PartialDate::make(1987);
            while (!stop) {
                // fill() and widened() read separately and may see different fills, so each result
                // is checked alone and not against the other.
                const DateFill fill = PartialDate::fill();
                const auto widened = date.widened();
                if (!(fill == first || fill == second))
                    ++torn;
                if (!(widened == PartialDate::Widened{1987, 1, 1} || widened == PartialDate::Widened{1987, 12, 31}))
                    ++torn;
            }
        });
    }
    // The writer is joined first, since its end is what releases the readers.
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
}
