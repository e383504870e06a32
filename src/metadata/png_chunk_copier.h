#pragma once

#include "metadata/replaced_metadata.h"
#include "metadata/tag_plan.h"
#include "storage/file_pieces.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvalen {

// Saves into a PNG file without reading its image data: Exiv2 gets a stand-in of the file that holds
// its header, text, eXIf and end chunks, with one small placeholder chunk for each run of the other
// chunks (the image data above all), and the saved file is that result with every placeholder
// replaced by the run it stands for, copied from the source unchanged (CRCs and all).
class PngChunkCopier {
public:
    // Hands the saved file to `save` as pieces of the source and returns true; false, having written
    // nothing, when the file's chunks do not add up (the caller then takes the whole-file road). Throws
    // what the Exiv2 road throws for the stand-in, naming the origin. With `replaced`, also gives the
    // chunks the save replaced, for an undo.
    static bool rewrite(const QString& sourcePath, const PhotoMetadata::TagPlan& plan, const QString& origin,
                        const std::function<void(const FilePieces&)>& save,
                        std::optional<ReplacedMetadata>* replaced = nullptr);
};

} // namespace corvalen
