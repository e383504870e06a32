#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>

namespace corvalen::test {

// HEIF files taken apart and laid out again by the tests, with a box reader of their own (not the
// code under test).

struct HeifItem {
    QByteArray type; // "hvc1", "grid", "Exif", "mime" …
    QByteArray data;
};

// Every item of the file with its data (from the file or the idat box); empty when the file cannot
// be read.
std::map<uint32_t, HeifItem> heifItems(const QByteArray& file);

// How relaidHeif writes the item locations: the iloc version and field sizes, where the data goes,
// and whether boxes use 64-bit sizes. Version 0 has no idat, so every item goes into the mdat box;
// later versions keep the idat items there, and the metadata items join them with `metadataInIdat`.
// A length size of 0 leaves each length out (the whole rest of the file or the idat box), which
// only works for a file with one item in each.
struct HeifLayout {
    int version = 1;
    int offsetSize = 4;
    int lengthSize = 4;
    int baseOffsetSize = 0; // when not 0, each item's data starts at its base offset
    bool metadataInIdat = false;
    bool largeBoxes = false;
};

// The file (as libheif writes it: ftyp, meta, mdat boxes) laid out again in that form; the same
// items with the same data.
QByteArray relaidHeif(const QByteArray& file, const HeifLayout& layout);

} // namespace corvalen::test
