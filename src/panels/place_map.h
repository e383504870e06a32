#pragma once

#include "map/map_region.h"
#include "panels/big_place_picker.h"
#include "values/geo_point.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace corvalen {

class AppModel;
class MapGhostBackground;
class MapGhostControl;
class MapZoomStepper;
class PinMark;
class RailFocus;
class SlippyMap;

// The place panel's small map: the print's place as a pin, a camera that follows the place unless it
// is already well in view, zoom buttons, single clicks that set the place through the model's click
// gate (a double click never does), and a control that opens the larger place picker.
class PlaceMap : public QWidget {
    Q_OBJECT
public:
    static constexpr int mapHeight = 136;
    static constexpr double cornerRadius = 8;
    static constexpr MapRegion defaultRegion{39.5, -98.35, 42, 42};
    static constexpr double workingSpan = 0.32;
    static inline const QString accessibleLabel = QStringLiteral("Map. Click to set the place for this photo.");

    PlaceMap(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent = nullptr);
    ~PlaceMap() override;

    // Where the camera goes to show a place, from the region in view; none when it stays.
    static std::optional<MapRegion> followed(const MapRegion& visible, const GeoPoint& point);

    // The region the map reported at the end of its last camera change (or was last sent to).
    const MapRegion& visible() const { return m_visible; }
    SlippyMap& map() const { return *m_map; }
    MapGhostControl* expandControl() const { return m_expand; }
    MapZoomStepper* zoomStepper() const { return m_stepper; }
    PinMark* pin() const { return m_pin; }

    // The larger place picker's sheet is shown.
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    BigPlacePicker* picker() const { return m_picker; }

Q_SIGNALS:
    void expandedChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(const std::optional<GeoPoint>& point);
    void step(double factor);
    void showRegion(const MapRegion& region);
    void clicked(QPointF position, int clickCount);
    void showPlace();

    AppModel& m_model;
    RailFocus& m_focus;
    QString m_tileURL;
    SlippyMap* m_map;
    PinMark* m_pin;
    MapGhostBackground* m_expandBackground;
    MapGhostControl* m_expand;
    MapZoomStepper* m_stepper;
    MapRegion m_visible = defaultRegion;
    bool m_expanded = false;
    QPointer<BigPlacePicker> m_picker;
};

} // namespace corvalen
