/*
 * Checks that saving and undoing photo metadata changes the tags asked for and leaves other tags
 * and the image data as they were. Most tests take one path: makeImage builds a file in a
 * temporary folder, a copy or snapshot of it is kept, PhotoMetadata::writeInPlace or restore
 * changes the file, and the result is read back through PhotoMetadata and through ExifTool as a
 * second reader. The copy or snapshot has to be taken before the write, which changes the file
 * itself. The parameterised suites repeat this for a list of file extensions, and the plain tests
 * cover what belongs to one format or library.
 */
#include "metadata_test_support.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cmath>
#include <thread>

namespace corvalen::test {
namespace {

using Text = MetadataEdit<QString>;

// One parameter of the suites. The name serves as the file's suffix and as the end of the gtest
// name, so it must be unique and made of letters, digits or underscores. Two spellings of one
// format are separate entries, because code that chooses by suffix has to accept both.
struct Extension {
    const char* name;
    FixtureFormat format;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Extension.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Extension& extension, std::ostream* os)
{
    *os << extension.name;
}

// The order matters: the WithThumbnails suite picks its formats by index, 0, 4 and 5, which are
// jpg, png and heic here. An entry added before those moves the indexes.
const Extension extensions[] = {{"jpg", FixtureFormat::jpeg}, {"jpeg", FixtureFormat::jpeg},
                                {"tif", FixtureFormat::tiff}, {"tiff", FixtureFormat::tiff},
                                {"png", FixtureFormat::png},  {"heic", FixtureFormat::heic},
                                {"heif", FixtureFormat::heic}};

// How the image data of a rewritten file compares with the original's.
void expectSameImageData(const QString& original, const QString& rewritten, FixtureFormat format)
{
    // An ASSERT that fails in here returns from this helper only; the calling test goes on with
    // its next statement.
    switch (format) {
    case FixtureFormat::jpeg: {
        const QByteArray scan = jpegScanData(fileBytes(original));
        // Without this check two files in which no scan data was found would compare as equal.
        ASSERT_FALSE(scan.isEmpty());
        EXPECT_TRUE(scan == jpegScanData(fileBytes(rewritten))) << "the JPEG scan data changed";
        break;
    }
    case FixtureFormat::tiff:
    case FixtureFormat::png: {
        const int pages = pageCount(original);
        // Compared before the loop, so that the rewritten file is not asked for a page it does not
        // have.
        ASSERT_EQ(pageCount(rewritten), pages);
        for (int page = 0; page < pages; ++page) {
            const QImage before = storedPixels(original, page);
            // Two null images are equal to QImage, so a page that cannot be decoded has to be
            // caught here.
            ASSERT_FALSE(before.isNull());
            EXPECT_TRUE(before == storedPixels(rewritten, page)) << "page " << page << " changed";
        }
        break;
    }
    case FixtureFormat::heic:
        // Equal item bytes show that the image was not coded anew; equal pixels show that the file
        // around those items still leads a decoder to the same picture.
        expectSameHeifItems(fileBytes(original), fileBytes(rewritten));
        EXPECT_TRUE(storedPixels(original) == storedPixels(rewritten));
        break;
    }
}

// gtest makes a new object of this class for each test, so each one starts with an empty folder of
// its own and stems such as "scan" and "original" can be used again from test to test.
class MetadataWriter : public ::testing::TestWithParam<Extension> {
protected:
    // True for both "heic" and "heif", which share one fixture format.
    bool isHeif() const { return GetParam().format == FixtureFormat::heic; }

    // A file with every kind of tag: camera EXIF, IPTC, XMP, GPS, an orientation and a thumbnail;
    // a TIFF has three pages.
    QString richFile(const QString& stem = QStringLiteral("scan"))
    {
        ImageFixture fixture;
        fixture.format = GetParam().format;
        fixture.pages = fixture.format == FixtureFormat::tiff ? 3 : 1;
        // Not the 8 that the left turn of fullSave leads to, so a rotation that was never written
        // shows up.
        fixture.orientation = 6;
        fixture.thumbnail = fixture.format != FixtureFormat::tiff;
        // Both coordinates are positive while the latitude of fullSave is negative, so a save has
        // to change the reference letter from N to S as well as the numbers.
        fixture.tags = cameraTags() + iptcTags() + xmpTags() + gpsTags(48.8583701, 2.2944813);
        return makeImage(path(stem), fixture);
    }

    QString bareFile(const QString& stem = QStringLiteral("bare"))
    {
        ImageFixture fixture;
        fixture.format = GetParam().format;
        return makeImage(path(stem), fixture);
    }

    // The suffix comes from the parameter: with "heic" the stem "scan" gives scan.heic in the
    // temporary folder. Copies made through it keep the suffix of their original.
    QString path(const QString& stem) const { return m_dir.filePath(stem + u'.' + QLatin1String(GetParam().name)); }
    QString folder() const { return m_dir.path(); }

