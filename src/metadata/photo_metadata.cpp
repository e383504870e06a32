#include "metadata/photo_metadata.h"
#include "values/native_path.h"

#include "metadata/exiv2_rewriter.h"
#include "metadata/heif_rewriter.h"
#include "metadata/image_format.h"
#include "metadata/metadata_reader.h"
#include "metadata/png_chunk_copier.h"
#include "metadata/tag_table.h"
#include "metadata/tiff_directory_editor.h"
#include "storage/atomic_file.h"
#include "storage/file_pieces.h"
#include "storage/mapped_file.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace corvalen::PhotoMetadata {

namespace {

// Text of white space alone becomes a clear, so "  \n" removes the caption tags instead of storing
// an empty caption, while " Lake " is set as "Lake". An edit that sets nothing passes through
// unchanged.
MetadataEdit<QString> captionEdit(const MetadataEdit<QString>& caption)
{
    if (!caption.isSet())
        return caption;
    // trimmed() drops white space and line breaks alike.
    const QString text = caption.value()->trimmed();
    return text.isEmpty() ? MetadataEdit<QString>::clear() : MetadataEdit<QString>::set(text);
}

// An absent value becomes a clear rather than a leave: a tag that the save added has to go again
// on undo.
template <typename T>
MetadataEdit<T> restoring(const std::optional<T>& value)
{
    return value ? MetadataEdit<T>::set(*value) : MetadataEdit<T>::clear();
}

// The whole file, read into a buffer that this thread keeps for its next file: fresh memory for a
// large scan costs more in page faults than reading it.
QByteArray readWhole(const QString& filePath)
{
    thread_local QByteArray buffer;
    QFile file;
    if (!NativePath::openForReading(file, filePath, QIODevice::Unbuffered))
        throw MetadataError(MetadataError::Kind::unreadable, filePath);
    const qint64 size = file.size();
    buffer.resize(qsizetype(size));
    if (file.read(buffer.data(), size) != size || file.read(1).size() != 0)
        throw MetadataError(MetadataError::Kind::unreadable, filePath);
    return buffer;
}

// A refused write is the user's file that could not be written; a failed rename keeps its own error.
// The content is the whole file in memory or pieces of it.
template <typename Content>
void writeDestination(const QString& destinationPath, const Content& content, const QString& sourcePath)
{
    try {
        AtomicFile::write(destinationPath, content);
    } catch (const AtomicFile::Refused& refused) {
        throw MetadataError(MetadataError::Kind::writeFailed, sourcePath, refused.errorNumber());
    }
}

// Checked first: rename(2) would replace a read-only file in a writable folder.
void checkWritable(const QString& filePath)
{
    if (!AtomicFile::userMayWrite(filePath) && ::access(NativePath::encode(filePath).constData(), F_OK) == 0)
        throw MetadataError(MetadataError::Kind::writeFailed, filePath, EACCES);
}

// Undo of a TIFF save that appended directories: the file exactly as it was before that save, when it
// still ends as the save left it and that earlier version holds the snapshot's tags. False, having
// touched nothing, otherwise.
bool restoreAppendedTiff(const MetadataSnapshot& snapshot, const QString& filePath)
{
    if (detectImageFormat(filePath) != ImageFormat::tiff)
        return false;
    std::optional<MappedFile> mapped = MappedFile::open(filePath);
    if (!mapped)
        return false;
    const std::optional<FilePieces> prior = TiffDirectoryEditor::priorVersion(*mapped, filePath, snapshot);
    if (!prior)
        return false;
    checkWritable(filePath);
    writeDestination(filePath, *prior, filePath);
    return true;
}

std::optional<ReplacedMetadata> rewriteInPlace(const TagPlan& plan, const QString& filePath)
{
    if (plan.isEmpty())
        return std::nullopt;
    checkWritable(filePath);
    std::optional<ReplacedMetadata> replaced;
    apply(plan, filePath, filePath, &replaced);
    return replaced;
}

} // namespace

TagPlan plan(const MetadataWrite& write)
{
    TagPlan plan;
    if (write.date) {
        const QString xmpDate = write.date->xmpDateTime(write.clock);
        plan.exifDateTimeOriginal = MetadataEdit<QString>::set(write.date->exifDateTime(write.clock));
        plan.iptcDateCreated = MetadataEdit<QString>::set(write.date->iptcDate());
        plan.xmpPhotoshopDateCreated = MetadataEdit<QString>::set(xmpDate);
        plan.xmpExifDateTimeOriginal = MetadataEdit<QString>::set(xmpDate);
        plan.xmpCreateDate = MetadataEdit<QString>::set(xmpDate);
        // The old fraction of a second, time offset and IPTC time belong to the replaced date;
        // left in place they would qualify the new one.
        plan.exifSubSecTimeOriginal = MetadataEdit<QString>::clear();
        plan.exifOffsetTimeOriginal = MetadataEdit<QString>::clear();
        plan.iptcTimeCreated = MetadataEdit<QString>::clear();
    }

    const MetadataEdit<QString> caption = captionEdit(write.caption);
    plan.iptcCaptionAbstract = caption;
    plan.tiffImageDescription = caption;
    plan.xmpDescription = caption;

    if (write.place.isSet())
        plan.gps = write.place;
    // Clearing the place drops the whole GPS group. A clear in `gps` would remove only the
    // position keys and leave others, such as an altitude, behind.
    plan.removeGPSDictionary = write.place.isClear();

    if (write.rotation)
        plan.orientation = MetadataEdit<int>::set(write.rotation->exifOrientation());
    return plan;
}

