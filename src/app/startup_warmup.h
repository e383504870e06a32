#pragma once

#include <thread>

namespace corvalen {

// Sets up, on threads of their own, what the first frame will need and the main thread would otherwise
// wait for: the font database with its fallback families, and the two image-format plugins the first
// frame reads through. Joined when it ends.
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
