// Saves into TIFF files append new directories and point the header at them; undo gives the file
// back byte for byte. Layouts the editor does not take on go the whole-file road or are refused.

#include "metadata/metadata_error.h"
#include "metadata_test_support.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

using namespace corvalen;
using namespace corvalen::test;

namespace {

QString vipsTiff(const QString& path, const QStringList& options)
{
    const QString source = path + ".png";
    fixturePattern(QSize(300, 200)).save(source);
    return QProcess::execute("vips", QStringList{"tiffsave", source, path} + options) == 0 ? path : QString();
}

// ExifTool's check asks a TIFF's GPS directory for a processing method, which the files here lack.
QString warnings(const QString& file)
{
    const QString warning = exifTool(file, {"-validate", "-warning"})["ExifTool:Warning"].toString();
    return warning.contains(QLatin1String("GPSProcessingMethod")) ? QString() : warning;
}

// What must stay: the unmanaged tags, less those a save adds to an EXIF directory it creates.
QJsonObject keptTags(const QJsonObject& before, QJsonObject after)
{
    if (!before.contains("ExifIFD:ExifVersion")) {
        for (const char* key : {"ExifIFD:ExifVersion", "ExifIFD:FlashpixVersion", "ExifIFD:ColorSpace"})
            after.remove(key);
    }
    // A GPS directory the save made states how its place was found.
    if (!before.contains("GPS:GPSLatitude") && after["GPS:GPSProcessingMethod"].toString() == "MANUAL")
        after.remove("GPS:GPSProcessingMethod");
    return unmanagedTags(after);
}

struct Layout {
    const char* name;
    std::function<QString(const QString& folder)> make;
    int pages;
};

// Names the case in the test's name, rather than its bytes.
void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

const Layout layouts[] = {
    {"DirectoriesBeforeTheStrips",
     [](const QString& folder) {
         ImageFixture fixture;
         fixture.format = FixtureFormat::tiff;
         fixture.tags = cameraTags() + iptcTags() + xmpTags() + gpsTags(48.8584, 2.2945);
         return makeImage(folder + "/tagged.tif", fixture);
     },
     1},
    {"MultiPage",
     [](const QString& folder) {
         ImageFixture fixture;
         fixture.format = FixtureFormat::tiff;
         fixture.pages = 6;
         fixture.tags = cameraTags();
         return makeImage(folder + "/pages.tif", fixture);
     },
     6},
    // libtiff writes the strips first and the directory after them; no EXIF or GPS yet.
    {"StripsBeforeTheDirectory",
     [](const QString& folder) {
         const QString path = folder + "/plain.tif";
         QImageWriter writer(path, "tiff");
         return writer.write(fixturePattern(QSize(120, 80))) ? path : QString();
     },
     1},
    {"TiledPyramidInSubIfds",
     [](const QString& folder) { return vipsTiff(folder + "/pyramid.tif", {"--tile", "--pyramid", "--subifd"}); }, 1},
};

class TiffDirectoryEditing : public ::testing::TestWithParam<Layout> {};

TEST_P(TiffDirectoryEditing, SaveAppendsDirectoriesAndUndoGivesTheFileBack)
{
    QTemporaryDir dir;
    const QString file = GetParam().make(dir.path());
    ASSERT_FALSE(file.isEmpty());
    const QString original = dir.filePath("original.tif");
    ASSERT_TRUE(QFile::copy(file, original));
    const QByteArray before = fileBytes(file);
    const QJsonObject tagsBefore = exifTool(file, {"-a"});
    const QString warningsBefore = warnings(file);
    const MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);

    PhotoMetadata::writeInPlace(fullSave(), file);

