#include "metadata/heif_rewriter.h"

#include "metadata/exiv2_session.h"
#include "heif/heif_coded_size.h"
#include "heif/heif_exif.h"
#include "heif/heif_file_editor.h"
#include "metadata/managed_tags.h"
#include "metadata/metadata_error.h"
#include "metadata/xmp_packet_editor.h"

#include <QBuffer>

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace corvalen {

namespace {

using PhotoMetadata::TagPlan;

struct Failure {
    MetadataError::Kind kind;
};

// The primary image's metadata items as read, and what the plan makes of them.
struct Blocks {
    std::optional<uint32_t> exifItem;
    std::optional<uint32_t> xmpItem;
    QByteArray exif; // the whole item: offset field, any prefix, TIFF structure
    QByteArray xmp;
};

QByteArray readItem(const HeifFile& file, QIODevice& device, std::optional<uint32_t> item)
{
    if (!item)
        return {};
    const std::optional<QByteArray> data = file.itemData(device, *item);
    if (!data)
        throw Failure{MetadataError::Kind::writeFailed};
    return *data;
}

// Applies the plan to the blocks; the orientation is the primary image's irot/imir transform.
ManagedTags::Changes edit(Blocks& blocks, const TagPlan& plan, std::optional<OrientationTransform>& orientation)
{
    Exiv2Session session;
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    const QByteArray tiff = HeifExif::tiffData(blocks.exif);
    const auto* tiffBytes = reinterpret_cast<const Exiv2::byte*>(tiff.constData());
    const Exiv2::ByteOrder byteOrder =
        tiff.isEmpty() ? Exiv2::littleEndian : Exiv2::ExifParser::decode(exif, tiffBytes, uint32_t(tiff.size()));
    if (!blocks.xmp.isEmpty())
        Exiv2::XmpParser::decode(xmp, blocks.xmp.toStdString());
    // What Exiv2 could not read (a packet that does not parse) would be written back without it.
    if (session.readLossLogged())
        throw Failure{MetadataError::Kind::unreadable};

    const Exiv2::XmpData xmpBefore = xmp;
    const ManagedTags::Changes changes = ManagedTags::apply(plan, {exif, nullptr, xmp, &orientation});
    session.clear();
    if (changes.exif) {
        // Exiv2 updates a structure that still fits in place and then leaves the blob empty.
        QByteArray inPlace = tiff;
        Exiv2::Blob blob;
        const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(
            blob, reinterpret_cast<Exiv2::byte*>(inPlace.data()), uint32_t(inPlace.size()), byteOrder, exif);
        const QByteArray encoded = method == Exiv2::wmNonIntrusive && !inPlace.isEmpty()
                                       ? inPlace
                                       : QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
        blocks.exif = encoded.isEmpty() ? QByteArray() : HeifExif::withTiffData(blocks.exif, encoded);
    }
    std::optional<std::string> edited;
    if (changes.xmp && !blocks.xmp.isEmpty())
        edited = XmpPacketEditor::edited(blocks.xmp.toStdString(), xmpBefore, xmp);
    if (edited) {
        blocks.xmp = QByteArray::fromStdString(*edited);
    } else if (changes.xmp) {
        std::string packet;
        if (!xmp.empty() && Exiv2::XmpParser::encode(packet, xmp) != 0)
            throw Failure{MetadataError::Kind::writeFailed};
        blocks.xmp = QByteArray::fromStdString(packet);
    }
    if (session.errorLogged())
        throw Failure{MetadataError::Kind::writeFailed};
    return changes;
}

// A change to one item's irot/imir properties, and to its extent when that was stored turned.
struct Turn {
    uint32_t item = 0;
    std::optional<OrientationTransform> transform;
    std::optional<QSize> extent;
};

std::optional<QSize> codedSize(const HeifFile& file, QIODevice& device, uint32_t item)
{
    const QByteArray type = file.meta().item(item) ? file.meta().item(item)->type : QByteArray();
    if (type == "hvc1") {
        const auto configuration = file.meta().property(item, "hvcC");
        return configuration ? HeifCodedSize::ofHevc(*configuration) : std::nullopt;
    }
    if (type == "grid") {
        const auto data = file.itemData(device, item);
        return data ? HeifCodedSize::ofGrid(*data) : std::nullopt;
    }
    return std::nullopt;
}

bool isAlpha(const HeifMetaBox& meta, uint32_t auxiliary)
{
    const std::optional<QByteArrayView> auxC = meta.property(auxiliary, "auxC");
    if (!auxC || auxC->size() < 4)
        return false;
    const QByteArrayView type = auxC->sliced(4).first(std::max<qsizetype>(auxC->sliced(4).indexOf('\0'), 0));
    return type == "urn:mpeg:hevc:2015:auxid:1" || type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
}

// The primary image and its thumbnails take the new transform, when there is one. So do their alpha
// planes that were turned as they were (libheif turns each by its own properties and drops an alpha
// plane of another shape), and other auxiliary images (depth, gain maps) only when they carry the
// same transform themselves: without one, they follow the image by the convention of their writer.
// A transform that comes before the extent moves after it: libheif 1.15 takes the later of the two
// as the size, so files with that order (its own, whose extent is the turned size, and an earlier
// version of ours, whose extent is right) would read with the wrong shape once the order is mended
// without the extent. The coded size tells the two apart.
std::vector<Turn> plannedTurns(const HeifFile& file, QIODevice& device,
                               const std::optional<OrientationTransform>* changed)
{
    const HeifMetaBox& meta = file.meta();
    const auto sameTurn = [&](uint32_t a, uint32_t b) {
        return meta.transform(a).value_or(OrientationTransform()) == meta.transform(b).value_or(OrientationTransform());
    };
    std::vector<uint32_t> owners = meta.referring("thmb", meta.primary());
    owners.insert(owners.begin(), meta.primary());
    std::vector<std::pair<uint32_t, bool>> items; // and whether it takes the new transform
    for (const uint32_t owner : owners)
        items.emplace_back(owner, true);
    for (const uint32_t owner : owners) {
        for (const uint32_t auxiliary : meta.referring("auxl", owner)) {
            const bool follows = isAlpha(meta, auxiliary) || meta.transform(auxiliary).has_value();
            items.emplace_back(auxiliary, follows && sameTurn(auxiliary, owner));
        }
    }
    std::vector<Turn> turns;
    for (const auto& [item, follows] : items) {
        const bool misplaced = meta.transformPrecedesExtent(item);
        const bool takesNew = changed && follows;
        if (!takesNew && !misplaced)
            continue;
        Turn turn{item, takesNew ? *changed : meta.transform(item), std::nullopt};
        const auto own = meta.transform(item);
        if (misplaced && own && own->swapsAxes()) {
            const std::optional<QSize> coded = codedSize(file, device, item);
            const std::optional<QSize> extent = meta.extent(item);
            if (coded && extent && *extent == coded->transposed() && *extent != *coded) {
                turn.extent = *coded;
            } else if (!coded || !extent || *extent != *coded) {
                if (!takesNew)
                    continue;
                throw Failure{MetadataError::Kind::writeFailed};
            }
        }
        turns.push_back(turn);
    }
    return turns;
}

QByteArray rewritten(const QByteArray& bytes, const TagPlan& plan)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    HeifFile::ReadError error = HeifFile::ReadError::damaged;
    std::optional<HeifFile> file = HeifFile::read(device, &error);
    if (!file)
        throw Failure{error == HeifFile::ReadError::damaged ? MetadataError::Kind::unreadable
                                                            : MetadataError::Kind::writeFailed};
    Blocks blocks{file->exifItem(), file->xmpItem(), {}, {}};
    blocks.exif = readItem(*file, device, blocks.exifItem);
    blocks.xmp = readItem(*file, device, blocks.xmpItem);

    const uint32_t primary = file->meta().primary();
    std::optional<OrientationTransform> orientation = file->meta().transform(primary);
    const ManagedTags::Changes changes = edit(blocks, plan, orientation);

    const std::vector<Turn> turns = plannedTurns(*file, device, changes.heifOrientation ? &orientation : nullptr);
    if (!changes.exif && !changes.xmp && turns.empty())
        return bytes;

    HeifFileEditor editor(bytes, std::move(*file));
    HeifMetaBox& meta = editor.meta();
    if (changes.exif)
        editor.setMetadataItem(blocks.exifItem, "Exif", {}, blocks.exif);
    if (changes.xmp)
        editor.setMetadataItem(blocks.xmpItem, "mime", "application/rdf+xml", blocks.xmp);
    for (const Turn& turn : turns) {
        if (!meta.setTransform(turn.item, turn.transform))
            throw Failure{MetadataError::Kind::writeFailed};
        if (turn.extent)
            meta.setExtent(turn.item, *turn.extent);
    }
    std::optional<QByteArray> result = editor.result();
    if (!result)
        throw Failure{MetadataError::Kind::writeFailed};
    return *result;
}

} // namespace

QByteArray HeifRewriter::rewrite(const QByteArray& bytes, const TagPlan& plan, const QString& origin)
{
    try {
        return rewritten(bytes, plan);
    } catch (const Failure& failure) {
        throw MetadataError(failure.kind, origin);
    } catch (const Exiv2::AnyError&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    } catch (const std::bad_alloc&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    }
}

} // namespace corvalen
