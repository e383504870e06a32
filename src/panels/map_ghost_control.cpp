/*
 * Sets up a symbol button with a fixed frame, one help text as both tooltip and accessible name,
 * and a click handler.
 */
#include "panels/map_ghost_control.h"

namespace corvalen {

MapGhostControl::MapGhostControl(const QString& systemImage, const QString& help, std::function<void()> action,
                                 QWidget* parent)
    : SymbolButton(systemImage, 11, Theme::Foreground::primary, parent)
{
    setFrameSize(QSize(24, 21));
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    // The connection owns the action, which must not be empty, since calling an empty function
    // throws.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

} // namespace corvalen
