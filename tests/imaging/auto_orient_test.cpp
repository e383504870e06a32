/*
 * Checks, as two tables of cases, how a detected turn is added to a print's rotation and when such
 * a turn may be applied at all.
 */
#include "imaging/auto_orient.h"

#include <gmock/gmock.h>

using namespace corvalen;

TEST(AutoOrient, AppliedTurnsTheBaseClockwise)
{
    // Sums wrap around the full circle both ways: upsideDown plus 450 is 180 + 450 = 630, a full
    // turn and 270, which is left.
    const struct {
        PhotoRotation base;
        int degrees;
        PhotoRotation expected;
    } cases[] = {
        {PhotoRotation::right, 270, PhotoRotation::none},
        {PhotoRotation::left, 180, PhotoRotation::right},
        {PhotoRotation::none, -90, PhotoRotation::left},
        {PhotoRotation::upsideDown, 450, PhotoRotation::left},
        {PhotoRotation::right, 0, PhotoRotation::right},
        {PhotoRotation::right, 45, PhotoRotation::right}, // no quarter turn: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoOrient::applied(c.base, c.degrees), c.expected) << c.base.rawValue() << " + " << c.degrees;
}

TEST(AutoOrient, ShouldApplyOnlyAConfidentTurnOfTheSamePrintNotTurnedByHand)
{
    // The first and third rows fix the bound: 0.5 passes, 0.4999 does not. The last three each
    // break one other condition.
    const struct {
        OrientationResult result;
        qint64 serialAtStart, serialNow;
        bool userTurned;
        bool expected;
    } cases[] = {
        {{90, 0.5}, 3, 3, false, true},
        {{270, 0.99}, 3, 3, false, true},
        {{90, 0.4999}, 3, 3, false, false},
        {{0, 1.0}, 3, 3, false, false},
        {{180, 0.9}, 3, 4, false, false},
        {{180, 0.9}, 3, 3, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoOrient::shouldApply(c.result, c.serialAtStart, c.serialNow, c.userTurned), c.expected)
            << c.result.degrees << " at " << c.result.confidence;
}
