/*
 * Maps a HEIF file by hopping from one top-level box header to the next, then loads and parses
 * just the first meta box. The resulting HeifFile keeps no device, so itemData must be given one
 * holding the same file, whose size and offsets were recorded by read. Finding the Exif or XMP
 * item uses the parsed references alone; fetching its bytes then goes through the item's location,
 * either in the file or in the meta box's own item data.
 */
#include "heif/heif_file.h"

#include "heif/heif_box_reader.h"

namespace corvalen {

namespace {

// Both limits are 64 MiB and bound how much a size field in the file can make the program load.
constexpr qint64 metaLimit = 64 << 20;
constexpr qint64 itemLimit = 64 << 20;

std::optional<HeifFile::TopBox> readBoxHeader(QIODevice& device, qint64 offset, qint64 fileSize)
{
    if (!device.seek(offset))
        return std::nullopt;
    // Sixteen bytes cover the long header form too. A small box at the end of the file may yield
    // fewer, and eight are enough for the short form.
    const QByteArray header = device.read(16);
    if (header.size() < 8)
        return std::nullopt;
    HeifBoxReader reader(header);
    uint64_t size = reader.read(4);
    HeifFile::TopBox box;
    box.type = reader.bytes(4).toByteArray();
    box.offset = offset;
    qint64 headerSize = 8;
    // A size of 1 means that the real size follows the type as 64 bits; 0 means that the box runs
    // to the end of the file.
    if (size == 1) {
        size = reader.read(8);
        headerSize = 16;
    } else if (size == 0) {
        size = uint64_t(fileSize - offset);
        box.toEnd = true;
    }
    // A box at least as long as its header keeps the loop in read moving forward, and one that
    // ends within the file keeps the offset from passing its end.
    if (!reader.ok() || size < uint64_t(headerSize) || size > uint64_t(fileSize - offset))
        return std::nullopt;
    box.size = qint64(size);
    return box;
}

} // namespace

std::optional<HeifFile> HeifFile::read(QIODevice& device, ReadError* error)
{
    const auto fail = [&](ReadError why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const qint64 size = device.size();
    std::vector<TopBox> boxes;
    std::optional<size_t> metaIndex;
    for (qint64 offset = 0; offset < size;) {
        const std::optional<TopBox> box = readBoxHeader(device, offset, size);
        if (!box)
            return fail(ReadError::damaged);
        // The first meta box counts; a later one is listed like an ordinary box.
        if (box->type == "meta" && !metaIndex)
            metaIndex = boxes.size();
        boxes.push_back(*box);
        offset += box->size;
    }
    if (!metaIndex || boxes[*metaIndex].size > metaLimit)
        return fail(ReadError::damaged);
    const TopBox& metaBox = boxes[*metaIndex];
    device.seek(metaBox.offset);
    const QByteArray whole = device.read(metaBox.size);
    HeifBoxReader reader(whole);
    const auto box = reader.box();
    if (whole.size() != metaBox.size || !box)
        return fail(ReadError::damaged);
    std::optional<HeifMetaBox> meta = HeifMetaBox::parse(box->payload);
    if (!meta)
        return fail(ReadError::unsupported);
    return HeifFile(std::move(boxes), *metaIndex, size, std::move(*meta));
}

std::optional<uint32_t> HeifFile::describingItem(const char* type, const char* contentType) const
{
    // The references run from the describing item to the primary image, so the search asks which
    // items refer to it.
    for (const uint32_t id : m_meta.referring("cdsc", m_meta.primary())) {
        const HeifMetaBox::Item* item = m_meta.item(id);
        if (item->type == type && (!contentType || item->contentType == contentType))
            return id;
    }
    return std::nullopt;
}

std::optional<uint32_t> HeifFile::exifItem() const
{
    return describingItem("Exif", nullptr);
}

std::optional<uint32_t> HeifFile::xmpItem() const
{
    return describingItem("mime", "application/rdf+xml");
}

std::optional<QByteArray> HeifFile::itemData(QIODevice& device, uint32_t item) const
{
    const HeifItemLocations::Location* location = m_meta.locations().find(item);
    if (!location || location->dataReference != 0 || location->method == HeifItemLocations::itemOffset)
        return std::nullopt;
    const bool inFile = location->method == HeifItemLocations::fileOffset;
    const uint64_t end = inFile ? uint64_t(m_size) : uint64_t(m_meta.itemData().size());
    QByteArray data;
    for (const HeifItemLocations::Extent& extent : location->extents) {
        const uint64_t start = location->baseOffset + extent.offset;
        // The sum of two 64-bit values may wrap around, which shows as a start below the base
        // offset.
        if (start < location->baseOffset || start > end)
            return std::nullopt;
        // A length of 0 means up to the end: with an end of 1000 and a start of 900 it is 100.
        const uint64_t length = extent.length ? extent.length : end - start;
        // Comparing with the room left avoids a sum that could overflow. The limit applies to the
        // extents together, not to each one.
        if (length > end - start || uint64_t(data.size()) + length > uint64_t(itemLimit))
            return std::nullopt;
        if (!inFile) {
            data += m_meta.itemData().mid(qsizetype(start), qsizetype(length));
            continue;
        }
        if (!device.seek(qint64(start)))
            return std::nullopt;
        const QByteArray part = device.read(qint64(length));
        if (part.size() != qsizetype(length))
            return std::nullopt;
        data += part;
    }
    return data;
}

} // namespace corvalen
