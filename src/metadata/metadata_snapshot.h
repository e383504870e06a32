#pragma once

#include "values/geo_point.h"

#include <QString>

#include <bitset>
#include <optional>

namespace corvalen {

// Every managed tag of one file as it stood; writing it back undoes a write. Texts are kept exactly
// as read. The default value is the empty snapshot.
struct MetadataSnapshot {
    std::optional<QString> exifDateTimeOriginal;
    std::optional<QString> exifSubSecTimeOriginal;
    std::optional<QString> exifOffsetTimeOriginal;
    std::optional<QString> iptcDateCreated;
    std::optional<QString> iptcTimeCreated;
    std::optional<QString> iptcCaptionAbstract;
    std::optional<QString> tiffImageDescription;
    std::optional<QString> xmpPhotoshopDateCreated;
    std::optional<QString> xmpExifDateTimeOriginal;
    std::optional<QString> xmpCreateDate;
    std::optional<QString> xmpDescription;
    // The GPS latitude and longitude with their references, when both are usable numbers.
    std::optional<GeoPoint> gps;
    // The file has a GPS group at all, with or without a usable point.
    bool gpsDictionaryPresent = false;
    std::optional<int> orientation;

    // How the texts were stored, so that a restore writes each exactly as it was read: the texts (by
    // their row in the tag table) whose bytes were Latin-1 rather than UTF-8, and the IPTC block's
    // character-set mark.
    std::bitset<11> latin1Texts;
    std::optional<QString> iptcCharacterSet;
    // Which EXIF the file had, so that a restore takes away the required tags a save gave the
    // directories it created.
    bool exifPresent = false;
    bool exifDirectoryPresent = false;
    // Whether the file had XMP at all, so that a restore takes away a packet the save created.
    bool xmpPresent = false;

    friend bool operator==(const MetadataSnapshot&, const MetadataSnapshot&) = default;
};

} // namespace corvalen
