#include "imaging/area_downscaler.h"

#include <gmock/gmock.h>

#include <vector>

using namespace corvalen;

namespace {

// Feeds the source to a downscaler in bands of `band` rows.
QImage shrunk(const QImage& source, QSize target, int band)
{
    const bool grey = source.format() == QImage::Format_Grayscale8;
    QImage out(target, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    out.fill(0);
    AreaDownscaler downscaler(source.size(), source.depth() / 8, out);
    for (int y = 0; y < source.height(); y += band)
        downscaler.addRows(source.constScanLine(y), std::min(band, source.height() - y), source.bytesPerLine());
    EXPECT_TRUE(downscaler.finished());
    return out;
}

} // namespace

TEST(AreaDownscaler, AFlatImageStaysExactlyFlatAtAnyScale)
{
    // Weights that did not sum to one, or a target row or column left out, would show as other values.
    const struct {
        QSize source;
        QSize target;
        int band;
    } cases[] = {
        {{6000, 40}, {4000, 27}, 32}, {{1001, 667}, {500, 333}, 7}, {{750, 500}, {96, 64}, 32},
        {{97, 13}, {96, 1}, 1},       {{5, 5}, {1, 1}, 2},          {{300, 200}, {300, 133}, 16},
    };
    for (const auto& c : cases) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888, QImage::Format_Grayscale8}) {
            QImage source(c.source, format);
            source.fill(QColor(201, 13, 255));
            const QImage out = shrunk(source, c.target, c.band);
            const QRgb expected = source.pixel(0, 0);
            int wrong = 0;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    wrong += out.pixel(x, y) != expected;
            EXPECT_EQ(wrong, 0) << c.source.width() << "x" << c.source.height() << " format " << format;
        }
    }
}

TEST(AreaDownscaler, AveragesEachTargetPixelsShareOfTheSource)
{
    // Three source columns into two: the middle one is split half and half.
    QImage source(3, 2, QImage::Format_Grayscale8);
    const uchar values[2][3] = {{0, 100, 200}, {30, 130, 230}};
    for (int y = 0; y < 2; ++y)
        std::copy(values[y], values[y] + 3, source.scanLine(y));
    const QImage out = shrunk(source, {2, 1}, 1);
    // Left: (0 + 50 + 30 + 65) / 1.5 / 2 ... i.e. the mean of 0, 100/2, 30, 130/2 over their weights.
    EXPECT_EQ(qGray(out.pixel(0, 0)), 48);  // (0 + 0.5 × 100 + 30 + 0.5 × 130) / 3 = 48.3
    EXPECT_EQ(qGray(out.pixel(1, 0)), 182); // (0.5 × 100 + 200 + 0.5 × 130 + 230) / 3 = 181.7
}
