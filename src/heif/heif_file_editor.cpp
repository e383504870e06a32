/*
 * Rewrites a HEIF file around a changed meta box while the input bytes stay untouched.
 * setMetadataItem changes the item list at once but only queues the data, as a placement over the
 * old bytes or in a tail at the end, and abandon notes the ranges to blank. result then settles
 * where everything lies, since the size of the meta box and the locations inside it depend on each
 * other, and assembles the output. Positions are worked out from m_original, the locations as they
 * were read, so they refer to the input until result shifts them.
 */
#include "heif/heif_file_editor.h"

#include "heif/heif_box_writer.h"

#include <algorithm>

namespace corvalen {

namespace {

using Location = HeifItemLocations::Location;

bool overlaps(uint64_t aStart, uint64_t aLength, uint64_t bStart, uint64_t bLength)
{
    // The ends are exclusive, so 10 to 20 and 20 to 30 do not overlap.
    return aStart < bStart + bLength && bStart < aStart + aLength;
}

// Overwrites without changing the size of the array, then zeroes up to `length`: 5 bytes of data
// with a length of 8 leave 3 zeroes. Empty data blanks the whole stretch. The stretch must lie
// within the array.
void writeAt(QByteArray& bytes, uint64_t position, const QByteArray& data, uint64_t length)
{
    const qsizetype start = qsizetype(position);
    std::copy(data.begin(), data.end(), bytes.begin() + start);
    const qsizetype end = start + std::max(qsizetype(length), data.size());
    std::fill(bytes.begin() + start + data.size(), bytes.begin() + end, '\0');
}

} // namespace

HeifFileEditor::HeifFileEditor(const QByteArray& bytes, HeifFile file)
    : m_bytes(bytes), m_file(std::move(file)), m_original(m_file.meta().locations())
{
}

std::vector<HeifFileEditor::Range> HeifFileEditor::ranges(const Location& location) const
{
    std::vector<Range> found;
    // Data in another file or built from other items has no place in these bytes, so such an item
    // yields no ranges.
    if (location.dataReference != 0 || location.method == HeifItemLocations::itemOffset)
        return found;
    const bool inFile = location.method == HeifItemLocations::fileOffset;
    const uint64_t end = uint64_t(inFile ? m_bytes.size() : m_file.meta().itemData().size());
    for (const HeifItemLocations::Extent& extent : location.extents) {
        const uint64_t start = location.baseOffset + extent.offset;
        // An open-ended extent is resolved to the room left, or to nothing when it starts at or
        // past the end.
        const uint64_t length = extent.length ? extent.length : (start < end ? end - start : 0);
        found.push_back({inFile, start, length});
    }
    return found;
}

bool HeifFileEditor::sharesData(uint32_t item, const Range& range) const
{
    // Looks at the original locations, because two items may point at the same bytes and writing
    // for one would alter the other.
    for (const Location& location : m_original.locations()) {
        if (location.item == item)
            continue;
        for (const Range& other : ranges(location)) {
            if (other.inFile == range.inFile && overlaps(other.start, other.length, range.start, range.length))
                return true;
        }
    }
    return false;
}

// Where the item's new data can go in place of its old: from its one extent up to the next item's
// data or the end of its box, so that the room a longer block once took is found again (the bytes
// past the old end are zeroes this editor left, or bytes no item uses). Only in a file whose boxes
// cannot point at data by other means.
std::optional<HeifFileEditor::Range> HeifFileEditor::placeInPlace(uint32_t item, qsizetype size) const
{
    const Location* location = m_original.find(item);
    // One extent of known length is required: split data has no single place to go, and an
    // open-ended extent has no length of its own to compare with.
    if (!location || location->extents.size() != 1 || location->extents[0].length == 0)
        return std::nullopt;
    const std::vector<Range> found = ranges(*location);
    if (found.size() != 1)
        return std::nullopt;
    Range range = found[0];
    uint64_t end = uint64_t(range.inFile ? m_bytes.size() : m_file.meta().itemData().size());
    const HeifFile::TopBox& meta = m_file.metaBox();
    if (range.start + range.length > end || sharesData(item, range)
        || (range.inFile && overlaps(range.start, range.length, uint64_t(meta.offset), uint64_t(meta.size))))
        return std::nullopt;
    if (onlySafeTopLevelBoxes()) {
        if (range.inFile) {
            for (const HeifFile::TopBox& box : m_file.boxes()) {
                // Only an mdat box offers room beyond the old data. In another kind of box the
                // item keeps just the length it had.
                if (uint64_t(box.offset) <= range.start && range.start < uint64_t(box.offset + box.size))
                    end = box.type == "mdat" ? uint64_t(box.offset + box.size) : range.start + range.length;
            }
        }
        for (const Location& other : m_original.locations()) {
            for (const Range& data : other.item == item ? std::vector<Range>() : ranges(other)) {
                // The nearest data at or after the start caps the room. With old data at 500 of
                // length 100, the next item at 750 and the box ending at 900, the room is 250.
                if (data.inFile == range.inFile && data.start >= range.start)
                    end = std::min(end, data.start);
            }
        }
        // The room is not allowed to fall below the old length, which sharesData has already found
        // free of other items.
        range.length = std::max(range.length, end - range.start);
    }
    if (uint64_t(size) > range.length)
        return std::nullopt;
    return range;
}

void HeifFileEditor::abandon(uint32_t item)
{
    // The item is noted even if its bytes are shared and stay: reclaimsLastBox needs to know who
    // left, while m_abandoned holds only what may be zeroed.
    m_gone.push_back(item);
    if (const Location* location = m_original.find(item)) {
        for (const Range& range : ranges(*location)) {
            if (!sharesData(item, range))
                m_abandoned.push_back(range);
        }
    }
}

void HeifFileEditor::setMetadataItem(std::optional<uint32_t> item, QByteArrayView type, QByteArrayView contentType,
                                     const QByteArray& data)
{
    if (data.isEmpty()) {
        if (item) {
            abandon(*item);
            meta().removeItem(*item);
        }
        return;
    }
    if (!item) {
        // With no old data there is nothing to place over or to blank, so the data goes to the
        // tail.
        m_placements.push_back({meta().addMetadataItem(type, contentType), data, std::nullopt});
        return;
    }
    Placement placement{*item, data, placeInPlace(*item, data.size())};
    // The old length is kept because the range may be wider than the old data, and result blanks
    // what the new data does not cover.
    if (placement.inPlace)
        placement.oldLength = m_original.find(*item)->extents[0].length;
    else
        abandon(*item);
    m_placements.push_back(placement);
}

bool HeifFileEditor::onlySafeTopLevelBoxes() const
{
    return std::all_of(m_file.boxes().begin(), m_file.boxes().end(), [](const HeifFile::TopBox& box) {
        // A box of another type, such as moov with its chunk offsets, may hold file positions that
        // this class does not update.
        return box.type == "ftyp" || box.type == "meta" || box.type == "mdat" || box.type == "free"
               || box.type == "skip" || box.type == "wide";
    });
}

// The last box can go when it is an mdat box after the meta box that held data of items that moved
// or went, and of no item that stays.
bool HeifFileEditor::reclaimsLastBox(const std::vector<uint32_t>& moved) const
{
    const HeifFile::TopBox& last = m_file.boxes().back();
    if (last.type != "mdat" || last.offset <= m_file.metaBox().offset || !onlySafeTopLevelBoxes())
        return false;
    const uint64_t start = uint64_t(last.offset);
    const uint64_t length = uint64_t(last.size);
    bool heldMoved = false;
    for (const Location& location : m_original.locations()) {
        const bool gone = std::find(moved.begin(), moved.end(), location.item) != moved.end();
        for (const Range& range : ranges(location)) {
            if (!range.inFile || !overlaps(range.start, range.length, start, length))
                continue;
            // A single item that stays and has data here keeps the whole box.
            if (!gone)
                return false;
            heldMoved = true;
        }
    }
    // An mdat box that no item pointed into is left alone, since something else may account for
    // its content.
    return heldMoved;
}

// Takes the original location and the whole shift, not a step from the last round, so repeated
// calls do not add up. Data before the end of the meta box stays where it is.
std::optional<Location> HeifFileEditor::movedLocation(const Location& location, int64_t delta, bool endMoves) const
{
    Location moved = location;
    if (location.method != HeifItemLocations::fileOffset || location.dataReference != 0)
        return moved;
    const uint64_t metaEnd = uint64_t(m_file.metaBox().offset + m_file.metaBox().size);
    for (HeifItemLocations::Extent& extent : moved.extents) {
        const uint64_t start = location.baseOffset + extent.offset;
        // "To the end of the file" would take in what is added there.
        if (extent.length == 0 && endMoves)
            extent.length = start < uint64_t(m_bytes.size()) ? uint64_t(m_bytes.size()) - start : 0;
    }
    if (delta == 0)
        return moved;
    // Moving the base moves its extents with it. With a base of 1000, an offset of 20 and a shift
    // of 12, the base becomes 1012 and the offset stays 20.
    if (moved.baseOffset >= metaEnd) {
        moved.baseOffset = uint64_t(int64_t(moved.baseOffset) + delta);
        return moved;
    }
    // A base before the end of the meta box may serve extents on both sides of it, so each extent
    // is shifted by itself.
    for (HeifItemLocations::Extent& extent : moved.extents) {
        if (location.baseOffset + extent.offset < metaEnd)
            continue;
        const int64_t offset = int64_t(extent.offset) + delta;
        // Offsets are unsigned. With a base of 300, an offset of 100 and a shift of -150, the
        // offset would have to be -50, which cannot be written.
        if (offset < 0)
            return std::nullopt;
        extent.offset = uint64_t(offset);
    }
    return moved;
}

std::optional<QByteArray> HeifFileEditor::result()
{
    const HeifFile::TopBox& metaBox = m_file.metaBox();
    const uint64_t metaStart = uint64_t(metaBox.offset);
    const uint64_t metaEnd = metaStart + uint64_t(metaBox.size);
    // Data inside the meta box addressed by file position would be lost when the box is written
    // anew, so such a file is refused before anything is changed.
    for (const Location& location : m_original.locations()) {
        if (location.method == HeifItemLocations::itemOffset)
            return std::nullopt;
        for (const Range& range : ranges(location)) {
            if (range.inFile && overlaps(range.start, range.length, metaStart, metaEnd - metaStart))
                return std::nullopt;
        }
    }

    // Data kept in the idat box is written there before the box is.
    for (const Placement& placement : m_placements) {
        if (placement.inPlace && !placement.inPlace->inFile) {
            // What is left of the old data is zeroed, so that no stale tag lingers.
            QByteArray padded = placement.data;
            padded.append(QByteArray(std::max<qsizetype>(qsizetype(placement.oldLength) - padded.size(), 0), '\0'));
            meta().replaceItemData(qsizetype(placement.inPlace->start), padded);
        }
    }
    for (const Range& range : m_abandoned) {
        if (!range.inFile)
            meta().replaceItemData(qsizetype(range.start), QByteArray(qsizetype(range.length), '\0'));
    }

    QByteArray tail;
    for (Placement& placement : m_placements) {
        if (!placement.inPlace) {
            // Offsets count from the start of the tail, as its final position is not known yet:
            // blocks of 300 and 200 bytes get 0 and 300.
            placement.tailOffset = uint64_t(tail.size());
            tail += placement.data;
        }
    }
    const HeifFile::TopBox& last = m_file.boxes().back();
    const bool reclaim = reclaimsLastBox(m_gone);
    // The input is copied up to here. When the last box is reclaimed, the tail takes its place.
    const qsizetype keptEnd = reclaim ? qsizetype(last.offset) : m_bytes.size();
    const bool appends = !tail.isEmpty();
    // A last mdat box that runs to the end of the file takes the new data in as it is.
    const bool intoLast = appends && !reclaim && last.toEnd && last.type == "mdat";
    // A last box of size 0 claims whatever follows it, so a new box after it would be read as its
    // content. A last meta box is exempt because it is replaced.
    if (appends && !reclaim && last.toEnd && !intoLast && last.type != "meta")
        return std::nullopt;
    // The header takes 16 bytes when the box, header included, no longer fits a 32-bit size.
    const qsizetype tailHeader = !appends || intoLast ? 0 : (tail.size() + 8 > 0xffffffff ? 16 : 8);
    const bool endMoves = reclaim || appends;

    int64_t delta = 0;
    QByteArray newMeta;
    // Looks for a shift that agrees with itself: the shift sets the offsets, large offsets may
    // need wider fields, and wider fields change the box size and so the shift. If the box grows
    // by 12 bytes, the first round finds 12 and the second confirms it. After four rounds without
    // agreement the edit is given up.
    for (int round = 0;; ++round) {
        if (round == 4)
            return std::nullopt;
        std::vector<Location> locations;
        for (const Location& current : meta().locations().locations()) {
            const auto placement = std::find_if(m_placements.begin(), m_placements.end(),
                                                [&](const Placement& p) { return p.item == current.item; });
            const bool placed = placement != m_placements.end();
            if (placed && !placement->inPlace) {
                Location location;
                location.item = current.item;
                // Counts from the start of the output: with 5000 bytes kept, a shift of 12, a
                // header of 8 and a tail offset of 300, the data lies at 5320.
                const uint64_t offset = uint64_t(int64_t(keptEnd) + delta + tailHeader) + placement->tailOffset;
                location.extents = {{0, offset, uint64_t(placement->data.size())}};
                locations.push_back(location);
                continue;
            }
            const Location* original = m_original.find(current.item);
            // An item that has neither a placement nor an original location cannot be located, so
            // the edit fails.
            std::optional<Location> moved = original ? movedLocation(*original, delta, endMoves) : std::nullopt;
            if (!moved)
                return std::nullopt;
            // placeInPlace accepted exactly one extent, so the first is the whole item.
            if (placed)
                moved->extents[0].length = uint64_t(placement->data.size());
            locations.push_back(*moved);
        }
        meta().locations().locations() = std::move(locations);
        meta().locationsChanged();
        newMeta = meta().box();
        const int64_t next = int64_t(newMeta.size()) - metaBox.size;
        // newMeta was built with this very shift, so its offsets are right as they stand.
        if (next == delta)
            break;
        delta = next;
    }
    // A shift moves what follows the meta box, and positions held in other boxes would then point
    // to the wrong bytes.
    if (delta != 0 && !onlySafeTopLevelBoxes())
        return std::nullopt;

    QByteArray out;
    out.reserve(qsizetype(metaStart) + newMeta.size() + (keptEnd - qsizetype(metaEnd)) + tailHeader + tail.size());
    out.append(m_bytes.constData(), qsizetype(metaStart));
    out.append(newMeta);
    out.append(m_bytes.constData() + metaEnd, keptEnd - qsizetype(metaEnd));
    if (tailHeader) {
        HeifBoxWriter header;
        const uint64_t size = uint64_t(tailHeader + tail.size());
        // In the long form the 32-bit field holds 1 and the real size follows the type.
        header.write(tailHeader == 8 ? size : 1, 4);
        header.append("mdat");
        if (tailHeader == 16)
            header.write(size, 8);
        out.append(header.bytes());
    }
    out.append(tail);

    // Ranges hold input positions, while the output has already shifted whatever came after the
    // meta box.
    const auto moved = [&](uint64_t position) {
        return position >= metaEnd ? uint64_t(int64_t(position) + delta) : position;
    };
    for (const Placement& placement : m_placements) {
        if (placement.inPlace && placement.inPlace->inFile)
            writeAt(out, moved(placement.inPlace->start), placement.data, placement.oldLength);
    }
    for (const Range& range : m_abandoned) {
        // Ranges in the idat box were blanked before the meta box was built, and bytes from
        // keptEnd on were not copied. A range that crosses keptEnd is cut there, so that the tail
        // is not zeroed.
        if (!range.inFile || range.start >= uint64_t(keptEnd))
            continue;
        const uint64_t length = std::min(range.length, uint64_t(keptEnd) - range.start);
        writeAt(out, moved(range.start), {}, length);
    }
    return out;
}

} // namespace corvalen
