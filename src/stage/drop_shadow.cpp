#include "stage/drop_shadow.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvalen {
namespace {

// One pass of a box blur of `radius` over `count` values `step` apart.
void boxBlur(uint8_t* values, int count, int step, int radius, std::vector<uint8_t>& scratch)
{
    if (radius <= 0 || count <= 1)
        return;
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[size_t(i)] = values[i * step];
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < count) ? scratch[size_t(i)] : 0;
    for (int i = 0; i < count; ++i) {
        values[i * step] = uint8_t(sum / width);
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        sum -= (leaving >= 0) ? scratch[size_t(leaving)] : 0;
        sum += (entering < count) ? scratch[size_t(entering)] : 0;
    }
}

int boxRadius(double sigma)
{
    return int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
}

// Three box passes each way approach a Gaussian of spread `sigma`.
void blur(QImage& alpha, double sigma)
{
    const int radius = boxRadius(sigma);
    std::vector<uint8_t> scratch;
    uint8_t* bits = alpha.bits();
    const int stride = int(alpha.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < alpha.height(); ++y)
            boxBlur(bits + qsizetype(y) * stride, alpha.width(), 1, radius, scratch);
        for (int x = 0; x < alpha.width(); ++x)
            boxBlur(bits + x, alpha.height(), stride, radius, scratch);
    }
}

// The shape in device pixels: `size` big, `margin` in from each side of an alpha image, blurred.
QImage blurredAlpha(QSize size, double corner, double sigma, int margin)
{
    QImage alpha(size + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), corner, corner);
        painter.fillPath(path, Qt::black);
    }
    blur(alpha, sigma);
    return alpha;
}

// Where row or column `i` of a `length` long side is found in a tile `tileLength` long whose
// middle, `middle`, stands for every place the blur does not reach from either end.
int tileIndex(int i, int length, int tileLength, int middle)
{
    if (i < middle)
        return i;
    const int fromEnd = length - 1 - i;
    if (fromEnd < tileLength - 1 - middle)
        return tileLength - 1 - fromEnd;
    return middle;
}

struct DeviceShape {
    QSize size;
    double corner;
    double sigma;
    int margin;
};

DeviceShape deviceShape(QSizeF size, double corner, double radius, double scale)
{
    return {QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))),
            corner * scale, radius / 2 * scale, int(std::ceil(DropShadow::margin(radius) * scale))};
}

// Black at `alpha`, premultiplied: only the alpha byte is set.
inline QRgb black(uchar alpha)
{
    return QRgb(alpha) << 24;
}

// By hand: Qt converts an alpha image through its generic pixel path.
QImage toShadow(const QImage& alpha, double scale)
{
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const int width = alpha.width();
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = black(from[x]);
    }
    shadow.setDevicePixelRatio(scale);
    return shadow;
}

// The blurred corners and edges of a small shape, which every large one of the same corner, radius and
// ratio shares.
const QImage& cornerTile(int side, const DeviceShape& shape)
{
    static QCache<QString, QImage> tiles(8);
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(side).arg(shape.corner).arg(shape.sigma).arg(shape.margin);
    if (QImage* tile = tiles.object(key))
        return *tile;
    auto* tile = new QImage(blurredAlpha(QSize(side, side), shape.corner, shape.sigma, shape.margin));
    tiles.insert(key, tile);
    return *tile;
}

} // namespace

double DropShadow::margin(double radius)
{
    return std::ceil(radius * 1.5) + 1;
}

QImage DropShadow::blurredImage(QSizeF size, double corner, double radius, double scale)
{
    const DeviceShape shape = deviceShape(size, corner, radius, scale);
    return toShadow(blurredAlpha(shape.size, shape.corner, shape.sigma, shape.margin), scale);
}

QImage DropShadow::image(QSizeF size, double corner, double radius, double scale)
{
    const DeviceShape shape = deviceShape(size, corner, radius, scale);
    // Past the rounded corner and the blur's reach from an edge, each row (and column) repeats.
    const int reach = int(std::ceil(shape.corner)) + 3 * boxRadius(shape.sigma) + 1;
    const int tileSide = 2 * reach + 1;
    if (shape.size.width() <= tileSide || shape.size.height() <= tileSide)
        return blurredImage(size, corner, radius, scale);
    const QImage& tile = cornerTile(tileSide, shape);
    const int middle = shape.margin + reach;
    QImage shadow(shape.size + QSize(2 * shape.margin, 2 * shape.margin), QImage::Format_ARGB32_Premultiplied);
    const int width = shadow.width();
    const int right = tile.width() - 1 - middle;
    for (int y = 0; y < shadow.height(); ++y) {
        const uchar* from = tile.constScanLine(tileIndex(y, shadow.height(), tile.height(), middle));
        auto* to = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < middle; ++x)
            to[x] = black(from[x]);
        std::fill(to + middle, to + width - right, black(from[middle]));
        for (int x = 0; x < right; ++x)
            to[width - right + x] = black(from[middle + 1 + x]);
    }
    shadow.setDevicePixelRatio(scale);
    return shadow;
}

void DropShadow::paint(QPainter& painter, const QRectF& shape, double corner, double opacity, double radius,
                       QPointF offset)
{
    if (shape.isEmpty() || opacity <= 0)
        return;
    // Kept by their bytes, in kilobytes: an animation makes a new one each frame.
    static QCache<QString, QImage> cache(4 * 1024);
    // Wide blurs lose nothing at a quarter of the size; narrow ones keep their edge sharper. Drawn
    // scaled up, a shadow costs little memory and little to make in each frame of an animation.
    const double scale = radius >= 10 ? 0.25 : 0.5;
    const QSizeF size(std::round(shape.width()), std::round(shape.height()));
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(size.width()).arg(size.height()).arg(corner).arg(radius);
    QImage shadow;
    if (const QImage* cached = cache.object(key)) {
        shadow = *cached;
    } else {
        shadow = DropShadow::image(size, corner, radius, scale);
        cache.insert(key, new QImage(shadow), std::max<qsizetype>(1, shadow.sizeInBytes() / 1024));
    }
    // Centred on the shape at the image's own scale: its margins are whole pixels of the image.
    QRectF target(QPointF(), QSizeF(shadow.size()) / scale);
    target.moveCenter(shape.translated(offset).center());
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, shadow);
    painter.restore();
}

} // namespace corvalen
