/*
 * Takes sample camera files through a metadata save and its undo, with ExifTool as an independent
 * second reader. Each sample becomes three files in a temporary folder: the original, the saved
 * copy and the undone copy, which are then compared by tags, bytes and image content. The undo
 * needs both the snapshot taken before the save and the record the save returns, so those steps
 * must keep their order. Changes to unmanaged tags fail the test unless a table of exceptions
 * allows them.
 */
#include "metadata_test_support.h"

#include "metadata/image_format.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace corvalen::test {
namespace {

QString samplesFolder()
{
    return QStringLiteral(CORVALEN_CAMERA_SAMPLES_DIR);
}

// A missing folder gives an empty list here and no error; the count test at the end catches that.
// Sorting by name keeps the test order steady.
std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    for (const QString& name : QDir(samplesFolder()).entryList(QDir::Files, QDir::Name)) {
        if (name != QLatin1String("README.md")) // where the samples come from, not a sample
            names.push_back(name.toStdString());
    }
    return names;
}

// A file whose format is not recognised counts as JPEG, as does a format without a case here.
FixtureFormat formatOf(const QString& path)
{
    switch (detectImageFormat(path).value_or(ImageFormat::jpeg)) {
    case ImageFormat::tiff: return FixtureFormat::tiff;
    case ImageFormat::png: return FixtureFormat::png;
    case ImageFormat::heif: return FixtureFormat::heic;
    default: return FixtureFormat::jpeg;
    }
}

// Captures what the process writes to standard error while it lives.
class StandardErrorCapture {
public:
    // dup keeps a second descriptor for the real standard error, which the destructor needs to put
    // it back.
    StandardErrorCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO))
    {
        // Text buffered earlier goes to the real standard error first, or it would turn up in the
        // capture.
        std::fflush(stderr);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        // Flushed before the switch back, so that late text still goes to the file and not to the
        // terminal.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        std::fclose(m_file);
    }
    std::string text()
    {
        std::fflush(stderr);
        // After dup2 the file and standard error share one offset, so ftell gives the number of
        // bytes written so far. Rewinding moves that offset to 0 and reading everything brings it
        // back to the end.
        std::string out(size_t(std::ftell(m_file)), '\0');
        std::rewind(m_file);
        out.resize(std::fread(out.data(), 1, out.size(), m_file));
        return out;
    }

private:
    FILE* m_file;
    int m_saved;
};

