#pragma once

#include "metadata/metadata_snapshot.h"
#include "metadata/tag_plan.h"

#include <array>

// Where each managed tag lives in a file, as Exiv2 keys: the one place that maps plan and snapshot
// fields to tags. The reader and every writer work from this table.
namespace corvalen::TagTable {

// How a native value reads when copied into its XMP counterpart.
enum class XmpForm {
    same,         // the text as it is
    exifDateTime, // "1987:06:15 10:30:00" becomes "1987-06-15T10:30:00"
    iptcDate,     // "19870615" or "1987-06-15" becomes "1987-06-15"
};

struct TextTag {
    MetadataEdit<QString> PhotoMetadata::TagPlan::*plan;
    std::optional<QString> MetadataSnapshot::*snapshot;
    const char* nativeKey; // an Exif.* or Iptc.* key; nullptr for the XMP-only fields
    const char* xmpKey;    // the XMP tag that stands for it; nullptr when it has none of its own
    XmpForm xmpForm;
};

// In plan order. The native rows come first, so their XMP counterparts are written before the
// four XMP rows, whose values are the final ones.
inline constexpr std::array<TextTag, 11> textTags{{
    {&PhotoMetadata::TagPlan::exifDateTimeOriginal, &MetadataSnapshot::exifDateTimeOriginal,
     "Exif.Photo.DateTimeOriginal", "Xmp.exif.DateTimeOriginal", XmpForm::exifDateTime},
    {&PhotoMetadata::TagPlan::exifSubSecTimeOriginal, &MetadataSnapshot::exifSubSecTimeOriginal,
     "Exif.Photo.SubSecTimeOriginal", "Xmp.exif.SubsecTimeOriginal", XmpForm::same},
    {&PhotoMetadata::TagPlan::exifOffsetTimeOriginal, &MetadataSnapshot::exifOffsetTimeOriginal,
     "Exif.Photo.OffsetTimeOriginal", "Xmp.exif.OffsetTimeOriginal", XmpForm::same},
    {&PhotoMetadata::TagPlan::iptcDateCreated, &MetadataSnapshot::iptcDateCreated,
     "Iptc.Application2.DateCreated", "Xmp.photoshop.DateCreated", XmpForm::iptcDate},
    {&PhotoMetadata::TagPlan::iptcTimeCreated, &MetadataSnapshot::iptcTimeCreated,
     "Iptc.Application2.TimeCreated", nullptr, XmpForm::same},
    {&PhotoMetadata::TagPlan::iptcCaptionAbstract, &MetadataSnapshot::iptcCaptionAbstract,
     "Iptc.Application2.Caption", nullptr, XmpForm::same},
    {&PhotoMetadata::TagPlan::tiffImageDescription, &MetadataSnapshot::tiffImageDescription,
     "Exif.Image.ImageDescription", "Xmp.dc.description", XmpForm::same},
    {&PhotoMetadata::TagPlan::xmpPhotoshopDateCreated, &MetadataSnapshot::xmpPhotoshopDateCreated,
     nullptr, "Xmp.photoshop.DateCreated", XmpForm::same},
    {&PhotoMetadata::TagPlan::xmpExifDateTimeOriginal, &MetadataSnapshot::xmpExifDateTimeOriginal,
     nullptr, "Xmp.exif.DateTimeOriginal", XmpForm::same},
    {&PhotoMetadata::TagPlan::xmpCreateDate, &MetadataSnapshot::xmpCreateDate,
     nullptr, "Xmp.xmp.CreateDate", XmpForm::same},
    {&PhotoMetadata::TagPlan::xmpDescription, &MetadataSnapshot::xmpDescription,
     nullptr, "Xmp.dc.description", XmpForm::same},
}};

// The GPS point: native rationals with references; in XMP the coordinate form "48,51.50220000N".
inline constexpr const char* gpsGroup = "GPSInfo";
inline constexpr const char* gpsVersion = "Exif.GPSInfo.GPSVersionID";
inline constexpr const char* gpsLatitude = "Exif.GPSInfo.GPSLatitude";
inline constexpr const char* gpsLatitudeRef = "Exif.GPSInfo.GPSLatitudeRef";
inline constexpr const char* gpsLongitude = "Exif.GPSInfo.GPSLongitude";
inline constexpr const char* gpsLongitudeRef = "Exif.GPSInfo.GPSLongitudeRef";
inline constexpr const char* xmpGpsLatitude = "Xmp.exif.GPSLatitude";
inline constexpr const char* xmpGpsLatitudeRef = "Xmp.exif.GPSLatitudeRef";
inline constexpr const char* xmpGpsLongitude = "Xmp.exif.GPSLongitude";
inline constexpr const char* xmpGpsLongitudeRef = "Xmp.exif.GPSLongitudeRef";
// Removing the whole group also takes every XMP tag under this prefix and the IFD0 pointer.
inline constexpr const char* xmpGpsPrefix = "Xmp.exif.GPS";
inline constexpr const char* gpsPointer = "Exif.Image.GPSTag";

// The orientation: IFD0 (for TIFF files the image's own tag), and in HEIF also the irot/imir boxes.
inline constexpr const char* orientation = "Exif.Image.Orientation";
inline constexpr const char* xmpOrientation = "Xmp.tiff.Orientation";

// IPTC texts are bytes; this dataset says which character set they are in.
inline constexpr const char* iptcCharacterSet = "Iptc.Envelope.CharacterSet";

} // namespace corvalen::TagTable
