#include "metadata/metadata_reader.h"
#include "values/native_path.h"

#include "metadata/exiv2_session.h"
#include "heif/heif_exif.h"
#include "heif/heif_file.h"
#include "metadata/image_format.h"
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
        return item ? file->itemData(device, *item).value_or(QByteArray()) : QByteArray();
    };
    const QByteArray exifItem = data(file->exifItem());
    const QByteArray xmpItem = data(file->xmpItem());
    std::optional<OrientationTransform> orientation = file->meta().transform(file->meta().primary());
    const Exiv2Session session;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    if (const QByteArray tiff = HeifExif::tiffData(exifItem); !tiff.isEmpty())
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    if (!xmpItem.isEmpty())
        Exiv2::XmpParser::decode(xmp, xmpItem.toStdString());
    return ManagedTags::snapshot({exif, nullptr, xmp, &orientation});
}

MetadataSnapshot exiv2Snapshot(const QString& filePath)
{
    const Exiv2Session session;
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(NativePath::encode(filePath).toStdString());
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
        return *format == ImageFormat::heif ? heifSnapshot(filePath) : exiv2Snapshot(filePath);
    } catch (...) {
        return {};
    }
}

} // namespace corvalen
