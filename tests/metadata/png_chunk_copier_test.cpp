// PNG saves write the metadata chunks and copy the runs of other chunks from the file as they are.

#include "metadata_test_support.h"

#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

using namespace corvalen;
using namespace corvalen::test;

namespace {

struct PngChunk {
    QByteArray type;
    QByteArray bytes; // the whole chunk: length, type, data, CRC
};

// The walk starts after the 8-byte signature. A chunk takes 12 bytes plus its data, so one with 13
// data bytes moves pos by 25. The walk ends when fewer than 12 bytes are left, and a length that
// runs past the end gives a shortened last chunk. CRCs are copied, not checked.
std::vector<PngChunk> chunksOf(const QByteArray& png)
{
    std::vector<PngChunk> chunks;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype size = qFromBigEndian<quint32>(png.constData() + pos);
        chunks.push_back({png.mid(pos + 4, 4), png.mid(pos, 12 + size)});
        pos += 12 + size;
    }
    return chunks;
}

// Joins the matching chunks in file order, lengths and CRCs included, so comparing two results
// also catches data that was split or ordered differently. The result is empty when the type does
// not occur.
QByteArray chunksOfType(const QByteArray& png, const QByteArray& type)
{
    QByteArray all;
    for (const PngChunk& chunk : chunksOf(png))
        all += chunk.type == type ? chunk.bytes : QByteArray();
    return all;
}

// Counts in chunks, not bytes, and gives the first match, or -1 when there is none.
qsizetype indexOf(const QByteArray& png, const QByteArray& type)
{
    const std::vector<PngChunk> chunks = chunksOf(png);
    const auto it = std::find_if(chunks.begin(), chunks.end(), [&](const PngChunk& c) { return c.type == type; });
    return it == chunks.end() ? -1 : it - chunks.begin();
}

// Grain, so that the image data takes many IDAT chunks; a colour profile and a resolution, so that
// other chunks stand before them.
QString plainPng(const QString& path)
{
    QImage image = fixturePattern(QSize(320, 240));
    // A fixed seed gives the same grain, and so the same file, on every run.
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // seed >> 24 is between 0 and 255, so only the lowest byte of the pixel changes, which
            // is blue in a QRgb.
            line[x] ^= seed >> 24;
        }
    }
    image.setColorSpace(QColorSpace::AdobeRgb);
    // 11811 dots per metre × 0.0254 is about 300 dots per inch.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QImageWriter writer(path, "png");
    return writer.write(image) ? path : QString();
}

// make writes its file into the folder and returns the path, or an empty string when a step
// failed, which the test asserts against.
struct Layout {
    const char* name;
    std::function<QString(const QString& folder)> make;
};

// Names the case in the test's name, rather than its bytes.
void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

const Layout layouts[] = {
    {"NoExifNoText", [](const QString& folder) { return plainPng(folder + "/plain.png"); }},
    {"ExifChunkAndTextChunks",
     [](const QString& folder) {
         const QString path = plainPng(folder + "/exif.png");
         // execute gives the exit code, or a negative number when exiftool cannot start or
         // crashes, so only 0 counts as tagged.
         const int tagged = QProcess::execute(
             "exiftool", {"-q", "-overwrite_original", "-IFD0:Artist=Ana Costa",
                          "-ExifIFD:DateTimeOriginal=2001:02:03 04:05:06", "-PNG:Comment=Sommer 1962",
                          "-XMP-dc:Title=Am See", path});
         return tagged == 0 ? path : QString();
     }},
    {"RawProfileText",
     [](const QString& folder) {
         ImageFixture fixture;
         fixture.format = FixtureFormat::png;
         fixture.size = QSize(200, 150);
         fixture.tags = cameraTags() + xmpTags() + gpsTags(48.8584, 2.2945);
         return makeImage(folder + "/raw.png", fixture);
     }},
};

class PngChunkCopying : public ::testing::TestWithParam<Layout> {};

TEST_P(PngChunkCopying, SaveCopiesTheImageDataAndUndoPutsTheTagsBack)
{
    QTemporaryDir dir;
    const QString file = GetParam().make(dir.path());
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = fileBytes(file);
    const QJsonObject tagsBefore = exifTool(file, {"-a"});
    const MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    const QImage pixels = storedPixels(file);
    ASSERT_FALSE(pixels.isNull());

    PhotoMetadata::writeInPlace(fullSave(), file);

    const QByteArray after = fileBytes(file);
    const QByteArray imageData = chunksOfType(before, "IDAT");
    ASSERT_FALSE(imageData.isEmpty());
    EXPECT_TRUE(chunksOfType(after, "IDAT") == imageData);
    // chunksOfType joins IDAT chunks even when others stand between them, so only this search
    // shows that they still follow each other directly.
    EXPECT_TRUE(after.contains(imageData)) << "the image data is no longer one run";
    for (const QByteArray type : {"iCCP", "pHYs"})
        EXPECT_TRUE(chunksOfType(after, type) == chunksOfType(before, type)) << type.toStdString();
    EXPECT_EQ(chunksOfType(after, "eXIf").count("eXIf"), 1);
    // A missing eXIf would give -1 and pass here; the count above rules that out.
    EXPECT_LT(indexOf(after, "eXIf"), indexOf(after, "IDAT"));
    EXPECT_EQ(indexOf(after, "cvRn"), -1);

    const QJsonObject tags = exifTool(file, {"-a"});
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
    EXPECT_EQ(tags["IFD0:ImageDescription"].toString(), fullSaveCaption);
    EXPECT_EQ(tags["XMP-dc:Description"].toString(), fullSaveCaption);
    EXPECT_EQ(tags["IFD0:Orientation"].toInt(), 8);
    // The save sets latitude -33.8688197. EXIF keeps the number without its sign and the
    // hemisphere in GPSLatitudeRef.
    EXPECT_NEAR(tags["GPS:GPSLatitude"].toDouble(), 33.8688197, 1e-6);
    const QString warnings = exifTool(file, {"-a", "-validate", "-warning"})["ExifTool:Warning"].toString();
    EXPECT_FALSE(warnings.contains("PNG")) << warnings.toStdString();
    // The turn to the left lives in Orientation 8 alone, so the stored pixels must not change.
    EXPECT_TRUE(storedPixels(file) == pixels);

    // Only the snapshot is handed over here, not what writeInPlace returned, so the checks below
    // compare tags and image data rather than the whole file.
    PhotoMetadata::restore(snapshot, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), snapshot);
    const QJsonObject restored = exifTool(file, {"-a"});
    // Not every layout has all of these tags. A missing key reads as undefined on both sides, so a
    // tag that was absent before must be absent again.
    for (const char* key : {"IFD0:Artist", "PNG:Comment", "XMP-dc:Title", "ExifIFD:DateTimeOriginal", "IFD0:Make"})
        EXPECT_EQ(restored[key], tagsBefore[key]) << key;
    EXPECT_TRUE(chunksOfType(fileBytes(file), "IDAT") == imageData);
    EXPECT_TRUE(storedPixels(file) == pixels);
    EXPECT_TRUE(scratchFiles(dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngChunkCopying, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
