#pragma once

#include "metadata/tag_plan.h"

#include <QByteArray>
#include <QString>

namespace corvalen {

// Carries out a plan on a HEIF file without touching its coded images: the Exif and XMP items of the
// primary image are replaced, added or removed, and a turn changes the irot and imir properties of
// the primary image and its thumbnails. Every other box and item stays as it was.
class HeifRewriter {
public:
    // Throws MetadataError naming the origin: unreadable when the box structure is damaged,
    // writeFailed when the file is laid out in a way that cannot be rewritten safely or Exiv2 fails.
    static QByteArray rewrite(const QByteArray& bytes, const PhotoMetadata::TagPlan& plan, const QString& origin);
};

} // namespace corvalen
