#pragma once

#include <QByteArray>

#include <optional>

namespace corvalen::TiffPages {

// Exiv2 keeps at most four directories of a TIFF when it rewrites one, so a longer multi-page file
// would lose pages. The writer therefore hands Exiv2 the first page alone and puts the following
// pages back after it, each directory with all the data it points to (strips, tiles, long values,
// sub-directories) copied byte for byte.

// True when the TIFF has a directory after the first.
bool hasFollowingPages(const QByteArray& tiff);

// The same bytes with the chain cut after the first directory.
QByteArray firstPageOnly(const QByteArray& tiff);

// `rewritten` (a first page alone) with the directories that follow the first in `original`
// appended and linked after its first directory; nothing when either structure is damaged.
std::optional<QByteArray> withFollowingPages(const QByteArray& rewritten, const QByteArray& original);

} // namespace corvalen::TiffPages
