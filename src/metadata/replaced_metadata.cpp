#include "metadata/replaced_metadata.h"

#include "metadata/png_chunks.h"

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

struct PngChunk {
    qsizetype offset;
    qsizetype size; // with its framing
    bool kept;
};

// The chunks a metadata save may rewrite: text (XMP, IPTC and raw profiles), EXIF, and the colour
// profile, which Exiv2 compresses again.
bool isKeptType(QByteArrayView type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf" || type == "iCCP";
}

std::optional<QList<PngChunk>> pngChunks(const QByteArray& png)
{
    const std::optional<std::vector<PngChunks::Chunk>> listed = PngChunks::list(png);
    if (!listed)
        return std::nullopt;
    QList<PngChunk> chunks;
    for (const PngChunks::Chunk& chunk : *listed)
        chunks.append({qsizetype(chunk.offset), qsizetype(chunk.end() - chunk.offset), isKeptType(chunk.type)});
    return chunks;
}

// --- HEIF ---

struct TopBox {
    qsizetype offset;
    qsizetype size;
};

std::optional<TopBox> heifMetaBox(const QByteArray& bytes)
{
    qsizetype pos = 0;
    while (pos + 8 <= bytes.size()) {
        qint64 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        qsizetype header = 8;
        if (size == 1) {
            if (pos + 16 > bytes.size())
                return std::nullopt;
            size = qint64(qFromBigEndian<quint64>(bytes.constData() + pos + 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - pos;
        }
        if (size < header || size > bytes.size() - pos)
            return std::nullopt;
        if (std::memcmp(bytes.constData() + pos + 4, "meta", 4) == 0)
            return TopBox{pos, qsizetype(size)};
        pos += qsizetype(size);
    }
    return std::nullopt;
}

} // namespace

std::optional<ReplacedMetadata> ReplacedMetadata::between(const QByteArray& original, const QByteArray& saved,
                                                          ImageFormat format)
{
    switch (format) {
    case ImageFormat::jpeg: return jpeg(original);
    case ImageFormat::png: return png(original);
    case ImageFormat::heif: return heif(original, saved);
    case ImageFormat::tiff: break;
    }
    return std::nullopt;
}

std::optional<QByteArray> ReplacedMetadata::putBack(const QByteArray& current) const
{
    switch (m_kind) {
    case Kind::jpegHeader: return jpegPutBack(current);
    case Kind::pngChunks: return pngPutBack(current);
    case Kind::heifBytes: return heifPutBack(current);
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

std::optional<QByteArray> ReplacedMetadata::jpegPutBack(const QByteArray& current) const
{
    const std::optional<qsizetype> scan = jpegScanStart(current);
    if (!scan)
        return std::nullopt;
    QByteArray out = m_header;
    out.append(QByteArrayView(current).sliced(*scan));
    return out;
}

std::optional<ReplacedMetadata> ReplacedMetadata::png(const QByteArray& original)
{
    const std::optional<QList<PngChunk>> chunks = pngChunks(original);
    if (!chunks)
        return std::nullopt;
    ReplacedMetadata kept;
    kept.m_kind = Kind::pngChunks;
    qsizetype keptSize = 0;
    for (const PngChunk& chunk : *chunks) {
        if (!chunk.kept) {
            ++kept.m_otherChunks;
            continue;
        }
        keptSize += chunk.size;
        kept.m_chunks.append({kept.m_otherChunks, original.mid(chunk.offset, chunk.size)});
    }
    if (keptSize > keptLimit)
        return std::nullopt;
    return kept;
}

std::optional<ReplacedMetadata> ReplacedMetadata::pngBefore(QFile& file)
{
    const std::optional<std::vector<PngChunks::Chunk>> chunks = PngChunks::list(file);
    if (!chunks)
        return std::nullopt;
    ReplacedMetadata kept;
    kept.m_kind = Kind::pngChunks;
    qsizetype keptSize = 0;
    for (const PngChunks::Chunk& chunk : *chunks) {
        if (!isKeptType(chunk.type)) {
            ++kept.m_otherChunks;
            continue;
        }
        const qsizetype size = qsizetype(chunk.end() - chunk.offset);
        keptSize += size;
        if (keptSize > keptLimit)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        if (::pread(file.handle(), bytes.data(), size_t(size), chunk.offset) != size)
            return std::nullopt;
        kept.m_chunks.append({kept.m_otherChunks, bytes});
    }
    return kept;
}

// The chunks the save wrote of the kept kinds go; the kept ones come back in their places among the
// others, whichever way the save copied those.
std::optional<QByteArray> ReplacedMetadata::pngPutBack(const QByteArray& current) const
{
    const std::optional<QList<PngChunk>> chunks = pngChunks(current);
    if (!chunks)
        return std::nullopt;
    const qsizetype others = std::count_if(chunks->begin(), chunks->end(), [](const PngChunk& c) { return !c.kept; });
    if (others != m_otherChunks)
        return std::nullopt;
    QByteArray out = current.left(PngChunks::signatureSize);
    out.reserve(current.size());
    auto next = m_chunks.cbegin();
    qsizetype seen = 0;
    const auto putKept = [&] {
        for (; next != m_chunks.cend() && next->anchor == seen; ++next)
            out += next->bytes;
    };
    for (const PngChunk& chunk : *chunks) {
        if (chunk.kept)
            continue;
        putKept();
        out.append(QByteArrayView(current.constData() + chunk.offset, chunk.size));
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

std::optional<QByteArray> ReplacedMetadata::heifPutBack(const QByteArray& current) const
{
    if (current.size() != m_savedSize)
        return std::nullopt;
    QByteArray out;
    out.reserve(current.size());
    for (const Part& part : m_parts) {
        if (part.literal.isEmpty())
            out.append(QByteArrayView(current.constData() + part.offset, part.length));
        else
            out += part.literal;
    }
    return out;
}

} // namespace corvalen