TagPlan plan(const MetadataSnapshot& snapshot)
{
    TagPlan plan;
    for (const TagTable::TextTag& tag : TagTable::textTags)
        plan.*tag.plan = restoring(snapshot.*tag.snapshot);

    if (snapshot.gps)
        plan.gps = MetadataEdit<GeoPoint>::set(*snapshot.gps);
    else if (snapshot.gpsDictionaryPresent)
        plan.gps = MetadataEdit<GeoPoint>::clear();
    else
        plan.removeGPSDictionary = true;

    plan.orientation = restoring(snapshot.orientation);
    plan.asRead = TagPlan::AsRead{snapshot.latin1Texts, snapshot.iptcCharacterSet, snapshot.exifPresent,
                                  snapshot.exifDirectoryPresent, snapshot.xmpPresent};
    return plan;
}

MetadataSnapshot snapshot(const QString& filePath)
{
    return MetadataReader::snapshot(filePath);
}

ExistingMetadata read(const QString& filePath)
{
    const MetadataSnapshot tags = snapshot(filePath);
    ExistingMetadata existing;
    // An EXIF date that does not parse hides the XMP one.
    if (const auto& date = tags.exifDateTimeOriginal ? tags.exifDateTimeOriginal : tags.xmpPhotoshopDateCreated)
        existing.date = PartialDate::parse(*date);
    // The first caption present wins, in this order; a differing text in a later tag is not looked
    // at.
    for (const auto* caption : {&tags.tiffImageDescription, &tags.iptcCaptionAbstract, &tags.xmpDescription}) {
        if (*caption) {
            existing.caption = *caption;
            break;
        }
    }
    existing.place = tags.gps;
    if (tags.orientation)
        existing.rotation = PhotoRotation::fromExifOrientation(*tags.orientation);
    return existing;
}

bool hasCaptureDate(const QString& filePath)
{
    const std::optional<QString> date = snapshot(filePath).exifDateTimeOriginal;
    return date && PartialDate::parse(*date);
}

std::optional<ReplacedMetadata> writeInPlace(const MetadataWrite& write, const QString& filePath)
{
    return rewriteInPlace(plan(write), filePath);
}

void restore(const MetadataSnapshot& snapshot, const QString& filePath)
{
    if (!restoreAppendedTiff(snapshot, filePath))
        rewriteInPlace(plan(snapshot), filePath);
}

void restore(const MetadataSnapshot& snapshot, const std::optional<ReplacedMetadata>& replaced,
             const QString& filePath)
{
    if (!replaced) {
        restore(snapshot, filePath);
        return;
    }
    checkWritable(filePath);
    // Only what the check of the file's shape needs is read; the rest is copied by the kernel.
    QFile current;
    const std::optional<FilePieces> earlier =
        NativePath::openForReading(current, filePath, QIODevice::Unbuffered) ? replaced->putBack(current, filePath)
                                                                             : std::nullopt;
    if (!earlier) {
        restore(snapshot, filePath);
        return;
    }
    writeDestination(filePath, *earlier, filePath);
}

void write(const MetadataWrite& write, const QString& sourcePath, const QString& destinationPath)
{
    apply(plan(write), sourcePath, destinationPath);
}

void apply(const TagPlan& plan, const QString& sourcePath, const QString& destinationPath,
           std::optional<ReplacedMetadata>* replaced)
{
    QFile source;
    if (!NativePath::openForReading(source, sourcePath))
        throw MetadataError(MetadataError::Kind::unreadable, sourcePath);
    const std::optional<ImageFormat> format = detectImageFormat(source.read(4096));
    if (!format)
        throw MetadataError(MetadataError::Kind::unsupportedFormat, sourcePath);
    const auto savePieces = [&](const FilePieces& pieces) { writeDestination(destinationPath, pieces, sourcePath); };
    if (plan.isEmpty()) {
        FilePieces copy(sourcePath);
        copy.appendRange(0, source.size());
        savePieces(copy);
        return;
    }
    // Only a TIFF is mapped, to read its directories where they lie: a file cut short by another
    // program while mapped would crash the reader, so the other roads read.
    if (*format == ImageFormat::tiff) {
        const std::optional<MappedFile> mapped = MappedFile::open(sourcePath);
        // Undone by cutting the appended directories off again, not by kept bytes.
        if (const std::optional<FilePieces> edited =
                mapped ? TiffDirectoryEditor::edit(mapped->bytes(), sourcePath, plan) : std::nullopt) {
            savePieces(*edited);
            return;
        }
    }
    if (*format == ImageFormat::png && PngChunkCopier::rewrite(sourcePath, plan, sourcePath, savePieces, replaced))
        return;
    const QByteArray bytes = readWhole(sourcePath);
    const auto save = [&](const QByteArray& rewritten) {
        if (replaced)
            *replaced = ReplacedMetadata::between(bytes, rewritten, *format);
        writeDestination(destinationPath, rewritten, sourcePath);
    };
    if (*format == ImageFormat::heif)
        save(HeifRewriter::rewrite(bytes, plan, sourcePath));
    else
        Exiv2Rewriter::rewrite(bytes, *format, plan, sourcePath, save);
}

QString scratchSibling(const QString& filePath)
{
    return AtomicFile::scratchSibling(filePath);
}

} // namespace corvalen::PhotoMetadata
