#pragma once

#include <thread>

namespace corvalen {

// Sets up, on threads of their own, what the first frame will need and the main thread would otherwise
// wait for: the font database with its fallback families, and Qt's image-format plugins (every icon
// read looks through them, loading each). Joined when it ends.
class StartupWarmup {
public:
    StartupWarmup();
    ~StartupWarmup();

    StartupWarmup(const StartupWarmup&) = delete;
    StartupWarmup& operator=(const StartupWarmup&) = delete;

private:
    std::thread m_fonts;
    std::thread m_imagePlugins;
};

} // namespace corvalen
