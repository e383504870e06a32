/*
 * Works the header bar through its buttons and folder menu and checks its link to the model in
 * both directions: clicks change the model's index or folder, and changes in the model show in the
 * readout and in which arrows are enabled. The tests make their prints before they open the
 * folder, so that the counts and the arrows have a known queue to follow.
 */
#include "stage/header_bar.h"

#include "stage/progress_readout.h"
#include "stage_fixture.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace corvalen;
using namespace corvalen::test;

namespace {

class HeaderBarTest : public StageFixture {};

QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    // A separator with a text of its own keeps that text and a bare one becomes a dash, so an
    // expected list can tell the two apart.
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() && action->text().isEmpty() ? QStringLiteral("—") : action->text());
    return texts;
}

} // namespace

TEST(ProgressReadoutTest, TheFillIsTheDatedShareOfNinetyPointsAndNeverMore)
{
    // The width is 90 times dated / total, so 10 of 40 gives 22.5. 50 of 40 stops at 90, and a
    // total of 0 gives 0 instead of dividing by it.
    const struct {
        int dated;
        int total;
        double fill;
    } cases[] = {{10, 40, 22.5}, {40, 40, 90}, {50, 40, 90}, {0, 40, 0}, {3, 0, 0}, {0, 0, 0}};
    for (const auto& row : cases)
        EXPECT_DOUBLE_EQ(ProgressReadout::fillWidth(row.dated, row.total), row.fill) << row.dated << "/" << row.total;
    EXPECT_EQ(ProgressReadout(10, 40).text(), "10 of 40 dated");
}

TEST_F(HeaderBarTest, TheReadoutFollowsTheSavesOfTheFolder)
{
    makePrints(3);
    openScans();
    HeaderBar& bar = show<HeaderBar>();
    EXPECT_EQ(bar.readout()->text(), "0 of 3 dated");
    EXPECT_EQ(bar.folderButton()->text(), "scans");
    model->setYearText("1962");
    saveAndWait(*model);
    EXPECT_EQ(bar.readout()->text(), "1 of 3 dated");
    // One dated print of three fills 90 / 3 points.
    EXPECT_DOUBLE_EQ(bar.readout()->fillWidth(), 30);
    EXPECT_EQ(bar.readout()->accessibleName(), "1 of 3 dated");
}

TEST_F(HeaderBarTest, ArrowsFollowTheEndsOfTheQueueAndStayEnabledWhileWorking)
{
    makePrints(3);
    openScans();
    HeaderBar& bar = show<HeaderBar>();
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(model->index(), 1);
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    model->go(2);
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
    QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(model->index(), 1);

    model->setYearText("1970");
    model->saveAndNext();
    // The arrow checks below mean something only while the save is still under way, so they come
    // before the wait.
    ASSERT_TRUE(model->isWorking());
    EXPECT_TRUE(bar.previousButton()->isEnabled());
    EXPECT_TRUE(bar.nextButton()->isEnabled());
    ASSERT_TRUE(waitUntilIdle(*model));
}

TEST_F(HeaderBarTest, OnePrintDisablesBothArrows)
{
    makePrints(1);
    openScans();
    HeaderBar& bar = show<HeaderBar>();
    EXPECT_FALSE(bar.previousButton()->isEnabled());
    EXPECT_FALSE(bar.nextButton()->isEnabled());
    EXPECT_EQ(bar.previousButton()->toolTip(), "Previous photo (← or Ctrl+[)");
    EXPECT_EQ(bar.nextButton()->toolTip(), "Next photo (→ or Ctrl+])");
}

TEST_F(HeaderBarTest, TheFolderMenuListsTheFirstEightRecentFoldersAndOpensThem)
{
    makeModel();
    HeaderBar& bar = show<HeaderBar>();
    EXPECT_EQ(bar.folderButton()->text(), "Choose folder");
    bar.rebuildFolderMenu();
    EXPECT_EQ(actionTexts(bar.folderMenu()), QStringList{"Choose folder…"});

    for (int number = 1; number <= 10; ++number) {
        const QString folder = root.filePath(QStringLiteral("album%1").arg(number));
        QDir().mkpath(folder);
        model->open(folder);
    }
    bar.rebuildFolderMenu();
    QStringList expected{"Choose folder…", "—", "Recent folders"};
    // The folder opened last comes first: album10 down to album3 fill the eight places, and album1
    // and album2 drop off.
    for (int number = 10; number >= 3; --number)
        expected.append(QStringLiteral("album%1").arg(number));
    EXPECT_EQ(actionTexts(bar.folderMenu()), expected);

    // Entries 0 to 2 are the chooser, the separator and the heading, so 5 is the third folder,
    // after album10 and album9.
    bar.folderMenu()->actions().at(5)->trigger();
    EXPECT_EQ(model->folder(), root.filePath("album8"));

    chooser.answer = std::nullopt;
    bar.folderMenu()->actions().at(0)->trigger();
    EXPECT_EQ(chooser.messages.size(), 1);
}

TEST_F(HeaderBarTest, TheSettingsButtonAsksForTheSettings)
{
    makePrints(1);
    openScans();
    HeaderBar& bar = show<HeaderBar>();
    QSignalSpy asked(&bar, &HeaderBar::settingsRequested);
    QTest::mouseClick(bar.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(bar.settingsButton()->toolTip(), "Settings (Ctrl+,)");
}
