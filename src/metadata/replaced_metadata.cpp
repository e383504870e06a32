#include "metadata/replaced_metadata.h"

#include "heif/heif_box_reader.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace corvalen {

namespace {

// More than this is not metadata: the two files do not line up.
constexpr qsizetype keptLimit = 16 * 1024 * 1024;

// --- JPEG ---

// The offset of the first start-of-scan marker; stray bytes between segments are skipped, as
// decoders skip them.
std::optional<qsizetype> jpegScanStart(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (bytes.size() < 4 || d[0] != 0xff || d[1] != 0xd8)
        return std::nullopt;
    qsizetype pos = 2;
    while (pos + 4 <= bytes.size()) {
        const uint8_t marker = d[pos + 1];
        if (d[pos] != 0xff || marker == 0xff || marker == 0x00) {
            ++pos;
            continue;
        }
        if (marker == 0xda)
            return pos;
        if (marker == 0xd9)
            return std::nullopt;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            pos += 2;
            continue;
        }
        pos += 2 + ((qsizetype(d[pos + 2]) << 8) | d[pos + 3]);
    }
    return std::nullopt;
}

// --- PNG ---

// The chunks a metadata save may rewrite: text (XMP, IPTC and raw profiles), EXIF, and the colour
// profile, which Exiv2 compresses again.
bool isKeptType(QByteArrayView type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf" || type == "iCCP";
}

// --- HEIF ---

struct TopBox {
    qsizetype offset;
    qsizetype size;
};

std::optional<TopBox> heifMetaBox(const QByteArray& bytes)
{
    HeifBoxReader reader(bytes);
    while (!reader.atEnd()) {
        const std::optional<HeifBoxReader::Box> box = reader.box();
        if (!box)
            return std::nullopt;
        if (box->type == "meta")
            return TopBox{box->offset, box->size()};
    }
    return std::nullopt;
}

} // namespace

std::optional<ReplacedMetadata> ReplacedMetadata::between(const QByteArray& original, const QByteArray& saved,
                                                          ImageFormat format)
{
    switch (format) {
    case ImageFormat::jpeg: return jpeg(original);
    case ImageFormat::png: {
        const std::optional<std::vector<PngChunks::Chunk>> chunks = PngChunks::list(original);
        if (!chunks)
            return std::nullopt;
        return png(*chunks, [&](const PngChunks::Chunk& chunk) {
            return std::optional(original.mid(chunk.offset, chunk.end() - chunk.offset));
        });
    }
    case ImageFormat::heif: return heif(original, saved);
    case ImageFormat::tiff: break;
    }
    return std::nullopt;
}

std::optional<FilePieces> ReplacedMetadata::putBack(QFile& current, const QString& currentPath) const
{
    switch (m_kind) {
    case Kind::jpegHeader: return jpegPutBack(current, currentPath);
    case Kind::pngChunks: return pngPutBack(current, currentPath);
    case Kind::heifBytes: return heifPutBack(current, currentPath);
    }
    return std::nullopt;
}

// The whole header, not just its APP1 and APP13 segments: Exiv2 may also move the segments around
// them and split a colour profile across segments anew.
std::optional<ReplacedMetadata> ReplacedMetadata::jpeg(const QByteArray& original)
{
    const std::optional<qsizetype> scan = jpegScanStart(original);
    if (!scan || *scan > keptLimit)
        return std::nullopt;
    ReplacedMetadata kept;
    kept.m_kind = Kind::jpegHeader;
    kept.m_header = original.left(*scan);
    return kept;
}

std::optional<FilePieces> ReplacedMetadata::jpegPutBack(QFile& current, const QString& currentPath) const
{
    // The header is read until its scan starts, no further than a header can reach.
    QByteArray head;
    std::optional<qsizetype> scan;
    for (qint64 want = 64 * 1024; !scan && head.size() < keptLimit; want *= 4) {
        head = current.read(std::min<qint64>(want, keptLimit));
        current.seek(0);
        scan = jpegScanStart(head);
        if (head.size() < want)
            break;
    }
    if (!scan)
        return std::nullopt;
    FilePieces out(currentPath);
    out.append(m_header);
    out.appendRange(*scan, current.size() - *scan);
    return out;
}

std::optional<ReplacedMetadata> ReplacedMetadata::png(
    const std::vector<PngChunks::Chunk>& chunks,
    const std::function<std::optional<QByteArray>(const PngChunks::Chunk&)>& read)
{
    ReplacedMetadata kept;
    kept.m_kind = Kind::pngChunks;
    qsizetype keptSize = 0;
    for (const PngChunks::Chunk& chunk : chunks) {
        if (!isKeptType(chunk.type)) {
            ++kept.m_otherChunks;
            continue;
        }
        keptSize += qsizetype(chunk.end() - chunk.offset);
        std::optional<QByteArray> bytes = keptSize <= keptLimit ? read(chunk) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        kept.m_chunks.append({kept.m_otherChunks, std::move(*bytes)});
    }
    return kept;
}

