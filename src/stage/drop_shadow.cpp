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

// Three box passes each way approach a Gaussian of spread `sigma`.
void blur(QImage& alpha, double sigma)
{
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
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

// The blurred shape, black with the blurred alpha, `margin` logical pixels bigger on each side.
QImage blurredShape(QSizeF size, double corner, double radius, double scale, double margin)
{
    QImage alpha(QSize(int(std::ceil((size.width() + 2 * margin) * scale)),
                       int(std::ceil((size.height() + 2 * margin) * scale))),
                 QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), corner, corner);
        painter.fillPath(path, Qt::black);
    }
    blur(alpha, radius / 2 * scale);
    return alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void DropShadow::paint(QPainter& painter, const QRectF& shape, double corner, double opacity, double radius,
                       QPointF offset)
{
    if (shape.isEmpty() || opacity <= 0)
        return;
    static QCache<QString, QImage> cache(48);
    const double margin = std::ceil(radius * 1.5) + 1;
    // Wide blurs lose nothing at a quarter of the size; narrow ones keep their edge sharper.
    const double scale = radius >= 10 ? 0.25 : 0.5;
    const QSizeF size(std::round(shape.width()), std::round(shape.height()));
    const QString key = QStringLiteral("%1x%2/%3/%4").arg(size.width()).arg(size.height()).arg(corner).arg(radius);
    QImage* image = cache.object(key);
    if (!image) {
        image = new QImage(blurredShape(size, corner, radius, scale, margin));
        cache.insert(key, image);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = shape.translated(offset).adjusted(-margin, -margin, margin, margin);
    painter.drawImage(target, *image);
    painter.restore();
}

} // namespace corvalen