    // QFile::copy does not overwrite, so the stem must be new within the test. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    QString copyOf(const QString& file, const QString& stem)
    {
        const QString copy = path(stem);
        EXPECT_TRUE(QFile::copy(file, copy));
        return copy;
    }

private:
    // Removes the folder and the files in it when the test object goes.
    QTemporaryDir m_dir;
};

// The expected values follow from fullSave. Its date has a month but no day, which is stored as
// the 15th: 1987 and 6 with the clock 00:01:00 become 1987:06:15 00:01:00 in EXIF, 1987-06-15 in
// IPTC and 1987-06-15T00:01:00 in XMP. The caption loses the blanks and the line break around it.
TEST_P(MetadataWriter, SaveSetsEveryManagedTagAsReadByUsAndByExifTool)
{
    const QString file = richFile();
    const QString original = copyOf(file, QStringLiteral("original"));
    PhotoMetadata::writeInPlace(fullSave(), file);

    const MetadataSnapshot tags = PhotoMetadata::snapshot(file);
    EXPECT_EQ(tags.exifDateTimeOriginal, QString("1987:06:15 00:01:00"));
    // The fixture has the fraction 123, which belongs to the old time. Left in place it would be
    // read as part of the new one.
    EXPECT_EQ(tags.exifSubSecTimeOriginal, std::nullopt);
    EXPECT_EQ(tags.exifOffsetTimeOriginal, std::nullopt);
    // HEIF has no IPTC block.
    EXPECT_EQ(tags.iptcDateCreated, isHeif() ? std::nullopt : std::optional(QString("1987-06-15")));
    // IPTC gets the date alone, even though the write carries a clock.
    EXPECT_EQ(tags.iptcTimeCreated, std::nullopt);
    EXPECT_EQ(tags.iptcCaptionAbstract, isHeif() ? std::nullopt : std::optional(fullSaveCaption));
    EXPECT_EQ(tags.tiffImageDescription, fullSaveCaption);
    EXPECT_EQ(tags.xmpPhotoshopDateCreated, QString("1987-06-15T00:01:00"));
    EXPECT_EQ(tags.xmpExifDateTimeOriginal, QString("1987-06-15T00:01:00"));
    EXPECT_EQ(tags.xmpCreateDate, QString("1987-06-15T00:01:00"));
    EXPECT_EQ(tags.xmpDescription, fullSaveCaption);
    ASSERT_TRUE(tags.gps);
    // The points are given to seven decimals, so a tolerance of 1e-8 is a tenth of the last digit:
    // a value off by one in that digit fails.
    EXPECT_NEAR(tags.gps->latitude(), -33.8688197, 1e-8);
    EXPECT_NEAR(tags.gps->longitude(), 151.2092955, 1e-8);
    EXPECT_TRUE(tags.gpsDictionaryPresent);
    EXPECT_EQ(tags.orientation, 8);

    // The results come in the order of the paths: index 0 is the untouched copy, index 1 the saved
    // file.
    const QList<QJsonObject> exif = exifTool({original, file});
    const QJsonObject& after = exif[1];
    EXPECT_EQ(after["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
    EXPECT_FALSE(after.contains("ExifIFD:SubSecTimeOriginal"));
    EXPECT_FALSE(after.contains("ExifIFD:OffsetTimeOriginal"));
    EXPECT_FALSE(after.contains("IPTC:TimeCreated"));
    if (!isHeif()) {
        EXPECT_EQ(after["IPTC:DateCreated"].toString(), "1987:06:15");
        EXPECT_EQ(after["IPTC:Caption-Abstract"].toString(), fullSaveCaption);
    }
    EXPECT_EQ(after["IFD0:ImageDescription"].toString(), fullSaveCaption);
    EXPECT_EQ(after["XMP-dc:Description"].toString(), fullSaveCaption);
    for (const char* key : {"XMP-photoshop:DateCreated", "XMP-exif:DateTimeOriginal", "XMP-xmp:CreateDate"})
        EXPECT_EQ(after[key].toString(), "1987:06:15 00:01:00") << key;
    // The GPS group holds the latitude without a sign and leaves the sign to the letter:
    // 33.8688197 with S means -33.8688197. The XMP values further down are read with the sign in
    // the number.
    EXPECT_NEAR(after["GPS:GPSLatitude"].toDouble(), 33.8688197, 1e-8);
    EXPECT_EQ(after["GPS:GPSLatitudeRef"].toString(), "S");
    EXPECT_NEAR(after["GPS:GPSLongitude"].toDouble(), 151.2092955, 1e-8);
    EXPECT_EQ(after["GPS:GPSLongitudeRef"].toString(), "E");
    EXPECT_EQ(after["GPS:GPSVersionID"].toString(), "2 3 0 0");
    EXPECT_NEAR(after["XMP-exif:GPSLatitude"].toDouble(), -33.8688197, 1e-8);
    EXPECT_NEAR(after["XMP-exif:GPSLongitude"].toDouble(), 151.2092955, 1e-8);
    EXPECT_EQ(after["IFD0:Orientation"].toInt(), 8);
    EXPECT_EQ(after["XMP-tiff:Orientation"].toInt(), 8);
    if (isHeif()) {
        EXPECT_EQ(after["QuickTime:Rotation"].toInt(), 90); // anticlockwise, as irot counts
    }

    // Camera make, other XMP, other GPS tags, the thumbnail: as they were.
    EXPECT_EQ(unmanagedTags(exif[0]), unmanagedTags(after)) << differences(unmanagedTags(exif[0]), unmanagedTags(after));
    // The comparison above would also hold if neither file had an altitude; this shows that the
    // fixture had one and that the save kept it.
    EXPECT_EQ(after["GPS:GPSAltitude"].toInt(), 120);
    expectSameImageData(original, file, GetParam().format);
    // A write works through a hidden sibling file, which must be gone once the write has returned.
    EXPECT_TRUE(scratchFiles(folder()).isEmpty());
}

// A TIFF's second directory is its second page: the thumbnail cases are the other formats.
class MetadataWriterThumbnail : public MetadataWriter {};

TEST_P(MetadataWriterThumbnail, EmbeddedThumbnailStays)
{
    const QString file = richFile();
    const QString original = copyOf(file, QStringLiteral("original"));
    PhotoMetadata::writeInPlace(fullSave(), file);
    if (isHeif()) {
        // A HEIF thumbnail is an image of its own, kept as it was (expectSameHeifItems).
        const auto thumbnails = [](const QString& path) {
            heif_context* context = heif_context_alloc();
            heif_image_handle* primary = nullptr;
            int count = -1;
            // The second call runs only if the file could be read. If either fails, count stays
            // -1, so a file that does not open is told apart from one with 0 thumbnails.
            if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok
                && heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok)
                count = heif_image_handle_get_number_of_thumbnails(primary);
            heif_image_handle_release(primary);
            heif_context_free(context);
            return count;
        };
        EXPECT_EQ(thumbnails(file), 1);
        return;
    }
    // -b makes ExifTool give the thumbnail's data; without it the text would only describe the
    // data by its size, and a changed picture of equal size would pass.
    const QList<QJsonObject> thumbnail = exifTool({original, file}, {"-b", "-IFD1:ThumbnailImage"});
    // A tag missing from both files would compare as equal in the next check.
    EXPECT_FALSE(thumbnail[0]["IFD1:ThumbnailImage"].toString().isEmpty());
    EXPECT_EQ(thumbnail[0]["IFD1:ThumbnailImage"], thumbnail[1]["IFD1:ThumbnailImage"]);
}

TEST_P(MetadataWriter, UndoGivesBackTheOriginalTags)
{
    const QString file = richFile();
    const QString original = copyOf(file, QStringLiteral("original"));
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    PhotoMetadata::writeInPlace(fullSave(), file);
    // Shows that the save changed something; otherwise an undo that does nothing would pass the
    // rest of the test.
    ASSERT_NE(PhotoMetadata::snapshot(file), before);

    PhotoMetadata::restore(before, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), before);
    const QList<QJsonObject> exif = exifTool({original, file});
    EXPECT_EQ(unmanagedTags(exif[0]), unmanagedTags(exif[1])) << differences(unmanagedTags(exif[0]), unmanagedTags(exif[1]));
    // Every managed tag reads as it did; only XMP counterparts of restored native tags may be new.
    for (const QString& key : exif[0].keys()) {
        // The GPS version is 2.3.0.0 whenever a point is written.
        if (isManagedKey(key) && key != QLatin1String("GPS:GPSVersionID")) {
            // The loop runs over the keys of the original, so a key that is new in the restored
            // file is not looked at, while one that got lost compares against an undefined value
            // and fails.
            EXPECT_EQ(exif[0][key], exif[1][key]) << key.toStdString();
        }
    }
    expectSameImageData(original, file, GetParam().format);
    EXPECT_TRUE(scratchFiles(folder()).isEmpty());
}

// The bytes of a text tag as the file stores them, read with Exiv2.
std::optional<std::string> storedText(const QString& path, const std::string& key)
{
    // Goes past PhotoMetadata on purpose: its texts are already decoded, so they cannot show
    // whether the file holds Latin-1 or UTF-8 bytes.
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    // The prefix decides which key class to build, since Exiv2 throws when an IptcKey or ExifKey
    // gets a key of another family. rfind with position 0 looks at the start of the key only.
    if (key.rfind("Iptc.", 0) == 0) {
        const auto it = image->iptcData().findKey(Exiv2::IptcKey(key));
        // No value means that the tag is not there, which differs from a tag with an empty text.
        return it == image->iptcData().end() ? std::nullopt : std::optional(it->toString());
    }
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? std::nullopt : std::optional(it->toString());
}

// Older files hold Latin-1 texts; an undo writes them back as they were, not as UTF-8, and takes
// away the UTF-8 mark that the save gave an IPTC block.
TEST_P(MetadataWriter, UndoWritesEachTextInTheBytesItWasRead)
{
    ImageFixture fixture;
    fixture.format = GetParam().format;
    // \xfc is ü and \xe9 is é in Latin-1. Followed by "l" or a blank they are not valid UTF-8, so
    // a reader can tell that the text is no UTF-8. A hex escape runs on over the letters a to f,
    // so take care when changing the character after one.
    fixture.tags = {{"Exif.Image.ImageDescription", "Familie M\xfcller"},
                    {"Iptc.Application2.Caption", "Caf\xe9 Central"},
                    {"Iptc.Application2.City", "Vienna"}};
    const QString file = makeImage(path(QStringLiteral("latin1")), fixture);
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    EXPECT_EQ(before.tiffImageDescription, QStringLiteral("Familie Müller"));
    MetadataWrite write;
    // Latin-1 has no room for the Japanese characters, so this caption forces the IPTC block to
    // UTF-8 and gives the undo a mark to take away.
    write.caption = Text::set(QStringLiteral("Köln, 東京"));
    PhotoMetadata::writeInPlace(write, file);
    PhotoMetadata::restore(before, file);

    EXPECT_EQ(PhotoMetadata::snapshot(file), before);
    if (!isHeif()) { // Exiv2 0.27 does not open HEIF files
        EXPECT_EQ(storedText(file, "Exif.Image.ImageDescription"), "Familie M\xfcller");
        EXPECT_EQ(storedText(file, "Iptc.Application2.Caption"), "Caf\xe9 Central");
        // The fixture had no character set, so after the undo there must be none again, or the
        // Latin-1 bytes would be read as UTF-8.
        EXPECT_EQ(storedText(file, "Iptc.Envelope.CharacterSet"), std::nullopt);
    }
}

TEST_P(MetadataWriter, SaveAndUndoOnABareFileLeaveNoTrace)
{
    const QString file = bareFile();
    const QString original = copyOf(file, QStringLiteral("original"));
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    // No managed tag; a TIFF's first directory is its image's own.
    MetadataSnapshot bare;
    bare.exifPresent = GetParam().format == FixtureFormat::tiff;
    EXPECT_EQ(before, bare);
    PhotoMetadata::writeInPlace(fullSave(), file);
    // Makes sure that the save did write before the undo is judged.
    EXPECT_EQ(PhotoMetadata::read(file).caption, fullSaveCaption);

    PhotoMetadata::restore(before, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), bare);
    const QList<QJsonObject> exif = exifTool({original, file});
    QJsonObject wasBare = metadataOnly(exif[0]);
    QJsonObject isBare = metadataOnly(exif[1]);
    // Unlike unmanagedTags, this leaves the managed keys in the comparison, because after the undo
    // a bare file must have none of them. keys() returns a list of its own, so removing entries
    // does not disturb the loop.
    for (QJsonObject* tags : {&wasBare, &isBare}) {
        for (const QString& key : tags->keys()) {
            if (isLayoutKey(key))
                tags->remove(key);
        }
    }
    EXPECT_EQ(wasBare, isBare) << differences(wasBare, isBare);
}

// Every warning of ExifTool's validation, one a line.
QString validationWarnings(const QString& path)
{
    QProcess exiftool;
    // -a lets repeated tags through, without which one warning would hide the others; -s3 prints
    // the values without their names.
    exiftool.start("exiftool", {"-validate", "-warning", "-a", "-s3", path});
    exiftool.waitForFinished();
    return QString::fromUtf8(exiftool.readAllStandardOutput());
}

// The EXIF directory a save creates carries the tags the standard requires, as ExifTool's would,
// and so does a JPEG's first directory; the ones a file already has stay as they are. (A TIFF's
// first directory is its image's own, whose resolution Exiv2 keeps as the file has it.)
TEST(MetadataWriterExif, ANewExifDirectoryHasItsRequiredTags)
{
    QTemporaryDir dir;
    for (const FixtureFormat format : {FixtureFormat::jpeg, FixtureFormat::tiff, FixtureFormat::png}) {
        ImageFixture fixture;
        fixture.format = format;
        const QString name = format == FixtureFormat::jpeg ? "bare.jpg" : format == FixtureFormat::tiff ? "bare.tif" : "bare.png";
        const QString file = makeImage(dir.filePath(name), fixture);
        // A scanner's first directory without an EXIF one; its resolution stays.
        fixture.tags = {{"Exif.Image.XResolution", "300/1"}, {"Exif.Image.Make", "Scanner Co."}};
        const QString scanned = makeImage(dir.filePath("scanned-" + name), fixture);
        // The first file starts without tags, the second with a first directory but no EXIF one,
        // so the save has to create the EXIF directory in both.
        for (const QString& path : {file, scanned}) {
            SCOPED_TRACE(path.toStdString());
            PhotoMetadata::writeInPlace(fullSave(), path);
            const QString warnings = validationWarnings(path);
            // A JPEG fails on any warning of a missing required tag. The other two formats fail
            // only if the warnings also name ExifIFD: a PNG that merely lacks a tag in its first
            // directory passes.
            EXPECT_FALSE(warnings.contains("Missing required")
                         && (format == FixtureFormat::jpeg || warnings.contains("ExifIFD")))
                << warnings.toStdString();
            const QJsonObject exif = exifTool(path);
            EXPECT_EQ(exif["ExifIFD:ExifVersion"].toString(), "0232");
            EXPECT_EQ(exif["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
            if (format != FixtureFormat::tiff) {
                // The scanned file was given XResolution alone, yet 300 is expected on both sides,
                // not 300 by 72. The bare file gets 72 for both.
                EXPECT_EQ(exif["IFD0:XResolution"].toInt(), path == scanned ? 300 : 72);
                EXPECT_EQ(exif["IFD0:YResolution"].toInt(), path == scanned ? 300 : 72);
            }
            // A missing key reads as an empty string, so for the bare file this checks that no
            // Make was added.
            EXPECT_EQ(exif["IFD0:Make"].toString(), path == scanned ? "Scanner Co." : "");
        }
    }
}

TEST_P(MetadataWriter, CopyModeWritesTheDestinationAndLeavesTheSource)
{
    const QString source = richFile();
    // Taken before the write, so that a change to the source would show.
    const QByteArray sourceBytes = fileBytes(source);
    const QString destination = path(QStringLiteral("copy"));
    PhotoMetadata::write(fullSave(), source, destination);
    EXPECT_EQ(fileBytes(source), sourceBytes);
    EXPECT_EQ(PhotoMetadata::snapshot(destination).tiffImageDescription, fullSaveCaption);
    expectSameImageData(source, destination, GetParam().format);

    // Nothing to write: an exact copy.
    const QString plain = path(QStringLiteral("plain"));
    PhotoMetadata::write(MetadataWrite(), source, plain);
    EXPECT_EQ(fileBytes(plain), sourceBytes);
    EXPECT_TRUE(scratchFiles(folder()).isEmpty());
}

TEST_P(MetadataWriter, NothingToWriteInPlaceTouchesNothing)
{
    const QString file = richFile();
    const QByteArray bytes = fileBytes(file);
    const QDateTime modified = QFileInfo(file).lastModified();
    // Puts time between creating the file and the call, so that a rewrite would get a later
    // modification time. Comparing the bytes alone would miss a rewrite with equal content.
    QThread::msleep(20);
    PhotoMetadata::writeInPlace(MetadataWrite(), file);
    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    EXPECT_TRUE(scratchFiles(folder()).isEmpty());
}

TEST_P(MetadataWriter, ClearedCaptionRemovesEveryCaptionTag)
{
    const QString file = richFile();
    MetadataWrite write;
    // Nothing is left of this text once it is trimmed, and an empty caption counts as a cleared
    // one: its tags are removed, not stored empty.
    write.caption = Text::set(QStringLiteral(" \n "));
    PhotoMetadata::writeInPlace(write, file);
    const MetadataSnapshot tags = PhotoMetadata::snapshot(file);
    EXPECT_EQ(tags.iptcCaptionAbstract, std::nullopt);
    EXPECT_EQ(tags.tiffImageDescription, std::nullopt);
    EXPECT_EQ(tags.xmpDescription, std::nullopt);
    EXPECT_EQ(PhotoMetadata::read(file).caption, std::nullopt);
    const QJsonObject exif = exifTool(file);
    for (const char* key : {"IPTC:Caption-Abstract", "IFD0:ImageDescription", "XMP-dc:Description"})
        EXPECT_FALSE(exif.contains(key)) << key;
    // The dates were not part of the write.
    EXPECT_EQ(tags.exifDateTimeOriginal, QString("2019:03:04 05:06:07"));
    EXPECT_EQ(tags.exifSubSecTimeOriginal, QString("123"));
}

TEST_P(MetadataWriter, ClearedPlaceRemovesTheWholeGpsGroup)
{
    const QString file = richFile();
    MetadataWrite write;
    write.place = MetadataEdit<GeoPoint>::clear();
    PhotoMetadata::writeInPlace(write, file);
    const MetadataSnapshot tags = PhotoMetadata::snapshot(file);
    EXPECT_EQ(tags.gps, std::nullopt);
    EXPECT_FALSE(tags.gpsDictionaryPresent);
    // Looks for the prefixes rather than for single tags, so the altitude and the map datum of the
    // fixture must go too, not just the coordinates.
    for (const QString& key : exifTool(file).keys()) {
        EXPECT_FALSE(key.startsWith("GPS:")) << key.toStdString();
        EXPECT_FALSE(key.startsWith("XMP-exif:GPS")) << key.toStdString();
    }
}

// The counterpart of clearing the place. A snapshot can say that there is a GPS group but no point
// in it; restoring that removes the coordinates and their letters and keeps the rest, where a
// cleared place takes the group as a whole.
TEST_P(MetadataWriter, RestoringAGpsGroupWithoutAPointKeepsTheRestOfTheGroup)
{
    const QString file = richFile();
    MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    // Drops the point only; gpsDictionaryPresent stays true, and this pair of values is what the
    // test is about.
    snapshot.gps.reset();
    ASSERT_TRUE(snapshot.gpsDictionaryPresent);
    PhotoMetadata::restore(snapshot, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), snapshot);
    const QJsonObject exif = exifTool(file);
    EXPECT_FALSE(exif.contains("GPS:GPSLatitude"));
    EXPECT_FALSE(exif.contains("GPS:GPSLongitudeRef"));
    EXPECT_EQ(exif["GPS:GPSAltitude"].toInt(), 120);
    EXPECT_EQ(exif["GPS:GPSMapDatum"].toString(), "WGS-84");
}

TEST_P(MetadataWriter, ClearedOrientationIsRemoved)
{
    const QString file = richFile();
    MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    ASSERT_EQ(snapshot.orientation, 6);
    // An orientation without a value in the snapshot means that the file had none, so restore has
    // to remove the tag rather than leave the 6 alone.
    snapshot.orientation.reset();
    PhotoMetadata::restore(snapshot, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, std::nullopt);
    EXPECT_EQ(PhotoMetadata::read(file).rotation, std::nullopt);
    const QJsonObject exif = exifTool(file);
    EXPECT_FALSE(exif.contains("IFD0:Orientation"));
    EXPECT_FALSE(exif.contains("XMP-tiff:Orientation"));
    if (isHeif()) {
        // HEIF keeps its turn in the container, where no orientation means no turn. toInt gives 0
        // for a missing key too, so a rotation of 0 and no rotation at all both pass.
        EXPECT_EQ(exif["QuickTime:Rotation"].toInt(), 0);
    }
}

TEST_P(MetadataWriter, KeepsTheFilesPermissions)
{
    const QString file = richFile();
    // Readable by the group but not by others, a mode that a newly created file seldom has by
    // default, so a save that puts a new file in the old one's place must carry the mode over.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file, mode));
    PhotoMetadata::writeInPlace(fullSave(), file);
    // Qt also reports what the current user may do in the User flags. They are not part of mode
    // and are masked out before comparing.
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), mode);
}

