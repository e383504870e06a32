#pragma once

#include "metadata/metadata_edit.h"
#include "values/geo_point.h"

#include <QString>

#include <array>
#include <bitset>
#include <optional>

namespace corvalen::PhotoMetadata {

// One edit per managed tag; what the writer carries out on a file. The default plan changes nothing.
struct TagPlan {
    MetadataEdit<QString> exifDateTimeOriginal;
    MetadataEdit<QString> exifSubSecTimeOriginal;
    MetadataEdit<QString> exifOffsetTimeOriginal;
    MetadataEdit<QString> iptcDateCreated;
    MetadataEdit<QString> iptcTimeCreated;
    MetadataEdit<QString> iptcCaptionAbstract;
    MetadataEdit<QString> tiffImageDescription;
    MetadataEdit<QString> xmpPhotoshopDateCreated;
    MetadataEdit<QString> xmpExifDateTimeOriginal;
    MetadataEdit<QString> xmpCreateDate;
    MetadataEdit<QString> xmpDescription;
    // The latitude, longitude and their references; clear removes just those four keys.
    MetadataEdit<GeoPoint> gps;
    // The whole GPS group goes.
    bool removeGPSDictionary = false;
    MetadataEdit<int> orientation;

    // A restore's texts go back in the bytes they were read in: those marked Latin-1 (by their row in
    // the tag table), the rest UTF-8, and the IPTC block's character-set mark as it was. A save's
    // texts have none of this: they are encoded for the block they go into. The EXIF directories a
    // save created lose again the required tags it gave them.
    struct AsRead {
        std::bitset<11> latin1Texts;
        std::optional<QString> iptcCharacterSet;
        bool exifPresent = false;
        bool exifDirectoryPresent = false;
        bool xmpPresent = true;
        friend bool operator==(const AsRead&, const AsRead&) = default;
    };
    std::optional<AsRead> asRead;

    // xmpPhotoshopDateCreated, xmpExifDateTimeOriginal, xmpCreateDate, xmpDescription.
    std::array<MetadataEdit<QString>, 4> xmpEdits() const;
    // Any of the XMP edits sets or clears.
    bool needsXMPPass() const;
    // Every edit leaves and the GPS group stays: writing changes nothing.
    bool isEmpty() const;

    friend bool operator==(const TagPlan&, const TagPlan&) = default;
};

} // namespace corvalen::PhotoMetadata
