#pragma once

#include "metadata/image_format.h"
#include "metadata/png_chunks.h"
#include "storage/file_pieces.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

class QFile;

namespace corvalen {

// The metadata-carrying bytes a save replaced in one file, kept so that an undo puts them back byte
// for byte instead of writing the earlier values again: writing them again would go through Exiv2,
// which re-encodes what it does not manage. A JPEG keeps its header (every segment before the scan:
// the APP1 and APP13 segments and the tables between them); a PNG its text, eXIf and colour-profile
// chunks, each with its place among the other chunks; a HEIF file its meta box and the bytes of the
// data the save overwrote, zeroed or dropped. The rest comes from the file as the save left it, which
// the caller must have checked is the file the save wrote.
class ReplacedMetadata {
public:
    // What a save from `original` to `saved` replaced; nothing for a format without a byte road here
    // (TIFF) or when the two do not line up as a metadata-only save leaves them.
    static std::optional<ReplacedMetadata> between(const QByteArray& original, const QByteArray& saved,
                                                   ImageFormat format);

    // What a save of a PNG will replace, from the open file with these chunks before the save,
    // without reading its image data.
    static std::optional<ReplacedMetadata> pngBefore(QFile& file, const std::vector<PngChunks::Chunk>& chunks);

    // The file as it was before the save, as the kept bytes and ranges of the file as the save left it
    // (`current`, open at `currentPath`); nothing when that file does not have the shape the save gave it.
    std::optional<FilePieces> putBack(QFile& current, const QString& currentPath) const;

    friend bool operator==(const ReplacedMetadata&, const ReplacedMetadata&) = default;

private:
    enum class Kind { jpegHeader, pngChunks, heifBytes };

    // A PNG chunk, with the number of other chunks before it.
    struct KeptChunk {
        qsizetype anchor = 0;
        QByteArray bytes;
        friend bool operator==(const KeptChunk&, const KeptChunk&) = default;
    };
    // A piece of the earlier file: its own bytes, or a range of the saved file.
    struct Part {
        QByteArray literal;
        qsizetype offset = 0;
        qsizetype length = 0;
        friend bool operator==(const Part&, const Part&) = default;
    };

    static std::optional<ReplacedMetadata> jpeg(const QByteArray& original);
    // The chunks of the kept kinds, their bytes as `read` gives them; the others counted.
    static std::optional<ReplacedMetadata> png(const std::vector<PngChunks::Chunk>& chunks,
                                               const std::function<std::optional<QByteArray>(const PngChunks::Chunk&)>& read);
    static std::optional<ReplacedMetadata> heif(const QByteArray& original, const QByteArray& saved);
    std::optional<FilePieces> jpegPutBack(QFile& current, const QString& currentPath) const;
    std::optional<FilePieces> pngPutBack(QFile& current, const QString& currentPath) const;
    std::optional<FilePieces> heifPutBack(QFile& current, const QString& currentPath) const;

    Kind m_kind = Kind::jpegHeader;
    QByteArray m_header;         // JPEG
    QList<KeptChunk> m_chunks;   // PNG
    qsizetype m_otherChunks = 0; // PNG: chunks not kept, which the saved file must have as well
    QList<Part> m_parts;         // HEIF
    qsizetype m_savedSize = 0;   // HEIF
};

} // namespace corvalen
