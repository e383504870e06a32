#include "metadata_test_support.h"

#include <QTemporaryDir>
#include <QTransform>

namespace corvalen::test {
namespace {

// How a viewer turns the stored pixels for an EXIF orientation without a mirror.
QTransform shown(int orientation)
{
    switch (orientation) {
    case 3: return QTransform().rotate(180);
    case 6: return QTransform().rotate(90);
    case 8: return QTransform().rotate(270);
    default: return QTransform();
    }
}

struct HeifCase {
    const char* name;
    Tags tags;
    std::optional<int> orientation = std::nullopt; // also gives the file an Exif item
    bool thumbnail = false;
    bool alpha = false;
    std::optional<HeifLayout> layout = std::nullopt; // libheif's own when absent
    QSize size{64, 48};                              // libheif 1.15 makes a grid of it; 64 × 64 and 128 × 64 not
};

void PrintTo(const HeifCase& heifCase, std::ostream* os)
{
    *os << heifCase.name;
}

const HeifCase heifCases[] = {
    {"Bare", {}},
    {"ExifXmpAndThumbnail", cameraTags() + xmpTags() + gpsTags(48.8583701, 2.2944813), 6, true},
    {"XmpOnly", xmpTags()},
    {"TurnedWithAlpha", cameraTags(), 6, false, true},
    {"TurnedWithoutGrid", cameraTags(), 6, true, false, std::nullopt, QSize(128, 64)},
    {"MetadataInIdatWideFieldsLargeBoxes", cameraTags() + xmpTags(), 3, true, false,
     HeifLayout{2, 8, 8, 0, true, true}},
    {"VersionZeroWithBaseOffsets", cameraTags() + xmpTags(), 8, true, false, HeifLayout{0, 0, 4, 4, false, false}},
};

class HeifRewrite : public ::testing::TestWithParam<HeifCase> {
protected:
    QString makeFile()
    {
        const HeifCase& heifCase = GetParam();
        ImageFixture fixture;
        fixture.format = FixtureFormat::heic;
        fixture.tags = heifCase.tags;
        fixture.orientation = heifCase.orientation;
        fixture.thumbnail = heifCase.thumbnail;
        fixture.alpha = heifCase.alpha;
        fixture.size = heifCase.size;
        const QString path = makeImage(m_dir.filePath("scan.heic"), fixture);
        if (heifCase.layout) {
            const QByteArray relaid = relaidHeif(fileBytes(path), *heifCase.layout);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(relaid) == relaid.size());
        }
        return path;
    }

    QTemporaryDir m_dir;
};

// Each step keeps the coded images byte for byte, reads back in libheif and libvips at the size
// its orientation gives, and shows the same pixels turned.
TEST_P(HeifRewrite, SaveTurnAndUndoKeepEveryImageAsItWas)
{
    const QString file = makeFile();
    const QByteArray original = fileBytes(file);
    const QImage originalPixels = shownHeifPixels(file);
    ASSERT_FALSE(originalPixels.isNull()) << "libheif cannot read the fixture";
    const MetadataSnapshot before = PhotoMetadata::snapshot(file);
    const int originalOrientation = before.orientation.value_or(1);
    const QTransform stored = shown(originalOrientation).inverted();
    const auto expectShownAs = [&](int orientation) {
        const QImage expected = originalPixels.transformed(stored * shown(orientation));
        expectSameHeifItems(original, fileBytes(file));
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation.value_or(1), orientation);
        EXPECT_TRUE(shownHeifPixels(file) == expected) << "libheif shows other pixels at orientation " << orientation;
        EXPECT_EQ(vipsSize(file), expected.size()) << orientation;
    };

