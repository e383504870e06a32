#include "mainwindow/main_window.h"

namespace corvalen {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("main");
    setWindowTitle("Corvalen");
    setMinimumSize(980, 640);
    resize(1200, 760);
}

} // namespace corvalen
