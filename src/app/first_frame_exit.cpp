#include "app/first_frame_exit.h"

#include "app/after_first_frame.h"

#include <QApplication>

#include <cstdio>
#include <ctime>

namespace corvalen {

void exitAfterFirstFrame(QWidget& window)
{
    afterFirstFrame(window, [] {
        // The monotonic clock is the same for every process: the benchmark subtracts its start.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QApplication::quit();
    });
}

} // namespace corvalen
