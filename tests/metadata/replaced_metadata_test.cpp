/*
 * Builds image files, several with metadata laid out by hand, saves over them and undoes the save,
 * to check that unmanaged data survives and that the original comes back. The builders nest:
 * resources go into a Photoshop segment, XMP text into a packet and then into a JPEG segment or
 * PNG chunk, and the result is inserted into a fixture image. A table pairs such builders with
 * optional checks, and one parameterised test runs every row. The order is fixed: snapshot, save,
 * checks on the saved file, then restore with both the snapshot and what the save returned. A
 * separate test hands restore data that belongs to a file of another format.
 */
#include "metadata_test_support.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <functional>
#include <zlib.h>

namespace corvalen::test {
namespace {

// --- Building odd files by hand (Exiv2 would tidy what they are about) ---

QByteArray xmpPacket(const QString& namespaces, const QString& attributes, const QString& elements = {})
{
    // The attributes land on the rdf:Description tag itself and the elements inside it. The 400
    // spaces before the closing marker are padding, which lets a writer change the packet without
    // changing its length.
    return (QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Hand Written 1.0\">\n"
                           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                           "  <rdf:Description ")
            + namespaces + u' ' + attributes + QStringLiteral(">\n") + elements
            + QStringLiteral("  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n")
            + QString(400, u' ') + QStringLiteral("\n<?xpacket end=\"w\"?>"))
        .toUtf8();
}

// The length is big-endian and counts its own two bytes but not the marker: a payload of 300 bytes
// gives 302, written as 01 2E. Two bytes hold at most 65535, so the payload may have up to 65533.
QByteArray jpegSegment(char marker, const QByteArray& payload)
{
    const qsizetype length = payload.size() + 2;
    return QByteArray("\xff", 1) + marker + char(length >> 8) + char(length & 0xff) + payload;
}

// Offset 2 is just after the start-of-image marker, so the new segments come before all those the
// JPEG already has.
QByteArray withJpegSegments(QByteArray jpeg, const QByteArray& segments)
{
    jpeg.insert(2, segments);
    return jpeg;
}

// The 29 bytes include the zero that ends the identifier; without the explicit length it would be
// lost.
QByteArray jpegXmp(const QByteArray& packet)
{
    return jpegSegment('\xe1', QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// The five zeros after the keyword are its terminator, the flag for uncompressed text, the
// compression method, and an empty language tag and translated keyword. The CRC covers type and
// data but not the length, hence the skip of 4 bytes. The header chunk is 12 + 13 = 25 bytes long
// and follows the 8-byte signature.
QByteArray pngWithXmp(QByteArray png, const QByteArray& packet)
{
    const QByteArray data = QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += "iTXt" + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4))),
                          crc.data());
    png.insert(8 + 25, chunk + crc); // after the header chunk
    return png;
}

// The two zeros after the id are an empty name, padded to an even length. Data of odd length gets
// a padding byte that the size does not count: 5 bytes of data make 4 + 2 + 2 + 4 + 5 + 1 = 18
// bytes, with a size of 5.
QByteArray resource(quint16 id, const QByteArray& data)
{
    QByteArray bytes = QByteArray("8BIM", 4) + char(id >> 8) + char(id & 0xff) + QByteArray(2, '\0');
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), size.data());
    bytes += size + data;
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

// A Photoshop segment with its resources; every digest is of the file's first IPTC record.
QByteArray photoshopSegment(const QByteArray& resources)
{
    return jpegSegment('\xed', QByteArray("Photoshop 3.0\0", 14) + resources);
}

// The digest is the MD5 of the record's bare bytes, without the resource header around them.
QByteArray digestOf(const QByteArray& record)
{
    return resource(0x0425, QCryptographicHash::hash(record, QCryptographicHash::Md5));
}

// The two records hold different datasets, so a check can tell which of them a tag came from. The
// version data starts with a zero byte and therefore needs its explicit length.
const QByteArray credit = iptcDataSet(2, 0, QByteArray("\0\4", 2)) + iptcDataSet(2, 110, "Credit where it is due");
const QByteArray byline = iptcDataSet(2, 0, QByteArray("\0\4", 2)) + iptcDataSet(2, 80, "A by-line");