INSTANTIATE_TEST_SUITE_P(AllExtensions, MetadataWriter, ::testing::ValuesIn(extensions),
                         [](const auto& info) { return std::string(info.param.name); });
// This suite runs just the tests declared under its own name; those of the base class are not run
// again. The indexes stand for jpg, png and heic.
INSTANTIATE_TEST_SUITE_P(WithThumbnails, MetadataWriterThumbnail,
                         ::testing::Values(extensions[0], extensions[4], extensions[5]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetadataWriterTiff, EveryPageOfALongMultiPageTiffStays)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::tiff;
    fixture.pages = 7; // Exiv2 by itself keeps four
    fixture.tags = cameraTags();
    const QString file = makeImage(dir.filePath("pages.tif"), fixture);
    const QString original = dir.filePath("original.tif");
    ASSERT_TRUE(QFile::copy(file, original));
    ASSERT_EQ(pageCount(file), 7);
    PhotoMetadata::writeInPlace(fullSave(), file);
    // Checks the number of pages first and then the pixels of each page against the copy.
    expectSameImageData(original, file, FixtureFormat::tiff);
    const QJsonObject exif = exifTool(file);
    // Directories and page numbers both count from 0, so the seventh page is IFD6 with page 6 of
    // 7.
    EXPECT_EQ(exif["IFD6:PageNumber"].toString(), "6 7");
    EXPECT_EQ(PhotoMetadata::snapshot(file).tiffImageDescription, fullSaveCaption);
}

