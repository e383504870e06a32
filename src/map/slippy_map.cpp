/*
 * Draws a pannable, zoomable tile map from one camera: a centre in unit map coordinates, where x
 * and y run from 0 to 1, and a zoom level. Regions, drags, wheel steps and animations all end in
 * setCamera, which normalises the camera, moves the pin and schedules a repaint. Painting looks up
 * the tiles in view, draws coarser ones in place of those not at hand and asks the loader for the
 * rest, whose arrival triggers the next paint. The anchor holds the last region asked for, so that
 * a resize can fit it again, until the user drags or zooms. Listeners learn of a settled camera
 * through cameraChangeEnded.
 */
#include "map/slippy_map.h"

#include "map/web_mercator.h"
#include "theme/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvalen {
namespace {

// Quiet time after the last zoom step before the camera counts as settled; each further step
// starts the wait again.
constexpr int wheelSettleMs = 250;
// Zoom levels per wheel notch.
constexpr double zoomPerNotch = 0.5;
// Levels of coarser tiles looked through for a stand-in while a tile loads.
constexpr int fallbackLevels = 4;

// The map repeats every 1.0 in x, so a distance of 0.9 to the right is the same as 0.1 to the
// left: 0.9 gives -0.1. The result lies within -0.5 and 0.5.
double nearestCopy(double dx)
{
    return dx - std::round(dx);
}

// The % operator keeps the sign of the column, so -1 % 8 is -1; adding the count turns it into
// column 7.
int wrapped(int column, int count)
{
    const int rest = column % count;
    return rest < 0 ? rest + count : rest;
}

} // namespace

SlippyMap::SlippyMap(const QString& tileURL, QWidget* parent, const QString& cacheFolder)
    : QWidget(parent)
    , m_tiles(tileURL, cacheFolder)
{
    setFocusPolicy(Qt::NoFocus);
    m_endTimer.setSingleShot(true);
    // Single shot, and started again by each request, so a burst of changes ends in one signal.
    connect(&m_endTimer, &QTimer::timeout, this, [this] { Q_EMIT cameraChangeEnded(region()); });
    connect(&m_tiles, &TileLoader::tileArrived, this, qOverload<>(&QWidget::update));
    connect(&m_tiles, &TileLoader::tileFailed, this, qOverload<>(&QWidget::update));
    // Starts with the whole world. The widget has no final size yet, but this region becomes the
    // anchor and is fitted again on resize.
    setRegion(MapRegion{0, 0, 170, 360});
}

SlippyMap::~SlippyMap() = default;

bool SlippyMap::reducedMotion()
{
    return qEnvironmentVariable("CORVALEN_REDUCE_MOTION") == u"1" || !QApplication::isEffectEnabled(Qt::UI_General);
}

// Finds the largest zoom at which the whole region fits the widget. Each axis gives the zoom at
// which its span just fills the side, and the smaller one wins. A width of two tiles and a span of
// 180 degrees, half the world, give log2(2 / 0.5) = 2. The lower bounds on size and span keep the
// logarithms finite.
SlippyMap::Camera SlippyMap::fitted(const MapRegion& region) const
{
    const QPointF centre = WebMercator::unitPoint(region.latitude, region.longitude);
    const double width = std::max(1, this->width());
    const double height = std::max(1, this->height());
    const double longitudeShare = std::max(region.longitudeDelta, 1e-9) / 360.0;
    // Mercator stretches latitudes towards the poles, so both edges are projected instead of
    // scaling the degrees. Only y is read, so the longitude can be 0; y grows southwards, hence
    // bottom minus top.
    const double top = WebMercator::unitPoint(region.latitude + region.latitudeDelta / 2, 0).y();
    const double bottom = WebMercator::unitPoint(region.latitude - region.latitudeDelta / 2, 0).y();
    const double latitudeShare = std::max(bottom - top, 1e-12);
    const double zoom = std::min(std::log2(width / (WebMercator::tileSize * longitudeShare)),
                                 std::log2(height / (WebMercator::tileSize * latitudeShare)));
    return Camera{centre, std::clamp(zoom, minZoom, maxZoom)};
}

