/*
 * Tells a photo's format from its first bytes, not from its file name. The path overload reads the
 * head and passes it to the byte overload, which asks libheif about HEVC-coded HEIF first and then
 * Exiv2 about JPEG, TIFF and PNG. Anything else, and a file that cannot be opened, gives nullopt.
 */
#include "metadata/image_format.h"
#include "values/native_path.h"

#include "metadata/exiv2_session.h"
#include "heif/heif_library.h"

#include <QFile>

#include <algorithm>

#include <exiv2/image.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/pngimage.hpp>
#include <exiv2/tiffimage.hpp>

namespace corvalen {

namespace {

constexpr int headSize = 4096;
constexpr const char* hevcBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx"};

bool isHevcHeif(const QByteArray& head)
{
    // Twelve bytes cover the box size, the "ftyp" type and the main brand, four bytes each.
    const auto* data = reinterpret_cast<const uint8_t*>(head.constData());
    const int size = int(head.size());
    // Every HEIF file opens with its file-type box; without one, libheif need not be loaded to tell.
    if (size < 12 || head.mid(4, 4) != "ftyp")
        return false;
    const HeifLibrary* heif = HeifLibrary::get();
    // Without a usable libheif, a HEIF file goes on to the Exiv2 test, which accepts none but
    // JPEG, TIFF and PNG.
    if (!heif)
        return false;
    const heif_filetype_result type = heif->heif_check_filetype(data, size);
    // A general brand such as "mif1" leaves libheif unsure: the compatible brands tell. AVIF is HEIF
    // too, but only HEVC files are stamped.
    const heif_brand2 brand = heif->heif_read_main_brand(data, size);
    // This comes before the check of `type`, because a libheif with an AV1 decoder reports AVIF as
    // supported too.
    if (brand == heif->heif_fourcc_to_brand("avif") || brand == heif->heif_fourcc_to_brand("avis"))
        return false;
    if (type == heif_filetype_yes_supported)
        return true;
    return type == heif_filetype_maybe
           && std::any_of(std::begin(hevcBrands), std::end(hevcBrands),
                          [&](const char* hevc) { return heif->heif_has_compatible_brand(data, size, hevc) == 1; });
}

} // namespace

std::optional<ImageFormat> detectImageFormat(const QByteArray& head)
{
    if (isHevcHeif(head))
        return ImageFormat::heif;
    try {
        // Holds the Exiv2 lock until the type is known, so this can wait for another thread's
        // session.
        const Exiv2Session session;
        switch (Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte*>(head.constData()),
                                             long(std::min<qsizetype>(head.size(), headSize)))) {
        case Exiv2::ImageType::jpeg: return ImageFormat::jpeg;
        case Exiv2::ImageType::tiff: return ImageFormat::tiff;
        case Exiv2::ImageType::png: return ImageFormat::png;
        default: return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageFormat> detectImageFormat(const QString& filePath)
{
    QFile file;
    if (!NativePath::openForReading(file, filePath))
        return std::nullopt;
    return detectImageFormat(file.read(headSize));
}

} // namespace corvalen