// Newer PNGs carry EXIF in an eXIf chunk (ExifTool writes one); Exiv2 reads it and writes the EXIF
// back as one "Raw profile" chunk, so no stale copy is left.
// The chunk types of a PNG file in order, a text chunk with its keyword ("zTXt Raw profile type exif").
QStringList pngChunks(const QByteArray& png)
{
    QStringList chunks;
    // The first chunk follows the 8 bytes of the PNG signature. A chunk is 4 bytes of length, 4 of
    // type, its data and 4 of checksum, so the next one starts 12 + size further on: an IHDR at 8
    // with 13 bytes of data is followed by a chunk at 33. The loop stops when fewer than 12 bytes
    // are left.
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype size = qFromBigEndian<quint32>(png.constData() + pos);
        QString chunk = QString::fromLatin1(png.mid(pos + 4, 4));
        // Matches tEXt, zTXt and iTXt. Their data starts with a keyword of at most 79 bytes that
        // ends in a zero byte; the smaller of size and 79 keeps a short chunk's checksum out of
        // it.
        if (chunk.endsWith(QLatin1String("Xt")))
            chunk += u' ' + QString::fromLatin1(png.mid(pos + 8, std::min<qsizetype>(size, 79)).split('\0').first());
        chunks << chunk;
        pos += 12 + size;
    }
    return chunks;
}

