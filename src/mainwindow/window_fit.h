#pragma once

#include <QSize>

class QWidget;

namespace corvalen {

// Keeps a window on its screen: a default or restored size larger than the screen's available area
// would put its lower part (Skip, the filmstrip) out of reach.
namespace WindowFit {

// `wanted` cut to `available`, but never below `minimum`.
QSize fitted(QSize wanted, QSize minimum, QSize available);
// Resizes the window to fit its screen's available area, frame included once the window manager has
// framed it, and moves it back inside that area.
void fitOnScreen(QWidget& window);

} // namespace WindowFit
} // namespace corvalen
