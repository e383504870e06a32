#include "metadata/heif_rewriter.h"

#include "metadata/exiv2_session.h"
#include "metadata/heif_container.h"
#include "metadata/heif_pointers.h"
#include "metadata/heif_transforms.h"
#include "metadata/managed_tags.h"
#include "metadata/metadata_error.h"

#include <QBuffer>

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace corvalen {

namespace {

using PhotoMetadata::TagPlan;

using namespace HeifPointers;

struct Failure {
    MetadataError::Kind kind;
};

void check(heif_error error, MetadataError::Kind kind)
{
    if (error.code != heif_error_Ok)
        throw Failure{kind};
}

// The edited metadata of the primary image, ready to attach to the new one.
struct Metadata {
    QByteArray exif; // TIFF structure; empty for none
    QByteArray xmp;  // packet; empty for none
    std::vector<HeifContainer::MetadataBlock> others;
    std::optional<OrientationTransform> orientation;
};

Metadata editedMetadata(const HeifContainer& container, const TagPlan& plan,
                        std::optional<OrientationTransform> orientation)
{
    Exiv2Session session;
    Metadata metadata;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::ByteOrder byteOrder = Exiv2::littleEndian;
    for (HeifContainer::MetadataBlock& block : container.metadataBlocks()) {
        if (HeifContainer::isExif(block) && metadata.exif.isEmpty()) {
            metadata.exif = HeifContainer::exifTiffData(block);
            byteOrder = Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(metadata.exif.constData()),
                                                  uint32_t(metadata.exif.size()));
        } else if (HeifContainer::isXmp(block) && metadata.xmp.isEmpty()) {
            // A packet that does not parse is kept as it is unless the plan rewrites the XMP.
            metadata.xmp = block.data;
            Exiv2::XmpParser::decode(xmp, block.data.toStdString());
        } else {
            metadata.others.push_back(std::move(block));
        }
    }

    metadata.orientation = orientation;
    const ManagedTags::Changes changes = ManagedTags::apply(plan, {exif, nullptr, xmp, &metadata.orientation});
    session.clear();
    if (changes.exif) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, reinterpret_cast<const Exiv2::byte*>(metadata.exif.constData()),
                                  uint32_t(metadata.exif.size()), byteOrder, exif);
        metadata.exif = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    }
    if (changes.xmp) {
        std::string packet;
        if (!xmp.empty() && Exiv2::XmpParser::encode(packet, xmp) != 0)
            throw Failure{MetadataError::Kind::writeFailed};
        metadata.xmp = QByteArray::fromStdString(packet);
    }
    if (session.errorLogged())
        throw Failure{MetadataError::Kind::writeFailed};
    return metadata;
}

int pixelBytes(heif_chroma chroma)
{
    switch (chroma) {
    case heif_chroma_interleaved_RGBA: return 4;
    case heif_chroma_interleaved_RRGGBB_LE: return 6;
    case heif_chroma_interleaved_RRGGBBAA_LE: return 8;
    default: return 3;
    }
}

// The image as a viewer shows it (every transform of the file applied), then turned back by the
// file's own orientation: the pixels to store under that orientation, with any crop already made.
Image storedPixels(const heif_image_handle* handle, const std::optional<OrientationTransform>& orientation)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* decoded = nullptr;
    check(heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, nullptr), MetadataError::Kind::unreadable);
    Image shown(decoded);
    if (!orientation || orientation->isIdentity())
        return shown;

    const OrientationTransform back = orientation->inverse();
    const int width = heif_image_get_primary_width(shown.get());
    const int height = heif_image_get_primary_height(shown.get());
    const int outWidth = back.swapsAxes() ? height : width;
    const int outHeight = back.swapsAxes() ? width : height;
    heif_image* created = nullptr;
    check(heif_image_create(outWidth, outHeight, heif_colorspace_RGB, chroma, &created), MetadataError::Kind::writeFailed);
    Image stored(created);
    check(heif_image_add_plane(stored.get(), heif_channel_interleaved, outWidth, outHeight,
                               heif_image_get_bits_per_pixel_range(shown.get(), heif_channel_interleaved)),
          MetadataError::Kind::writeFailed);
    int stride = 0;
    int outStride = 0;
    const uint8_t* in = heif_image_get_plane_readonly(shown.get(), heif_channel_interleaved, &stride);
    uint8_t* out = heif_image_get_plane(stored.get(), heif_channel_interleaved, &outStride);
    back.apply(in, width, height, stride, pixelBytes(chroma), out, outStride);
    return stored;
}

void copyColour(const heif_image_handle* handle, heif_image* image, heif_encoding_options* options)
{
    QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    const bool hasIcc = !icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok;
    if (hasIcc)
        heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
    heif_color_profile_nclx* nclxProfile = nullptr;
    const bool hasNclx = heif_image_handle_get_nclx_color_profile(handle, &nclxProfile).code == heif_error_Ok;
    const Nclx nclx(nclxProfile);
    if (hasNclx)
        heif_image_set_nclx_color_profile(image, nclx.get());
    options->save_two_colr_boxes_when_ICC_and_nclx_available = hasIcc && hasNclx;
    heif_image_set_premultiplied_alpha(image, heif_image_handle_is_premultiplied_alpha(handle));
}