MapRegion SlippyMap::region() const
{
    // Without a size the visible span would come out as zero, so the region asked for is reported
    // instead.
    if ((width() <= 0 || height() <= 0) && m_anchor)
        return *m_anchor;
    const double world = WebMercator::worldSize(m_camera.zoom);
    const double halfHeight = height() / 2.0 / world;
    // At low zoom the widget can reach past the map's top and bottom. The clamp leaves the empty
    // part out of the latitude span, as the limit of 360 does for repeated worlds.
    const double top = std::clamp(m_camera.centre.y() - halfHeight, 0.0, 1.0);
    const double bottom = std::clamp(m_camera.centre.y() + halfHeight, 0.0, 1.0);
    return MapRegion{WebMercator::latitude(m_camera.centre.y()), WebMercator::longitude(m_camera.centre.x()),
                     WebMercator::latitude(top) - WebMercator::latitude(bottom),
                     std::min(360.0, width() / world * 360.0)};
}

// Jumps or glides to a region. It jumps when no animation is asked for, when motion is reduced or
// when the widget is not visible. After a jump the end signal comes from the timer, so it is sent
// from the event loop and not within this call; after a glide it comes when the animation
// finishes.
void SlippyMap::setRegion(const MapRegion& region, bool animated)
{
    stopAnimation();
    m_anchor = region;
    Camera target = fitted(region);
    if (!animated || reducedMotion() || !isVisible()) {
        setCamera(target);
        endCameraChangeSoon(0);
        return;
    }
    const Camera start = m_camera;
    // Moves the target to the copy of the world nearest the start, so the glide takes the short
    // way round. From 0.95 to 0.05 the difference of -0.9 becomes 0.1 and the target 1.05, which
    // setCamera wraps back to 0.05.
    target.centre.rx() = start.centre.x() + nearestCopy(target.centre.x() - start.centre.x());
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, start, target](const QVariant& value) {
        const double t = value.toDouble();
        setCamera(Camera{start.centre + (target.centre - start.centre) * t, start.zoom + (target.zoom - start.zoom) * t});
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, target] {
        setCamera(target);
        // The animation is still emitting here, so it can't be deleted at once. The pointer is
        // cleared before the signal so that a listener sees isAnimating() false and may start a
        // new move.
        m_animation->deleteLater();
        m_animation = nullptr;
        Q_EMIT cameraChangeEnded(this->region());
    });
    m_animation->start();
}

bool SlippyMap::isAnimating() const
{
    return m_animation != nullptr;
}

void SlippyMap::stopAnimation()
{
    if (!m_animation)
        return;
    // Disconnected before stopping, so no late callback moves the camera or reports an end. A
    // caller that does not start another animation must therefore announce the end itself.
    m_animation->disconnect(this);
    m_animation->stop();
    m_animation->deleteLater();
    m_animation = nullptr;
}

// Brings each new camera into range: x wraps, so -0.25 becomes 0.75, while y stops at the map's
// edges and the zoom at its limits. fmod keeps the sign of its input, hence the correction for
// negative values.
void SlippyMap::setCamera(const Camera& camera)
{
    double x = std::fmod(camera.centre.x(), 1.0);
    if (x < 0)
        x += 1.0;
    m_camera = Camera{QPointF(x, std::clamp(camera.centre.y(), 0.0, 1.0)), std::clamp(camera.zoom, minZoom, maxZoom)};
    layoutAnnotation();
    update();
}

void SlippyMap::endCameraChangeSoon(int delayMs)
{
    m_endTimer.start(delayMs);
}

