#pragma once

#include <QHashFunctions>

namespace corvalen {

// One tile of the XYZ scheme: zoom level, column from the west, row from the north.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const TileKey&, const TileKey&) = default;
};

inline size_t qHash(const TileKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.z, key.x, key.y);
}

} // namespace corvalen
