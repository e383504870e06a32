#pragma once

#include "metadata/metadata_snapshot.h"

#include <QString>

namespace corvalen {

// Reads the managed tags of the first image of a file, with Exiv2 (JPEG, TIFF, PNG) or libheif (HEIF).
class MetadataReader {
public:
    // Never throws: a file that is missing or cannot be read gives the empty snapshot.
    static MetadataSnapshot snapshot(const QString& filePath);
};

} // namespace corvalen