std::optional<GeoPoint> SlippyMap::coordinate(QPointF point) const
{
    const double world = WebMercator::worldSize(m_camera.zoom);
    const QPointF offset = point - QPointF(width() / 2.0, height() / 2.0);
    // Pixels from the widget's middle, divided by the world's size in pixels, give unit distances
    // from the centre. Points above or below the map have no coordinate.
    const QPointF unit = m_camera.centre + offset / world;
    if (unit.y() < 0 || unit.y() > 1)
        return std::nullopt;
    return GeoPoint(WebMercator::latitude(unit.y()), WebMercator::longitude(unit.x()));
}

QPointF SlippyMap::point(const GeoPoint& coordinate) const
{
    const double world = WebMercator::worldSize(m_camera.zoom);
    const QPointF unit = WebMercator::unitPoint(coordinate.latitude(), coordinate.longitude());
    // The world can be in view more than once; the copy nearest the centre is used. With the
    // centre at 0.98, a point at 0.01 lies 0.03 to the right, not 0.97 to the left.
    const QPointF offset(nearestCopy(unit.x() - m_camera.centre.x()), unit.y() - m_camera.centre.y());
    return QPointF(width() / 2.0, height() / 2.0) + offset * world;
}

// The map takes the view as its child and deletes the one it replaces; setting the same view again
// keeps it, and null removes it. Mouse events pass through the view, so a drag or click that
// starts on it still reaches the map.
void SlippyMap::setAnnotation(QWidget* view)
{
    if (m_annotation && m_annotation != view)
        m_annotation->deleteLater();
    m_annotation = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layoutAnnotation();
}

void SlippyMap::setAnnotationCoordinate(const std::optional<GeoPoint>& coordinate)
{
    m_annotationCoordinate = coordinate;
    layoutAnnotation();
}

void SlippyMap::layoutAnnotation()
{
    if (!m_annotation)
        return;
    if (!m_annotationCoordinate) {
        m_annotation->hide();
        return;
    }
    // A view without a valid size hint, such as a plain widget with no layout, keeps its current
    // size.
    const QSize size = m_annotation->sizeHint().isValid() ? m_annotation->sizeHint() : m_annotation->size();
    const QPointF centre = point(*m_annotationCoordinate);
    m_annotation->setGeometry(QRect(QPoint(std::lround(centre.x() - size.width() / 2.0),
                                           std::lround(centre.y() - size.height() / 2.0)),
                                    size));
    // Needed even for a new view, because setParent hides a widget.
    m_annotation->show();
    m_annotation->raise();
}

void SlippyMap::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void SlippyMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_cornerRadius > 0) {
        // Outside the rounded corners the parent's background shows.
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(bounds, Theme::bar.current(this));
    // Must run before the lines below, which read the tile counts it sets.
    paintTiles(painter);
    // The credit belongs to tiles on screen; over the bare placeholder it would credit nothing.
    m_showsAttribution = m_drawnTiles + m_standInTiles > 0;
    // Shown only when nothing could be drawn and at least one tile has failed. While the first
    // tiles are merely loading, neither line appears.
    m_showsOfflineLine = !m_showsAttribution && m_failedTiles > 0;
    if (m_showsAttribution)
        paintAttribution(painter);
    if (m_showsOfflineLine)
        paintOfflineLine(painter);
    if (m_cornerRadius > 0) {
        // The outline is drawn without the clip, which would cut into its edge. The half-pixel
        // inset centres the one-pixel pen within the widget's outermost pixels.
        painter.setClipping(false);
        painter.setPen(QPen(Theme::hairline.current(this), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), m_cornerRadius - 0.5, m_cornerRadius - 0.5);
    }
}

