/*
 * Rearranges a JPEG's Photoshop segments so that Exiv2 edits the right IPTC record, and puts them
 * back after the rewrite. headerSegments lists the segments up to the scan, and the other
 * functions work from its file offsets. One pair of methods cuts out the blocks that Exiv2 should
 * not touch and reinserts them; the other pair renames later IPTC resources and renames them back.
 * In both pairs the second call undoes the first, with Exiv2's rewrite in between.
 */
#include "metadata/jpeg_photoshop_segments.h"

#include <QtEndian>

#include <exiv2/jpgimage.hpp>

#include <vector>

namespace corvalen {

namespace {

const QByteArray photoshopHeader("Photoshop 3.0\0", 14);

struct Segment {
    qsizetype offset;
    qsizetype size; // marker and length included
    bool photoshop;
    bool other; // any other segment but an APPn or comment
};

// The segments before the scan; stray bytes between them are skipped.
std::vector<Segment> headerSegments(const QByteArray& jpeg)
{
    std::vector<Segment> segments;
    const auto* d = reinterpret_cast<const uint8_t*>(jpeg.constData());
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const uint8_t marker = d[pos + 1];
        if (d[pos] != 0xff || marker == 0xff) {
            ++pos;
            continue;
        }
        // The stored length leaves out the two marker bytes: a length of 16 gives a size of 18.
        const qsizetype size = 2 + ((qsizetype(d[pos + 2]) << 8) | d[pos + 3]);
        const bool photoshop = marker == 0xed && jpeg.mid(pos + 4, photoshopHeader.size()) == photoshopHeader;
        const bool application = (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
        // The segment is listed before the stop test, so a scan marker or a segment cut off by the
        // end of the data is the last entry. reachesScan() and withSegmentsBack() rely on that.
        segments.push_back({pos, size, photoshop, !application});
        if (marker == 0xda || marker == 0xd9 || pos + size > jpeg.size())
            break;
        pos += size;
    }
    return segments;
}

bool holdsIptc(const QByteArray& resources)
{
    const auto* data = reinterpret_cast<const Exiv2::byte*>(resources.constData());
    const Exiv2::byte* record = nullptr;
    uint32_t headerSize = 0;
    uint32_t dataSize = 0;
    return Exiv2::Photoshop::locateIptcIrb(data, long(resources.size()), &record, &headerSize, &dataSize) == 0;
}

bool isWhole(const QByteArray& resources)
{
    return Exiv2::Photoshop::valid(reinterpret_cast<const Exiv2::byte*>(resources.constData()), long(resources.size()));
}

constexpr quint16 iptcId = 0x0404;
constexpr quint16 hiddenIptcId = 0x7404; // no resource Photoshop defines

// The offsets (in the file) of the id fields of the resources with the id in the first Photoshop
// segment; nothing when its resources do not parse.
std::optional<std::vector<qsizetype>> resourceIds(const QByteArray& jpeg, quint16 id)
{
    for (const Segment& segment : headerSegments(jpeg)) {
        if (!segment.photoshop)
            continue;
        // The first Photoshop segment decides the result; later ones are not looked at.
        std::vector<qsizetype> found;
        qsizetype pos = segment.offset + 4 + photoshopHeader.size();
        const qsizetype end = segment.offset + segment.size;
        while (pos + 12 <= end) {
            if (jpeg.mid(pos, 4) != "8BIM")
                return std::nullopt;
            const qsizetype nameLength = static_cast<unsigned char>(jpeg[pos + 6]);
            const qsizetype sizeAt = pos + 6 + ((nameLength + 2) & ~qsizetype(1));
            if (sizeAt + 4 > end)
                return std::nullopt;
            const qsizetype size = qFromBigEndian<quint32>(jpeg.constData() + sizeAt);
            if (size > end - sizeAt - 4)
                return std::nullopt;
            // The offset is counted from the start of the file, so setIds() can write to it
            // directly.
            if (qFromBigEndian<quint16>(jpeg.constData() + pos + 4) == id)
                found.push_back(pos + 4);
            pos = sizeAt + 4 + ((size + 1) & ~qsizetype(1));
        }
        // The resources must fill the segment exactly. One that runs on into the next segment
        // gives nothing, and no record is then hidden.
        return pos == end ? std::optional(found) : std::nullopt;
    }
    return std::nullopt;
}

void setIds(QByteArray& jpeg, const std::vector<qsizetype>& at, quint16 id)
{
    // Two bytes replace two bytes, so the remaining offsets stay valid.
    for (const qsizetype offset : at)
        qToBigEndian<quint16>(id, jpeg.data() + offset);
}

} // namespace

bool JpegPhotoshopSegments::reachesScan(const QByteArray& jpeg)
{
    const std::vector<Segment> segments = headerSegments(jpeg);
    return !segments.empty() && static_cast<unsigned char>(jpeg[segments.back().offset + 1]) == 0xda;
}

bool JpegPhotoshopSegments::hideLaterIptcRecords(QByteArray& jpeg)
{
    const std::optional<std::vector<qsizetype>> records = resourceIds(jpeg, iptcId);
    const std::optional<std::vector<qsizetype>> taken = resourceIds(jpeg, hiddenIptcId);
    // A file that already uses the hidden id is refused: showing the records again would turn its
    // own resources into IPTC.
    if (!records || records->size() < 2 || !taken || !taken->empty())
        return false;
    setIds(jpeg, std::vector<qsizetype>(records->begin() + 1, records->end()), hiddenIptcId);
    return true;
}

// Meant for a file where hideLaterIptcRecords() returned true; in another file the id may belong
// to the file itself.
void JpegPhotoshopSegments::showHiddenIptcRecords(QByteArray& jpeg)
{
    if (const std::optional<std::vector<qsizetype>> hidden = resourceIds(jpeg, hiddenIptcId))
        setIds(jpeg, *hidden, iptcId);
}

std::optional<JpegPhotoshopSegments::Split> JpegPhotoshopSegments::withIptcBlockAlone(const QByteArray& jpeg)
{
    // The Photoshop segments grouped into blocks as Exiv2 joins them: until they make a whole one.
    std::vector<std::vector<Segment>> blocks;
    std::optional<size_t> target;
    QByteArray resources;
    for (const Segment& segment : headerSegments(jpeg)) {
        if (!segment.photoshop)
            continue;
        // Empty resources mean that the previous block was completed, or that this is the first
        // segment, so a new block starts here.
        if (resources.isEmpty())
            blocks.emplace_back();
        blocks.back().push_back(segment);
        const qsizetype dataAt = segment.offset + 4 + photoshopHeader.size();
        resources += jpeg.mid(dataAt, segment.offset + segment.size - dataAt);
        if (!isWhole(resources))
            continue;
        // The first whole block with an IPTC record is the target. A last run of segments that
        // never becomes whole still counts as a block, but cannot be the target.
        if (!target && holdsIptc(resources))
            target = blocks.size() - 1;
        resources.clear();
    }
    if (blocks.size() < 2)
        return std::nullopt;
    const size_t kept = target.value_or(0);
    Split split{jpeg, {}, {}};
    // Going from the last segment to the first keeps the offsets of those still to be removed
    // valid, and prepending restores file order. With three blocks and the second kept, the third
    // goes to split.after and the first to split.before.
    for (size_t i = blocks.size(); i-- > 0;) {
        if (i == kept)
            continue;
        for (auto it = blocks[i].rbegin(); it != blocks[i].rend(); ++it) {
            (i < kept ? split.before : split.after).prepend(jpeg.mid(it->offset, it->size));
            split.jpeg.remove(it->offset, it->size);
        }
    }
    return split;
}

QByteArray JpegPhotoshopSegments::withSegmentsBack(const QByteArray& jpeg, const Split& split)
{
    const std::vector<Segment> segments = headerSegments(jpeg);
    std::optional<qsizetype> first;
    std::optional<qsizetype> end;
    for (const Segment& segment : segments) {
        if (segment.photoshop) {
            first = first.value_or(segment.offset);
            end = segment.offset + segment.size;
        }
    }
    if (!first) {
        // Exiv2 wrote none: the others go where its block would have gone, before the tables.
        first = segments.empty() ? 2 : segments.back().offset;
        for (const Segment& segment : segments) {
            if (segment.other) {
                first = segment.offset;
                break;
            }
        }
        end = first;
    }
    QByteArray out = jpeg;
    // The later position is filled first, so that *first does not move. Where both are the same,
    // the second insert still lands in front of the first.
    out.insert(*end, split.after.join());
    out.insert(*first, split.before.join());
    return out;
}

} // namespace corvalen
