/*
 * Walks a JPEG's segments from just after the two-byte start marker to the first APP1 segment with
 * the EXIF header, then either cuts out the TIFF bytes behind that header or builds a new file
 * around other TIFF bytes. Both public methods rest on the same search, so they agree on which
 * segment is meant.
 */
#include "metadata/jpeg_exif_segment.h"

#include <QtEndian>

namespace corvalen {

namespace {

const QByteArray exifHeader("Exif\0\0", 6);
constexpr qsizetype largestSegment = 0xffff;

struct Segment {
    qsizetype offset; // of its marker
    qsizetype length; // as its length field says: the payload and the field itself
};

std::optional<Segment> exifSegment(const QByteArray& jpeg)
{
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg.at(pos + 1));
        // Steps one byte at a time over fill bytes (a run of 0xff) and over stray bytes, until a
        // marker lines up.
        if (static_cast<unsigned char>(jpeg.at(pos)) != 0xff || marker == 0xff) {
            ++pos;
            continue;
        }
        // After start of scan comes compressed data without length fields, so the walk cannot go
        // on.
        if (marker == 0xda || marker == 0xd9)
            return std::nullopt;
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        if (pos + 2 + length > jpeg.size())
            return std::nullopt;
        if (marker == 0xe1 && length >= 2 + exifHeader.size() && jpeg.mid(pos + 4, exifHeader.size()) == exifHeader)
            return Segment{pos, length};
        pos += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> JpegExifSegment::tiff(const QByteArray& jpeg)
{
    const std::optional<Segment> segment = exifSegment(jpeg);
    if (!segment)
        return std::nullopt;
    // With offset 2 and length 108 the TIFF starts at 12 and is 100 bytes long.
    const qsizetype start = segment->offset + 4 + exifHeader.size();
    return jpeg.mid(start, segment->offset + 2 + segment->length - start);
}

std::optional<QByteArray> JpegExifSegment::withTiff(const QByteArray& jpeg, const QByteArray& tiff)
{
    const std::optional<Segment> segment = exifSegment(jpeg);
    // The length field has 16 bits and counts itself and the header, which leaves at most 65527
    // bytes for the TIFF.
    const qsizetype length = 2 + exifHeader.size() + tiff.size();
    if (!segment || length > largestSegment)
        return std::nullopt;
    QByteArray header(4, '\0');
    header[0] = char(0xff);
    header[1] = char(0xe1);
    qToBigEndian<quint16>(quint16(length), header.data() + 2);
    QByteArray out;
    out.reserve(jpeg.size() - segment->length + length);
    out += QByteArrayView(jpeg.constData(), segment->offset);
    out += header + exifHeader + tiff;
    out += QByteArrayView(jpeg.constData() + segment->offset + 2 + segment->length,
                          jpeg.size() - segment->offset - 2 - segment->length);
    return out;
}

} // namespace corvalen