// Our reader and ExifTool read the managed tags alike.
void expectReadersAgree(const MetadataSnapshot& ours, const QJsonObject& exif, bool heif)
{
    // An absent tag becomes nullopt and not an empty string, so a missing caption and an empty one
    // stay different.
    const auto text = [&](const char* key) -> std::optional<QString> {
        if (!exif.contains(key))
            return std::nullopt;
        return exif[key].toVariant().toString();
    };
    EXPECT_EQ(ours.exifDateTimeOriginal, text("ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(ours.tiffImageDescription, text("IFD0:ImageDescription"));
    // IPTC and orientation are compared only for files other than HEIF. Of the IPTC date only its
    // presence is compared, not its value.
    if (!heif) {
        EXPECT_EQ(ours.iptcCaptionAbstract, text("IPTC:Caption-Abstract"));
        EXPECT_EQ(ours.iptcDateCreated.has_value(), exif.contains("IPTC:DateCreated"));
    }
    EXPECT_EQ(ours.xmpDescription, text("XMP-dc:Description"));
    for (const auto& [date, key] : {std::pair{&ours.xmpPhotoshopDateCreated, "XMP-photoshop:DateCreated"},
                                    {&ours.xmpExifDateTimeOriginal, "XMP-exif:DateTimeOriginal"},
                                    {&ours.xmpCreateDate, "XMP-xmp:CreateDate"}}) {
        EXPECT_EQ(date->has_value(), exif.contains(key)) << key;
        // A date that only one reader finds has already failed above; the values are compared only
        // when both have one.
        if (*date && exif.contains(key)) {
            EXPECT_EQ(exifToolDate(**date), exif[key].toString()) << key;
        }
    }
    // Half a position counts as none: ExifTool must report both latitude and longitude.
    ASSERT_EQ(ours.gps.has_value(), exif.contains("GPS:GPSLatitude") && exif.contains("GPS:GPSLongitude"));
    if (ours.gps) {
        // The letter alone decides the sign: 33.87 with S gives -33.87, and std::abs keeps a value
        // that is already negative from changing the result. A missing letter counts as north or
        // east.
        const double north = exif["GPS:GPSLatitudeRef"].toString().toUpper() == "S" ? -1 : 1;
        const double east = exif["GPS:GPSLongitudeRef"].toString().toUpper() == "W" ? -1 : 1;
        EXPECT_NEAR(ours.gps->latitude(), north * std::abs(exif["GPS:GPSLatitude"].toDouble()), 1e-6);
        EXPECT_NEAR(ours.gps->longitude(), east * std::abs(exif["GPS:GPSLongitude"].toDouble()), 1e-6);
    }
    if (!heif && exif.contains("IFD0:Orientation")) {
        EXPECT_EQ(ours.orientation, exif["IFD0:Orientation"].toInt());
    }
}

// A tag we do not manage leaves the file as it came in. These are the changes a save cannot avoid,
// each with its reason; everything else must read the same after a save and after its undo.
struct Unavoidable {
    QRegularExpression keys;
    const char* reason;
    bool onlyAdded; // the tag may appear where it was absent, never change
    bool afterUndo; // also allowed after the undo
};

// The patterns match whole keys, so IFD0:XResolution is covered but the same tag in another
// directory is not. The flags let these tags appear after a save but require them to be gone after
// the undo.
const Unavoidable unavoidable[] = {
    {QRegularExpression(QStringLiteral("^(ExifIFD:(ExifVersion|ComponentsConfiguration|FlashpixVersion|ColorSpace|"
                                       "ExifImageWidth|ExifImageHeight)|IFD0:(XResolution|YResolution|"
                                       "ResolutionUnit|YCbCrPositioning))$")),
     "the EXIF standard requires these of an EXIF directory (and a JPEG's first one) that the save created",
     true, false},
};

// The unmanaged tags, without the layout, with the IPTC groups merged into one (sorted values).
QJsonObject comparable(const QJsonObject& tags)
{
    // Turns a numbered group such as IPTC2: into IPTC:, so it does not matter which block holds a
    // value.
    static const QRegularExpression iptcGroup(QStringLiteral("^IPTC\\d+:"));
    QJsonObject kept;
    QMap<QString, QStringList> iptc;
    const QJsonObject unmanaged = unmanagedTags(tags);
    for (auto it = unmanaged.begin(); it != unmanaged.end(); ++it) {
        QString key = it.key();
        key.replace(iptcGroup, QStringLiteral("IPTC:"));
        if (key.startsWith(QLatin1String("IPTC:"))) {
            const QString value = it.value().toVariant().toString();
            // A value found in several blocks counts once. With the sorting below, "b" in one
            // block and "a", "b" in another compare equal to "a", "b" in a single one.
            if (!iptc[key].contains(value))
                iptc[key].append(value);
        } else {
            kept.insert(key, it.value());
        }
    }
    for (auto it = iptc.begin(); it != iptc.end(); ++it) {
        it->sort();
        kept.insert(it.key(), QJsonArray::fromStringList(*it));
    }
    return kept;
}

// The unmanaged tags that changed beyond what the table allows.
std::string unexpectedChanges(const QJsonObject& original, const QJsonObject& rewritten, bool afterUndo)
{
    const QJsonObject before = comparable(original);
    const QJsonObject after = comparable(rewritten);
    // Keys from both sides, so that tags which vanished are noticed as well as new or changed
    // ones.
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    std::string out;
    for (const QString& key : keys) {
        if (before.value(key) == after.value(key))
            continue;
        const bool allowed = std::any_of(std::begin(unavoidable), std::end(unavoidable), [&](const Unavoidable& u) {
            // IFD0:XResolution appearing after a save is allowed. Changing from 72 to 300 is not,
            // because it was there before, and neither is remaining after the undo.
            return u.keys.match(key).hasMatch() && (!u.onlyAdded || !before.contains(key)) && (!afterUndo || u.afterUndo);
        });
        if (!allowed)
            out += key.toStdString() + ": " + before.value(key).toVariant().toString().toStdString() + " -> "
                   + after.value(key).toVariant().toString().toStdString() + "\n";
    }
    return out;
}

class CameraSample : public ::testing::TestWithParam<std::string> {};

// Each real file, copied, takes a save and its undo.
TEST_P(CameraSample, TakesASaveAndItsUndo)
{
    QTemporaryDir dir;
    const QString name = QString::fromStdString(GetParam());
    const QString original = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(samplesFolder() + u'/' + name, original));
    // A copy takes over the permissions of its source, so a read-only sample would give files that
    // cannot be written. Set before the next copy, this carries over to the saved file as well.
    QFile::setPermissions(original, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString saved = dir.filePath("saved-" + name);
    const QString undone = dir.filePath("undone-" + name);
    ASSERT_TRUE(QFile::copy(original, saved));
    const FixtureFormat format = formatOf(original);
    const bool heif = format == FixtureFormat::heic;

    const MetadataSnapshot before = PhotoMetadata::snapshot(original);
    // A file that is no whole image (one has only its EXIF segment) is refused and left alone.
    if (exifTool(original)["ExifTool:Warning"].toString().contains("format error")) {
        const QByteArray bytes = fileBytes(saved);
        EXPECT_THROW(PhotoMetadata::writeInPlace(fullSave(), saved), MetadataError);
        EXPECT_EQ(fileBytes(saved), bytes);
        EXPECT_TRUE(scratchFiles(dir.path()).isEmpty());
        return;
    }
    std::optional<ReplacedMetadata> replaced;
    {
        StandardErrorCapture stderrCapture;
        replaced = PhotoMetadata::writeInPlace(fullSave(), saved);
        // The undo works on a copy of the saved file, so that both states remain for the
        // comparisons below.
        ASSERT_TRUE(QFile::copy(saved, undone));
        PhotoMetadata::restore(before, replaced, undone);
        EXPECT_EQ(stderrCapture.text(), "") << "Exiv2 or libheif spoke on the terminal";
    }

    // The results come in the order of the paths: 0 is the original, 1 the saved file and 2 the
    // undone one.
    const QList<QJsonObject> exif = exifTool({original, saved, undone});
    const MetadataSnapshot afterSave = PhotoMetadata::snapshot(saved);
    EXPECT_EQ(afterSave.tiffImageDescription, fullSaveCaption);
    EXPECT_EQ(afterSave.exifDateTimeOriginal, QString("1987:06:15 00:01:00"));
    EXPECT_EQ(afterSave.orientation, 8);
    expectReadersAgree(before, exif[0], heif);
    expectReadersAgree(afterSave, exif[1], heif);
    EXPECT_EQ(PhotoMetadata::snapshot(undone), before);
    expectReadersAgree(PhotoMetadata::snapshot(undone), exif[2], heif);

    EXPECT_EQ(unexpectedChanges(exif[0], exif[1], false), "") << "after the save";
    EXPECT_EQ(unexpectedChanges(exif[0], exif[2], true), "") << "after the undo";

    // The bytes the save replaced go back as they were; a TIFF gets its tags back.
    if (format != FixtureFormat::tiff) {
        EXPECT_TRUE(replaced.has_value());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(fileBytes(undone) == fileBytes(original)) << "not byte for byte as before";
    }
    if (format == FixtureFormat::jpeg) {
        EXPECT_TRUE(jpegScanData(fileBytes(original)) == jpegScanData(fileBytes(saved)));
        EXPECT_TRUE(jpegScanData(fileBytes(original)) == jpegScanData(fileBytes(undone)));
    } else if (!heif) {
        EXPECT_TRUE(storedPixels(original) == storedPixels(saved));
        EXPECT_TRUE(storedPixels(original) == storedPixels(undone));
    } else {
        expectSameHeifItems(fileBytes(original), fileBytes(saved));
        expectSameHeifItems(fileBytes(original), fileBytes(undone));
        EXPECT_TRUE(storedPixels(original) == storedPixels(saved));
        // Turned a quarter from upright: libvips opens it the other way round.
        const QSize upright = vipsSize(original);
        ASSERT_GT(upright.width(), 0);
        // The size check below holds only for a sample that starts upright: 4000x3000 then opens
        // as 3000x4000 once saved with orientation 8.
        ASSERT_EQ(before.orientation.value_or(1), 1);
        EXPECT_EQ(vipsSize(saved), upright.transposed());
        EXPECT_EQ(vipsSize(undone), upright);
    }
    EXPECT_TRUE(scratchFiles(dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, CameraSample, ::testing::ValuesIn(sampleNames()), [](const auto& info) {
    std::string name = info.param;
    // gtest does not take dots or dashes in names, so "a-1.jpg" becomes "a_1_jpg". File names that
    // differ only in such characters would clash.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
});

// Adding or removing a sample means changing this number too.
TEST(CameraSamples, AllFortyOneAreThere)
{
    EXPECT_EQ(sampleNames().size(), 41u);
}

} // namespace
} // namespace corvalen::test
