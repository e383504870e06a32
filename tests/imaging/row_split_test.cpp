/*
 * Checks how two sides share the rows of one image. The first claims rows from the top, while the
 * second offers a row to start from and is told to skip on, take over or give up. Once settled,
 * the answer binds both sides.
 */
#include "imaging/row_split.h"

#include "imaging/area_downscaler.h"

#include <QImage>
#include <gmock/gmock.h>

using namespace corvalen;
using Answer = RowSplit::Offer::Answer;

TEST(RowSplit, TheSecondTakesOverOnceAsFarAheadAsItHasRowsLeftAndTheFirstStopsThere)
{
    RowSplit split(4000, 4000); // decoded in place
    EXPECT_EQ(split.claim(0, 1000), 1000);
    // At 2000 the second is 1000 rows ahead of the first with 2000 left, so it is sent to the
    // midpoint, (1000 + 4000) / 2 = 2500. After the next claim that becomes (1400 + 4000) / 2 =
    // 2700.
    const RowSplit::Offer early = split.offer(2000);
    EXPECT_EQ(early.answer, Answer::skipOn);
    EXPECT_EQ(early.sourceRow, 2500); // 1000 rows each, were the first to stand still
    EXPECT_EQ(split.claim(1000, 400), 400);
    EXPECT_EQ(split.offer(2600).answer, Answer::skipOn); // the first moved on: 2700 now
    const RowSplit::Offer taken = split.offer(2700);
    EXPECT_EQ(taken.answer, Answer::takeOver);
    EXPECT_EQ(taken.sourceRow, 2700);
    EXPECT_EQ(split.offer(2800).sourceRow, 2700); // the answer stays
    EXPECT_EQ(split.firstEnd(), 2700);
    EXPECT_EQ(split.claim(1400, 2000), 1300);
    EXPECT_EQ(split.claim(2700, 32), 0);
}

TEST(RowSplit, WhenShrinkingBothSidesMeetAtATargetRowAsTheirDownscalersTakeIt)
{
    const QSize source(600, 4000);
    QImage target(400, 2667, QImage::Format_Grayscale8);
    // A target row covers about 1.5 source rows, so a boundary can fall inside a source row that
    // both sides need; start and end are therefore checked separately.
    for (const int row : {2500, 2501, 3001}) {
        RowSplit split(source.height(), target.height());
        const RowSplit::Offer offer = split.offer(row);
        ASSERT_EQ(offer.answer, Answer::takeOver) << row;
        EXPECT_GE(offer.sourceRow, row);
        EXPECT_EQ(offer.sourceRow, AreaDownscaler(source, 1, target, offer.targetRow, 2667).firstSourceRow()) << row;
        EXPECT_EQ(split.firstEnd(), AreaDownscaler(source, 1, target, 0, offer.targetRow).endSourceRow()) << row;
    }
}

TEST(RowSplit, NearTheEndTheSecondGivesUpAndTheFirstKeepsEveryRow)
{
    RowSplit split(100, 67);
    EXPECT_EQ(split.claim(0, 32), 32);
    EXPECT_EQ(split.offer(100).answer, Answer::giveUp);
    // Giving up lasts: row 70 is 38 ahead with 30 left, enough to take over, yet the answer stays.
    EXPECT_EQ(split.offer(70).answer, Answer::giveUp);
    EXPECT_EQ(split.firstEnd(), 100);
    EXPECT_EQ(split.claim(32, 100), 68);
}