// EXIF goes into one standard eXIf chunk before the image data, in the byte order it had; the
// hex-encoded text chunk that most readers ignore goes, and the XMP stays in its iTXt chunk.
TEST(MetadataWriterPng, ExifGoesIntoOneExifChunkBeforeTheImageData)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::png;
    const QString standard = makeImage(dir.filePath("exif-chunk.png"), fixture);
    // The # makes ExifTool take 3 as the stored number instead of looking for a description of
    // that text.
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-ExifIFD:DateTimeOriginal=2001:02:03 04:05:06",
                                             "-IFD0:Orientation#=3", "-IFD0:Artist=Ana Costa", standard}),
              0);
    ASSERT_TRUE(pngChunks(fileBytes(standard)).contains("eXIf"));
    EXPECT_EQ(PhotoMetadata::snapshot(standard).exifDateTimeOriginal, QString("2001:02:03 04:05:06"));
    EXPECT_EQ(PhotoMetadata::read(standard).rotation, PhotoRotation::upsideDown);
    fixture.tags = cameraTags() + xmpTags();
    const QString rawProfile = makeImage(dir.filePath("raw-profile.png"), fixture);
    // Confirms that the second file starts out with the text chunk, so that its absence after the
    // save means something.
    ASSERT_TRUE(pngChunks(fileBytes(rawProfile)).contains("zTXt Raw profile type exif"));

    for (const QString& file : {standard, rawProfile}) {
        SCOPED_TRACE(file.toStdString());
        // ExifTool wrote the first file's EXIF big-endian (MM), while the second file's is
        // little-endian (II). With one of each, a writer that always used the same order would
        // fail.
        const QByteArray byteOrder = file == standard ? "MM" : "II";
        PhotoMetadata::writeInPlace(fullSave(), file);
        const QByteArray png = fileBytes(file);
        const QStringList chunks = pngChunks(png);
        EXPECT_EQ(chunks.count("eXIf"), 1) << chunks.join(", ").toStdString();
        // indexOf gives -1 for a chunk that is not there, which would pass as smaller, so this
        // check leans on the count before it.
        EXPECT_LT(chunks.indexOf("eXIf"), chunks.indexOf("IDAT"));
        EXPECT_EQ(chunks.filter("Raw profile type exif"), QStringList());
        EXPECT_TRUE(chunks.contains("iTXt XML:com.adobe.xmp"));
        // The four letters of the chunk type are followed by its data, which begins with the two
        // letters of the byte order.
        EXPECT_EQ(png.mid(png.indexOf("eXIf") + 4, 2), byteOrder);

        const QJsonObject exif = exifTool(file, {"-a"});
        EXPECT_EQ(exif["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
        EXPECT_EQ(exif["IFD0:Orientation"].toInt(), 8);
        EXPECT_EQ(exif["XMP-xmp:CreateDate"].toString(), "1987:06:15 00:01:00");
        const QString warnings = exifTool(file, {"-a", "-validate", "-warning"})["ExifTool:Warning"].toString();
        EXPECT_FALSE(warnings.contains("PNG")) << warnings.toStdString();
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, 8);
    }
    // The save does not touch the artist, so it must have moved along into the new chunk.
    EXPECT_EQ(exifTool(standard)["IFD0:Artist"].toString(), "Ana Costa");
}

