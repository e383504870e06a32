#include "imaging/area_downscaler.h"

#include <QRandomGenerator>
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

TEST(AreaDownscaler, DownscalersOfNeighbouringTargetRowsTogetherGiveTheWhole)
{
    // Each takes only the source rows that cover its target rows, on a row shared with the one above
    // starting only its own first row: a seam row counted twice, left out or left unwritten would show.
    const struct {
        QSize source;
        QSize target;
        std::vector<int> firstRows;
    } cases[] = {
        {{1001, 667}, {500, 333}, {0, 1, 111, 332}},
        {{300, 200}, {199, 133}, {0, 89, 90}},
        {{64, 97}, {64, 96}, {0, 48}},
        {{40, 30}, {7, 5}, {0, 1, 2, 3, 4}},
    };
    QRandomGenerator random(7);
    for (const auto& c : cases) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_BGR888, QImage::Format_Grayscale8}) {
            QImage source(c.source, format);
            for (int y = 0; y < source.height(); ++y)
                for (qsizetype x = 0; x < source.bytesPerLine(); ++x)
                    source.scanLine(y)[x] = uchar(random.bounded(256));
            const QImage whole = shrunk(source, c.target, 16);
            QImage pieces(c.target, whole.format());
            pieces.fill(0);
            const int channels = source.depth() / 8;
            for (size_t k = 0; k < c.firstRows.size(); ++k) {
                const int end = k + 1 < c.firstRows.size() ? c.firstRows[k + 1] : c.target.height();
                AreaDownscaler piece(c.source, channels, pieces, c.firstRows[k], end);
                for (int y = piece.firstSourceRow(); y < piece.endSourceRow(); y += 5)
                    piece.addRows(source.constScanLine(y), std::min(5, source.height() - y), source.bytesPerLine());
                EXPECT_TRUE(piece.finished());
            }
            EXPECT_TRUE(pieces == whole)
                << c.source.width() << "x" << c.source.height() << " format " << format;
        }
    }
}
