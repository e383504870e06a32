/*
 * Converts the item location box of a HEIF file to a list of locations and back. parse takes the
 * field widths from the header and uses them for each entry after it; box measures the current
 * values first and widens the fields or raises the version where they no longer fit. Widths and
 * version are otherwise kept as read, so a small edit tends to leave the size of the box alone.
 * Callers change the list between the two steps.
 */
#include "heif/heif_item_locations.h"

#include "heif/heif_box_reader.h"
#include "heif/heif_box_writer.h"

#include <algorithm>

namespace corvalen {

namespace {

bool isFieldSize(int size)
{
    return size == 0 || size == 4 || size == 8;
}

// The smallest field of 0, 4 or 8 bytes at least `size` that holds every value.
int fieldSize(int size, uint64_t largest)
{
    // Fields are widened but not narrowed: a width of 0 with a largest value of 500 becomes 4, and
    // a width of 8 stays 8.
    if (largest > 0xffffffffu)
        return 8;
    if (largest > 0)
        return std::max(size, 4);
    return size;
}

} // namespace

std::optional<HeifItemLocations> HeifItemLocations::parse(QByteArrayView payload)
{
    HeifBoxReader reader(payload);
    HeifItemLocations iloc;
    iloc.m_version = int(reader.read(1));
    reader.read(3); // flags
    const auto sizes = reader.read(2);
    // Each width is four bits: 0x4480 means offsets of 4 bytes, lengths of 4, base offsets of 8
    // and no index. In version 0 the last four bits are no index width and are ignored.
    iloc.m_offsetSize = int(sizes >> 12);
    iloc.m_lengthSize = int((sizes >> 8) & 15);
    iloc.m_baseOffsetSize = int((sizes >> 4) & 15);
    iloc.m_indexSize = iloc.m_version > 0 ? int(sizes & 15) : 0;
    if (iloc.m_version > 2 || !isFieldSize(iloc.m_offsetSize) || !isFieldSize(iloc.m_lengthSize)
        || !isFieldSize(iloc.m_baseOffsetSize) || !isFieldSize(iloc.m_indexSize))
        return std::nullopt;
    const int idSize = iloc.m_version < 2 ? 2 : 4;
    const uint64_t count = reader.read(idSize);
    // The count comes from the file, so the loop also ends once the data runs out. The check after
    // it then rejects the partial list.
    for (uint64_t i = 0; i < count && reader.ok(); ++i) {
        Location location;
        location.item = uint32_t(reader.read(idSize));
        if (iloc.m_version > 0)
            location.method = int(reader.read(2) & 15);
        location.dataReference = uint16_t(reader.read(2));
        location.baseOffset = reader.read(iloc.m_baseOffsetSize);
        const uint64_t extents = reader.read(2);
        for (uint64_t e = 0; e < extents && reader.ok(); ++e) {
            Extent extent;
            extent.index = reader.read(iloc.m_indexSize);
            extent.offset = reader.read(iloc.m_offsetSize);
            extent.length = reader.read(iloc.m_lengthSize);
            location.extents.push_back(extent);
        }
        iloc.m_locations.push_back(std::move(location));
    }
    if (!reader.ok())
        return std::nullopt;
    return iloc;
}

QByteArray HeifItemLocations::box() const
{
    // One set of widths serves the whole box, so the largest value of each kind must be known
    // before the first byte is written.
    uint64_t offsets = 0, lengths = 0, bases = 0, indexes = 0, ids = 0, methods = 0;
    for (const Location& location : m_locations) {
        ids = std::max<uint64_t>(ids, location.item);
        bases = std::max(bases, location.baseOffset);
        // Joining the bits gives zero exactly when each method is zero, which is all the version
        // choice needs.
        methods |= uint64_t(location.method);
        for (const Extent& extent : location.extents) {
            offsets = std::max(offsets, extent.offset);
            lengths = std::max(lengths, extent.length);
            indexes = std::max(indexes, extent.index);
        }
    }
    int version = m_version;
    // Identifiers and the item count share a width, and 16 bits hold up to 65535. Version 2 gives
    // both 32 bits.
    if (ids > 0xffff || m_locations.size() > 0xffff)
        version = 2;
    else if (methods && version == 0)
        version = 1;
    const int offsetSize = fieldSize(m_offsetSize, offsets);
    const int lengthSize = fieldSize(m_lengthSize, lengths);
    const int baseOffsetSize = fieldSize(m_baseOffsetSize, bases);
    const int indexSize = version > 0 ? fieldSize(m_indexSize, indexes) : 0;
    const int idSize = version < 2 ? 2 : 4;

    HeifBoxWriter writer;
    writer.beginFull("iloc", version, 0);
    writer.write(uint64_t(offsetSize << 4 | lengthSize), 1);
    writer.write(uint64_t(baseOffsetSize << 4 | indexSize), 1);
    writer.write(m_locations.size(), idSize);
    for (const Location& location : m_locations) {
        writer.write(location.item, idSize);
        if (version > 0)
            writer.write(uint64_t(location.method), 2);
        writer.write(location.dataReference, 2);
        writer.write(location.baseOffset, baseOffsetSize);
        writer.write(location.extents.size(), 2);
        for (const Extent& extent : location.extents) {
            writer.write(extent.index, indexSize);
            writer.write(extent.offset, offsetSize);
            writer.write(extent.length, lengthSize);
        }
    }
    writer.end();
    return writer.bytes();
}

HeifItemLocations::Location* HeifItemLocations::find(uint32_t item)
{
    const auto it = std::find_if(m_locations.begin(), m_locations.end(),
                                 [&](const Location& location) { return location.item == item; });
    // The first match wins. The pointer leads into the list and goes stale when the list is
    // replaced or grows.
    return it == m_locations.end() ? nullptr : &*it;
}

const HeifItemLocations::Location* HeifItemLocations::find(uint32_t item) const
{
    // Dropping const is harmless here because the other overload only searches, and the result is
    // const again.
    return const_cast<HeifItemLocations*>(this)->find(item);
}

} // namespace corvalen
