/*
 * Checks how a queue position becomes a clock text and how such a text is moved forward by
 * seconds. A position counts minutes from midnight, and the back side of a print gets the front's
 * clock plus one second. Out-of-range input is clamped to the day and never wraps past midnight.
 */
#include "values/scan_clock.h"

#include <gmock/gmock.h>

#include <limits>

using namespace corvalen;

TEST(ScanClockTest, ClockOfAQueuePosition)
{
    // Position 61 is one hour and one minute, so 01:01:00. Positions from 1439 up share 23:59:00,
    // and negative ones share 00:00:00.
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00:00"},    {59, "00:59:00"},   {60, "01:00:00"},
        {61, "01:01:00"},   {1439, "23:59:00"}, {1440, "23:59:00"},
        {-5, "00:00:00"},   {std::numeric_limits<qint64>::max(), "23:59:00"},
        {std::numeric_limits<qint64>::min(), "00:00:00"},
    };
    for (const auto& [index, clock] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ScanClock::clock(index), clock);
    }
    EXPECT_EQ(ScanClock::slot(700), 700);
    EXPECT_EQ(ScanClock::slot(5000), ScanClock::slotsPerDay - 1);
}

TEST(ScanClockTest, ShiftedMovesForwardWithinTheDay)
{
    struct Case {
        QString clock;
        qint64 seconds;
        const char* result;
    };
    // Text that cannot be read counts as midnight, so a shift of 1 gives 00:00:01. Pieces are
    // summed before clamping: +10:-1:+5 is 36000 - 60 + 5 = 35945 seconds, or 09:59:05, and
    // -1:00:00 plus 1 is -3599, which clamps to 00:00:00. The largest 64-bit seconds value plus 59
    // must end at 23:59:59 without overflowing.
    const Case cases[] = {
        {"10:30:00", 1, "10:30:01"},
        {"10:30:59", 1, "10:31:00"},
        {"10:59:59", 1, "11:00:00"},
        {"23:59:59", 1, "23:59:59"},
        {"10:30:00", 120, "10:30:59"}, // the shift is clamped to 59 seconds
        {"10:30:00", -5, "10:30:00"},
        {"10:30:00", 0, "10:30:00"},
        {"not a clock", 1, "00:00:01"},
        {"10:30", 1, "00:00:01"},
        {"10:30:00:00", 1, "00:00:01"},
        {"10:3a:00", 1, "00:00:01"},
        {"", 1, "00:00:01"},
        {"+10:-1:+5", 0, "09:59:05"}, // signed pieces are whole numbers
        {"-1:00:00", 1, "00:00:00"},
        {"30:00:00", 1, "23:59:59"},
        {"9:5:3", 1, "09:05:04"},
        {"10::30:00", 1, "10:30:01"},
        {"99999999999999999999:00:00", 1, "00:00:01"},      // not a 64-bit number
        {"9223372036854775807:00:00", 1, "00:00:01"},       // cannot be summed in 64 bits
        {"0:0:9223372036854775807", 59, "23:59:59"},
        {"-9223372036854775807:00:00", 1, "00:00:01"},
        {"1:-", 1, "00:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.clock + " + " + QString::number(c.seconds)).toStdString());
        EXPECT_EQ(ScanClock::shifted(c.clock, c.seconds), c.result);
    }
}

TEST(ScanClockTest, BackClockIsOneSecondAfterTheFront)
{
    EXPECT_EQ(ScanClock::backClock("00:00:00"), "00:00:01");
    EXPECT_EQ(ScanClock::backClock("23:59:59"), "23:59:59");
    // The last slot starts at 23:59:00, which still leaves room for a distinct back clock.
    EXPECT_EQ(ScanClock::backClock(ScanClock::clock(1439)), "23:59:01");
}
