#pragma once

#include <thread>

namespace corvalen {

// Sets up, on a thread of its own, what the first frame will need and the main thread would otherwise
// wait for: Qt's image-format plugins (every icon read looks through them, loading each) and the font
// database. Joined when it ends.
class StartupWarmup {
public:
    StartupWarmup();
    ~StartupWarmup();

    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

private:
    std::thread m_thread;
};

} // namespace corvalen