const QString exifNs = QStringLiteral("xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"");
const QString tiffNs = QStringLiteral("xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"");
// XMP writes a coordinate as degrees, then minutes with the hemisphere: 48,51.502200N is 48 +
// 51.5022 / 60 = 48.85837 degrees north.
const QString xmpOnlyPlace = QStringLiteral(
    "exif:GPSLatitude=\"48,51.502200N\" exif:GPSLongitude=\"2,17.668878E\" exif:GPSMapDatum=\"WGS-84\" "
    "exif:GPSTimeStamp=\"2002-07-13T14:58:24Z\" exif:GPSVersionID=\"2.2.0.0\" tiff:Orientation=\"6\"");

// make may put working files into the directory, but not under the names "original" and "file",
// which the test uses itself. A row without a check still goes through the general comparisons.
struct Row {
    const char* name;
    FixtureFormat format;
    std::function<QByteArray(QTemporaryDir&)> make;
    // What the save must leave as it was, checked on the saved file.
    std::function<void(const QString& original, const QString& saved)> check = nullptr;
};

QByteArray plain(QTemporaryDir& dir, FixtureFormat format, const Tags& tags = {})
{
    ImageFixture fixture;
    fixture.format = format;
    fixture.tags = tags;
    return fileBytes(makeImage(dir.filePath("plain"), fixture));
}

QByteArray jpegWithXmp(QTemporaryDir& dir, const QString& namespaces, const QString& attributes)
{
    return withJpegSegments(plain(dir, FixtureFormat::jpeg, cameraTags()), jpegXmp(xmpPacket(namespaces, attributes)));
}

// The first expectation is needed because a tag missing from both files would compare as equal.
void expectSameTags(const QString& original, const QString& saved, const QStringList& keys)
{
    const QList<QJsonObject> tags = exifTool({original, saved});
    for (const QString& key : keys) {
        EXPECT_TRUE(tags[0].contains(key)) << key.toStdString();
        EXPECT_EQ(tags[0][key], tags[1][key]) << key.toStdString();
    }
}

// Searches the raw bytes of the file, since a parsed value would not show how the packet spells
// it.
void expectPacketHolds(const QString& saved, const QByteArray& text)
{
    EXPECT_TRUE(fileBytes(saved).contains(text)) << text.toStdString();
}

const Row rows[] = {
    {"JpegPlaceAndOrientationOnlyInXmp", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) { return jpegWithXmp(dir, exifNs + u' ' + tiffNs, xmpOnlyPlace); },
     [](const QString& original, const QString& saved) {
         // ExifTool lists exif:GPSTimeStamp as GPSDateTime. Latitude, longitude and orientation
         // are left out because the save sets new ones.
         expectSameTags(original, saved, {"XMP-exif:GPSMapDatum", "XMP-exif:GPSDateTime", "XMP-exif:GPSVersionID"});
     }},
    {"PngOrientationOnlyInXmp", FixtureFormat::png,
     [](QTemporaryDir& dir) {
         return pngWithXmp(plain(dir, FixtureFormat::png), xmpPacket(exifNs + u' ' + tiffNs, xmpOnlyPlace));
     }},
    {"JpegIptcInTheSecondOfTwoPhotoshopSegments", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) {
         // This segment has a digest but no IPTC record; the record stands in the next one, so a
         // save has to look beyond the first segment to find it.
         const QByteArray first = photoshopSegment(resource(0x040d, QByteArray("\0\0\0\x1e", 4)) + digestOf(credit));
         const QByteArray second = photoshopSegment(resource(0x0404, credit) + digestOf(credit));
         return withJpegSegments(plain(dir, FixtureFormat::jpeg), first + second);
     },
     [](const QString&, const QString& saved) {
         const QJsonObject tags = exifTool(saved);
         EXPECT_EQ(tags["IPTC:Credit"].toString(), "Credit where it is due");
         EXPECT_EQ(tags["IPTC:Caption-Abstract"].toString(), fullSaveCaption);
         EXPECT_FALSE(tags.contains("IPTC2:Credit")) << "a second record beside the first";
     }},
    {"JpegThreeSegmentsTwoIptcRecords", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) {
         const QByteArray first = photoshopSegment(resource(0x040d, QByteArray("\0\0\0\x1e", 4)) + digestOf(credit));
         const QByteArray second = photoshopSegment(resource(0x0404, credit) + digestOf(credit));
         const QByteArray third = photoshopSegment(resource(0x0404, byline) + digestOf(credit));
         return withJpegSegments(plain(dir, FixtureFormat::jpeg), first + second + third);
     },
     [](const QString& original, const QString& saved) {
         // ExifTool names the second record's group IPTC2. The caption belongs in the first
         // record, and the by-line has to stay in the second.
         expectSameTags(original, saved, {"IPTC:Credit", "IPTC2:By-line"});
         EXPECT_EQ(exifTool(saved)["IPTC:Caption-Abstract"].toString(), fullSaveCaption);
     }},
    {"JpegTimeOnlyGpsTimeStamp", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) { return jpegWithXmp(dir, exifNs, QStringLiteral("exif:GPSTimeStamp=\"14:58:24Z\"")); },
     [](const QString&, const QString& saved) { expectPacketHolds(saved, "exif:GPSTimeStamp=\"14:58:24Z\""); }},
    {"JpegAboutWithAUuid", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) {
         return jpegWithXmp(dir, QStringLiteral("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""),
                            QStringLiteral("rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\" xmp:Rating=\"3\""));
     },
     [](const QString&, const QString& saved) {
         expectPacketHolds(saved, "rdf:about=\"uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b\"");
         // The uuid has to stay in rdf:about and not turn into a property of its own.
         EXPECT_FALSE(exifTool(saved).contains("XMP-xmpMM:InstanceID"));
     }},
    {"JpegNamespaceSpeltAnotherWay", FixtureFormat::jpeg,
     [](QTemporaryDir& dir) {
         // This URI has no slash at its end, and the save must keep that spelling.
         return jpegWithXmp(dir, QStringLiteral("xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0\""),
                            QStringLiteral("MicrosoftPhoto:Rating=\"50\""));
     },
     [](const QString&, const QString& saved) {
         expectPacketHolds(saved, "xmlns:MicrosoftPhoto=\"http://ns.microsoft.com/photo/1.0\"");
     }},
    {"TiffPagesWithSubIfds", FixtureFormat::tiff,
     [](QTemporaryDir& dir) {
         ImageFixture fixture;
         fixture.format = FixtureFormat::png;
         // 144 rows at a page height of 48 make three pages. Each page is larger than a 16 × 16
         // tile, so the pyramid has reduced copies to store as SubIFDs.
         fixture.size = QSize(64, 144);
         const QString tall = makeImage(dir.filePath("tall.png"), fixture);
         const QString tiff = dir.filePath("pyramid.tif");
         QProcess vips;
         vips.start("vips", {"tiffsave", tall, tiff, "--page-height=48", "--pyramid", "--subifd", "--tile",
                             "--tile-width=16", "--tile-height=16"});
         vips.waitForFinished(-1);
         return fileBytes(tiff);
     },
     [](const QString& original, const QString& saved) {
         EXPECT_EQ(pageCount(saved), pageCount(original));
         const auto subImages = [](const QString& path) {
             return exifTool(path, {"-a"}).keys().filter(QRegularExpression("^SubIFD\\d*:ImageWidth$")).size();
         };
         // Without this, a file that has no sub-images at all would pass the comparison below.
         EXPECT_GT(subImages(original), 0);
         EXPECT_EQ(subImages(saved), subImages(original));
     }},
    {"HeicWithXmp", FixtureFormat::heic,
     [](QTemporaryDir& dir) { return plain(dir, FixtureFormat::heic, cameraTags() + xmpTags()); }},
    {"HeicWithoutXmp", FixtureFormat::heic,
     [](QTemporaryDir& dir) { return plain(dir, FixtureFormat::heic, cameraTags()); }},
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// Every warning of ExifTool's validation.
QStringList validationWarnings(const QString& path)
{
    // -s3 prints bare values, one to a line. The output also holds the summary line of -validate,
    // which the test filters out.
    QProcess exiftool;
    exiftool.start("exiftool", {"-validate", "-warning", "-a", "-s3", path});
    exiftool.waitForFinished(-1);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The tags as ExifTool lists them, every copy apart, without the file's own facts and the places of
// the data, which a rewritten file may move.
QJsonObject allTags(const QString& path)
{
    QJsonObject tags = metadataOnly(exifTool(path, {"-a"}));
    // keys() returns a separate list, so removing entries does not disturb the loop.
    for (const QString& key : tags.keys()) {
        if (isLayoutKey(key))
            tags.remove(key);
    }
    return tags;
}

class OddFile : public ::testing::TestWithParam<Row> {};

// A save and its undo: the save keeps what it does not manage and passes validation as the file
// did; the undo gives back the file byte for byte (a TIFF: every tag as it was).
TEST_P(OddFile, SaveKeepsWhatItDoesNotManageAndUndoGivesBackTheFile)
{
    QTemporaryDir dir;
    const Row& row = GetParam();
    const QString original = dir.filePath("original");
    const QString file = dir.filePath("file");
    {
        // The inner block closes the file, so everything is on disk before it is copied.
        QFile out(original);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.make(dir));
    }
    // The save works on the copy; the original stays untouched as the reference for warnings, tags
    // and bytes.
    ASSERT_TRUE(QFile::copy(original, file));
    const QStringList warningsBefore = validationWarnings(original);

    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    const std::optional<ReplacedMetadata> replaced = PhotoMetadata::writeInPlace(fullSave(), file);
    EXPECT_EQ(PhotoMetadata::read(file).caption, fullSaveCaption);
    for (const QString& warning : validationWarnings(file)) {
        // Matches summary lines such as "OK", "1 Warning" or "3 Warnings (2 minor)". Their numbers
        // may differ after a save, so only the warnings themselves are compared.
        static const QRegularExpression count(QStringLiteral("^(OK|\\d+ Warnings?( \\(\\d+ minor\\))?)$"));
        if (!count.match(warning).hasMatch()) {
            EXPECT_TRUE(warningsBefore.contains(warning)) << "new after the save: " << warning.toStdString();
        }
    }
    if (row.check)
        row.check(original, file);

    // replaced carries what is needed to put the old bytes back, and the snapshot serves when
    // those cannot be used.
    PhotoMetadata::restore(before, replaced, file);
    if (row.format == FixtureFormat::tiff) { // rebuilt by Exiv2
        const QJsonObject was = allTags(original);
        const QJsonObject is = allTags(file);
        EXPECT_EQ(was, is) << differences(was, is);
    } else {
        EXPECT_TRUE(replaced.has_value());
        EXPECT_TRUE(fileBytes(file) == fileBytes(original)) << "not byte for byte as before";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OddFile, ::testing::ValuesIn(rows), [](const auto& info) { return std::string(info.param.name); });

ImageFixture pngFixture()
{
    ImageFixture fixture;
    fixture.format = FixtureFormat::png;
    return fixture;
}

// A default fixture is a JPEG, which the format check in the test below relies on.
ImageFixture jpegFixture()
{
    return ImageFixture();
}

// A file the save did not leave as it was gets no bytes spliced into it: the tags go back instead.
TEST(ReplacedMetadata, BytesThatDoNotFitFallBackToTheTags)
{
    QTemporaryDir dir;
    const QString file = makeImage(dir.filePath("scan.png"), pngFixture());
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    const std::optional<ReplacedMetadata> replaced = PhotoMetadata::writeInPlace(fullSave(), file);
    ASSERT_TRUE(replaced);
    {
        QTemporaryFile notPng;
        ASSERT_TRUE(notPng.open());
        notPng.write("not a PNG");
        // Writing left the position at the end of the file.
        notPng.seek(0);
        EXPECT_FALSE(replaced->putBack(notPng, notPng.fileName()));
    }

    QFile::remove(file);
    makeImage(file, jpegFixture()); // another file took its place
    // This save gives the JPEG a caption of its own, while replaced still comes from the PNG.
    PhotoMetadata::writeInPlace(fullSave(), file);
    PhotoMetadata::restore(before, replaced, file);
    // The name still ends in .png, so this result has to come from the content.
    EXPECT_EQ(detectImageFormat(file), ImageFormat::jpeg);
    // The caption from the second save is gone, which shows that restore went on to the snapshot's
    // tags after it could not use the bytes.
    EXPECT_EQ(PhotoMetadata::snapshot(file).tiffImageDescription, std::nullopt);
}

} // namespace
} // namespace corvalen::test
