#pragma once

#include "metadata/metadata_snapshot.h"
#include "metadata/tag_plan.h"
#include "storage/file_pieces.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvalen {

class MappedFile;

// Saves into a TIFF file without rewriting it: the new first directory, and the EXIF and GPS
// directories when they change, go at the end of the file with the tag data that changed, and the
// header points at the new first directory. Strips, tiles, the following pages, sub-directories and
// every value that did not change keep their offsets; the old directories stay behind as bytes that
// nothing refers to. A short record before the new directories holds the header's old pointer and
// the file's old length, so an undo can give back the file exactly as it was.
class TiffDirectoryEditor {
public:
    // The saved file as pieces of the source; nothing when the file is laid out in a way this editor
    // does not take on (a damaged chain, directories or values inside image data, tags it cannot
    // encode, a result past 4 GB): the caller then rewrites the file whole. `tiff` is the source's bytes.
    static std::optional<FilePieces> edit(const QByteArray& tiff, const QString& sourcePath,
                                          const PhotoMetadata::TagPlan& plan);

    // The file as it stood before the last such save, when the file still ends as that save left it
    // and that earlier version holds exactly the expected tags; nothing otherwise. Patches the mapped
    // header (a private copy).
    static std::optional<FilePieces> priorVersion(MappedFile& file, const QString& filePath,
                                                  const MetadataSnapshot& expected);
};

} // namespace corvalen
