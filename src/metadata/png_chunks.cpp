/*
 * Walks a PNG's chunks by their length fields, in memory or through an open file, and finds, drops
 * or inserts EXIF on the strength of that walk. Both walks succeed only when the last chunk ends
 * exactly at the end of the input; neither compares checksums. The EXIF methods use the in-memory
 * walk and return nothing when it fails.
 */
#include "metadata/png_chunks.h"

#include <QFile>
#include <QtEndian>

#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace corvalen {

namespace {

using Chunk = PngChunks::Chunk;

// A text chunk whose keyword says it holds a raw EXIF profile (ImageMagick's and Exiv2's form).
bool isRawExifProfile(const QByteArray& png, const Chunk& chunk)
{
    if (chunk.type != "tEXt" && chunk.type != "zTXt" && chunk.type != "iTXt")
        return false;
    // A PNG keyword is at most 79 bytes and ends in a null, so 80 bytes are enough and a long
    // profile is not copied.
    const QByteArray head = png.mid(chunk.dataOffset(), std::min<qsizetype>(chunk.dataSize, 80));
    const QByteArray keyword = head.left(head.indexOf('\0'));
    return keyword == "Raw profile type exif" || keyword == "Raw profile type APP1";
}

} // namespace

std::optional<std::vector<Chunk>> PngChunks::list(const QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    std::vector<Chunk> chunks;
    qint64 pos = signatureSize;
    while (pos < png.size()) {
        if (png.size() - pos < framing)
            return std::nullopt;
        const qint64 size = qFromBigEndian<quint32>(png.constData() + pos);
        // The length is checked before the chunk is stored, so offsets taken from the list stay
        // inside the data. An IHDR at 8 with 13 data bytes ends at 8 + 12 + 13 = 33, where the
        // next chunk starts.
        if (size > png.size() - pos - framing)
            return std::nullopt;
        chunks.push_back({pos, png.mid(pos + 4, 4), size});
        pos = chunks.back().end();
    }
    return chunks;
}

std::optional<std::vector<Chunk>> PngChunks::list(QFile& file)
{
    const qint64 size = file.size();
    const int fd = file.handle();
    char head[8];
    if (size < signatureSize || ::pread(fd, head, 8, 0) != 8 || QByteArray(head, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    std::vector<Chunk> chunks;
    for (qint64 pos = signatureSize; pos < size;) {
        // pread takes its own offset and leaves the descriptor's position alone; a short or failed
        // read ends the walk with nothing.
        if (size - pos < framing || ::pread(fd, head, 8, pos) != 8)
            return std::nullopt;
        const qint64 dataSize = qFromBigEndian<quint32>(head);
        if (dataSize > size - pos - framing)
            return std::nullopt;
        chunks.push_back({pos, QByteArray(head + 4, 4), dataSize});
        pos = chunks.back().end();
    }
    return chunks;
}

QByteArray PngChunks::make(const QByteArray& type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), bytes.data());
    bytes += type + data;
    // The checksum covers type and data but not the length, hence the 4 bytes skipped.
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData() + 4),
                            uInt(bytes.size() - 4));
    QByteArray checksum(4, '\0');
    qToBigEndian<quint32>(quint32(crc), checksum.data());
    return bytes + checksum;
}

std::optional<QByteArray> PngChunks::exif(const QByteArray& png)
{
    const std::optional<std::vector<Chunk>> chunks = list(png);
    if (!chunks)
        return std::nullopt;
    for (const Chunk& c : *chunks) {
        if (c.type == "eXIf")
            return png.mid(c.dataOffset(), c.dataSize);
    }
    return std::nullopt;
}

std::optional<QByteArray> PngChunks::withExif(const QByteArray& png, const QByteArray& tiff)
{
    const std::optional<std::vector<Chunk>> chunks = list(png);
    if (!chunks)
        return std::nullopt;
    QByteArray out = png.left(signatureSize);
    out.reserve(png.size() + tiff.size() + framing);
    // With an empty `tiff` this starts true, so nothing is inserted and the final check passes.
    bool placed = tiff.isEmpty();
    for (const Chunk& c : *chunks) {
        if (c.type == "eXIf" || isRawExifProfile(png, c))
            continue;
        // IEND serves as the fallback place when no image data chunk came earlier.
        if (!placed && (c.type == "IDAT" || c.type == "IEND")) {
            out += make("eXIf", tiff);
            placed = true;
        }
        out += QByteArrayView(png.constData() + c.offset, c.end() - c.offset);
    }
    return placed ? std::optional(out) : std::nullopt;
}

} // namespace corvalen
