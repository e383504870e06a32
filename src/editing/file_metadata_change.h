#pragma once

#include "metadata/metadata_snapshot.h"

#include <QString>

namespace corvalen {

// One file rewritten in place, with its managed tags just before and just after the write; undo
// writes `before` back.
struct FileMetadataChange {
    QString url;
    MetadataSnapshot before;
    MetadataSnapshot after;

    friend bool operator==(const FileMetadataChange&, const FileMetadataChange&) = default;
};

} // namespace corvalen