// Some writers leave stray bytes between two segments; decoders and Exiv2 skip them to the next marker.
TEST(MetadataWriterJpeg, StrayBytesBetweenSegmentsAreNoDamage)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.tags = cameraTags();
    const QByteArray whole = fileBytes(makeImage(dir.filePath("whole.jpg"), fixture));
    ASSERT_EQ(whole.mid(2, 2), "\xff\xe0");
    QByteArray bytes = whole;
    // The length field of the first segment is at 4, after the start marker and the segment's own
    // marker, and counts its own two bytes. A length of 16 thus puts the next segment at 4 + 16 =
    // 20. The casts are needed where char is signed: a byte from 0x80 up would turn negative.
    const qsizetype afterFirstSegment = 4 + ((uchar(bytes[4]) << 8) | uchar(bytes[5]));
    bytes.insert(afterFirstSegment, QByteArray(2, '\0'));
    const QString file = dir.filePath("padded.jpg");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    // Writes out what QFile still buffers, so that the save below reads the complete file.
    out.close();

    PhotoMetadata::writeInPlace(fullSave(), file);
    EXPECT_EQ(PhotoMetadata::snapshot(file).exifDateTimeOriginal, QString("1987:06:15 00:01:00"));
    EXPECT_TRUE(jpegScanData(fileBytes(file)) == jpegScanData(whole));
}

TEST(MetadataWriterGps, RoundTripsSevenDecimalsOfADegree)
{
    QTemporaryDir dir;
    const QString file = makeImage(dir.filePath("gps.jpg"), ImageFixture());
    // Values just inside the limits, the smallest step of seven decimals on either side of zero,
    // an ordinary place, the limits themselves, and 0, 0, which must come back as a point and not
    // as a missing one. They go into one file in turn, so each must replace the one before, its
    // letters included.
    const GeoPoint points[] = {{89.9999999, -179.9999999}, {-0.0000001, 0.0000001}, {52.5200066, 13.4049540},
                               {-90, 180}, {0, 0}};
    for (const GeoPoint& point : points) {
        MetadataWrite write;
        write.place = MetadataEdit<GeoPoint>::set(point);
        PhotoMetadata::writeInPlace(write, file);
        const std::optional<GeoPoint> read = PhotoMetadata::read(file).place;
        ASSERT_TRUE(read);
        // Half a unit of the seventh decimal: a value this close still rounds to the decimals that
        // were written.
        EXPECT_NEAR(read->latitude(), point.latitude(), 5e-8);
        EXPECT_NEAR(read->longitude(), point.longitude(), 5e-8);
        const QJsonObject exif = exifTool(file);
        const double sign = exif["GPS:GPSLatitudeRef"].toString() == "S" ? -1 : 1;
        EXPECT_NEAR(sign * exif["GPS:GPSLatitude"].toDouble(), point.latitude(), 5e-8);
        EXPECT_NEAR(exif["XMP-exif:GPSLongitude"].toDouble(), point.longitude(), 5e-8);
    }
}

TEST(MetadataWriterIptc, NonAsciiCaptionIsMarkedUtf8AndTheMarkGoesWithIt)
{
    QTemporaryDir dir;
    const QString file = makeImage(dir.filePath("iptc.jpg"), ImageFixture());
    MetadataWrite write;
    write.caption = Text::set(QStringLiteral("Café in Zürich, 東京"));
    PhotoMetadata::writeInPlace(write, file);
    QJsonObject exif = exifTool(file);
    EXPECT_EQ(exif["IPTC:Caption-Abstract"].toString(), QStringLiteral("Café in Zürich, 東京"));
    // ESC % G is the ISO 2022 sequence that announces UTF-8.
    EXPECT_EQ(exif["IPTC:CodedCharacterSet"].toString(), "\x1b%G");

    // A block of Latin-1 text without a mark keeps being Latin-1.
    ImageFixture latin1;
    latin1.tags = {{"Iptc.Application2.City", "M\xfcnchen"}};
    const QString other = makeImage(dir.filePath("latin1.jpg"), latin1);
    // This text fits into Latin-1, so the block can stay as it is. One block has one character
    // set: UTF-8 bytes next to the old city, or a mark added to it, would garble one of the two
    // texts.
    write.caption = Text::set(QStringLiteral("Grüße"));
    PhotoMetadata::writeInPlace(write, other);
    exif = exifTool(other);
    EXPECT_EQ(exif["IPTC:City"].toString(), QStringLiteral("München"));
    EXPECT_EQ(exif["IPTC:Caption-Abstract"].toString(), QStringLiteral("Grüße"));
    EXPECT_EQ(PhotoMetadata::snapshot(other).iptcCaptionAbstract, QStringLiteral("Grüße"));

    write.caption = Text::clear();
    PhotoMetadata::writeInPlace(write, file);
    EXPECT_FALSE(exifTool(file).contains("IPTC:CodedCharacterSet"));
}

