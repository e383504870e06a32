#pragma once

#include <QByteArray>

#include <optional>

namespace corvalen {

// A JPEG file's EXIF segment: the first APP1 segment that begins "Exif\0\0", whose rest is a TIFF
// structure.
class JpegExifSegment {
public:
    // The TIFF structure of the segment; nothing when the file has none.
    static std::optional<QByteArray> tiff(const QByteArray& jpeg);

    // The file with the segment's TIFF structure replaced; nothing when it has no such segment or
    // the structure does not fit one.
    static std::optional<QByteArray> withTiff(const QByteArray& jpeg, const QByteArray& tiff);
};

} // namespace corvalen
