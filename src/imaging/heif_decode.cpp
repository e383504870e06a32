/*
 * Turns a HEIC file into a QImage bounded to a given longest side. Both entry points open the
 * container afresh for each call, pass an image handle to the shared decode step and scale its
 * result down. The thumbnail path tries the embedded thumbnail first and falls back to the primary
 * image. Failures come back as null images.
 */
#include "imaging/heif_decode.h"

#include "imaging/image_bounds.h"
#include "heif/heif_container.h"
#include "heif/heif_pointers.h"
#include "metadata/image_format.h"

#include <memory>

namespace corvalen::HeifDecode {

namespace {

using HeifPointers::Handle;

Handle firstThumbnail(const HeifLibrary& heif, const heif_image_handle* primary)
{
    heif_item_id id = 0;
    // Asks for one ID at most, so further thumbnails are ignored; a count of 0 gives an empty
    // handle.
    if (heif.heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1)
        return {};
    heif_image_handle* thumbnail = nullptr;
    if (heif.heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok)
        return {};
    return Handle(thumbnail);
}

// Decodes to interleaved 8-bit RGB(A) and copies the pixels into a QImage that owns them.
QImage decode(const HeifLibrary& heif, const heif_image_handle* handle)
{
    const bool alpha = heif.heif_image_handle_has_alpha_channel(handle);
    heif_image* raw = nullptr;
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if (heif.heif_decode_image(handle, &raw, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        return {};
    // Owned from here on, so the early return below releases it too.
    const HeifPointers::Image image(raw);
    const int width = heif.heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif.heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    const QImage::Format format = !alpha ? QImage::Format_RGB888
                                  : heif.heif_image_handle_is_premultiplied_alpha(handle)
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    // The QImage built here only borrows libheif's buffer, which goes when `image` does at return;
    // copy() must come first.
    return QImage(pixels, width, height, stride, format).copy();
}

} // namespace

bool isHeif(const QString& path)
{
    return detectImageFormat(path) == ImageFormat::heif;
}

QImage primary(const QString& path, int maxDimension)
{
    const auto container = HeifContainer::fromFile(path);
    return container ? ImageBounds::fitted(decode(*HeifLibrary::get(), container->primary()), maxDimension)
                     : QImage();
}

QImage thumbnail(const QString& path, int maxDimension)
{
    const auto container = HeifContainer::fromFile(path);
    if (!container)
        return {};
    // Dereferenced only after the container has opened, since that needs the library.
    const HeifLibrary& heif = *HeifLibrary::get();
    if (const Handle embedded = firstThumbnail(heif, container->primary())) {
        const QImage image = decode(heif, embedded.get());
        // A thumbnail that fails to decode falls through to the primary image; one smaller than
        // the bound is still used, so 320 pixels stay 320 for a bound of 512.
        if (!image.isNull())
            return ImageBounds::fitted(image, maxDimension);
    }
    return ImageBounds::fitted(decode(heif, container->primary()), maxDimension);
}

} // namespace corvalen::HeifDecode
