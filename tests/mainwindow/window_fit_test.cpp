/*
 * Checks that a window size is cut to the screen but kept at or above a minimum, first as plain
 * arithmetic and then on a widget that starts out larger than its screen.
 */
#include "mainwindow/window_fit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvalen {
namespace {

TEST(WindowFit, ASizeIsCutToTheScreenButNeverBelowTheMinimum)
{
    struct Case {
        QSize wanted, available, fitted;
    };
    // Width and height are limited separately: with 1280x690 available, 1200 stays and 760 becomes
    // 690. With 800x500 the minimum wins, so the result is larger than the screen.
    const QSize minimum(980, 640);
    for (const Case& c : {Case{{1200, 760}, {1920, 1050}, {1200, 760}}, // room to spare
                          Case{{1200, 760}, {1280, 690}, {1200, 690}},  // 2× on a 1440-px screen, less a panel
                          Case{{1200, 760}, {800, 500}, {980, 640}},    // smaller than the minimum
                          Case{{2400, 1520}, {1600, 900}, {1600, 900}}}) {
        EXPECT_EQ(WindowFit::fitted(c.wanted, minimum, c.available), c.fitted)
            << c.wanted.width() << "x" << c.wanted.height() << " in " << c.available.width() << "x"
            << c.available.height();
    }
}

TEST(WindowFit, AWindowTooLargeForItsScreenIsBroughtInside)
{
    QWidget window;
    window.setMinimumSize(200, 150);
    const QRect available = window.screen()->availableGeometry();
    // Both offset and oversized, so a correct fit has to move the window as well as shrink it.
    window.setGeometry(available.left() + 40, available.top() + 30, available.width() + 300, available.height() + 200);
    WindowFit::fitOnScreen(window);
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    EXPECT_EQ(window.size(), available.size());
}

} // namespace
} // namespace corvalen
