#include "imaging/image_decode.h"
#include "values/native_path.h"

#include "imaging/heif_decode.h"
#include "imaging/image_bounds.h"
#include "imaging/huge_page_image.h"
#include "imaging/image_orientation.h"
#include "imaging/jpeg_band_decode.h"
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

// Asks the reader for the smallest size libjpeg-turbo decodes fast that still covers the bound, and
// scales the rest smoothly afterwards.
QSize reducedDecodeSize(QSize stored, int maxDimension)
{
    const int divisor = ImageBounds::reducedDecodeDivisor(stored, maxDimension);
    return divisor == 1 ? QSize() : ImageBounds::reduced(stored, divisor);
}

int exifOrientation(const Exiv2::ExifData& exif)
{
    const auto found = exif.findKey(Exiv2::ExifKey(TagTable::orientation));
    return found == exif.end() || found->count() == 0 ? 1 : int(found->toLong());
}

} // namespace

QImage throughQtReader(const QString& path, int maxDimension)
{
    raiseAllocationLimit();
    QFile file;
    if (!NativePath::openForReading(file, path))
        return {};
    QImageReader reader(&file);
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

namespace {

// JPEGs take the faster road that never holds the full-size image; whatever it does not take cleanly,
// and every other format, goes through Qt's reader.
QImage readBounded(const QString& path, int maxDimension)
{
    QImage image = JpegBandDecode::fitted(path, maxDimension);
    return image.isNull() ? throughQtReader(path, maxDimension) : image;
}

// A TIFF's second directory is Exiv2's "Thumbnail" group, but in a multi-page file it is the next page.
// It is a reduced image of the first page only when it says so (a reduced-resolution sub-file that is
// no page), or when it is an EXIF thumbnail (JPEG data) and does not say it is a page.
bool secondDirectoryIsReducedFirstPage(const Exiv2::ExifData& exif)
{
    const auto subfileType = exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.NewSubfileType"));
    const bool isPage = exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.PageNumber")) != exif.end();
    if (subfileType != exif.end() && subfileType->count() > 0) {
        const long flags = subfileType->toLong();
        return (flags & 1) && !(flags & 2) && !isPage;
    }
    return !isPage && exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.JPEGInterchangeFormat")) != exif.end();
}

// Keeps the previews that Exiv2 would make of the second directory and its sub-directories away from
// the thumbnail when they show another page (the in-memory metadata only; nothing is written).
void dropOtherPages(Exiv2::Image& image)
{
    Exiv2::ExifData& exif = image.exifData();
    if (image.imageType() != Exiv2::ImageType::tiff || secondDirectoryIsReducedFirstPage(exif))
        return;
    for (auto entry = exif.begin(); entry != exif.end();) {
        const std::string group = entry->groupName();
        entry = group == "Thumbnail" || group == "SubThumb1" ? exif.erase(entry) : std::next(entry);
    }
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
            Exiv2::ImageFactory::open(NativePath::encode(path).toStdString()).release());
        if (image->imageType() != Exiv2::ImageType::jpeg && image->imageType() != Exiv2::ImageType::tiff)
            return std::nullopt;
        image->readMetadata();
        dropOtherPages(*image);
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
