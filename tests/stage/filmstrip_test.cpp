/*
 * Shows the filmstrip for a model with a folder of generated scans and checks card layout, clicks,
 * scrolling and thumbnail loading. The strip follows the model: index changes scroll it and raised
 * image serials make it ask for thumbnails again, while a click on a card moves the model.
 * Thumbnails, saves and date lookups finish in the background, so the tests wait on a condition
 * before they check such results.
 */
#include "stage/filmstrip.h"

#include "stage_fixture.h"

#include "imaging/image_loader.h"
#include "theme/theme.h"

using namespace corvalen;
using namespace corvalen::test;

namespace {

class FilmstripTest : public StageFixture {
protected:
    // Call this after the folder is open. It settles before returning, so card positions and the
    // visible range can be read at once.
    Filmstrip& showStrip(int width = 600)
    {
        Filmstrip& strip = show<Filmstrip>(QSize(width, int(Theme::filmstripHeight)));
        settle();
        return strip;
    }

    // A folder of fronts only, with plain names the tooltips show.
    void makeFronts(int count)
    {
        // Numbers start at 1 and positions at 0, so photo_0005.jpg is card 4. The modulo keeps the
        // hue within the 0 to 359 that fromHsv accepts.
        for (int number = 1; number <= count; ++number)
            makeJpeg(QStringLiteral("photo_%1.jpg").arg(number, 4, 10, QLatin1Char('0')),
                     QColor::fromHsv(number * 7 % 360, 200, 200));
    }
};

} // namespace

TEST_F(FilmstripTest, CardsShowTheirStatesInSizeTooltipAndBadge)
{
    makeFronts(40);
    // Stamped before the folder is opened, so the date belongs to the file and not to this
    // session.
    stampDate(scan("photo_0005.jpg"), "1950");
    openScans();
    model->go(2);
    model->setYearText("1961");
    saveAndWait(*model); // the third is dated; the model moves on to the fourth
    model->skipAndNext(); // the fourth is skipped
    // Goes back to the dated card, which makes it the current one for the size checks below.
    model->go(2);
    // Dates on disk are looked up in the background; without the wait the tooltip of card 4 could
    // still lack its ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasDateOnDisk(4); }, 10000));
    Filmstrip& strip = showStrip();

    EXPECT_EQ(strip.toolTipFor(2), "photo_0003.jpg (3 of 40), dated this session");
    EXPECT_EQ(strip.toolTipFor(3), "photo_0004.jpg (4 of 40), skipped");
    EXPECT_EQ(strip.toolTipFor(4), "photo_0005.jpg (5 of 40), already has a date");
    EXPECT_EQ(strip.toolTipFor(5), "photo_0006.jpg (6 of 40)");

    EXPECT_EQ(strip.cardRect(2).size(), QSizeF(40, 36)) << "the current card";
    EXPECT_EQ(strip.cardRect(3).size(), QSizeF(40, 30));
    EXPECT_DOUBLE_EQ(strip.cardRect(2).center().y(), strip.cardRect(3).center().y());
    // One step along the strip is 46: a card 40 wide and a gap of 6.
    EXPECT_DOUBLE_EQ(strip.cardRect(1).left(), Filmstrip::paddingX + 46);
}

TEST_F(FilmstripTest, AClickMovesTheModelAlsoWhileASaveRuns)
{
    makeFronts(10);
    openScans();
    Filmstrip& strip = showStrip();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cardRect(4).center().toPoint());
    EXPECT_EQ(model->index(), 4);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(5, 5)); // the padding, not a card
    EXPECT_EQ(model->index(), 4);

    model->setYearText("1970");
    // Returns while the save is still running, so the click below lands in the middle of it and
    // must still move the model.
    model->saveAndNext();
    ASSERT_TRUE(model->isWorking());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cardRect(1).center().toPoint());
    EXPECT_EQ(model->index(), 1);
    ASSERT_TRUE(waitUntilIdle(*model));
}

