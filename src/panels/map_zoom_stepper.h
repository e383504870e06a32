#pragma once

#include "panels/map_ghost_background.h"

#include <functional>

namespace corvalen {

class MapGhostControl;

// The map's plus and minus, one above the other with a short hairline between, on a ghost capsule.
class MapZoomStepper : public MapGhostBackground {
    Q_OBJECT
public:
    MapZoomStepper(std::function<void()> zoomIn, std::function<void()> zoomOut, QWidget* parent = nullptr);

    MapGhostControl* zoomInButton() const { return m_in; }
    MapGhostControl* zoomOutButton() const { return m_out; }

private:
    MapGhostControl* m_in;
    MapGhostControl* m_out;
};

} // namespace corvalen
