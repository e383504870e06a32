/*
 * Checks PhotoRotation, the four quarter turns, in its mappings to degrees and Exif orientation
 * numbers and in its turn arithmetic. Turns add up modulo 360, and numbers that are no plain
 * quarter turn are refused.
 */
#include "values/photo_rotation.h"

#include <QSet>

#include <gmock/gmock.h>

using namespace corvalen;

namespace {

using R = PhotoRotation;

} // namespace

TEST(PhotoRotationTest, RawValuesAndExifOrientations)
{
    // Each row is read in both directions, so the mappings must be exact inverses for these four.
    const std::tuple<R, int, int> table[] = {
        {R::none, 0, 1}, {R::right, 90, 6}, {R::upsideDown, 180, 3}, {R::left, 270, 8}};
    for (const auto& [rotation, degrees, exif] : table) {
        EXPECT_EQ(rotation.rawValue(), degrees);
        EXPECT_EQ(R::fromRawValue(degrees), rotation);
        EXPECT_EQ(rotation.exifOrientation(), exif);
        EXPECT_EQ(R::fromExifOrientation(exif), rotation);
    }
    EXPECT_THAT(R::allCases, ::testing::ElementsAre(R::none, R::right, R::upsideDown, R::left));
    EXPECT_EQ(QSet<R>(R::allCases.begin(), R::allCases.end()).size(), 4);
}

TEST(PhotoRotationTest, OtherNumbersGiveNoRotation)
{
    // Degrees are not reduced: 360 and 450 fail although they equal 0 and 90 as turns. 4294967296
    // is 2^32 and would narrow to 0.
    for (const qint64 degrees : {-90LL, 45LL, 360LL, 450LL, 4294967296LL})
        EXPECT_FALSE(R::fromRawValue(degrees)) << degrees;
    // Zero is no Exif orientation but is read as unrotated instead of being refused.
    EXPECT_EQ(R::fromExifOrientation(0), R::none);
    // 2, 4, 5 and 7 are Exif's mirrored orientations, which a rotation alone cannot express.
    // 4294967302 is 2^32 + 6 and would narrow to 6.
    for (const qint64 orientation : {2LL, 4LL, 5LL, 7LL, 9LL, -1LL, -6LL, 4294967302LL})
        EXPECT_FALSE(R::fromExifOrientation(orientation)) << orientation;
}

TEST(PhotoRotationTest, Turns)
{
    EXPECT_EQ(R(R::none).turnedRight(), R::right);
    EXPECT_EQ(R(R::right).turnedRight(), R::upsideDown);
    EXPECT_EQ(R(R::upsideDown).turnedRight(), R::left);
    EXPECT_EQ(R(R::left).turnedRight(), R::none);
    EXPECT_EQ(R(R::none).turnedLeft(), R::left);
    EXPECT_EQ(R(R::left).turnedLeft(), R::upsideDown);
    for (const R rotation : R::allCases) {
        EXPECT_EQ(rotation.turnedRight().turnedRight().turnedRight().turnedRight(), rotation);
        EXPECT_EQ(rotation.turnedRight().turnedLeft(), rotation);
    }
}

TEST(PhotoRotationTest, Delta)
{
    EXPECT_EQ(R(R::right).delta(R::left), R::upsideDown);
    EXPECT_EQ(R(R::left).delta(R::right), R::upsideDown);
    // From right to none takes 270 more degrees: 90 + 270 = 360, which is 0, hence left.
    EXPECT_EQ(R(R::none).delta(R::right), R::left);
    EXPECT_EQ(R(R::right).delta(R::none), R::right);
    for (const R rotation : R::allCases) {
        EXPECT_EQ(rotation.delta(rotation), R::none);
        // The delta is the turn that takes the other rotation to this one.
        for (const R other : R::allCases) {
            const int turned = (other.rawValue() + rotation.delta(other).rawValue()) % 360;
            EXPECT_EQ(turned, rotation.rawValue());
        }
    }
}