std::optional<ReplacedMetadata> ReplacedMetadata::pngBefore(QFile& file, const std::vector<PngChunks::Chunk>& chunks)
{
    return png(chunks, [&](const PngChunks::Chunk& chunk) -> std::optional<QByteArray> {
        const qsizetype size = qsizetype(chunk.end() - chunk.offset);
        QByteArray bytes(size, Qt::Uninitialized);
        if (::pread(file.handle(), bytes.data(), size_t(size), chunk.offset) != size)
            return std::nullopt;
        return bytes;
    });
}

// The chunks the save wrote of the kept kinds go; the kept ones come back in their places among the
// others, whichever way the save copied those.
std::optional<FilePieces> ReplacedMetadata::pngPutBack(QFile& current, const QString& currentPath) const
{
    const std::optional<std::vector<PngChunks::Chunk>> chunks = PngChunks::list(current);
    if (!chunks)
        return std::nullopt;
    const auto others = std::count_if(chunks->begin(), chunks->end(),
                                      [](const PngChunks::Chunk& c) { return !isKeptType(c.type); });
    if (others != m_otherChunks)
        return std::nullopt;
    FilePieces out(currentPath);
    out.appendRange(0, PngChunks::signatureSize);
    auto next = m_chunks.cbegin();
    qsizetype seen = 0;
    const auto putKept = [&] {
        for (; next != m_chunks.cend() && next->anchor == seen; ++next)
            out.append(next->bytes);
    };
    for (const PngChunks::Chunk& chunk : *chunks) {
        if (isKeptType(chunk.type))
            continue;
        putKept();
        out.appendRange(chunk.offset, chunk.end() - chunk.offset);
        ++seen;
    }
    putKept();
    return out;
}

// The save rewrote the meta box and, after it, only the bytes of metadata items, which it may also
// have dropped from the end or added there; the data after the meta box moved by its change of size.
// Compared block by block, what differs is kept.
std::optional<ReplacedMetadata> ReplacedMetadata::heif(const QByteArray& original, const QByteArray& saved)
{
    const std::optional<TopBox> oldMeta = heifMetaBox(original);
    const std::optional<TopBox> newMeta = heifMetaBox(saved);
    if (!oldMeta || !newMeta || oldMeta->offset != newMeta->offset
        || std::memcmp(original.constData(), saved.constData(), size_t(oldMeta->offset)) != 0)
        return std::nullopt;
    ReplacedMetadata kept;
    kept.m_kind = Kind::heifBytes;
    kept.m_savedSize = saved.size();
    qsizetype keptSize = oldMeta->size;
    const auto copy = [&](qsizetype offset, qsizetype length) {
        if (!kept.m_parts.isEmpty() && kept.m_parts.last().literal.isEmpty()
            && kept.m_parts.last().offset + kept.m_parts.last().length == offset)
            kept.m_parts.last().length += length;
        else
            kept.m_parts.append({{}, offset, length});
    };
    const auto literal = [&](qsizetype offset, qsizetype length) {
        keptSize += length;
        if (!kept.m_parts.isEmpty() && !kept.m_parts.last().literal.isEmpty())
            kept.m_parts.last().literal.append(QByteArrayView(original.constData() + offset, length));
        else
            kept.m_parts.append({original.mid(offset, length), 0, 0});
    };
    if (oldMeta->offset > 0)
        copy(0, oldMeta->offset);
    literal(oldMeta->offset, oldMeta->size);

    constexpr qsizetype block = 4096;
    const qsizetype oldEnd = oldMeta->offset + oldMeta->size;
    const qsizetype newEnd = newMeta->offset + newMeta->size;
    const qsizetype common = std::min(original.size() - oldEnd, saved.size() - newEnd);
    for (qsizetype at = 0; at < common && keptSize <= keptLimit; at += block) {
        const qsizetype length = std::min(block, common - at);
        if (std::memcmp(original.constData() + oldEnd + at, saved.constData() + newEnd + at, size_t(length)) == 0)
            copy(newEnd + at, length);
        else
            literal(oldEnd + at, length);
    }
    if (oldEnd + common < original.size())
        literal(oldEnd + common, original.size() - oldEnd - common);
    if (keptSize > keptLimit)
        return std::nullopt;
    return kept;
}

std::optional<FilePieces> ReplacedMetadata::heifPutBack(QFile& current, const QString& currentPath) const
{
    if (current.size() != m_savedSize)
        return std::nullopt;
    FilePieces out(currentPath);
    for (const Part& part : m_parts) {
        if (part.literal.isEmpty())
            out.appendRange(part.offset, part.length);
        else
            out.append(part.literal);
    }
    return out;
}

} // namespace corvalen
