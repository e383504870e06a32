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

MetadataEdit<QString> captionEdit(const MetadataEdit<QString>& caption)
{
    if (!caption.isSet())
        return caption;
    // trimmed() drops white space and line breaks alike.
    const QString text = caption.value()->trimmed();
    return text.isEmpty() ? MetadataEdit<QString>::clear() : MetadataEdit<QString>::set(text);
}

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
    std::optional<MappedFile> mapped = MappedFile::open(filePath);
    if (!mapped || detectImageFormat(mapped->bytes().left(4096)) != ImageFormat::tiff)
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
    // Mapped: only what the check of the file's shape reads is loaded; the rest is copied by the kernel.
    const std::optional<MappedFile> current = MappedFile::open(filePath);
    const std::optional<FilePieces> earlier = current ? replaced->putBack(filePath, current->bytes()) : std::nullopt;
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
    // Mapped, so that a large TIFF or PNG is read no further than its metadata; a file that cannot be
    // mapped is read whole.
    const std::optional<MappedFile> mapped = MappedFile::open(sourcePath);
    const QByteArray whole = mapped ? QByteArray() : readWhole(sourcePath);
    const QByteArray head = mapped ? mapped->bytes().left(4096) : whole;
    const std::optional<ImageFormat> format = detectImageFormat(head);
    if (!format)
        throw MetadataError(MetadataError::Kind::unsupportedFormat, sourcePath);
    const auto savePieces = [&](const FilePieces& pieces) { writeDestination(destinationPath, pieces, sourcePath); };
    if (plan.isEmpty()) {
        if (!mapped) {
            writeDestination(destinationPath, whole, sourcePath);
            return;
        }
        FilePieces copy(sourcePath);
        copy.appendRange(0, mapped->size());
        savePieces(copy);
        return;
    }
    if (mapped && *format == ImageFormat::tiff) {
        // Undone by cutting the appended directories off again, not by kept bytes.
        if (const std::optional<FilePieces> edited = TiffDirectoryEditor::edit(mapped->bytes(), sourcePath, plan)) {
            savePieces(*edited);
            return;
        }
    }
    if (*format == ImageFormat::png && PngChunkCopier::rewrite(sourcePath, plan, sourcePath, savePieces, replaced))
        return;
    const QByteArray bytes = mapped ? readWhole(sourcePath) : whole;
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
