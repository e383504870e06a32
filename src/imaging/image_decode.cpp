#include "imaging/image_decode.h"

#include "imaging/heif_decode.h"
#include "imaging/image_bounds.h"
#include "imaging/huge_page_image.h"
#include "imaging/image_orientation.h"
#include "metadata/exiv2_session.h"
#include "metadata/photo_metadata.h"
#include "metadata/tag_table.h"

#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <mutex>
#include <optional>

namespace corvalen::ImageDecode {

namespace {

// Qt refuses images above 128 MB by default; a 1200 dpi scan of a large print decodes to several
// hundred megabytes before it is scaled.
constexpr int allocationLimitMegabytes = 4096;

void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMegabytes); });
}

// libjpeg-turbo decodes fast only at 1/2, 1/4 and 1/8 scale (and in full): ask the reader for the
// smallest of these that still covers the bound, and scale the rest smoothly afterwards.
QSize reducedDecodeSize(QSize stored, int maxDimension)
{
    const int longest = std::max(stored.width(), stored.height());
    int divisor = 1;
    while (divisor < 8 && longest / (divisor * 2) >= maxDimension)
        divisor *= 2;
    if (divisor == 1)
        return {};
    return {std::max(1, stored.width() / divisor), std::max(1, stored.height() / divisor)};
}

int exifOrientation(const Exiv2::ExifData& exif)
{
    const auto found = exif.findKey(Exiv2::ExifKey(TagTable::orientation));
    return found == exif.end() || found->count() == 0 ? 1 : int(found->toLong());
}

QImage readBounded(const QString& path, int maxDimension)
{
    raiseAllocationLimit();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QSize reduced = reader.supportsOption(QImageIOHandler::ScaledSize) && stored.isValid()
                              ? reducedDecodeSize(stored, maxDimension)
                              : QSize();
    QImage image;
    if (reduced.isValid())
        reader.setScaledSize(reduced);
    else if (stored.isValid())
        image = HugePageImage::allocate(stored, reader.imageFormat()); // the reader fills it in place
    if (!reader.read(&image))
        return {};
    // Qt turns JPEG and TIFF by their orientation itself, but not PNG.
    if (!reader.supportsOption(QImageIOHandler::ImageTransformation))
        image = ImageOrientation::applied(image, PhotoMetadata::snapshot(path).orientation.value_or(1));
    return ImageBounds::fitted(image, maxDimension);
}

// The smallest embedded preview that covers the bound, else the largest there is.
const Exiv2::PreviewProperties& bestPreview(const Exiv2::PreviewPropertiesList& previews, int maxDimension)
{
    const auto covering = std::find_if(previews.begin(), previews.end(), [&](const auto& preview) {
        return int(std::max(preview.width_, preview.height_)) >= maxDimension;
    });
    return covering != previews.end() ? *covering : previews.back();
}

// The embedded preview's bytes and the orientation of the main image; nothing when there is none.
struct EmbeddedPreview {
    QByteArray bytes;
    int orientation = 1;
};

std::optional<EmbeddedPreview> readEmbeddedPreview(const QString& path, int maxDimension)
{
    // Exiv2 is used from several threads: only inside a session.
    const Exiv2Session session;
    try {
        const std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
        if (image->imageType() != Exiv2::ImageType::jpeg && image->imageType() != Exiv2::ImageType::tiff)
            return std::nullopt;
        image->readMetadata();
        const Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList previews = manager.getPreviewProperties();
        if (previews.empty())
            return std::nullopt;
        const Exiv2::PreviewImage preview = manager.getPreviewImage(bestPreview(previews, maxDimension));
        return EmbeddedPreview{QByteArray(reinterpret_cast<const char*>(preview.pData()), qsizetype(preview.size())),
                               exifOrientation(image->exifData())};
    } catch (const Exiv2::AnyError&) {
        return std::nullopt;
    }
}

QImage embeddedThumbnail(const QString& path, int maxDimension)
{
    const std::optional<EmbeddedPreview> preview = readEmbeddedPreview(path, maxDimension);
    QImage decoded;
    if (!preview || !decoded.loadFromData(preview->bytes))
        return {};
    // The embedded picture is stored the way the main image is: turn it the same way.
    return ImageBounds::fitted(ImageOrientation::applied(decoded, preview->orientation), maxDimension);
}

} // namespace

QImage fromFullImage(const QString& path, int maxDimension)
{
    if (HeifDecode::isHeif(path))
        return HeifDecode::primary(path, maxDimension);
    return readBounded(path, maxDimension);
}

QImage preferringEmbedded(const QString& path, int maxDimension)
{
    if (HeifDecode::isHeif(path))
        return HeifDecode::thumbnail(path, maxDimension);
    QImage embedded = embeddedThumbnail(path, maxDimension);
    return embedded.isNull() ? readBounded(path, maxDimension) : embedded;
}

} // namespace corvalen::ImageDecode
