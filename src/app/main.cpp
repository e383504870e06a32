#include "mainwindow/main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvalen");
    QApplication::setApplicationVersion(CORVALEN_VERSION);
    corvalen::MainWindow window;
    window.show();
    return QApplication::exec();
}
