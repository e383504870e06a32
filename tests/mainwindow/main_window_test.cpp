/*
 * Shows the main window and checks its title, its opening size and its smallest allowed size.
 */
#include "mainwindow/main_window.h"

#include <gtest/gtest.h>

using corvalen::MainWindow;

TEST(MainWindow, OpensTitledWithItsDefaultAndMinimumSizes)
{
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), "Corvalen");
    EXPECT_EQ(window.size(), QSize(1200, 760));
    EXPECT_EQ(window.minimumSize(), QSize(980, 640));
}
