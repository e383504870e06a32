/*
 * Finds a HEIF file's item properties and turns them into one orientation per item. readMetaBox
 * seeks over the top-level boxes and loads only the meta box; readProperties then takes the
 * property boxes from ipco and each item's list of property numbers from ipma, and transforms
 * folds the irot and imir entries of a list into one OrientationTransform. withCodedExtents works
 * from the same tables, using the file offset kept with each property to patch ispe fields in a
 * copy of the file. The patch changes no length, so offsets stored elsewhere in the file stay
 * right.
 */
#include "metadata/heif_transforms.h"

#include <QBuffer>
#include <QByteArray>

#include <set>

#include <optional>
#include <vector>

namespace corvalen::HeifTransforms {

namespace {

// Big-endian reads within one box's payload; a read past the end marks the cursor as failed.
class Cursor {
public:
    explicit Cursor(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    // Failure sticks: after one short read, later reads give 0 and do not move, so a caller can
    // read several fields and test ok() once. The bytes 00 00 01 0c read as 268.
    uint64_t read(int bytes)
    {
        if (!m_ok || m_pos + bytes > m_data.size()) {
            m_ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | uint8_t(m_data[m_pos++]);
        return value;
    }

    QByteArray bytes(int count)
    {
        if (!m_ok || m_pos + count > m_data.size()) {
            m_ok = false;
            return {};
        }
        m_pos += count;
        return m_data.sliced(m_pos - count, count).toByteArray();
    }

    // The next child box: its type and payload.
    std::optional<std::pair<QByteArray, QByteArrayView>> box()
    {
        const qsizetype start = m_pos;
        uint64_t size = read(4);
        const QByteArray type = bytes(4);
        // A size of 1 means that the real size follows the type as 64 bits; 0 means that the box
        // runs to the end of the data.
        if (size == 1)
            size = read(8);
        else if (size == 0)
            size = uint64_t(m_data.size() - start);
        const qsizetype header = m_pos - start;
        // The size includes the header, so 20 with an 8-byte header leaves a payload of 12. The
        // lower bound also makes each successful call move forward, which the loops over child
        // boxes need in order to end.
        if (!m_ok || size < uint64_t(header) || size > uint64_t(m_data.size() - start)) {
            m_ok = false;
            return std::nullopt;
        }
        m_pos = start + qsizetype(size);
        return std::make_pair(type, m_data.sliced(start + header, qsizetype(size) - header));
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// The payload of the first child box of this type.
std::optional<QByteArrayView> child(QByteArrayView payload, const char* type)
{
    Cursor cursor(payload);
    while (!cursor.atEnd()) {
        const auto box = cursor.box();
        // A failed cursor need not be at its end, so atEnd() alone would not stop this loop.
        if (!box)
            return std::nullopt;
        if (box->first == type)
            return box->second;
    }
    return std::nullopt;
}

// The meta box's payload and where it begins in the file.
struct MetaBox {
    QByteArray payload;
    // Position of the first payload byte, past the header: adding an index into payload gives a
    // position in the file.
    qint64 offset = 0;
};

std::optional<MetaBox> readMetaBox(QIODevice& file)
{
    // A meta box with a payload above 64 MiB counts as absent instead of being loaded into memory.
    constexpr qint64 metaLimit = 64 << 20;
    file.seek(0);
    while (true) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return std::nullopt;
        Cursor cursor(header);
        uint64_t size = cursor.read(4);
        const QByteArray type = header.mid(4, 4);
        qint64 headerSize = 8;
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8)
                return std::nullopt;
            size = Cursor(large).read(8);
            headerSize = 16;
        }
        // A size smaller than the header would make the seek below go backwards. Zero passes here
        // because it stands for "to the end of the file".
        if (size != 0 && size < uint64_t(headerSize))
            return std::nullopt;
        if (type == "meta") {
            const qint64 payload = size == 0 ? file.bytesAvailable() : qint64(size) - headerSize;
            if (payload > metaLimit)
                return std::nullopt;
            MetaBox meta{QByteArray(), file.pos()};
            meta.payload = file.read(payload);
            return meta;
        }
        // The header is already read, so only the rest is skipped: after the header of a 24-byte
        // box at 0 the position is 8, and the seek goes to 8 + 24 - 8 = 24. A box of size 0 is the
        // last one, so no meta box can follow it.
        if (size == 0 || !file.seek(file.pos() + qint64(size) - headerSize))
            return std::nullopt;
    }
}

// The item properties: the boxes of ipco (numbered from 1, with where their payloads lie in the
// file) and each item's property numbers in their order.
struct ItemProperties {
    struct Property {
        QByteArray type;
        qint64 offset; // of the payload, in the file
        QByteArrayView payload;
    };
    // Owns the bytes that the payload views of the properties point into; the views hold only as
    // long as this data lives unchanged.
    QByteArray meta;
    // The empty entry at index 0 lets the numbers from ipma, which start at 1, index the vector
    // directly. A number of 0 lands on it and matches no property type.
    std::vector<Property> properties{Property{}};
    std::map<uint32_t, std::vector<uint64_t>> associations;
};

ItemProperties readProperties(QIODevice& file)
{
    ItemProperties items;
    const std::optional<MetaBox> meta = readMetaBox(file);
    if (!meta || meta->payload.size() < 4)
        return items;
    items.meta = meta->payload;
    const QByteArrayView whole(items.meta);
    const auto iprp = child(whole.sliced(4), "iprp"); // after the full box header
    if (!iprp)
        return items;
    if (const auto ipco = child(*iprp, "ipco")) {
        Cursor cursor(*ipco);
        while (!cursor.atEnd()) {
            const auto box = cursor.box();
            if (!box)
                break;
            // Boxes of every type are kept, as dropping one would shift the numbers of those after
            // it. With the meta payload at 40 in the file and this payload 300 bytes into it, the
            // offset is 340.
            items.properties.push_back({box->first, meta->offset + (box->second.data() - whole.data()), box->second});
        }
    }
    Cursor boxes(*iprp);
    while (!boxes.atEnd()) {
        const auto box = boxes.box();
        if (!box)
            break;
        // The loop goes on after an ipma box because there may be several; their entries for the
        // same item are appended to one list.
        if (box->first != "ipma")
            continue;
        Cursor ipma(box->second);
        const auto version = ipma.read(1);
        const auto flags = ipma.read(3);
        const auto entries = ipma.read(4);
        // The entry count comes from the file, so ok() ends the loop at the first short read
        // instead of running through a false count.
        for (uint64_t e = 0; e < entries && ipma.ok(); ++e) {
            const auto item = uint32_t(ipma.read(version < 1 ? 2 : 4));
            const auto count = ipma.read(1);
            std::vector<uint64_t>& associated = items.associations[item];
            // Bit 0 of the flags selects two-byte associations. The top bit of each marks the
            // property as essential and is not part of its number: 0x83 and 0x8003 both mean
            // property 3.
            for (uint64_t a = 0; a < count && ipma.ok(); ++a)
                associated.push_back((flags & 1) ? ipma.read(2) & 0x7fff : ipma.read(1) & 0x7f);
        }
    }
    return items;
}

std::map<uint32_t, OrientationTransform> transforms(const ItemProperties& items)
{
    std::map<uint32_t, OrientationTransform> result;
    for (const auto& [item, associated] : items.associations) {
        // Stays empty until an irot or imir turns up, so an item with an irot of 0 is still listed
        // while one with neither is not. Order counts, since a turn followed by a mirror differs
        // from a mirror followed by a turn.
        std::optional<OrientationTransform> transform;
        for (const uint64_t index : associated) {
            if (index >= items.properties.size() || items.properties[index].payload.isEmpty())
                continue;
            const auto& property = items.properties[index];
            // These two boxes have no version and flags, so their value is the first payload byte:
            // quarter turns in the low two bits for irot, the axis in the lowest bit for imir.
            const int value = uint8_t(property.payload[0]);
            if (property.type == "irot")
                transform = transform.value_or(OrientationTransform()).then(OrientationTransform::anticlockwise(value & 3));
            else if (property.type == "imir")
                transform = transform.value_or(OrientationTransform()).then(OrientationTransform::mirror(value & 1));
        }
        if (transform)
            result[item] = *transform;
    }
    return result;
}

} // namespace

std::map<uint32_t, OrientationTransform> read(QIODevice& file)
{
    return transforms(readProperties(file));
}

QByteArray withCodedExtents(const QByteArray& file, uint32_t primary, int codedWidth, int codedHeight)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    const ItemProperties items = readProperties(buffer);
    const auto turned = transforms(items);
    const auto extent = [&](uint32_t item) -> const ItemProperties::Property* {
        const auto it = items.associations.find(item);
        if (it == items.associations.end())
            return nullptr;
        for (const uint64_t index : it->second) {
            if (index < items.properties.size() && items.properties[index].type == "ispe"
                && items.properties[index].payload.size() >= 12)
                return &items.properties[index];
        }
        return nullptr;
    };
    const auto size = [](const ItemProperties::Property& ispe, int at) {
        Cursor cursor(ispe.payload.sliced(4 + at, 4)); // after version and flags
        return int64_t(cursor.read(4));
    };
    // Only when the primary's extent is the turned one: a libheif that writes it right is left alone.
    const auto* primaryExtent = extent(primary);
    const auto primaryTurn = turned.find(primary);
    // For a coded size of 4000 by 3000 with a quarter turn, an extent of 3000 by 4000 goes on to
    // be swapped and one of 4000 by 3000 returns the file as it is. A second run therefore changes
    // nothing.
    if (!primaryExtent || primaryTurn == turned.end() || !primaryTurn->second.swapsAxes() || codedWidth == codedHeight
        || size(*primaryExtent, 0) != codedHeight || size(*primaryExtent, 4) != codedWidth)
        return file;

    QByteArray fixed = file;
    std::set<qint64> done;
    for (const auto& [item, transform] : turned) {
        const auto* ispe = transform.swapsAxes() ? extent(item) : nullptr;
        // Items can share one ispe property. Swapping it once per item would undo the change at
        // the second, so each offset is handled once. The primary's test decides for the other
        // turned items too.
        if (!ispe || !done.insert(ispe->offset).second)
            continue;
        // Swap the width and height fields.
        const QByteArray width = fixed.mid(ispe->offset + 4, 4);
        fixed.replace(ispe->offset + 4, 4, fixed.mid(ispe->offset + 8, 4));
        fixed.replace(ispe->offset + 8, 4, width);
    }
    return fixed;
}

} // namespace corvalen::HeifTransforms