void SlippyMap::paintTiles(QPainter& painter)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    // Dense screens take finer tiles so that the images stay sharp: at a ratio of 2, log2 adds one
    // level. The camera's own zoom is fractional, so tiles are scaled to fit.
    const int tileZoom = std::clamp(int(std::lround(m_camera.zoom + std::log2(ratio))), int(minZoom), int(maxZoom));
    const int count = 1 << tileZoom;
    const double world = WebMercator::worldSize(m_camera.zoom);
    const QPointF topLeft = m_camera.centre - QPointF(width() / 2.0, height() / 2.0) / world;
    const QPointF bottomRight = m_camera.centre + QPointF(width() / 2.0, height() / 2.0) / world;
    // Edges on whole device pixels, shared by neighbours, so no seam shows between tiles.
    const auto edge = [&](double unit, double origin) { return std::round((unit - origin) * world * ratio) / ratio; };

    struct Wanted {
        TileKey key;
        // Squared pixel distance from the widget's middle; the root isn't needed for sorting.
        double distance;
    };
    QList<Wanted> wanted;
    m_drawnTiles = 0;
    m_missingTiles = 0;
    m_standInTiles = 0;
    m_failedTiles = 0;
    // Rows stop at the map's edges, while columns run on past them because the world repeats
    // sideways. Only the key is wrapped: with 8 columns, column -1 shows tile 7 but is placed left
    // of column 0.
    const int firstRow = std::max(0, int(std::floor(topLeft.y() * count)));
    const int lastRow = std::min(count - 1, int(std::floor(bottomRight.y() * count)));
    const int firstColumn = int(std::floor(topLeft.x() * count));
    const int lastColumn = int(std::floor(bottomRight.x() * count));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const TileKey key{tileZoom, wrapped(column, count), row};
            const QRectF target(QPointF(edge(double(column) / count, topLeft.x()), edge(double(row) / count, topLeft.y())),
                                QPointF(edge(double(column + 1) / count, topLeft.x()),
                                        edge(double(row + 1) / count, topLeft.y())));
            if (const QImage* image = m_tiles.tile(key)) {
                painter.drawImage(target, *image);
                ++m_drawnTiles;
                continue;
            }
            m_standInTiles += drawFallback(painter, key, target);
            m_failedTiles += m_tiles.hasFailed(key);
            ++m_missingTiles;
            const QPointF middle = target.center() - QPointF(width() / 2.0, height() / 2.0);
            wanted.append({key, middle.x() * middle.x() + middle.y() * middle.y()});
        }
    }
    // Tiles nearest the middle come first in the request.
    std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.distance < b.distance; });
    QList<TileKey> keys;
    for (const Wanted& entry : wanted) {
        // At low zoom one tile can be wanted in several copies of the world. Its key is kept once,
        // at the place of its nearest copy.
        if (!keys.contains(entry.key))
            keys.append(entry.key);
    }
    m_tiles.request(keys);
}

// Looks for the nearest coarser level that has an image and draws the part of it that covers this
// tile. Each level up halves the column and row, so the search also ends at level 0. Returns false
// when no such image is at hand.
bool SlippyMap::drawFallback(QPainter& painter, const TileKey& key, const QRectF& target) const
{
    for (int up = 1; up <= fallbackLevels && up <= key.z; ++up) {
        const QImage* coarse = m_tiles.tile(TileKey{key.z - up, key.x >> up, key.y >> up});
        if (!coarse)
            continue;
        // Two levels up, a coarse tile covers 4 by 4 fine ones. Column 13 lies in coarse column 13
        // >> 2 = 3, at part 13 & 3 = 1; in an image 256 wide each part is 64, so the source starts
        // at x = 64.
        const double part = double(coarse->width()) / (1 << up);
        const int mask = (1 << up) - 1;
        const QRectF source((key.x & mask) * part, (key.y & mask) * part, part, part);
        painter.drawImage(target, *coarse, source);
        return true;
    }
    return false;
}

void SlippyMap::paintOfflineLine(QPainter& painter)
{
    painter.setFont(Theme::font(Theme::TextStyle::callout));
    painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
    QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    Qt::Alignment alignment = Qt::AlignCenter;
    // A pin stands where the line would be: the line goes below it.
    if (m_annotation && m_annotation->isVisible() && m_annotation->geometry().intersects(area.toRect())) {
        area.setTop(m_annotation->geometry().bottom() + 8);
        alignment = Qt::AlignHCenter | Qt::AlignTop;
    }
    painter.drawText(area, alignment | Qt::TextWordWrap, offlineLine);
}

