/*
 * Drives the review request through a real window and event loop. A test makes the request due
 * through the store, reports a quiet moment, waits past the delay and then looks for the message
 * box among the window's children. Page opening goes through a hook that records the URL, so no
 * browser starts. The fixture gives every test its own store, center and window, while the hook is
 * static and has to be reset after each test.
 */
#include "memory_review_store.h"
#include "reviewprompt/review_prompt_center.h"

#include "reviewprompt/review_prompt_store.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>


namespace corvalen {
namespace {

using MemoryStore = test::MemoryReviewStore;

class ReviewPromptCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook is static but this lambda captures the fixture, so it must not outlive the
        // test; TearDown replaces it.
        ReviewPromptCenter::setPageOpener([this](const QUrl& url) { opened.append(url); });
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // The window has to be active before a test begins, because the center holds the request
        // back while its window is inactive.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        ReviewPromptCenter::setPageOpener([](const QUrl&) {});
    }

    // A store where the request is due.
    void makeDue() { store.values[ReviewPrompt::Key::count] = 100; }

    // The lambda copies quiet, so it stays valid if the center calls it after this helper has
    // returned.
    void quietMoment(bool quiet = true)
    {
        center.quietMoment([this] { return &window; }, [quiet] { return quiet; });
    }

    // Null until the box has been created. Expecting a null alert therefore proves more than
    // expecting one that is not visible.
    QMessageBox* alert() const { return window.findChild<QMessageBox*>("reviewPrompt"); }
    bool alertShows() const { return alert() && alert()->isVisible(); }
    bool waitForAlert() { return QTest::qWaitFor([this] { return alertShows(); }, 3000); }

    // Declared before center, which is built from it, so that it is constructed first and
    // destroyed last.
    MemoryStore store;
    ReviewPromptCenter center{store, nullptr, QHash<QString, QString>{}, "example.org"};
    QWidget window;
    QList<QUrl> opened;
};

TEST_F(ReviewPromptCenterTest, NothingHappensWhileNoRequestIsDue)
{
    EXPECT_FALSE(center.holdsCaret());
    quietMoment();
    // The extra 300 ms put the check well past the delay, so a missing box means no request was
    // made, not that it was still pending.
    QTest::qWait(ReviewPromptCenter::waitMs + 300);
    EXPECT_FALSE(alert());
}

TEST_F(ReviewPromptCenterTest, AsksASecondAfterTheQuietMomentAndOnlyOnce)
{
    makeDue();
    EXPECT_TRUE(center.holdsCaret());
    quietMoment();
    QTest::qWait(ReviewPromptCenter::waitMs / 2);
    EXPECT_FALSE(alert()) << "not before the wait";
    // A second moment while the first is still waiting must not lead to a second box; the count of
    // children at the end checks that.
    quietMoment();
    ASSERT_TRUE(waitForAlert());
    EXPECT_TRUE(center.isShowing());
    // The caret is held from the time the request is due until the box is up, not while it shows.
    EXPECT_FALSE(center.holdsCaret());
    EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert()->text(), "Would you write a review?");
    EXPECT_EQ(alert()->informativeText(),
              QString("You've dated 100 photos with Corvalen.\n"
                      "If it has helped you, a short review helps other people find it.\n"
                      "Write a Review opens a short form on example.org.\n"
                      "\nYou can also find Write a Review in the Help menu."));
    // Another full delay gives a request left over from the second moment time to appear before
    // the boxes are counted.
    QTest::qWait(ReviewPromptCenter::waitMs);
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
}

TEST_F(ReviewPromptCenterTest, ButtonsKeepTheirOrderAndReturnPressesNone)
{
    makeDue();
    quietMoment();
    ASSERT_TRUE(waitForAlert());
    auto* write = alert()->findChild<QPushButton*>("write");
    auto* later = alert()->findChild<QPushButton*>("later");
    auto* never = alert()->findChild<QPushButton*>("never");
    ASSERT_TRUE(write && later && never);
    EXPECT_EQ(write->text(), "Write a Review");
    EXPECT_EQ(later->text(), "Remind Me Later");
    EXPECT_EQ(never->text(), "Don't Ask Again");
    // A button's own x() is relative to its direct parent, so the positions are mapped to the box
    // to make them comparable.
    EXPECT_LT(write->mapTo(alert(), QPoint()).x(), later->mapTo(alert(), QPoint()).x());
    EXPECT_LT(later->mapTo(alert(), QPoint()).x(), never->mapTo(alert(), QPoint()).x());
    QTest::keyClick(alert(), Qt::Key_Return);
    // Lets pending events run, so a box closed by the key press would be seen as closed.
    QTest::qWait(50);
    EXPECT_TRUE(alertShows());
    EXPECT_TRUE(center.isShowing());
}