TEST_F(FilmstripTest, ItScrollsToTheCurrentCardOnlyWhenTheIndexChanges)
{
    makeFronts(60);
    openScans();
    // Moved before the strip exists, so the strip sees no index change and stays at offset 0.
    model->go(40);
    Filmstrip& strip = showStrip();
    EXPECT_EQ(strip.scrollOffset(), 0) << "it does not scroll by itself when first shown";

    // With reduced motion the strip jumps straight to its target, so the offsets can be checked
    // without waiting.
    qputenv("CORVALEN_REDUCE_MOTION", "1");
    model->go(30);
    EXPECT_NEAR(strip.cardRect(30).center().x(), strip.width() / 2.0, 0.5);
    model->go(0);
    EXPECT_EQ(strip.scrollOffset(), 0) << "the ends stop the scroll";
    model->go(59);
    EXPECT_EQ(strip.scrollOffset(), strip.maximumScrollOffset());
    qunsetenv("CORVALEN_REDUCE_MOTION");

    // The effect setting belongs to the whole application, so it is remembered here and put back
    // at the end for the tests that follow.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    model->go(30);
    EXPECT_TRUE(strip.isScrolling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip.isScrolling(); }, 1000));
    EXPECT_NEAR(strip.cardRect(30).center().x(), strip.width() / 2.0, 0.5);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(FilmstripTest, OnlyCardsNearTheVisibleOnesLiveAndLoadTheirThumbnails)
{
    makeFronts(200);
    openScans();
    Filmstrip& strip = showStrip(500);
    // Both ends are included. Card 10 starts at paddingX + 460 and is partly in view at a width of
    // 500; card 11 would start 46 further on.
    const auto [first, last] = strip.visibleRange();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 10);
    // Besides the visible cards, up to spareCards more may live on each side.
    EXPECT_LE(strip.liveCardCount(), last - first + 1 + Filmstrip::spareCards * 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(0) && strip.hasThumbnail(10); }, 10000));

    // A fast pass over the middle asks for nothing; where it stops, the cards load. (Opening the folder
    // prefetched its first thumbnails: let that finish and forget them.)
    model->images().waitForQueuedWork();
    model->images().invalidateAll();
    // Forty steps of 200 reach offset 8000, about 174 cards in. The loop never returns to the
    // event loop, so the strip gets no pause in which to load the cards it passes.
    for (int step = 1; step <= 40; ++step)
        strip.setScrollOffset(step * 200.0);
    const int stop = strip.visibleRange().first;
    // One more than before: away from the start, the view can cut a card at both edges and so
    // touch twelve instead of eleven.
    EXPECT_LE(strip.liveCardCount(), last - first + 1 + Filmstrip::spareCards * 2 + 1);
    // Lets requests made on the way finish first; otherwise a wrongly requested thumbnail might
    // not be in the cache yet when they are counted.
    model->images().waitForQueuedWork();
    int decodedOnTheWay = 0;
    for (int position = 20; position < stop - Filmstrip::spareCards; ++position)
        decodedOnTheWay += !model->images().cachedThumbnail(model->queue().at(position).front()).isNull();
    EXPECT_EQ(decodedOnTheWay, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(stop + 1); }, 10000));
}

TEST_F(FilmstripTest, ARaisedImageSerialReloadsTheVisibleThumbnails)
{
    makeFronts(3);
    openScans();
    Filmstrip& strip = showStrip();
    const QString first = model->queue().at(0).front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(0); }, 10000));
    // A save rewrites the file, drops its cached images and raises the serial: the card asks again.
    model->setYearText("1980");
    saveAndWait(*model);
    // Both conditions are needed: the card keeps its old thumbnail during a save, so hasThumbnail
    // alone could be true before the new image is decoded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !model->images().cachedThumbnail(first).isNull() && strip.hasThumbnail(0); }, 10000));
    EXPECT_EQ(strip.toolTipFor(0), "photo_0001.jpg (1 of 3), dated this session");
}

TEST_F(FilmstripTest, ASavedCardKeepsItsThumbnailUntilTheNewOneComes)
{
    makeFronts(3);
    openScans();
    Filmstrip& strip = showStrip();
    // The card must have a thumbnail before the save, or the check below would report it blank
    // from the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(0); }, 10000));
    // Connected after the strip: sees each raised serial as the strip has taken it.
    bool blank = false;
    // Slots run in the order they were connected, so the strip has already reacted. The flag is
    // only ever raised, so one blank moment is remembered even if the thumbnail returns.
    QObject::connect(model.get(), &AppModel::imageSerialChanged, &strip, [&] { blank |= !strip.hasThumbnail(0); });
    model->setYearText("1980");
    saveAndWait(*model);
    EXPECT_FALSE(blank) << "the card went back to the flat placeholder";
}

TEST_F(FilmstripTest, CardsAResizeBringsIntoViewLoadWithoutAScroll)
{
    makeFronts(40);
    openScans();
    Filmstrip& strip = showStrip(200);
    const int narrow = strip.visibleRange().second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(0) && strip.hasThumbnail(narrow); }, 10000));
    // Resizes the window and lets the layout widen the strip, hence the wait for its width.
    strip.window()->resize(900, strip.window()->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.width() >= 800; }, 5000));
    const int wide = strip.visibleRange().second;
    ASSERT_GT(wide, narrow + 5);
    // Checks the whole visible range, including the cards that were in view before the resize.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int position = 0; position <= wide; ++position)
            if (!strip.hasThumbnail(position))
                return false;
        return true;
    }, 10000));
    EXPECT_EQ(strip.scrollOffset(), 0);
}
