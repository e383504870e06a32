#pragma once

#include "map/map_region.h"
#include "map/tile_loader.h"
#include "values/geo_point.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace corvalen {

// A map of raster tiles in the Web Mercator projection (XYZ, 256 pixels a tile, drawn at the screen's
// pixel ratio): it shows a region set by the program, pans when dragged and zooms with the wheel, and
// says when a camera change has ended. Where tiles have not arrived, or cannot, it shows a plain
// placeholder, with a line saying so when no tile can be had. A press that turns into a drag is no click; a click carries its click count (2 for the
// second press of a double click). One widget may ride on it as an annotation, centred on a coordinate.
class SlippyMap : public QWidget {
    Q_OBJECT

public:
    static constexpr double minZoom = 0;
    static constexpr double maxZoom = 19;
    static constexpr int animationMs = 300;
    static inline const QString attribution = QStringLiteral("© OpenStreetMap contributors");
    static inline const QString offlineLine = QStringLiteral("Map tiles need a network connection");

    // tileURL holds {z}, {x} and {y} (Defaults::readMapTileURL); the tiles go through a disk cache in
    // cacheFolder.
    explicit SlippyMap(const QString& tileURL, QWidget* parent = nullptr,
                       const QString& cacheFolder = TileLoader::defaultCacheFolder());
    ~SlippyMap() override;

    // Shows the whole region, centred, the span of the roomier side widened to the widget's shape. The
    // change ends with cameraChangeEnded, after the animation when there is one. Until the user moves
    // the map, a resize fits the region again.
    void setRegion(const MapRegion& region, bool animated = false);
    // The region shown now (the one set while the widget has no size yet).
    MapRegion region() const;
    double zoom() const { return m_camera.zoom; }
    bool isAnimating() const;

    // The coordinate under a point of the widget; none above or below the map's square.
    std::optional<GeoPoint> coordinate(QPointF point) const;
    // Where a coordinate lies in the widget (the nearest of the world's sideways repeats).
    QPointF point(const GeoPoint& coordinate) const;

    // The annotation's view (the map takes it as a child; it should let clicks through) and the
    // coordinate its centre sits on; without one it is hidden.
    void setAnnotation(QWidget* view);
    void setAnnotationCoordinate(const std::optional<GeoPoint>& coordinate);
    QWidget* annotation() const { return m_annotation; }

    // A map embedded in a scrolling page leaves the plain wheel to the page and zooms with Ctrl+wheel or
    // a pinch; otherwise the plain wheel zooms.
    void setWheelScrollsPage(bool scrollsPage) { m_wheelScrollsPage = scrollsPage; }

    // Draws the map inside a rounded rectangle edged with a hairline (0: square, no edge).
    void setCornerRadius(double radius);

    TileLoader& tiles() { return m_tiles; }
    // At the last paint: the tiles drawn, and those that had not arrived (placeholder or a coarser
    // stand-in shown).
    int drawnTiles() const { return m_drawnTiles; }
    int missingTiles() const { return m_missingTiles; }
    // At the last paint: the credit is drawn only over tiles; the offline line only when none could
    // be had.
    bool showsAttribution() const { return m_showsAttribution; }
    bool showsOfflineLine() const { return m_showsOfflineLine; }

    static bool reducedMotion();

Q_SIGNALS:
    // A change of the camera has ended (set by the program, dragged, zoomed, or the widget resized).
    void cameraChangeEnded(const corvalen::MapRegion& region);
    // A press and release without a drag, at a point of the widget; clickCount 2 for a double click.
    void clicked(QPointF position, int clickCount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The map's centre on the unit square and its zoom level.
    struct Camera {
        QPointF centre;
        double zoom = 0;
    };

    Camera fitted(const MapRegion& region) const;
    void setCamera(const Camera& camera);
    void stopAnimation();
    void endCameraChangeSoon(int delayMs);
    void press(QMouseEvent* event, int clickCount);
    // Zooms by `levels`, keeping the map under `pointer` where it is.
    void zoomAround(QPointF pointer, double levels);
    void layoutAnnotation();
    void paintTiles(QPainter& painter);
    void paintAttribution(QPainter& painter);
    void paintOfflineLine(QPainter& painter);
    bool drawFallback(QPainter& painter, const TileKey& key, const QRectF& target) const;

    TileLoader m_tiles;
    Camera m_camera;
    std::optional<MapRegion> m_anchor;
    QVariantAnimation* m_animation = nullptr;
    QTimer m_endTimer;

    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressCount = 1;
    QPointF m_pressPosition;
    QPointF m_pressCentre;

    QPointer<QWidget> m_annotation;
    std::optional<GeoPoint> m_annotationCoordinate;
    double m_cornerRadius = 0;
    bool m_wheelScrollsPage = false;
    int m_drawnTiles = 0;
    int m_missingTiles = 0;
    int m_standInTiles = 0;
    int m_failedTiles = 0;
    bool m_showsAttribution = false;
    bool m_showsOfflineLine = false;
};

} // namespace corvalen