struct AnswerCase {
    const char* button; // or "escape"
    bool done;
    // When empty, the test leaves the stored value unchecked.
    std::optional<qint64> nextAskAt;
    bool opensPage;
};

class ReviewPromptAnswers : public ReviewPromptCenterTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ReviewPromptAnswers, EachAnswerSetsItsCounters)
{
    makeDue();
    quietMoment();
    ASSERT_TRUE(waitForAlert());
    // Escape goes through the keyboard since it has no button of its own; the table expects the
    // same outcome as for "later".
    if (QString(GetParam().button) == "escape")
        QTest::keyClick(alert(), Qt::Key_Escape);
    else
        alert()->findChild<QPushButton*>(GetParam().button)->click();
    // The counters are read only after the box has gone, so the answer has been handled by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !center.isShowing(); }, 2000));
    EXPECT_EQ(center.policy().done(), GetParam().done);
    if (GetParam().nextAskAt) {
        EXPECT_EQ(store.values[ReviewPrompt::Key::nextAskAt], *GetParam().nextAskAt);
    }
    EXPECT_EQ(opened.size(), GetParam().opensPage ? 1 : 0);
    if (!opened.isEmpty()) {
        EXPECT_EQ(opened.first().host(), "example.org");
        EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue("from"), "prompt");
    }
    // This holds for "later" too: its next request, at 150, also has to wait for another launch.
    EXPECT_FALSE(center.policy().shouldAsk()) << "asked once this launch";
}

// The store starts at 100 photos and the default step is 50, so putting the request off moves it
// to 100 + 50 = 150. Writing and declining both set done, but only writing opens the page.
INSTANTIATE_TEST_SUITE_P(Buttons, ReviewPromptAnswers, ::testing::Values(
    AnswerCase{"write", true, std::nullopt, true},
    AnswerCase{"later", false, 150, false},
    AnswerCase{"never", true, std::nullopt, false},
    AnswerCase{"escape", false, 150, false}));

// An inactive window postpones the request instead of dropping it: the caret stays held, and no
// second quiet moment is reported before the box appears.
TEST_F(ReviewPromptCenterTest, AnInactiveWindowIsAskedOnceItIsActiveAgain)
{
    makeDue();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    quietMoment();
    QTest::qWait(ReviewPromptCenter::waitMs + 300);
    EXPECT_FALSE(alert()) << "waits for the window";
    EXPECT_TRUE(center.holdsCaret());

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(ReviewPromptCenter::waitMs / 2);
    EXPECT_FALSE(alert()) << "a new wait after activation";
    EXPECT_TRUE(waitForAlert());
}

// Unlike an inactive window, an open sheet uses up the moment, so the caret is released and
// nothing happens until another moment is reported.
TEST_F(ReviewPromptCenterTest, ASheetOnTheWindowLetsTheMomentPass)
{
    makeDue();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    quietMoment();
    QTest::qWait(ReviewPromptCenter::waitMs + 300);
    EXPECT_FALSE(alert());
    EXPECT_FALSE(center.holdsCaret());
    sheet.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    quietMoment();
    EXPECT_TRUE(waitForAlert()) << "a later moment can still ask";
}

TEST_F(ReviewPromptCenterTest, AWindowThatIsNotQuietLetsTheMomentPass)
{
    makeDue();
    quietMoment(false);
    QTest::qWait(ReviewPromptCenter::waitMs + 300);
    EXPECT_FALSE(alert());
    EXPECT_FALSE(center.holdsCaret());
}

TEST_F(ReviewPromptCenterTest, TheMenuOpensThePageWithoutCounting)
{
    makeDue();
    ReviewPromptCenter::openFromMenu("example.org");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrlQuery(opened.first()).queryItemValue("from"), "menu");
    ReviewPromptCenter::openFromMenu("");
    EXPECT_EQ(opened.size(), 1) << "no web site, no page";
    EXPECT_TRUE(center.policy().shouldAsk());
    // Uses count() because operator[] would insert the missing key and so hide whether it had been
    // written.
    EXPECT_EQ(store.values.count(ReviewPrompt::Key::done), 0u);
}

// Both spellings lead to the same file, so the path has to be normalized before it is compared
// with those already counted.
TEST_F(ReviewPromptCenterTest, RecordsEachSavedFrontOnce)
{
    center.recordPhoto("/scans/./a_a.jpg");
    center.recordPhoto("/scans/a_a.jpg");
    EXPECT_EQ(center.policy().count(), 1);
}

} // namespace
} // namespace corvalen
