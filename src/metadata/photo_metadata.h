#pragma once

#include "metadata/existing_metadata.h"
#include "metadata/metadata_error.h"
#include "metadata/metadata_snapshot.h"
#include "metadata/metadata_write.h"
#include "metadata/replaced_metadata.h"
#include "metadata/tag_plan.h"

#include <QString>

// Reading and writing the managed date, caption, place and orientation tags of image files (JPEG,
// TIFF, PNG, HEIC/HEIF; the type comes from the content, never the extension). Paths are absolute.
// Holds no state; every function may run on any thread.
namespace corvalen::PhotoMetadata {

// --- Planning (never fails) ---

// The plan of a save. Uses the shared date fill at the moment of the call.
TagPlan plan(const MetadataWrite& write);
// The plan that puts every managed tag back as it stood in the snapshot (never empty).
TagPlan plan(const MetadataSnapshot& snapshot);

// --- Reading (never fails: what cannot be read is absent) ---

MetadataSnapshot snapshot(const QString& filePath);
// The date, caption, place and rotation that fill the panels.
ExistingMetadata read(const QString& filePath);
// The EXIF DateTimeOriginal parses as a date. XMP is not consulted.
bool hasCaptureDate(const QString& filePath);

// --- Writing ---
// Each throws MetadataError naming the user's file, or FileSystemError when the final rename fails.
// The target is replaced atomically (scratch sibling, fsync, rename): it holds either the old or the
// new bytes, and no scratch file outlives the call.

// Plans the write and rewrites the file in place; an empty plan touches nothing. Gives the bytes the
// write replaced, for an undo, when the format has a byte road for them.
std::optional<ReplacedMetadata> writeInPlace(const MetadataWrite& write, const QString& filePath);
// Plans the snapshot and rewrites the file in place (undo); a TIFF goes back the way below when it can.
void restore(const MetadataSnapshot& snapshot, const QString& filePath);
// Undo of a write that gave `replaced`: puts those bytes back, so the file is again byte for byte
// what it was. The caller has checked that the file is the one the write left. Falls back to
// writing the snapshot back when there are no such bytes or the file does not take them.
void restore(const MetadataSnapshot& snapshot, const std::optional<ReplacedMetadata>& replaced,
             const QString& filePath);
// Plans the write and writes the result as a new file at the destination (copies mode); an empty plan
// makes an exact copy. The source stays unchanged.
void write(const MetadataWrite& write, const QString& sourcePath, const QString& destinationPath);
// The common core: carries out the plan on the source's bytes and writes them to the destination,
// which may be the source itself (then the file's permissions are kept).
// With `replaced`, also gives what the write replaced.
void apply(const TagPlan& plan, const QString& sourcePath, const QString& destinationPath,
           std::optional<ReplacedMetadata>* replaced = nullptr);

// ".corvalen-write-<UUID>.<ext>" beside the file (no ".<ext>" when the file has no extension).
QString scratchSibling(const QString& filePath);

} // namespace corvalen::PhotoMetadata
