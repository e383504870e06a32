/*
 * Makes small images with chosen tags and checks what PhotoMetadata reports about them. snapshot()
 * gives the stored values as they stand, read() turns them into one date, place, caption and
 * rotation, and hasCaptureDate() answers for the date alone. Several tests ask more than one of
 * these about the same file, because the answers are meant to differ.
 */
#include "metadata_test_support.h"

#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

namespace corvalen::test {
namespace {

class MetadataReader : public ::testing::Test {
protected:
    // Tests that make several files pass a name for each, so that they do not share a path.
    QString jpeg(const Tags& tags, const QString& name = QStringLiteral("scan.jpg"))
    {
        ImageFixture fixture;
        fixture.tags = tags;
        return makeImage(m_dir.filePath(name), fixture);
    }

    QTemporaryDir m_dir;
};

TEST_F(MetadataReader, WhatCannotBeReadIsAbsent)
{
    QFile notes(m_dir.filePath("notes.jpg"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an image");
    notes.close();
    // A missing file, a .jpg without image data and a directory all give default values; none of
    // them may throw.
    for (const QString& path : {m_dir.filePath("gone.jpg"), notes.fileName(), m_dir.path()}) {
        EXPECT_EQ(PhotoMetadata::snapshot(path), MetadataSnapshot());
        EXPECT_EQ(PhotoMetadata::read(path), ExistingMetadata());
        EXPECT_FALSE(PhotoMetadata::hasCaptureDate(path));
    }
}

TEST_F(MetadataReader, TheExifDateIsTheCaptureDate)
{
    const QString file = jpeg({{"Exif.Photo.DateTimeOriginal", "1987:06:15 10:30:00"},
                               {"Xmp.photoshop.DateCreated", "2001-01-01"}});
    // The two dates disagree on purpose: the EXIF one wins, and its time of day is dropped.
    EXPECT_EQ(PhotoMetadata::read(file).date, PartialDate::make(1987, 6, 15));
    EXPECT_TRUE(PhotoMetadata::hasCaptureDate(file));
}

TEST_F(MetadataReader, APlaceholderExifDateHidesTheXmpDate)
{
    const QString file = jpeg({{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"},
                               {"Xmp.photoshop.DateCreated", "1987-06-15T10:30:00"}});
    // The snapshot keeps the zeros as text, while read() finds no date in them and does not fall
    // back to the XMP date.
    EXPECT_EQ(PhotoMetadata::snapshot(file).exifDateTimeOriginal, QString("0000:00:00 00:00:00"));
    EXPECT_EQ(PhotoMetadata::read(file).date, std::nullopt);
    EXPECT_FALSE(PhotoMetadata::hasCaptureDate(file));
}

TEST_F(MetadataReader, AnXmpOnlyDateFillsThePanelButIsNoCaptureDate)
{
    const QString file = jpeg({{"Xmp.photoshop.DateCreated", "1987-06"}});
    // A month without a day stays that way: no day is filled in.
    EXPECT_EQ(PhotoMetadata::read(file).date, PartialDate::make(1987, 6));
    EXPECT_FALSE(PhotoMetadata::hasCaptureDate(file));
}

TEST_F(MetadataReader, GpsReferencesDecideTheSign)
{
    struct Case {
        const char* reference;
        double latitude;
    };
    // Only the single letter, in either case, means south; "South" is not recognised and leaves
    // the value positive. The latitude is 339/10 = 33.9 degrees, and the longitude is 151 + 12/60
    // + 36/3600 = 151.21.
    const Case cases[] = {{"N", 33.9}, {"S", -33.9}, {"s", -33.9}, {"South", 33.9}};
    for (const Case& c : cases) {
        const QString file = jpeg({{"Exif.GPSInfo.GPSLatitude", "339/10 0/1 0/1"},
                                   {"Exif.GPSInfo.GPSLatitudeRef", c.reference},
                                   {"Exif.GPSInfo.GPSLongitude", "151/1 12/1 36/1"}},
                                  QString("gps-%1.jpg").arg(c.reference));
        const std::optional<GeoPoint> place = PhotoMetadata::read(file).place;
        // Stops before the point is dereferenced, which would be undefined if there were none.
        ASSERT_TRUE(place) << c.reference;
        EXPECT_NEAR(place->latitude(), c.latitude, 1e-12) << c.reference;
        // No longitude reference counts as east.
        EXPECT_NEAR(place->longitude(), 151.21, 1e-12);
    }
}

TEST_F(MetadataReader, ANegativeLatitudeWithANorthReferenceIsNorth)
{
    const QString file = jpeg({});
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.toStdString());
    image->readMetadata();
    // A RationalValue is signed, whereas the tag's usual type is an unsigned rational that cannot
    // hold -339. The value is therefore built by hand and set through Exiv2 directly.
    Exiv2::RationalValue latitude;
    latitude.read("-339/10");
    image->exifData()["Exif.GPSInfo.GPSLatitude"].setValue(&latitude);
    image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    image->exifData()["Exif.GPSInfo.GPSLongitude"] = std::string("10/1 0/1 0/1");
    // The changes above exist only in memory until this call, and PhotoMetadata reads the file.
    image->writeMetadata();
    const std::optional<GeoPoint> place = PhotoMetadata::read(file).place;
    ASSERT_TRUE(place);
    // The stored sign is ignored: the size 33.9 is taken and "N" makes it positive.
    EXPECT_NEAR(place->latitude(), 33.9, 1e-12);
}

TEST_F(MetadataReader, AGpsGroupWithoutALongitudeHasNoPoint)
{
    // Latitude and altitude alone make no point, yet the snapshot still records that GPS data
    // exists.
    const QString file = jpeg({{"Exif.GPSInfo.GPSLatitude", "339/10 0/1 0/1"}, {"Exif.GPSInfo.GPSAltitude", "5/1"}});
    const MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    EXPECT_EQ(snapshot.gps, std::nullopt);
    EXPECT_TRUE(snapshot.gpsDictionaryPresent);
}

TEST_F(MetadataReader, OrientationGivesTheRotationWhenItIsOne)
{
    // Orientation 2 is a mirror image, which no rotation can express, so read() gives nothing
    // although the snapshot keeps the number.
    const std::pair<const char*, std::optional<PhotoRotation>> cases[] = {
        {"6", PhotoRotation::right}, {"8", PhotoRotation::left}, {"2", std::nullopt}, {"1", PhotoRotation::none}};
    for (const auto& [orientation, rotation] : cases) {
        const QString file = jpeg({{"Exif.Image.Orientation", orientation}}, QString("o%1.jpg").arg(orientation));
        EXPECT_EQ(PhotoMetadata::snapshot(file).orientation, QString(orientation).toInt());
        EXPECT_EQ(PhotoMetadata::read(file).rotation, rotation) << orientation;
    }
    // No tag at all differs from orientation 1, which gives PhotoRotation::none.
    EXPECT_EQ(PhotoMetadata::read(jpeg({}, "none.jpg")).rotation, std::nullopt);
}

TEST_F(MetadataReader, CaptionIsTheFirstPresentTextUnchanged)
{
    // An empty EXIF description is present, so it hides the IPTC caption.
    EXPECT_EQ(PhotoMetadata::read(jpeg({{"Exif.Image.ImageDescription", ""}, {"Iptc.Application2.Caption", "IPTC"}},
                                       "empty.jpg")).caption,
              QString(""));
    // IPTC comes before XMP, and the spaces around the text are kept.
    EXPECT_EQ(PhotoMetadata::read(jpeg({{"Iptc.Application2.Caption", "  IPTC  "}, {"Xmp.dc.description", "XMP"}},
                                       "iptc.jpg")).caption,
              QString("  IPTC  "));
    // The lang= prefix is Exiv2's notation for a language alternative and must not show up in the
    // caption.
    EXPECT_EQ(PhotoMetadata::read(jpeg({{"Xmp.dc.description", "lang=x-default Alternative"}}, "xmp.jpg")).caption,
              QString("Alternative"));
}

TEST_F(MetadataReader, XmpLanguageAlternativesAndArraysGiveOneText)
{
    const QString file = jpeg({{"Xmp.dc.description", "lang=de Beschreibung"},
                               {"Xmp.xmp.CreateDate", "1987-06-15T10:30:00"},
                               {"Xmp.exif.DateTimeOriginal", "1987-06-15T10:30:00"}});
    const MetadataSnapshot snapshot = PhotoMetadata::snapshot(file);
    // There is no x-default entry here, so the German text is the one used.
    EXPECT_EQ(snapshot.xmpDescription, QString("Beschreibung"));
    EXPECT_EQ(snapshot.xmpCreateDate, QString("1987-06-15T10:30:00"));
    EXPECT_EQ(snapshot.xmpExifDateTimeOriginal, QString("1987-06-15T10:30:00"));
}

TEST_F(MetadataReader, ReadsTheTypeFromTheContent)
{
    ImageFixture fixture;
    fixture.format = FixtureFormat::png;
    fixture.tags = {{"Exif.Photo.DateTimeOriginal", "1990:01:02 03:04:05"}};
    // The name says JPEG and the content is PNG; both reading and writing have to go by the
    // content.
    const QString file = makeImage(m_dir.filePath("really-a-png.jpg"), fixture);
    EXPECT_TRUE(PhotoMetadata::hasCaptureDate(file));
    PhotoMetadata::writeInPlace(fullSave(), file);
    EXPECT_EQ(PhotoMetadata::snapshot(file).tiffImageDescription, fullSaveCaption);
    // The save must leave a PNG behind, recognised by the first bytes of its signature.
    EXPECT_TRUE(fileBytes(file).startsWith("\x89PNG"));
}

} // namespace
} // namespace corvalen::test
