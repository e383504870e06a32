/*
 * Checks how the print table shows the current print: its front and back, the lifted copy, the
 * rotation controls and the caption. A click on a side makes the table emit a request and nothing
 * more; the test then plays the holder, setting the lifted side on the model and the lift progress
 * on the table. Rotation takes the other path, from a button straight to the model and back into
 * the shape of the paper. Geometry is read only after the queued layouts have run.
 */
#include "stage/print_table.h"

#include "stage/caption_row.h"
#include "stage/print_slots.h"
#include "stage/print_view.h"
#include "stage/rotate_controls.h"
#include "stage/rotate_row.h"
#include "stage_fixture.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QSignalSpy>

using namespace corvalen;
using namespace corvalen::test;

namespace {

using LiftRequest = std::optional<PrintSide>;

class PrintTableTest : public StageFixture {
protected:
    // Settles before returning, because callers read rectangles and click at points that are right
    // only once the layout has been applied.
    PrintTable& showTable()
    {
        PrintTable& table = show<PrintTable>();
        settle();
        return table;
    }

    // A click in the middle of a view's paper.
    static void clickPaper(PrintView* view)
    {
        // The paper can be smaller than its view, so the point is taken from the paper's rectangle
        // and not from the view's.
        const QPoint centre = view->paperRect(view->rect()).center().toPoint();
        QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    }

    // Unpacks the one argument of the recorded signal: a side asks to lift that side, and nullopt
    // asks to put the lifted one down.
    static LiftRequest request(const QSignalSpy& spy, int at)
    {
        return spy.at(at).at(0).value<LiftRequest>();
    }
};

} // namespace

