// A start of the program as far as its single running copy goes: prints "running" when it holds the
// lock and listens (and then stays until a copy hands over to it, printing "shown", or for the time
// given at most), or "handed over" when it exits in favour of another.
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    corvalen::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.handOffToRunningCopy()) {
        std::puts("handed over");
        return 0;
    }
    std::puts("running");
    std::fflush(stdout);
    QObject::connect(&instance, &corvalen::SingleInstance::showRequested, &app, [] {
        std::puts("shown");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QTimer::singleShot(argc > 2 ? atoi(argv[2]) : 1000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
