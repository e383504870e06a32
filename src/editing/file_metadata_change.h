#pragma once

#include "metadata/metadata_snapshot.h"
#include "metadata/replaced_metadata.h"

#include <optional>

#include <QString>

namespace corvalen {

// One file rewritten in place, with its managed tags just before and just after the write. Undo puts
// back the bytes the write replaced, when the format keeps them, else writes `before` back.
struct FileMetadataChange {
    QString url;
    MetadataSnapshot before;
    MetadataSnapshot after;
    std::optional<ReplacedMetadata> replaced;

    friend bool operator==(const FileMetadataChange&, const FileMetadataChange&) = default;
};

} // namespace corvalen
