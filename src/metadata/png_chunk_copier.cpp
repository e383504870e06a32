#include "metadata/png_chunk_copier.h"

#include "values/native_path.h"

#include "metadata/exiv2_rewriter.h"
#include "metadata/metadata_error.h"
#include "metadata/png_chunks.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <unistd.h>

#include <vector>

namespace corvalen {

namespace {

const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 framing = PngChunks::framing;
// Private, ancillary and safe to copy: no reader gives it meaning. Runs that begin with image data
// stand in as an IDAT chunk, so that an eXIf chunk still goes before them.
const QByteArray otherRunType("cvRn");

bool seenByExiv2(const QByteArray& type)
{
    return type == "IHDR" || type == "IEND" || type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf";
}

using Chunk = PngChunks::Chunk;

struct Run {
    qint64 start, end;
};

QByteArray placeholder(const QByteArray& type, quint32 run)
{
    QByteArray index(4, '\0');
    qToBigEndian<quint32>(run, index.data());
    return PngChunks::make(type, index);
}

// The stand-in file and the runs its placeholders stand for; nothing when the file cannot be read.
std::optional<QByteArray> standIn(QFile& file, const std::vector<Chunk>& chunks, std::vector<Run>& runs)
{
    QByteArray bytes = signature;
    for (size_t i = 0; i < chunks.size();) {
        const Chunk& c = chunks[i];
        if (c.type == otherRunType)
            return std::nullopt;
        if (seenByExiv2(c.type)) {
            if (!file.seek(c.offset))
                return std::nullopt;
            const QByteArray whole = file.read(c.end() - c.offset);
            if (whole.size() != c.end() - c.offset)
                return std::nullopt;
            bytes += whole;
            ++i;
            continue;
        }
        // A run ends where Exiv2's chunks begin, and where image data begins or ends.
        const bool imageData = c.type == "IDAT";
        size_t j = i + 1;
        while (j < chunks.size() && !seenByExiv2(chunks[j].type) && (chunks[j].type == "IDAT") == imageData)
            ++j;
        runs.push_back({c.offset, chunks[j - 1].end()});
        bytes += placeholder(imageData ? QByteArray("IDAT") : otherRunType, quint32(runs.size() - 1));
        i = j;
    }
    return bytes;
}

// The saved stand-in with each placeholder replaced by its run; nothing when they do not match.
std::optional<FilePieces> expanded(const QByteArray& saved, const std::vector<Run>& runs, const QString& sourcePath)
{
    FilePieces pieces(sourcePath);
    std::vector<bool> placed(runs.size(), false);
    QByteArray pending = saved.left(signature.size());
    for (qint64 pos = signature.size(); pos < saved.size();) {
        if (saved.size() - pos < framing)
            return std::nullopt;
        const qint64 dataSize = qFromBigEndian<quint32>(saved.constData() + pos);
        const qint64 end = pos + framing + dataSize;
        if (end > saved.size())
            return std::nullopt;
        const QByteArray type = saved.mid(pos + 4, 4);
        if (type == "IDAT" || type == otherRunType) {
            const quint32 index = dataSize == 4 ? qFromBigEndian<quint32>(saved.constData() + pos + 8) : quint32(-1);
            if (index >= runs.size() || placed[index])
                return std::nullopt;
            placed[index] = true;
            pieces.append(pending);
            pending.clear();
            pieces.appendRange(runs[index].start, runs[index].end - runs[index].start);
        } else {
            pending += QByteArrayView(saved.constData() + pos, end - pos);
        }
        pos = end;
    }
    pieces.append(pending);
    if (std::find(placed.begin(), placed.end(), false) != placed.end())
        return std::nullopt;
    return pieces;
}

} // namespace

bool PngChunkCopier::rewrite(const QString& sourcePath, const PhotoMetadata::TagPlan& plan, const QString& origin,
                             const std::function<void(const FilePieces&)>& save,
                             std::optional<ReplacedMetadata>* replaced)
{
    QFile file;
    // Unbuffered: the chunk headers are a few bytes each, far apart, read by their offsets.
    if (!NativePath::openForReading(file, sourcePath, QIODevice::Unbuffered))
        throw MetadataError(MetadataError::Kind::unreadable, origin);
    const std::optional<std::vector<Chunk>> chunks = PngChunks::list(file);
    if (!chunks || chunks->empty() || chunks->front().type != "IHDR")
        return false;
    std::vector<Run> runs;
    const std::optional<QByteArray> bytes = standIn(file, *chunks, runs);
    if (!bytes)
        return false;
    std::optional<ReplacedMetadata> kept = replaced ? ReplacedMetadata::pngBefore(file, *chunks) : std::nullopt;
    Exiv2Rewriter::rewrite(*bytes, ImageFormat::png, plan, origin, [&](const QByteArray& saved) {
        const std::optional<FilePieces> pieces = expanded(saved, runs, sourcePath);
        if (!pieces)
            throw MetadataError(MetadataError::Kind::writeFailed, origin);
        save(*pieces);
    });
    if (replaced)
        *replaced = std::move(kept);
    return true;
}

} // namespace corvalen
