/*
 * Reads the box structure of a HEIF file far enough to find each item's type and bytes, and can
 * write the same items back under another location layout. Both public functions start from
 * readMeta, which gathers item types, locations and the idat payload in one pass; dataOf then
 * turns a location into bytes. Reading errors are thrown as exceptions: heifItems turns them into
 * an empty map, while relaidHeif lets them reach the caller. Writing goes through box and ilocBox,
 * and needs the size of the meta box before the file offsets in it can be filled in.
 */
#include "support/heif_items.h"

#include <stdexcept>
#include <vector>

namespace corvalen::test {

namespace {

// Reads a big-endian number of `size` bytes. A size of 0 gives 0 and reads nothing, which readMeta
// relies on for iloc fields that are declared absent. The range check makes a truncated file throw
// instead of reading past the end.
uint64_t number(const QByteArray& bytes, qsizetype at, int size)
{
    if (at < 0 || at + size > bytes.size())
        throw std::runtime_error("HEIF box ends early");
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// The counterpart of number(): the highest byte goes first, a size of 0 writes nothing, and bits
// that don't fit in `size` bytes are dropped.
void put(QByteArray& out, uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

struct Box {
    QByteArray type;
    qsizetype start = 0;   // of the box
    qsizetype payload = 0; // where its payload begins
    qsizetype end = 0;
};

// Lists the boxes that lie side by side in [start, end) without going into them. Fewer than 8
// bytes left over at the end are ignored, since no header fits there.
std::vector<Box> boxes(const QByteArray& bytes, qsizetype start, qsizetype end)
{
    std::vector<Box> found;
    while (start + 8 <= end) {
        Box box{bytes.mid(start + 4, 4), start, start + 8, 0};
        uint64_t size = number(bytes, start, 4);
        // A size of 1 means that the real size follows in 8 more bytes, so the payload starts at
        // 16 instead of 8. A size of 0 means that the box runs to the end of its container.
        if (size == 1) {
            size = number(bytes, start + 8, 8);
            box.payload += 8;
        } else if (size == 0) {
            size = uint64_t(end - start);
        }
        box.end = start + qsizetype(size);
        // An end before the payload, as from a size of 4, has to be refused too: the loop goes on
        // from box.end and must move forward.
        if (box.end > end || box.end < box.payload)
            throw std::runtime_error("HEIF box runs past its container");
        found.push_back(box);
        start = box.end;
    }
    return found;
}

QByteArray box(const char* type, const QByteArray& payload, bool large = false)
{
    QByteArray out;
    put(out, large ? 1 : uint64_t(payload.size() + 8), 4);
    out.append(type, 4);
    if (large)
        put(out, uint64_t(payload.size() + 16), 8);
    return out + payload;
}

// In what readMeta returns, the extent offsets already include `base`, so dataOf must not add it
// again. With method 1 they count from the start of the idat payload, otherwise from the start of
// the file.
struct Location {
    uint32_t item = 0;
    int method = 0;
    uint64_t base = 0;
    std::vector<std::pair<uint64_t, uint64_t>> extents; // offset, length
};

struct Meta {
    Box meta;
    std::vector<Box> children;
    std::map<uint32_t, QByteArray> types;
    std::vector<Location> locations;
    QByteArray idat;
};

Meta readMeta(const QByteArray& file)
{
    Meta meta;
    for (const Box& top : boxes(file, 0, file.size())) {
        if (top.type == "meta")
            meta.meta = top;
    }
    if (meta.meta.type != "meta")
        throw std::runtime_error("no meta box");
    // The meta payload begins with 4 bytes of version and flags, and its child boxes come after
    // them.
    meta.children = boxes(file, meta.meta.payload + 4, meta.meta.end);
    for (const Box& child : meta.children) {
        const qsizetype p = child.payload;
        const int version = int(number(file, p, 1));
        if (child.type == "iinf") {
            const qsizetype entries = p + 4 + (version == 0 ? 2 : 4);
            for (const Box& infe : boxes(file, entries, child.end)) {
                const int v = int(number(file, infe.payload, 1));
                const int idSize = v < 3 ? 2 : 4;
                const auto id = uint32_t(number(file, infe.payload + 4, idSize));
                // The type stands after the item id and a 2-byte protection index, so the width of
                // the id, chosen by the entry's version, decides where it is found.
                meta.types[id] = file.mid(infe.payload + 4 + idSize + 2, 4);
            }
        } else if (child.type == "idat") {
            meta.idat = file.mid(p, child.end - p);
        } else if (child.type == "iloc") {
            // Two nibbles share each byte: 0x44 means 4-byte offsets and 4-byte lengths. The index
            // size exists from version 1 on; in version 0 its bits are not used.
            const int offsetSize = int(number(file, p + 4, 1) >> 4);
            const int lengthSize = int(number(file, p + 4, 1) & 15);
            const int baseSize = int(number(file, p + 5, 1) >> 4);
            const int indexSize = version ? int(number(file, p + 5, 1) & 15) : 0;
            const int idSize = version < 2 ? 2 : 4;
            qsizetype at = p + 6;
            const uint64_t count = number(file, at, idSize);
            at += idSize;
            for (uint64_t i = 0; i < count; ++i) {
                Location location;
                location.item = uint32_t(number(file, at, idSize));
                at += idSize;
                if (version) {
                    location.method = int(number(file, at, 2) & 15);
                    at += 2;
                }
                at += 2; // data reference
                location.base = number(file, at, baseSize);
                at += baseSize;
                const uint64_t extents = number(file, at, 2);
                at += 2;
                for (uint64_t e = 0; e < extents; ++e) {
                    at += indexSize;
                    const uint64_t offset = number(file, at, offsetSize);
                    const uint64_t length = number(file, at + offsetSize, lengthSize);
                    at += offsetSize + lengthSize;
                    location.extents.emplace_back(location.base + offset, length);
                }
                meta.locations.push_back(location);
            }
        }
    }
    return meta;
}

QByteArray dataOf(const QByteArray& file, const Meta& meta, const Location& location)
{
    const QByteArray& source = location.method == 1 ? meta.idat : file;
    QByteArray data;
    for (const auto& [offset, length] : location.extents) {
        const qsizetype start = qsizetype(offset);
        // A length of 0 stands for everything from the offset to the end of the source, as when
        // the iloc box has no length field.
        data += source.mid(start, length ? qsizetype(length) : source.size() - start);
    }
    return data;
}

// Writes one extent for each item, so every location must have its extents[0] filled. The index
// size nibble stays 0, and the construction method is left out in version 0, which has no field
// for it.
QByteArray ilocBox(const std::vector<Location>& locations, const HeifLayout& layout)
{
    QByteArray payload;
    put(payload, uint64_t(layout.version) << 24, 4);
    put(payload, uint64_t(layout.offsetSize << 4 | layout.lengthSize), 1);
    put(payload, uint64_t(layout.baseOffsetSize << 4), 1);
    const int idSize = layout.version < 2 ? 2 : 4;
    put(payload, locations.size(), idSize);
    for (const Location& location : locations) {
        put(payload, location.item, idSize);
        if (layout.version)
            put(payload, uint64_t(location.method), 2);
        put(payload, 0, 2);
        put(payload, location.base, layout.baseOffsetSize);
        put(payload, 1, 2);
        put(payload, location.extents[0].first, layout.offsetSize);
        put(payload, location.extents[0].second, layout.lengthSize);
    }
    return box("iloc", payload);
}

} // namespace

std::map<uint32_t, HeifItem> heifItems(const QByteArray& file)
{
    std::map<uint32_t, HeifItem> items;
    try {
        const Meta meta = readMeta(file);
        for (const Location& location : meta.locations)
            items[location.item] = {meta.types.count(location.item) ? meta.types.at(location.item) : QByteArray(),
                                    dataOf(file, meta, location)};
    } catch (const std::exception&) {
        return {};
    }
    return items;
}

// Joins the extents of each item into one run, places the runs in a new idat or mdat, and rebuilds
// meta around them. Everything before the old meta box is copied as it is. An item without a type
// entry makes types.at() throw.
QByteArray relaidHeif(const QByteArray& file, const HeifLayout& layout)
{
    const Meta meta = readMeta(file);
    struct Placed {
        uint32_t item;
        bool inIdat;
        QByteArray data;
    };
    std::vector<Placed> placed;
    for (const Location& location : meta.locations) {
        const QByteArray type = meta.types.at(location.item);
        const bool metadata = type == "Exif" || type == "mime";
        const bool inIdat = layout.version > 0 && (metadata ? layout.metadataInIdat : location.method == 1);
        placed.push_back({location.item, inIdat, dataOf(file, meta, location)});
    }
    QByteArray idat, mdat;
    std::vector<Location> locations;
    for (const Placed& item : placed) {
        QByteArray& into = item.inIdat ? idat : mdat;
        locations.push_back({item.item, item.inIdat ? 1 : 0, 0, {{uint64_t(into.size()), uint64_t(item.data.size())}}});
        into += item.data;
    }
    const qsizetype ftypEnd = meta.meta.start;
    // Builds the meta box for an mdat payload that starts at the given file offset. It works on a
    // copy of the locations, because it is called twice and the shift must not add up.
    const auto metaBox = [&](qsizetype mdatPayload) {
        std::vector<Location> absolute = locations;
        for (Location& location : absolute) {
            // Items in idat keep their offsets, which don't depend on where the box lies in the
            // file.
            if (location.method == 0)
                location.extents[0].first += uint64_t(mdatPayload);
            if (layout.baseOffsetSize) {
                location.base = location.extents[0].first;
                location.extents[0].first = 0;
            }
            if (layout.lengthSize == 0)
                location.extents[0].second = 0;
        }
        QByteArray payload = file.mid(meta.meta.payload, 4);
        for (const Box& child : meta.children) {
            if (child.type == "iloc")
                payload += ilocBox(absolute, layout);
            else if (child.type != "idat")
                payload += file.mid(child.start, child.end - child.start);
        }
        if (!idat.isEmpty())
            payload += box("idat", idat);
        return box("meta", payload, layout.largeBoxes);
    };
    const qsizetype mdatHeader = layout.largeBoxes ? 16 : 8;
    // The field widths are fixed by the layout, so a trial run with offset 0 has the final size.
    // With 24 bytes before meta, a 400-byte meta and an 8-byte header, the mdat payload starts at
    // 432, and an item 100 bytes into it gets offset 532.
    const qsizetype metaSize = metaBox(0).size();
    return file.left(ftypEnd) + metaBox(ftypEnd + metaSize + mdatHeader) + box("mdat", mdat, layout.largeBoxes);
}

} // namespace corvalen::test