    const QByteArray after = fileBytes(file);
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(after.left(4) == before.left(4) && after.mid(8, before.size() - 8) == before.mid(8))
        << "bytes of the file other than the header's pointer changed";
    const QJsonObject tags = exifTool(file, {"-a"});
    EXPECT_EQ(tags["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
    EXPECT_EQ(tags["IFD0:ImageDescription"].toString(), fullSaveCaption);
    EXPECT_EQ(tags["IPTC:Caption-Abstract"].toString(), fullSaveCaption);
    EXPECT_EQ(tags["XMP-dc:Description"].toString(), fullSaveCaption);
    EXPECT_EQ(tags["IFD0:Orientation"].toInt(), 8);
    EXPECT_EQ(tags["GPS:GPSLatitudeRef"].toString(), "S");
    EXPECT_NEAR(tags["GPS:GPSLatitude"].toDouble(), 33.8688197, 1e-6);
    EXPECT_NEAR(tags["GPS:GPSLongitude"].toDouble(), 151.2092955, 1e-6);
    EXPECT_EQ(differences(unmanagedTags(tagsBefore), keptTags(tagsBefore, tags)), "");
    EXPECT_EQ(warnings(file), warningsBefore);
    EXPECT_EQ(PhotoMetadata::snapshot(file).tiffImageDescription, fullSaveCaption);
    ASSERT_EQ(pageCount(file), GetParam().pages);
    for (int page = 0; page < GetParam().pages; ++page) {
        const QImage pixels = storedPixels(original, page);
        ASSERT_FALSE(pixels.isNull());
        EXPECT_TRUE(pixels == storedPixels(file, page)) << "page " << page;
    }

    // A second save appends again; two undos go back through both.
    MetadataWrite second;
    second.caption = MetadataEdit<QString>::set(QStringLiteral("Zweiter Versuch"));
    const MetadataSnapshot saved = PhotoMetadata::snapshot(file);
    PhotoMetadata::writeInPlace(second, file);
    PhotoMetadata::restore(saved, file);
    EXPECT_TRUE(fileBytes(file) == after) << "the first undo did not give back the first save";
    PhotoMetadata::restore(snapshot, file);
    EXPECT_TRUE(fileBytes(file) == before) << "the second undo did not give back the original";
    EXPECT_TRUE(scratchFiles(dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffDirectoryEditing, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// An undo after the file changed otherwise writes the tags back the ordinary way.
TEST(TiffDirectoryEditingUndo, AFileChangedSinceTheSaveIsRestoredByItsTags)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::tiff;
    fixture.tags = cameraTags();
    const QString file = makeImage(dir.filePath("scan.tif"), fixture);
    const MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    PhotoMetadata::writeInPlace(fullSave(), file);
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-IFD0:Artist=Ana Costa", file}), 0);
    PhotoMetadata::restore(snapshot, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), snapshot);
    EXPECT_EQ(exifTool(file)["IFD0:Artist"].toString(), "Ana Costa");
}

// What the editor does not take on is never half-written: BigTIFF is refused, a chain of pages
// that loops fails on the whole-file road, and both leave the file as it was.
TEST(TiffDirectoryEditingRefusal, LayoutsItCannotTakeOnLeaveTheFileUntouched)
{
    QTemporaryDir dir;
    const QString big = vipsTiff(dir.filePath("big.tif"), {"--bigtiff"});
    ASSERT_FALSE(big.isEmpty());

    ImageFixture fixture;
    fixture.format = FixtureFormat::tiff;
    fixture.pages = 3;
    const QString looped = makeImage(dir.filePath("looped.tif"), fixture);
    QByteArray bytes = fileBytes(looped);
    ASSERT_EQ(bytes.left(2), "II");
    // The last page's next pointer leads back to the first page.
    qint64 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const qint64 first = directory;
    for (;;) {
        const qint64 next = directory + 2 + 12 * qFromLittleEndian<quint16>(bytes.constData() + directory);
        if (qFromLittleEndian<quint32>(bytes.constData() + next) == 0) {
            qToLittleEndian(quint32(first), bytes.data() + next);
            break;
        }
        directory = qFromLittleEndian<quint32>(bytes.constData() + next);
    }
    QFile out(looped);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();

    for (const QString& file : {big, looped}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray stored = fileBytes(file);
        EXPECT_THROW(PhotoMetadata::writeInPlace(fullSave(), file), MetadataError);
        EXPECT_TRUE(fileBytes(file) == stored);
    }
    EXPECT_TRUE(scratchFiles(dir.path()).isEmpty());
}

} // namespace

// The appended directories carry the file's XMP packet with only the managed properties edited in its
// text: an unmanaged value Exiv2 would rewrite keeps its bytes.
TEST(TiffDirectoryEditor, UnmanagedXmpKeepsItsBytes)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::tiff;
    const QString file = makeImage(dir.filePath("scan.tif"), fixture);
    const QString packet = dir.filePath("packet.xmp");
    QFile xmp(packet);
    ASSERT_TRUE(xmp.open(QIODevice::WriteOnly));
    xmp.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
              "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
              " <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
              " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
              " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
              " exif:GPSTimeStamp='14:58:24Z'>\n"
              " </rdf:Description>\n"
              "</rdf:RDF></x:xmpmeta>\n" + QByteArray(400, ' ') + "\n<?xpacket end='w'?>");
    xmp.close();
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-xmp<=" + packet, file}), 0);
    const qint64 sizeBefore = QFileInfo(file).size();

    PhotoMetadata::writeInPlace(fullSave(), file);

    ASSERT_GT(QFileInfo(file).size(), sizeBefore) << "the save took the appending road";
    // The earlier packet stays in the file as unreferenced bytes: the current one is read out.
    QProcess read;
    read.start("exiftool", {"-b", "-XMP", file});
    ASSERT_TRUE(read.waitForFinished(30000));
    const QByteArray current = read.readAllStandardOutput();
    EXPECT_TRUE(current.contains("exif:GPSTimeStamp='14:58:24Z'")) << current.toStdString();
    EXPECT_EQ(exifTool(file)["XMP-dc:Description"].toString(), fullSaveCaption);
}
