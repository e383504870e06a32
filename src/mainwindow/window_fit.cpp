/*
 * Fits a window's size first and its position second, since the position's limits depend on the
 * final outer size.
 */
#include "mainwindow/window_fit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvalen::WindowFit {

QSize fitted(QSize wanted, QSize minimum, QSize available)
{
    // The minimum is applied last and so wins: 1400x900 wanted, 1280x700 available and 1000x720
    // minimum give 1280x720.
    return wanted.boundedTo(available).expandedTo(minimum);
}

void fitOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize size = fitted(window.size(), window.minimumSize(), available.size() - frame);
    if (size != window.size())
        window.resize(size);
    const QRect outer = window.frameGeometry();
    // A QRect's right() is one less than left plus width, hence the + 1. The inner max keeps
    // clamp's bounds in order when the window is wider than the area; it then sits at the left
    // edge.
    const int left = std::clamp(outer.left(), available.left(), std::max(available.left(), available.right() + 1 - outer.width()));
    const int top = std::clamp(outer.top(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    if (left != outer.left() || top != outer.top())
        window.move(left, top);
}

} // namespace corvalen::WindowFit
