#pragma once

#include <QByteArray>

// The Exif item of a HEIF file: a 32-bit offset, the bytes it skips (often "Exif\0\0"), then the
// TIFF structure.
namespace corvalen::HeifExif {

// The TIFF structure; empty when the item is too short for its offset.
QByteArray tiffData(const QByteArray& item);
// The item with this TIFF structure in place of its own; the offset and what it skips stay. An item
// without a usable offset gets an offset of 0.
QByteArray withTiffData(const QByteArray& item, const QByteArray& tiff);

} // namespace corvalen::HeifExif
