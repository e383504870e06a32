#pragma once

#include "metadata/tag_plan.h"

#include <QByteArray>
#include <QString>

namespace corvalen {

// Carries out a plan on a HEIF file. libheif cannot edit metadata in place, so the primary image is
// decoded and encoded again with HEVC at high quality, with the edited Exif and XMP blocks and
// thumbnails made again at their old sizes; the colour profile, alpha and orientation stay. Other
// items (depth maps, auxiliary images other than alpha, further top-level images) are not carried over.
class HeifRewriter {
public:
    // The x265 preset and quality used: "medium" takes about 2–3 s for 12 megapixels on 8 cores,
    // against 5–7 s for x265's default "slow", with no visible difference at this quality.
    static constexpr const char* preset = "medium";
    static constexpr int quality = 90;

    // Throws MetadataError naming the origin.
    static QByteArray rewrite(const QByteArray& bytes, const PhotoMetadata::TagPlan& plan, const QString& origin);
};

} // namespace corvalen
