#include "stage/drop_shadow.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

namespace corvalen {
namespace {

struct ShadowCase {
    QSizeF size;
    double corner;
    double radius;
    double scale;
};

class ComposedShadow : public ::testing::TestWithParam<ShadowCase> {};

// The largest difference between two images' alpha, or 256 when their sizes differ.
int largestAlphaDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return largest;
}

TEST_P(ComposedShadow, MatchesBlurringTheWholeShape)
{
    const ShadowCase shadow = GetParam();
    const QImage composed = DropShadow::image(shadow.size, shadow.corner, shadow.radius, shadow.scale);
    const QImage whole = DropShadow::blurredImage(shadow.size, shadow.corner, shadow.radius, shadow.scale);
    EXPECT_LE(largestAlphaDifference(composed, whole), 1);
    EXPECT_EQ(composed.devicePixelRatio(), shadow.scale);
    const double margin = DropShadow::margin(shadow.radius);
    // The shape and each margin are whole pixels of the image.
    EXPECT_NEAR(composed.width(), (shadow.size.width() + 2 * margin) * shadow.scale, 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ComposedShadow,
                         ::testing::Values(ShadowCase{{325, 244}, 3, 16, 0.25}, // a print at rest, as painted
                                           ShadowCase{{775, 525}, 3, 26, 0.25}, // lifted over the stage
                                           ShadowCase{{324, 243}, 3, 16, 1},    // at full size
                                           ShadowCase{{300, 80}, 12, 9, 2},    // wide and short, sharp
                                           ShadowCase{{70, 300}, 4, 20, 1.5},  // tall, fractional ratio
                                           ShadowCase{{40, 30}, 4, 6, 1}));    // too small to compose

TEST(DropShadow, IsDarkestUnderTheShapeAndFadesOut)
{
    const QImage shadow = DropShadow::image({200, 120}, 3, 16, 1);
    EXPECT_EQ(qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() / 2)), 255);
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shadow.pixel(shadow.width() - 1, shadow.height() / 2)), 0);
    EXPECT_GT(qAlpha(shadow.pixel(int(DropShadow::margin(16)), shadow.height() / 2)), 64);
}

} // namespace
} // namespace corvalen