// Exiv2 writes the dates and times it reads in its own form: a DigitalCreationTime without a zone
// came back with "+0000". A save and its undo keep every IPTC dataset we do not manage as stored.
TEST(MetadataWriterIptc, UnmanagedDatasetsKeepTheFormTheyWereStoredIn)
{
    QTemporaryDir dir;
    // The time in dataset 63 has no zone and the one in 60 has just hours and minutes, forms that
    // a writer would easily complete on its own. The version needs its length given, since its
    // first byte is zero and would end a C string.
    const QByteArray iptc = iptcDataSet(2, 0, QByteArray("\0\x04", 2)) + iptcDataSet(2, 62, "19870615")
                            + iptcDataSet(2, 63, "095434") + iptcDataSet(2, 60, "1030") + iptcDataSet(2, 25, "Oma");
    const QString file = dir.filePath("times.jpg");
    {
        // The braces close the file, and so write out its buffer, before ExifTool reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(withIptcBlock(fileBytes(makeImage(dir.filePath("plain.jpg"), ImageFixture())), iptc));
    }
    const QJsonObject original = exifTool(file);
    ASSERT_EQ(original["IPTC:DigitalCreationTime"].toString(), "09:54:34");
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    PhotoMetadata::writeInPlace(fullSave(), file);
    const QJsonObject saved = exifTool(file);
    for (const char* key : {"IPTC:DigitalCreationTime", "IPTC:DigitalCreationDate", "IPTC:TimeCreated", "IPTC:Keywords",
                            "IPTC:ApplicationRecordVersion"}) {
        // TimeCreated is a managed tag that a save of the date removes, so it is compared only
        // after the undo, when it must be back.
        if (QLatin1String(key) != QLatin1String("IPTC:TimeCreated")) {
            EXPECT_EQ(saved[key], original[key]) << key;
        }
    }
    EXPECT_EQ(saved["IPTC:Caption-Abstract"].toString(), fullSaveCaption);

    PhotoMetadata::restore(before, file);
    EXPECT_EQ(PhotoMetadata::snapshot(file), before);
    const QJsonObject undone = exifTool(file);
    for (const char* key : {"IPTC:DigitalCreationTime", "IPTC:TimeCreated", "IPTC:DigitalCreationDate", "IPTC:Keywords"}) {
        EXPECT_EQ(undone[key], original[key]) << key;
    }
}

// Photoshop's MD5 digest of the IPTC block tells readers whether the IPTC changed behind the XMP's
// back: a save brings it up to date, and gives none to a file without one.
TEST(MetadataWriterIptc, ThePhotoshopDigestFollowsTheNewBlock)
{
    QTemporaryDir dir;
    for (const FixtureFormat format : {FixtureFormat::jpeg, FixtureFormat::tiff}) {
        ImageFixture fixture;
        fixture.format = format;
        fixture.tags = cameraTags() + iptcTags() + xmpTags();
        const QString file = makeImage(dir.filePath(format == FixtureFormat::jpeg ? "digest.jpg" : "digest.tif"), fixture);
        const QString without = dir.filePath(format == FixtureFormat::jpeg ? "plain.jpg" : "plain.tif");
        // The copy has to be made before ExifTool adds the digest to the other file.
        ASSERT_TRUE(QFile::copy(file, without));
        ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original", "-IPTCDigest=new", file}), 0);
        const QString digest = exifTool(file)["Photoshop:IPTCDigest"].toString();
        // An MD5 digest has 16 bytes, shown as 32 hex digits.
        ASSERT_EQ(digest.size(), 32);

        PhotoMetadata::writeInPlace(fullSave(), file);
        PhotoMetadata::writeInPlace(fullSave(), without);
        const QJsonObject warnings = exifTool(file, {"-validate", "-warning", "-a"});
        // When validating, ExifTool compares the digest with the IPTC block it finds, so a stale
        // one shows as a warning that names it.
        EXPECT_FALSE(warnings["ExifTool:Warning"].toString().contains("IPTCDigest"))
            << warnings["ExifTool:Warning"].toString().toStdString();
        // The save changed the date and the caption in the block, so the old digest cannot still
        // hold.
        EXPECT_NE(exifTool(file)["Photoshop:IPTCDigest"].toString(), digest);
        EXPECT_FALSE(exifTool(without).contains("Photoshop:IPTCDigest"));

        MetadataWrite clearCaption;
        clearCaption.caption = Text::clear();
        // Taking a dataset out alters the block as well, so the digest has to follow a removal
        // just as it follows a new text.
        PhotoMetadata::writeInPlace(clearCaption, file);
        EXPECT_FALSE(exifTool(file, {"-validate", "-warning", "-a"})["ExifTool:Warning"].toString().contains("IPTCDigest"));
    }
}

// The primary image's extent (ispe) as stored; libheif 1.15 gives it as the handle's size.
QSize heifExtent(const QString& path)
{
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    QSize extent;
    // If either call fails, the extent stays an invalid QSize, which equals no real size and fails
    // the caller's check.
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok)
        extent = QSize(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle));
    heif_image_handle_release(handle);
    heif_context_free(context);
    return extent;
}

