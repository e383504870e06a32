#pragma once

#include "metadata/metadata_snapshot.h"
#include "values/orientation_transform.h"
#include "metadata/tag_plan.h"

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <optional>

namespace corvalen {

// The managed tags in a file's metadata blocks as Exiv2 holds them: read into a snapshot, or edited by
// a plan. Works from the tag table; knows nothing of files.
class ManagedTags {
public:
    struct Blocks {
        Exiv2::ExifData& exif;
        Exiv2::IptcData* iptc; // nullptr for a format without IPTC (HEIF)
        Exiv2::XmpData& xmp;
        // HEIF only: the primary image's irot/imir transform; empty when it has none.
        std::optional<OrientationTransform>* heifOrientation = nullptr;
    };

    struct Changes {
        bool exif = false;
        bool iptc = false;
        bool xmp = false;
        bool heifOrientation = false;
    };

    static MetadataSnapshot snapshot(const Blocks& blocks);

    // Native tags get the EXIF and IPTC forms of the values, XMP the XMP forms; every tag the plan
    // does not name stays as it is.
    static Changes apply(const PhotoMetadata::TagPlan& plan, const Blocks& blocks);
};

} // namespace corvalen
