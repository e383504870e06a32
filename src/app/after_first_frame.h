#pragma once

#include <functional>

class QWidget;

namespace corvalen {

// Runs the action once, from the event loop, after the window has painted for the first time: work
// that can wait does not delay the first frame.
void afterFirstFrame(QWidget& window, std::function<void()> action);

} // namespace corvalen
