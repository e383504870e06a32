#pragma once

class QWidget;

namespace corvalen {

// Prints the monotonic time of the window's first painted frame and then quits (for the start-up
// benchmark).
void exitAfterFirstFrame(QWidget& window);

} // namespace corvalen