// libheif tells no orientation; ours comes from the irot and imir boxes, as libheif applies them.
TEST(MetadataWriterHeif, OrientationComesFromTheTransformBoxesAndStaysWhenLeft)
{
    QTemporaryDir dir;
    // Runs through the eight EXIF orientations, the mirrored ones included, each in a file of its
    // own.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ImageFixture fixture;
        fixture.format = FixtureFormat::heic;
        // Sides of different length, so that an extent stored after the turn would show as 16 by
        // 32.
        fixture.size = QSize(32, 16);
        fixture.orientation = orientation;
        const QString file = makeImage(dir.filePath(QString("o%1.heic").arg(orientation)), fixture);
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, orientation);
        const QImage stored = storedPixels(file);

        MetadataWrite caption;
        caption.caption = Text::set(QStringLiteral("turned"));
        PhotoMetadata::writeInPlace(caption, file);
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, orientation);
        EXPECT_TRUE(stored == storedPixels(file)) << orientation;

        // A new orientation applies to the stored pixels, which stay as they are.
        MetadataWrite turn;
        // The rotation replaces the orientation and does not add to it: a file that starts at 3
        // ends at 6 just like one that starts at 1.
        turn.rotation = PhotoRotation::right;
        PhotoMetadata::writeInPlace(turn, file);
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, 6);
        // Orientation 6 is a quarter turn clockwise, and HEIF counts anticlockwise, hence 270.
        EXPECT_EQ(exifTool(file)["QuickTime:Rotation"].toInt(), 270);
        // The extent is the size before the turn, as HEIF wants (libheif 1.15 writes it turned).
        EXPECT_EQ(heifExtent(file), QSize(32, 16)) << orientation;
        EXPECT_TRUE(stored == storedPixels(file)) << orientation;
    }
}

TEST(MetadataWriterHeif, KeepsAlphaAndTheColourProfile)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::heic;
    fixture.alpha = true;
    fixture.iccProfile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(fixture.iccProfile.isEmpty());
    const QString file = makeImage(dir.filePath("alpha.heic"), fixture);
    const QString original = dir.filePath("original.heic");
    ASSERT_TRUE(QFile::copy(file, original));
    PhotoMetadata::writeInPlace(fullSave(), file); // turns it left

    const QImage before = shownHeifPixels(original);
    const QImage after = shownHeifPixels(file);
    ASSERT_TRUE(after.hasAlphaChannel());
    // QTransform turns clockwise on an image, so 270 degrees is the quarter turn to the left that
    // fullSave asks for. The picture as shown, alpha included, must match the turned original
    // exactly.
    EXPECT_TRUE(before.transformed(QTransform().rotate(270)) == after);
    const QList<QJsonObject> icc = exifTool({original, file}, {"-b", "-ICC_Profile"});
    // Two missing profiles would compare as equal in the next check.
    EXPECT_FALSE(icc[0].value("ICC_Profile:ICC_Profile").toString().isEmpty());
    EXPECT_EQ(icc[0].value("ICC_Profile:ICC_Profile"), icc[1].value("ICC_Profile:ICC_Profile"));
}

// Each thread has a file of its own, so what the threads share is the writer and the libraries
// under it, and the test is about calls that overlap there.
TEST(MetadataWriterThreads, WritesFromSeveralThreadsAtOnce)
{
    QTemporaryDir dir;
    std::vector<QString> files;
    for (int i = 0; i < 8; ++i) {
        ImageFixture fixture;
        fixture.format = i % 2 ? FixtureFormat::png : FixtureFormat::jpeg;
        fixture.tags = xmpTags();
        files.push_back(makeImage(dir.filePath(QString("t%1.%2").arg(i).arg(i % 2 ? "png" : "jpg")), fixture));
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (const QString& file : files) {
        // The path is copied into the thread while the counter is shared, so the counter has to
        // outlive the threads; they are joined before it is read.
        threads.emplace_back([&failures, file] {
            for (int round = 0; round < 5; ++round) {
                MetadataWrite write = fullSave();
                write.caption = Text::set(QString("round %1").arg(round));
                // An exception that leaves a thread's function would end the whole test program,
                // so it is counted here and checked after the join.
                try {
                    PhotoMetadata::writeInPlace(write, file);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // One thread does the five rounds of a file in order, so the last caption, of round 4, must be
    // the one left.
    for (const QString& file : files)
        EXPECT_EQ(PhotoMetadata::snapshot(file).xmpDescription, QString("round 4"));
}

TEST(MetadataWriterScratch, ScratchSiblingIsAHiddenFileWithAnUpperCaseUuid)
{
    const QString uuid = QStringLiteral("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}");
    const QString scratch = PhotoMetadata::scratchSibling(QStringLiteral("/photos/IMG_1.heic"));
    // The name keeps the folder and the suffix and starts with a dot. scratchFiles searches for
    // this same prefix: if one changed without the other, the checks for leftover files would find
    // nothing and pass.
    EXPECT_TRUE(QRegularExpression("^/photos/\\.corvalen-write-" + uuid + "\\.heic$").match(scratch).hasMatch())
        << scratch.toStdString();
    // Two calls for one path must differ, so that two writes do not meet in one scratch file.
    EXPECT_NE(scratch, PhotoMetadata::scratchSibling(QStringLiteral("/photos/IMG_1.heic")));
    const QString bare = PhotoMetadata::scratchSibling(QStringLiteral("/photos/README"));
    EXPECT_TRUE(QRegularExpression("^/photos/\\.corvalen-write-" + uuid + "$").match(bare).hasMatch())
        << bare.toStdString();
}

// Exiv2 updates an EXIF structure in place when the new values fit, and then hands back nothing.
TEST(MetadataWriterHeif, ASecondSaveThatFitsInPlaceKeepsTheExif)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::heic;
    fixture.tags = cameraTags();
    const QString file = makeImage(dir.filePath("a.heic"), fixture);
    MetadataWrite write;
    write.date = PartialDate::make(1987, 6);
    PhotoMetadata::writeInPlace(write, file);
    EXPECT_EQ(exifTool(file)["IFD0:Make"].toString(), "Corvalen Test Camera Co.");
    // The new date text is as long as the old one, so the EXIF structure can be updated where it
    // is, the case in which a writer might take the missing result for an empty EXIF.
    write.date = PartialDate::make(1988, 7);
    PhotoMetadata::writeInPlace(write, file);
    EXPECT_EQ(exifTool(file)["IFD0:Make"].toString(), "Corvalen Test Camera Co.");
    // Without a clock the time is midnight, and the missing day again becomes the 15th.
    EXPECT_EQ(exifTool(file)["ExifIFD:DateTimeOriginal"].toString(), "1988:07:15 00:00:00");
}

} // namespace
} // namespace corvalen::test