EncodingOptions encodingOptions(const heif_image_handle* source, heif_image* image,
                                const std::optional<OrientationTransform>& written)
{
    EncodingOptions options(heif_encoding_options_alloc());
    copyColour(source, image, options.get());
    options->save_alpha_channel = heif_image_handle_has_alpha_channel(source);
    options->image_orientation = heif_orientation(written.value_or(OrientationTransform()).exif());
    return options;
}

void addMetadata(heif_context* context, const heif_image_handle* image, const Metadata& metadata)
{
    if (!metadata.exif.isEmpty())
        check(heif_context_add_exif_metadata(context, image, metadata.exif.constData(), int(metadata.exif.size())),
              MetadataError::Kind::writeFailed);
    if (!metadata.xmp.isEmpty())
        check(heif_context_add_XMP_metadata(context, image, metadata.xmp.constData(), int(metadata.xmp.size())),
              MetadataError::Kind::writeFailed);
    for (const HeifContainer::MetadataBlock& block : metadata.others)
        check(heif_context_add_generic_metadata(context, image, block.data.constData(), int(block.data.size()),
                                                block.type.constData(),
                                                block.contentType.isEmpty() ? nullptr : block.contentType.constData()),
              MetadataError::Kind::writeFailed);
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* bytes)
{
    static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

QByteArray encodeFile(const HeifContainer& source, const TagPlan& plan,
                      const std::map<uint32_t, OrientationTransform>& transforms)
{
    const auto own = [&](heif_item_id id) -> std::optional<OrientationTransform> {
        const auto it = transforms.find(id);
        return it == transforms.end() ? std::nullopt : std::optional(it->second);
    };
    const Metadata metadata = editedMetadata(source, plan, own(source.primaryId()));

    const Context context(heif_context_alloc());
    heif_encoder* created = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &created),
          MetadataError::Kind::writeFailed);
    const Encoder encoder(created);
    heif_encoder_set_lossy_quality(encoder.get(), HeifRewriter::quality);
    heif_encoder_set_parameter_string(encoder.get(), "preset", HeifRewriter::preset);
    heif_encoder_set_logging_level(encoder.get(), 0);

    const Image pixels = storedPixels(source.primary(), own(source.primaryId()));
    const EncodingOptions options = encodingOptions(source.primary(), pixels.get(), metadata.orientation);
    heif_image_handle* encoded = nullptr;
    check(heif_context_encode_image(context.get(), pixels.get(), encoder.get(), options.get(), &encoded),
          MetadataError::Kind::writeFailed);
    const Handle primary(encoded);
    addMetadata(context.get(), primary.get(), metadata);

    // Thumbnails are made again from the new image, at their old sizes.
    const int count = heif_image_handle_get_number_of_thumbnails(source.primary());
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_thumbnail_IDs(source.primary(), ids.data(), count);
    for (const heif_item_id id : ids) {
        heif_image_handle* thumbnail = nullptr;
        check(heif_image_handle_get_thumbnail(source.primary(), id, &thumbnail), MetadataError::Kind::unreadable);
        const Handle original(thumbnail);
        const int size = std::max(heif_image_handle_get_width(original.get()), heif_image_handle_get_height(original.get()));
        heif_image_handle* made = nullptr;
        check(heif_context_encode_thumbnail(context.get(), pixels.get(), primary.get(), encoder.get(), options.get(),
                                            size, &made),
              MetadataError::Kind::writeFailed);
        if (made)
            heif_image_handle_release(made);
    }

    QByteArray bytes;
    heif_writer writer{1, appendTo};
    check(heif_context_write(context.get(), &writer, &bytes), MetadataError::Kind::writeFailed);
    heif_item_id primaryId = 0;
    check(heif_context_get_primary_image_ID(context.get(), &primaryId), MetadataError::Kind::writeFailed);
    return HeifTransforms::withCodedExtents(bytes, primaryId, heif_image_get_primary_width(pixels.get()),
                                            heif_image_get_primary_height(pixels.get()));
}

} // namespace

QByteArray HeifRewriter::rewrite(const QByteArray& bytes, const TagPlan& plan, const QString& origin)
{
    try {
        const std::unique_ptr<HeifContainer> source = HeifContainer::fromBytes(bytes);
        if (!source)
            throw Failure{MetadataError::Kind::unreadable};
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return encodeFile(*source, plan, HeifTransforms::read(buffer));
    } catch (const Failure& failure) {
        throw MetadataError(failure.kind, origin);
    } catch (const Exiv2::AnyError&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    } catch (const std::bad_alloc&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    }
}

} // namespace corvalen
