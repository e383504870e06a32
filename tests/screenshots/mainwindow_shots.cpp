#include "screenshot_registry.h"

#include "mainwindow/main_window.h"

using namespace corvalen::screenshots;

CORVALEN_SCREENSHOT("window-empty", [](ScreenshotContext&) -> std::unique_ptr<QWidget> {
    return std::make_unique<corvalen::MainWindow>();
});