    PhotoMetadata::writeInPlace(fullSave(), file); // turns it left
    expectShownAs(8);
    const MetadataSnapshot saved = PhotoMetadata::snapshot(file);
    EXPECT_EQ(saved.exifDateTimeOriginal, QString("1987:06:15 00:01:00"));
    EXPECT_EQ(saved.tiffImageDescription, fullSaveCaption);
    EXPECT_EQ(saved.xmpDescription, fullSaveCaption);
    const QJsonObject exif = exifTool(file);
    EXPECT_EQ(exif["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00");
    // ExifTool does not read an XMP item kept in the idat box, where the new packet now fits.
    const bool xmpInIdat = GetParam().layout && GetParam().layout->metadataInIdat;
    if (!xmpInIdat) {
        EXPECT_EQ(exif["XMP-dc:Description"].toString(), fullSaveCaption);
    }
    EXPECT_NEAR(exif["GPS:GPSLatitude"].toDouble(), 33.8688197, 1e-8);
    EXPECT_EQ(exif["QuickTime:Rotation"].toInt(), 90);
    const qint64 savedSize = QFileInfo(file).size();
    EXPECT_LT(savedSize, original.size() + 8192) << "only the metadata is new";

    MetadataWrite turn;
    turn.rotation = PhotoRotation::right;
    PhotoMetadata::writeInPlace(turn, file);
    expectShownAs(6);
    EXPECT_EQ(exifTool(file)["QuickTime:Rotation"].toInt(), 270);

    const qint64 turnedSize = QFileInfo(file).size();
    EXPECT_EQ(exifTool(file)["ExifIFD:DateTimeOriginal"].toString(), "1987:06:15 00:01:00") << "the turn kept the EXIF";

    PhotoMetadata::restore(before, file);
    expectShownAs(originalOrientation);
    EXPECT_EQ(PhotoMetadata::snapshot(file), before);

    // Saving and undoing again reuses the room the first writes made: the file does not keep growing.
    std::vector<qint64> sizes;
    for (int round = 0; round < 3; ++round) {
        PhotoMetadata::writeInPlace(fullSave(), file);
        PhotoMetadata::restore(before, file);
        sizes.push_back(QFileInfo(file).size());
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
    EXPECT_LT(sizes[0], std::max(savedSize, turnedSize) + 512);
    EXPECT_EQ(PhotoMetadata::snapshot(file), before);
    EXPECT_TRUE(scratchFiles(m_dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, HeifRewrite, ::testing::ValuesIn(heifCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A length of 0 means "to the end of the file" (libheif 1.15 does not read it): the new metadata that
// goes there must not join that item, whose length becomes explicit.
TEST(HeifRewriteLayout, AnItemThatRunsToTheEndOfTheFileKeepsItsData)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::heic;
    fixture.size = QSize(64, 64); // one coded image, no grid
    const QByteArray libheifLayout = fileBytes(makeImage(dir.filePath("libheif.heic"), fixture));
    const QString file = dir.filePath("scan.heic");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(relaidHeif(libheifLayout, HeifLayout{0, 4, 0, 0})) > 0);
    out.close();
    ASSERT_EQ(heifItems(fileBytes(file)).size(), 1u);

    PhotoMetadata::writeInPlace(fullSave(), file);
    expectSameHeifItems(libheifLayout, fileBytes(file));
    EXPECT_EQ(PhotoMetadata::snapshot(file).xmpDescription, fullSaveCaption);
    const QImage upright = shownHeifPixels(dir.filePath("libheif.heic"));
    EXPECT_TRUE(shownHeifPixels(file) == upright.transformed(QTransform().rotate(270)));
}

// An earlier version of ours wrote a turned image's transform before its (right) extent, which
// libheif 1.15 then reads as the turned size: libvips refused such files. Any save mends them.
TEST(HeifRewriteLayout, ATransformWrittenBeforeTheExtentMovesAfterIt)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::heic;
    fixture.size = QSize(128, 64); // one coded image, no grid
    fixture.orientation = 6;
    const QString file = makeImage(dir.filePath("scan.heic"), fixture);
    QByteArray bytes = fileBytes(file);
    // libheif 1.15 writes irot, then the turned extent: give it the coded size, as we did.
    const qsizetype ispe = bytes.indexOf("ispe", bytes.indexOf("irot"));
    ASSERT_GT(ispe, 0);
    const QByteArray width = bytes.mid(ispe + 8, 4);
    bytes.replace(ispe + 8, 4, bytes.mid(ispe + 12, 4));
    bytes.replace(ispe + 12, 4, width);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    ASSERT_NE(vipsSize(file), QSize(64, 128));

    MetadataWrite caption;
    caption.caption = MetadataEdit<QString>::set(QStringLiteral("mended"));
    PhotoMetadata::writeInPlace(caption, file);
    EXPECT_EQ(vipsSize(file), QSize(64, 128));
    EXPECT_EQ(shownHeifPixels(file).size(), QSize(64, 128));
    EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, 6);
}

// Old metadata is zeroed where it stood, moved or shortened: a caption taken out is gone from the file.
TEST(HeifRewriteLayout, RemovedTagsLeaveNoTraceInTheFile)
{
    QTemporaryDir dir;
    ImageFixture fixture;
    fixture.format = FixtureFormat::heic;
    fixture.tags = cameraTags() + xmpTags();
    const QString file = makeImage(dir.filePath("scan.heic"), fixture);
    MetadataWrite write = fullSave();
    write.caption = MetadataEdit<QString>::set(QStringLiteral("A private note"));
    PhotoMetadata::writeInPlace(write, file); // the blocks grow and move to the end
    write.caption = MetadataEdit<QString>::clear();
    PhotoMetadata::writeInPlace(write, file); // they shrink where they are
    EXPECT_FALSE(fileBytes(file).contains("A private note"));
    EXPECT_FALSE(fileBytes(file).contains("Camera description"));
    EXPECT_EQ(PhotoMetadata::read(file).caption, std::nullopt);
}

// The position of the first iloc box's version byte.
qsizetype ilocVersion(const QByteArray& bytes)
{
    return bytes.indexOf("iloc") + 4;
}

// Layouts the writer does not take apart are refused and the file is left as it was.
TEST(HeifRewriteRefusal, LayoutsItCannotRewriteAreLeftAlone)
{
    using Kind = MetadataError::Kind;
    struct Damage {
        const char* name;
        void (*apply)(QByteArray&);
        Kind kind = Kind::writeFailed;
    };
    const Damage damages[] = {
        {"an item location version HEIF does not define", [](QByteArray& b) { b[ilocVersion(b)] = 3; }},
        {"offset fields of 2 bytes", [](QByteArray& b) { b[ilocVersion(b) + 4] = 0x24; }},
        // libheif writes version 1: the first item's construction method follows its number.
        {"data built from other items", [](QByteArray& b) { b[ilocVersion(b) + 11] = 2; }},
        // The new metadata items make the meta box grow, and the tracks of a sequence could point
        // into what would move.
        {"a movie box", [](QByteArray& b) { b.append(QByteArray("\0\0\0\x08moov", 8)); }},
        {"a file cut short", [](QByteArray& b) { b.chop(10); }, Kind::unreadable},
    };
    for (const Damage& damage : damages) {
        QTemporaryDir dir;
        ImageFixture fixture;
        fixture.format = FixtureFormat::heic;
        const QString file = makeImage(dir.filePath("scan.heic"), fixture);
        QByteArray bytes = fileBytes(file);
        ASSERT_EQ(bytes[ilocVersion(bytes)], 1);
        damage.apply(bytes);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        out.close();
        try {
            PhotoMetadata::writeInPlace(fullSave(), file);
            ADD_FAILURE() << damage.name << ": written";
        } catch (const MetadataError& error) {
            EXPECT_EQ(error.kind(), damage.kind) << damage.name;
            const QString message = damage.kind == Kind::writeFailed ? QString("Couldn't write the date into scan.heic.")
                                                                     : QString("Couldn't read scan.heic.");
            EXPECT_EQ(error.message(), message) << damage.name;
        }
        EXPECT_EQ(fileBytes(file), bytes) << damage.name;
        EXPECT_TRUE(scratchFiles(dir.path()).isEmpty()) << damage.name;
    }
}

} // namespace
} // namespace corvalen::test
