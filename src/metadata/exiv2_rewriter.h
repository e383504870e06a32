#pragma once

#include "metadata/image_format.h"
#include "metadata/tag_plan.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace corvalen {

// Carries out a plan on a JPEG, TIFF or PNG file with Exiv2, which rewrites the metadata and copies
// the image data as it is: a JPEG's compressed scan, every page of a TIFF, a PNG's image chunks.
class Exiv2Rewriter {
public:
    // Hands the rewritten file to `save` (the bytes live only during that call). Throws MetadataError
    // naming the origin: unreadable for a file whose structure is damaged (including a JPEG that ends
    // before its image does), writeFailed when Exiv2 fails or logs an error while writing; passes on
    // what `save` throws.
    static void rewrite(const QByteArray& bytes, ImageFormat format, const PhotoMetadata::TagPlan& plan,
                        const QString& origin, const std::function<void(const QByteArray&)>& save);
};

} // namespace corvalen
