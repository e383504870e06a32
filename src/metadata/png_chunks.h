#pragma once

#include <QByteArray>

#include <optional>

namespace corvalen {

// The chunks of a PNG file, for what Exiv2 0.27 writes wrongly: it stores EXIF as a hex-encoded
// "Raw profile type exif" text chunk, which most readers ignore, and drops a standard eXIf chunk.
class PngChunks {
public:
    // The data of the file's first eXIf chunk (a TIFF structure); nothing when it has none.
    static std::optional<QByteArray> exif(const QByteArray& png);

    // The file with its EXIF as one eXIf chunk holding `tiff`, placed before the first image data
    // chunk: every other eXIf chunk and every raw-profile copy of the EXIF goes. An empty `tiff`
    // leaves the file without EXIF. Nothing when the chunks do not add up to a PNG file.
    static std::optional<QByteArray> withExif(const QByteArray& png, const QByteArray& tiff);
};

} // namespace corvalen