TEST(CaptionRowTest, TheExpectedBackNameSwapsTheSuffixes)
{
    // The front suffix is swapped when the name ends in it and the back suffix is appended when it
    // does not: photo_0001 has no _a, so it becomes photo_0001_b. Only the last dot starts the
    // extension, so a.b_a.jpeg splits into a.b_a and .jpeg, and a name without a dot works the
    // same way.
    const struct {
        const char* front;
        const char* frontSuffix;
        const char* backSuffix;
        const char* back;
    } cases[] = {
        {"photo_0001_a.jpg", "_a", "_b", "photo_0001_b.jpg"},
        {"photo_0001.jpg", "_a", "_b", "photo_0001_b.jpg"},
        {"photo_0001.jpg", "", "", "photo_0001_b.jpg"},       // pairing off suggests "_b"
        {"scan-front.tif", "-front", "-back", "scan-back.tif"},
        {"noextension_a", "_a", "_b", "noextension_b"},
        {"a.b_a.jpeg", "_a", "_back", "a.b_back.jpeg"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CaptionRow::expectedBackName(row.front, row.frontSuffix, row.backSuffix), row.back) << row.front;
}

TEST_F(PrintTableTest, ClickingEitherSideAsksToLiftItAndClickingTheLiftedOneAsksToPutItDown)
{
    // The second print is there for goNext at the end, which needs somewhere to go.
    makePrints(2);
    openScans();
    PrintTable& table = showTable();
    QSignalSpy requests(&table, &PrintTable::liftRequested);
    PrintView* front = table.slots()->slotView(PrintSide::front);
    PrintView* back = table.slots()->slotView(PrintSide::back);
    EXPECT_TRUE(front->isTappable());
    EXPECT_EQ(front->toolTip(), "Click to enlarge");
    EXPECT_EQ(front->accessibleName(), "Enlarge the front");
    EXPECT_EQ(back->accessibleName(), "Enlarge the back");
    QAccessibleInterface* frontElement = QAccessible::queryAccessibleInterface(front);
    ASSERT_TRUE(frontElement);
    EXPECT_EQ(frontElement->role(), QAccessible::Button);
    EXPECT_EQ(frontElement->text(QAccessible::Value), QFileInfo(front->file()).fileName());
    ASSERT_TRUE(frontElement->actionInterface());
    frontElement->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(requests.size(), 1) << "pressing the element lifts the side, as its label says";
    // Cleared so that the clicks below are counted from index 0; from here on the spy keeps adding
    // up, which gives the indexes 2 and 3 further down.
    requests.clear();
    clickPaper(front);
    clickPaper(back);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(request(requests, 0), PrintSide::front);
    EXPECT_EQ(request(requests, 1), PrintSide::back);

    // The holder sets the lifted side and moves the print up: the slot empties, the lifted copy covers
    // the table, and a click on the dim layer or on the print asks to put it down.
    model->setLiftedSide(PrintSide::back);
    table.setLiftProgress(1);
    settle();
    PrintView* lifted = table.slots()->liftedView();
    EXPECT_TRUE(lifted->isVisible());
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(front->isVisible()) << "the other side stays where it is";
    EXPECT_EQ(lifted->geometry(), table.slots()->rect());
    EXPECT_EQ(lifted->toolTip(), "Click to put it back");
    EXPECT_EQ(lifted->accessibleName(), "Put the back down");
    EXPECT_DOUBLE_EQ(lifted->scale(), 1);
    // A point near the corner lies on the dim layer beside the print, and the next click lands on
    // the print itself. Both must ask for the same thing.
    QTest::mouseClick(lifted, Qt::LeftButton, {}, QPoint(3, 3));
    clickPaper(lifted);
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(request(requests, 2), std::nullopt);
    EXPECT_EQ(request(requests, 3), std::nullopt);
    // The rotation and caption rows are outside the table and stay usable.
    QTest::mouseClick(table.rotateRow()->controls(PrintSide::back)->turnRightButton(), Qt::LeftButton);
    EXPECT_EQ(model->backRotation(), PhotoRotation::right);

    // Put down: the lifted copy goes down on the way back, the slot fills again at the end.
    model->setLiftedSide(std::nullopt);
    // The progress is still 1 here, so neither the lifted copy nor the slot shows the back until
    // the progress reaches 0.
    EXPECT_FALSE(lifted->isVisible());
    EXPECT_FALSE(back->isVisible());
    table.setLiftProgress(0);
    EXPECT_TRUE(back->isVisible());

    // Another print comes with nothing lifted, also when the model put the side down by itself.
    model->setLiftedSide(PrintSide::front);
    table.setLiftProgress(1);
    model->goNext();
    EXPECT_EQ(model->liftedSide(), std::nullopt);
    // The test does not set the progress back itself; the table has to drop it to 0 when the print
    // changes, or the next print would start out half lifted.
    EXPECT_EQ(table.liftProgress(), 0);
    EXPECT_TRUE(front->isVisible());
    EXPECT_FALSE(lifted->isVisible());
}

TEST_F(PrintTableTest, APrintWithoutABackHasOneFixedSideAndTheHint)
{
    makeJpeg("lonely_a.jpg");
    openScans();
    PrintTable& table = showTable();
    QSignalSpy requests(&table, &PrintTable::liftRequested);
    PrintView* front = table.slots()->slotView(PrintSide::front);
    EXPECT_FALSE(front->isTappable());
    EXPECT_TRUE(front->toolTip().isEmpty());
    EXPECT_EQ(front->accessibleName(), "lonely_a.jpg");
    EXPECT_FALSE(table.slots()->slotView(PrintSide::back)->isVisible());
    // With no back to share the space, the front takes the whole area instead of one of two slots.
    EXPECT_EQ(front->geometry(), table.slots()->rect());
    clickPaper(front);
    EXPECT_EQ(requests.size(), 0);
    EXPECT_NE(QAccessible::queryAccessibleInterface(front)->role(), QAccessible::Button);

    QTest::mouseMove(front, front->rect().center());
    // Fails only when the view is hovered and scaled at once; being hovered at scale 1 is fine.
    EXPECT_FALSE(front->isHovering() && front->scale() != 1) << "no hover scale without a click action";
    EXPECT_NE(front->cursor().shape(), Qt::PointingHandCursor);

    EXPECT_EQ(table.captionRow()->name(), "lonely_a.jpg");
    EXPECT_EQ(table.captionRow()->position(), "1 of 1");
    // The suggested name comes from the suffix swap: lonely_a.jpg loses _a and gains _b.
    EXPECT_EQ(table.captionRow()->hint(), "No back found. Name a scan lonely_b.jpg to pair it.");
    EXPECT_TRUE(table.rotateRow()->controls(PrintSide::front)->isVisible());
    EXPECT_FALSE(table.rotateRow()->controls(PrintSide::back)->isVisible());
}

TEST_F(PrintTableTest, HoveringALiftableSideScalesItAndShowsTheHand)
{
    // Set before the table is made, and unset at the end because the environment belongs to the
    // whole process and would carry over into later tests.
    qputenv("CORVALEN_REDUCE_MOTION", "1");
    makePrints(1);
    openScans();
    PrintTable& table = showTable();
    PrintView* front = table.slots()->slotView(PrintSide::front);
    const QPoint centre = front->paperRect(front->rect()).center().toPoint();
    QTest::mouseMove(front, centre);
    // sendEvent delivers the move before it returns, so the checks below do not depend on when the
    // platform reports the moved cursor.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), front->mapToGlobal(QPointF(centre)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(front, &move);
    EXPECT_TRUE(front->isHovering());
    EXPECT_DOUBLE_EQ(front->scale(), 1.01);
    EXPECT_EQ(front->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(front, &leave);
    EXPECT_DOUBLE_EQ(front->scale(), 1);
    EXPECT_NE(front->cursor().shape(), Qt::PointingHandCursor);
    qunsetenv("CORVALEN_REDUCE_MOTION");
}

TEST_F(PrintTableTest, TheRotationControlsTurnTheirSideAndQuarterTurnsStillFitTheSlot)
{
    makePrints(1);
    openScans();
    PrintTable& table = showTable();
    PrintView* front = table.slots()->slotView(PrintSide::front);
    const QRectF upright = front->paperRect(front->rect());
    EXPECT_GT(upright.width(), upright.height()) << "the generated prints are landscape";

    RotateControls* controls = table.rotateRow()->controls(PrintSide::front);
    EXPECT_EQ(controls->turnLeftButton()->toolTip(), "Turn left");
    QTest::mouseClick(controls->turnRightButton(), Qt::LeftButton);
    EXPECT_EQ(model->frontRotation(), PhotoRotation::right);
    EXPECT_EQ(model->backRotation(), PhotoRotation::none);
    const QRectF turned = front->paperRect(front->rect());
    EXPECT_GT(turned.height(), turned.width());
    EXPECT_TRUE(QRectF(front->rect()).contains(turned));
    // Two left turns from right: the first brings the front back to none, the second to left.
    QTest::mouseClick(controls->turnLeftButton(), Qt::LeftButton);
    QTest::mouseClick(controls->turnLeftButton(), Qt::LeftButton);
    EXPECT_EQ(model->frontRotation(), PhotoRotation::left);
    QTest::mouseClick(table.rotateRow()->controls(PrintSide::back)->turnLeftButton(), Qt::LeftButton);
    EXPECT_EQ(model->backRotation(), PhotoRotation::left);
}

TEST_F(PrintTableTest, AnAutomaticTurnShowsTheSparklesUntilTurnedByHand)
{
    makeJpeg("a_a.jpg", Qt::red, 41);
    makeJpeg("a_b.jpg", Qt::white, 42);
    // The number ties the proposal to the front, which was made with 41. The back was made with 42
    // and gets no proposal, so it must stay without a badge.
    fakes->propose(41, {90, 0.9});
    openScans();
    PrintTable& table = showTable();
    // The turn arrives some time after the folder is opened, so the event loop has to run until
    // the model reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->autoTurnedSides().isEmpty(); }, 10000));
    RotateRow* row = table.rotateRow();
    EXPECT_TRUE(row->showsBadge(PrintSide::front));
    EXPECT_FALSE(row->showsBadge(PrintSide::back));
    RotateControls* controls = row->controls(PrintSide::front);
    // The capsule is given in the coordinates of the controls, so it is moved by their position in
    // the row before it is compared with the badge.
    const QRectF capsule = QRectF(controls->capsule().translated(controls->pos()));
    const QRectF badge = row->badgeRect(PrintSide::front);
    // Trailing-aligned with the capsule, then moved 18 points on: just outside it, on its centre line.
    EXPECT_DOUBLE_EQ(badge.right() - capsule.right(), 18);
    EXPECT_GT(badge.left(), capsule.right());
    EXPECT_NEAR(badge.center().y(), capsule.center().y(), 0.5);
    model->rotateLeft(PrintSide::front);
    EXPECT_FALSE(row->showsBadge(PrintSide::front));
}

TEST_F(PrintTableTest, AFileTheLoaderCannotReadShowsAPaleSheetOfBoundedSize)
{
    QFile broken(scan("broken_a.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing writes out the buffered bytes, so the loader finds the bad content when the folder
    // is opened.
    broken.close();
    openScans();
    // The window is far larger than the sheet, which shows that the sheet keeps to its own bound
    // and does not grow with the space.
    PrintTable& table = show<PrintTable>(QSize(1400, 900));
    settle();
    PrintView* front = table.slots()->slotView(PrintSide::front);
    const QRectF sheet = front->paperRect(front->rect());
    EXPECT_EQ(sheet.size(), QSizeF(420, 300));
    EXPECT_EQ(table.captionRow()->name(), "broken_a.jpg");
    // The sheet says so, in words as wide as the text: the columns of the sheet's middle band with ink.
    EXPECT_EQ(front->missingText(), "Couldn't read broken_a.jpg");
    // The table paints its sides: its picture, cut to the front's place on it.
    const QImage picture = table.slots()->grab(QRect(front->mapTo(table.slots(), QPoint(0, 0)), front->size())).toImage();
    // The plain colour is sampled 40 points above the centre, well clear of the text band, which
    // reaches only 8 to each side of it.
    const QColor fill = picture.pixelColor(sheet.center().toPoint() + QPoint(0, -40));
    // Both start beyond the opposite end, so the first inked pixel sets both; with no ink at all
    // the difference stays negative and the check fails.
    int left = picture.width(), right = -1;
    for (int x = int(sheet.left()) + 2; x < int(sheet.right()) - 2; ++x)
        for (int y = int(sheet.center().y()) - 8; y <= int(sheet.center().y()) + 8; ++y)
            if (picture.pixelColor(x, y) != fill) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The advance includes the small gaps around the first and last letters and the ink does not,
    // hence the tolerance of a tenth.
    const double wanted = QFontMetricsF(Theme::font(Theme::TextStyle::caption)).horizontalAdvance(front->missingText());
    EXPECT_NEAR(right - left, wanted, wanted * 0.1);
}

TEST_F(PrintTableTest, TheTableIsEmptyWithoutACurrentPrint)
{
    makeModel();
    PrintTable& table = showTable();
    EXPECT_FALSE(table.slots()->isVisible());
    EXPECT_FALSE(table.captionRow()->isVisible());
    makePrints(1);
    model->open(scans());
    // Read straight after open without settling, so the table must have reacted by the time the
    // call returns.
    EXPECT_TRUE(table.slots()->isVisible());
    EXPECT_EQ(table.captionRow()->position(), "1 of 1");
}