void SlippyMap::paintAttribution(QPainter& painter)
{
    const QFont font = Theme::font(Theme::TextStyle::caption2);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The text gets 4 pixels of room on each side and 1 above and below; the box is then moved to
    // the bottom left corner.
    const QRectF text(QPointF(0, 0), QSizeF(metrics.horizontalAdvance(attribution) + 8, metrics.height() + 2));
    const QRectF box = text.translated(0, height() - text.height());
    QColor background = Theme::bar.current(this);
    background.setAlphaF(0.75);
    painter.fillRect(box, background);
    painter.setPen(Theme::foreground(Theme::Foreground::secondary, this));
    painter.drawText(box, Qt::AlignCenter, attribution);
}

void SlippyMap::resizeEvent(QResizeEvent*)
{
    // With an anchor the region asked for is fitted to the new size. After a drag or zoom there is
    // none, so centre and zoom stay and only the pin is placed again. A running animation keeps
    // control of the camera.
    if (m_anchor && !isAnimating())
        setCamera(fitted(*m_anchor));
    else
        layoutAnnotation();
    endCameraChangeSoon(0);
}

void SlippyMap::press(QMouseEvent* event, int clickCount)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press halts a glide where it is. This must come before the centre is stored below, or the
    // drag would start from a moving camera.
    if (isAnimating()) {
        stopAnimation();
        endCameraChangeSoon(0);
    }
    m_pressed = true;
    m_dragging = false;
    m_pressCount = clickCount;
    m_pressPosition = event->position();
    m_pressCentre = m_camera.centre;
}

void SlippyMap::mousePressEvent(QMouseEvent* event)
{
    press(event, 1);
}

void SlippyMap::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click here, in place of a press.
    press(event, 2);
}

void SlippyMap::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF moved = event->position() - m_pressPosition;
    // Until the pointer has gone the platform's drag distance, the press still counts as a click.
    if (!m_dragging && moved.manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // From here on a resize keeps the place the user chose.
    m_anchor.reset();
    // The whole movement is taken from the centre at the press, so rounding doesn't add up from
    // event to event. The centre moves against the pointer, which makes the map follow it.
    setCamera(Camera{m_pressCentre - moved / WebMercator::worldSize(m_camera.zoom), m_camera.zoom});
}

void SlippyMap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        endCameraChangeSoon(0);
        return;
    }
    // A double click arrives as two signals, first with count 1 and then with count 2, so
    // listeners must expect the single click before it.
    Q_EMIT clicked(event->position(), m_pressCount);
}

void SlippyMap::wheelEvent(QWheelEvent* event)
{
    if (m_wheelScrollsPage && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // on to the page around the map
        return;
    }
    // One wheel notch is 120 units, which gives half a zoom level; finer devices send fractions of
    // that.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    zoomAround(event->position(), notches * zoomPerNotch);
    event->accept();
}

bool SlippyMap::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change of scale since its last step.
            zoomAround(gesture->position(), std::log2(1.0 + gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}

void SlippyMap::zoomAround(QPointF pointer, double levels)
{
    stopAnimation();
    m_anchor.reset();
    // The zoom is clamped before the centre is worked out. At a limit old and new zoom are then
    // equal and the centre stays, instead of drifting with each further step.
    const double zoom = std::clamp(m_camera.zoom + levels, minZoom, maxZoom);
    // The point under the pointer stays where it is.
    const QPointF offset = pointer - QPointF(width() / 2.0, height() / 2.0);
    const QPointF under = m_camera.centre + offset / WebMercator::worldSize(m_camera.zoom);
    setCamera(Camera{under - offset / WebMercator::worldSize(zoom), zoom});
    endCameraChangeSoon(wheelSettleMs);
}

void SlippyMap::changeEvent(QEvent* event)
{
    // Theme colours are read while painting, so a repaint is enough to pick up new ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvalen
