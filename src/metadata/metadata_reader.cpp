#include "metadata/metadata_reader.h"

#include "metadata/exiv2_session.h"
#include "metadata/heif_container.h"
#include "metadata/heif_transforms.h"
#include "metadata/image_format.h"
#include "metadata/managed_tags.h"

#include <QFile>

#include <exiv2/image.hpp>

namespace corvalen {

namespace {

MetadataSnapshot heifSnapshot(const QString& filePath)
{
    const std::unique_ptr<HeifContainer> container = HeifContainer::fromFile(filePath);
    if (!container)
        return {};
    QFile file(filePath);
    std::optional<OrientationTransform> orientation;
    if (file.open(QIODevice::ReadOnly)) {
        const auto transforms = HeifTransforms::read(file);
        if (const auto it = transforms.find(container->primaryId()); it != transforms.end())
            orientation = it->second;
    }
    const Exiv2Session session;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    for (const HeifContainer::MetadataBlock& block : container->metadataBlocks()) {
        if (HeifContainer::isExif(block) && exif.empty()) {
            const QByteArray tiff = HeifContainer::exifTiffData(block);
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
        } else if (HeifContainer::isXmp(block) && xmp.empty()) {
            Exiv2::XmpParser::decode(xmp, block.data.toStdString());
        }
    }
    return ManagedTags::snapshot({exif, nullptr, xmp, &orientation});
}

MetadataSnapshot exiv2Snapshot(const QString& filePath)
{
    const Exiv2Session session;
    const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(filePath).toStdString());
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
