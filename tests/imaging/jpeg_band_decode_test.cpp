#include "imaging/jpeg_band_decode.h"

#include "imaging/image_decode.h"
#include "support/image_fixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace corvalen;
using namespace corvalen::test;

namespace {

class JpegBandDecodeFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString jpeg(const QString& name, QSize size, std::optional<int> orientation = {})
    {
        ImageFixture fixture;
        fixture.size = size;
        fixture.orientation = orientation;
        return makeImage(dir.filePath(name), fixture);
    }

    QString saved(const QString& name, const QImage& image)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 90));
        return path;
    }

    QString damaged(const QString& name, const QString& from, const std::function<void(QByteArray&)>& damage)
    {
        QFile source(from);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        damage(bytes);
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
};

// The band road against Qt's reader followed by a smooth scale: same size, nearly the same pixels.
void expectSameAsQtsRoad(const QString& path, int maxDimension, const std::string& what)
{
    const QImage ours = JpegBandDecode::fitted(path, maxDimension);
    const QImage qts = ImageDecode::throughQtReader(path, maxDimension);
    ASSERT_FALSE(ours.isNull()) << what;
    ASSERT_EQ(ours.size(), qts.size()) << what;
    EXPECT_EQ(ours.colorSpace(), qts.colorSpace()) << what;
    const PixelDifference difference = pixelDifference(ours, qts);
    EXPECT_LT(difference.mean, 1.0) << what;
    EXPECT_LE(difference.largest, 24) << what;
}

} // namespace

TEST_F(JpegBandDecodeFiles, GivesTheSizeAndPixelsOfQtsReaderAtEveryScale)
{
    const struct {
        QSize stored;
        int bound;
    } cases[] = {
        {{1200, 800}, 800},  // shrunk from the full decode
        {{3000, 2000}, 700}, // decoded at half size first
        {{2000, 1500}, 96},  // at an eighth, as thumbnails are
        {{1001, 667}, 500},  // libjpeg's half size is a pixel larger than Qt's on each side
        {{640, 480}, 4000},  // within the bound: decoded straight into the image
        {{500, 8200}, 4000}, // taller than wide
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.stored.width()) + "x" + std::to_string(c.stored.height()) + " at " +
                                 std::to_string(c.bound);
        expectSameAsQtsRoad(jpeg(QString::fromStdString(what) + ".jpg", c.stored), c.bound, what);
    }
}

TEST_F(JpegBandDecodeFiles, ALargeScanDecodedInPiecesOnSeveralThreadsHasNoSeam)
{
    // Large decodes are split into pieces of rows that each skip to their first row: decoded in place,
    // the rows are the very ones of Qt's reader (the same libjpeg), so a row out of place would show.
    QImage grainy = fixturePattern({3600, 2400});
    for (int y = 0; y < grainy.height(); ++y)
        for (int x = 0; x < grainy.width(); x += 3)
            grainy.setPixel(x, y, grainy.pixel(x, y) ^ ((x * 7 + y * 13) % 64));
    const QString large = saved("large.jpg", grainy);
    const QImage ours = JpegBandDecode::fitted(large, 4000);
    const QImage qts = ImageDecode::throughQtReader(large, 4000);
    ASSERT_EQ(ours.size(), QSize(3600, 2400));
    EXPECT_EQ(pixelDifference(ours, qts).largest, 0);
    expectSameAsQtsRoad(large, 3000, "shrunk in pieces");
    // Damage within the last piece's rows, which the first piece never reads, still counts.
    const QString cut = damaged("cut.jpg", large, [](QByteArray& bytes) { bytes.truncate(bytes.size() * 9 / 10); });
    EXPECT_TRUE(JpegBandDecode::fitted(cut, 4000).isNull());
    EXPECT_TRUE(JpegBandDecode::fitted(cut, 3000).isNull());
}

TEST_F(JpegBandDecodeFiles, TurnsEveryOrientationAsQtsReaderDoes)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = jpeg(QString("turned-%1.jpg").arg(orientation), {900, 600}, orientation);
        expectSameAsQtsRoad(path, 400, "orientation " + std::to_string(orientation));
    }
}

TEST_F(JpegBandDecodeFiles, KeepsTheColourProfileAndGreyScans)
{
    QImage wide = fixturePattern({1200, 800}).convertToFormat(QImage::Format_RGB32);
    wide.setColorSpace(QColorSpace::DisplayP3);
    const QString p3 = saved("p3.jpg", wide);
    EXPECT_EQ(JpegBandDecode::fitted(p3, 500).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    expectSameAsQtsRoad(p3, 500, "Display P3");

    const QString grey = saved("grey.jpg", fixturePattern({1200, 800}).convertToFormat(QImage::Format_Grayscale8));
    EXPECT_EQ(JpegBandDecode::fitted(grey, 500).format(), QImage::Format_Grayscale8);
    expectSameAsQtsRoad(grey, 500, "grey");
}

TEST_F(JpegBandDecodeFiles, DamagedDataIsLeftToQtsReader)
{
    const QString whole = jpeg("whole.jpg", {1200, 800});
    const struct {
        const char* name;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"truncated.jpg", [](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); }},
        {"header-only.jpg", [](QByteArray& bytes) { bytes.truncate(jpegScanData(bytes).isEmpty() ? 0 : bytes.size() - jpegScanData(bytes).size() + 20); }},
        {"scrambled.jpg", [](QByteArray& bytes) { for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i) bytes[i] = char(i * 37); }},
        {"bad-header.jpg", [](QByteArray& bytes) { bytes.replace(4, 200, QByteArray(200, '\xff')); }},
        {"empty.jpg", [](QByteArray& bytes) { bytes.clear(); }},
    };
    for (const auto& c : cases) {
        const QString path = damaged(c.name, whole, c.damage);
        EXPECT_TRUE(JpegBandDecode::fitted(path, 600).isNull()) << c.name;
        // The loader's decode then gives whatever Qt's reader makes of the file, and does not crash.
        const QImage fallback = ImageDecode::fromFullImage(path, 600);
        const QImage qts = ImageDecode::throughQtReader(path, 600);
        EXPECT_EQ(fallback.size(), qts.size()) << c.name;
    }
    EXPECT_TRUE(JpegBandDecode::fitted(dir.filePath("missing.jpg"), 600).isNull());
    EXPECT_FALSE(JpegBandDecode::fitted(whole, 600).isNull());
}
