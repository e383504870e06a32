/*
 * Keeps the model's place, the pin and the camera in step. When the place changes, the pin moves
 * first and followed() then decides whether the camera must go after it; a click on the map
 * travels the other way, as a coordinate handed to the model. Zoom steps, following and the bigger
 * picker all start from m_visible, which both showRegion() and the map's own reports write.
 */
#include "panels/place_map.h"

#include "map/slippy_map.h"
#include "model/app_model.h"
#include "panels/big_place_picker.h"
#include "panels/map_ghost_background.h"
#include "panels/map_ghost_control.h"
#include "panels/map_zoom_stepper.h"
#include "panels/pin_mark.h"
#include "panels/rail_focus.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalen {
namespace {

// Beyond this latitude span the map counts as far out, and a place is shown at the working span.
constexpr double farOutSpan = 3.84;
constexpr int overlayPadding = 6;

} // namespace

PlaceMap::PlaceMap(AppModel& model, RailFocus& focus, const QString& tileURL, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_focus(focus)
    , m_tileURL(tileURL)
    , m_map(new SlippyMap(tileURL, this))
    , m_pin(new PinMark)
    , m_expandBackground(new MapGhostBackground(m_map))
    , m_expand(new MapGhostControl(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                   QStringLiteral("Open a bigger map"), [this] { setExpanded(true); }))
    , m_stepper(new MapZoomStepper([this] { step(0.5); }, [this] { step(2.0); }, m_map))
{
    setFixedHeight(mapHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel);
    m_map->setCornerRadius(cornerRadius);
    m_map->setWheelScrollsPage(true); // the map fills most of the rail, which must still scroll
    m_map->setAnnotation(m_pin);
    auto* expandLayout = new QHBoxLayout(m_expandBackground);
    expandLayout->setContentsMargins(0, 0, 0, 0);
    expandLayout->addWidget(m_expand);
    m_expandBackground->setFixedSize(m_expandBackground->sizeHint());

    // This starts 42 degrees of latitude wide, so a place that is already set makes the follow()
    // below zoom in.
    m_map->setRegion(m_visible);
    connect(m_map, &SlippyMap::cameraChangeEnded, this, [this](const MapRegion& region) { m_visible = region; });
    connect(m_map, &SlippyMap::clicked, this, &PlaceMap::clicked);
    connect(&m_model, &AppModel::placeChanged, this, [this] {
        showPlace();
        follow(m_model.place());
    });
    showPlace();
    follow(m_model.place());
}

PlaceMap::~PlaceMap() = default;

// Beyond farOutSpan even a place in view is recentred: from the default 42 degrees the new span is
// 0.32. At 3.84 or less the zoom is kept, and only a place outside the view moves the camera.
std::optional<MapRegion> PlaceMap::followed(const MapRegion& visible, const GeoPoint& point)
{
    double span = visible.latitudeDelta;
    if (visible.latitudeDelta > farOutSpan)
        span = workingSpan;
    else if (visible.contains(point))
        return std::nullopt;
    return MapRegion{point.latitude(), point.longitude(), span, span};
}

void PlaceMap::follow(const std::optional<GeoPoint>& point)
{
    if (!point)
        return;
    if (const auto region = followed(m_visible, *point))
        showRegion(*region);
}

void PlaceMap::step(double factor)
{
    showRegion(m_visible.stepped(factor));
}

void PlaceMap::showRegion(const MapRegion& region)
{
    // Recorded without waiting for cameraChangeEnded, so a second zoom click during the move
    // builds on the new region, not the old one.
    m_visible = region;
    m_map->setRegion(region, true);
}

void PlaceMap::showPlace()
{
    m_map->setAnnotationCoordinate(m_model.place());
}

void PlaceMap::clicked(QPointF position, int clickCount)
{
    // Comes before the coordinate check, so a click that gives no coordinate still takes the focus
    // from the rail's fields.
    m_focus.clear();
    const auto coordinate = m_map->coordinate(position);
    if (!coordinate)
        return;
    m_model.clickMap(*coordinate, std::max(1, clickCount));
}

void PlaceMap::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded) {
        m_picker = new BigPlacePicker(m_model, m_visible, m_tileURL, window());
        connect(m_picker, &QDialog::finished, this, [this] { setExpanded(false); });
        m_picker->open();
    } else if (m_picker) {
        // This can run inside the picker's own finished signal, hence deleteLater(). The
        // connection is cut before close(), so closing cannot call back into setExpanded().
        BigPlacePicker* picker = m_picker;
        m_picker = nullptr;
        picker->disconnect(this);
        picker->close();
        picker->deleteLater();
    }
    Q_EMIT expandedChanged();
}

void PlaceMap::resizeEvent(QResizeEvent*)
{
    m_map->setGeometry(rect());
    // Adding shadowMargin lets the overlay's box reach past the padding by the width of its
    // shadow.
    m_expandBackground->move(width() - overlayPadding - m_expandBackground->width() + MapGhostBackground::shadowMargin,
                             overlayPadding - MapGhostBackground::shadowMargin);
    m_stepper->move(width() - overlayPadding - m_stepper->width() + MapGhostBackground::shadowMargin,
                    mapHeight - overlayPadding - m_stepper->height() + MapGhostBackground::shadowMargin);
}

} // namespace corvalen
