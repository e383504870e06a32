#pragma once

#include <QByteArray>

class QFile;

#include <QtGlobal>

#include <optional>
#include <vector>

namespace corvalen {

// The chunks of a PNG file, for what Exiv2 0.27 writes wrongly: it stores EXIF as a hex-encoded
// "Raw profile type exif" text chunk, which most readers ignore, and drops a standard eXIf chunk.
class PngChunks {
public:
    static constexpr qint64 signatureSize = 8;
    static constexpr qint64 framing = 12; // length, type and checksum

    struct Chunk {
        qint64 offset = 0; // of its length field
        QByteArray type;
        qint64 dataSize = 0;
        qint64 dataOffset() const { return offset + 8; }
        qint64 end() const { return offset + framing + dataSize; }
    };

    // The chunks of a file in memory; nothing when they do not add up to it.
    static std::optional<std::vector<Chunk>> list(const QByteArray& png);
    // The same read from an open file one chunk header at a time, so that its image data is not read.
    static std::optional<std::vector<Chunk>> list(QFile& file);
    // A chunk of the type holding the data, with its length and checksum.
    static QByteArray make(const QByteArray& type, const QByteArray& data);

    // The data of the file's first eXIf chunk (a TIFF structure); nothing when it has none.
    static std::optional<QByteArray> exif(const QByteArray& png);

    // The file with its EXIF as one eXIf chunk holding `tiff`, placed before the first image data
    // chunk: every other eXIf chunk and every raw-profile copy of the EXIF goes. An empty `tiff`
    // leaves the file without EXIF. Nothing when the chunks do not add up to a PNG file.
    static std::optional<QByteArray> withExif(const QByteArray& png, const QByteArray& tiff);
};

} // namespace corvalen
