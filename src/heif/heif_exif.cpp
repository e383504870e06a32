/*
 * Splits an Exif item at the start of its TIFF structure, for reading it or for putting another in
 * its place.
 */
#include "heif/heif_exif.h"

#include <optional>

namespace corvalen::HeifExif {

namespace {

std::optional<qsizetype> tiffStart(const QByteArray& item)
{
    if (item.size() < 4)
        return std::nullopt;
    const auto* d = reinterpret_cast<const uint8_t*>(item.constData());
    const quint64 offset = (quint64(d[0]) << 24) | (quint64(d[1]) << 16) | (quint64(d[2]) << 8) | d[3];
    // The offset counts from after its own four bytes: a value of 6 starts the structure at byte
    // 10. An offset that reaches exactly the end passes and gives empty data.
    if (offset > quint64(item.size() - 4))
        return std::nullopt;
    return 4 + qsizetype(offset);
}

} // namespace

QByteArray tiffData(const QByteArray& item)
{
    const std::optional<qsizetype> start = tiffStart(item);
    return start ? item.mid(*start) : QByteArray();
}

QByteArray withTiffData(const QByteArray& item, const QByteArray& tiff)
{
    const std::optional<qsizetype> start = tiffStart(item);
    return (start ? item.left(*start) : QByteArray(4, '\0')) + tiff;
}

} // namespace corvalen::HeifExif
