/*
 * Picks a road by the detected format and gathers the tags into a snapshot. A HEIF has its EXIF
 * and XMP items pulled out of the container and parsed separately; other formats are opened by
 * Exiv2, a JPEG sometimes from an adjusted head in memory. Both roads end in
 * ManagedTags::snapshot, and whatever they throw ends as the empty snapshot.
 */
#include "metadata/metadata_reader.h"
#include "values/native_path.h"

#include "metadata/exiv2_session.h"
#include "heif/heif_exif.h"
#include "heif/heif_file.h"
#include "metadata/image_format.h"
#include "metadata/jpeg_photoshop_segments.h"
#include "metadata/managed_tags.h"

#include <QFile>

#include <exiv2/image.hpp>

namespace corvalen {

namespace {

MetadataSnapshot heifSnapshot(const QString& filePath)
{
    QFile device;
    if (!NativePath::openForReading(device, filePath))
        return {};
    const std::optional<HeifFile> file = HeifFile::read(device);
    if (!file)
        return {};
    const auto data = [&](std::optional<uint32_t> item) {
        // A missing item and one that cannot be read both become empty bytes, so the other item
        // still gives its tags.
        return item ? file->itemData(device, *item).value_or(QByteArray()) : QByteArray();
    };
    const QByteArray exifItem = data(file->exifItem());
    const QByteArray xmpItem = data(file->xmpItem());
    std::optional<OrientationTransform> orientation = file->meta().transform(file->meta().primary());
    // Declared before the Exiv2 data so that it is destroyed after them.
    const Exiv2Session session;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    if (const QByteArray tiff = HeifExif::tiffData(exifItem); !tiff.isEmpty())
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    if (!xmpItem.isEmpty())
        Exiv2::XmpParser::decode(xmp, xmpItem.toStdString());
    return ManagedTags::snapshot({exif, nullptr, xmp, &orientation});
}

// The head of a JPEG with several blocks of Photoshop resources as the writer hands it to Exiv2, so
// that both read the same IPTC record; nothing for any other file. Exiv2 reads no further than the
// start of the scan.
std::optional<QByteArray> jpegHeadAsWritten(const QString& filePath, ImageFormat format)
{
    constexpr qint64 headLimit = 4 * 1024 * 1024;
    QFile file;
    if (format != ImageFormat::jpeg || !NativePath::openForReading(file, filePath))
        return std::nullopt;
    QByteArray head = file.read(64 * 1024);
    // Each pass doubles the head, from 64 KiB to 4 MiB in at most six steps, so an early scan
    // costs one small read.
    while (!JpegPhotoshopSegments::reachesScan(head) && head.size() < headLimit && !file.atEnd())
        head += file.read(head.size());
    const std::optional<JpegPhotoshopSegments::Split> split = JpegPhotoshopSegments::withIptcBlockAlone(head);
    if (split)
        head = split->jpeg;
    // The call stands first because it must also run on a split head; with the operands swapped, a
    // split would skip it.
    if (!JpegPhotoshopSegments::hideLaterIptcRecords(head) && !split)
        return std::nullopt;
    return head;
}

MetadataSnapshot exiv2Snapshot(const QString& filePath, ImageFormat format)
{
    const Exiv2Session session;
    const std::optional<QByteArray> head = jpegHeadAsWritten(filePath, format);
    // The memory image reads from the bytes of head, which must therefore outlive it.
    const Exiv2::Image::AutoPtr image =
        head ? Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(head->constData()), long(head->size()))
             : Exiv2::ImageFactory::open(NativePath::encode(filePath).toStdString());
    image->readMetadata();
    return ManagedTags::snapshot({image->exifData(), &image->iptcData(), image->xmpData()});
}

} // namespace

MetadataSnapshot MetadataReader::snapshot(const QString& filePath)
{
    try {
        const std::optional<ImageFormat> format = detectImageFormat(filePath);
        if (!format)
            return {};
        return *format == ImageFormat::heif ? heifSnapshot(filePath) : exiv2Snapshot(filePath, *format);
    } catch (...) {
        return {};
    }
}

} // namespace corvalen
