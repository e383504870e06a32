#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvalen {

// The item location box (iloc) of a HEIF file: where each item's data lies. Versions 0 to 2, with
// offset, length, base offset and index fields of 0, 4 or 8 bytes.
class HeifItemLocations {
public:
    // Where the offsets count from.
    enum Method { fileOffset = 0, idatOffset = 1, itemOffset = 2 };

    struct Extent {
        uint64_t index = 0;
        uint64_t offset = 0;
        uint64_t length = 0; // 0: to the end of the file (or of the idat box)
    };
    struct Location {
        uint32_t item = 0;
        int method = fileOffset;
        uint16_t dataReference = 0; // 0: this file
        uint64_t baseOffset = 0;
        std::vector<Extent> extents;
    };

    // The payload of an iloc box; nothing for a version or field size that HEIF does not define, or a
    // box that ends early.
    static std::optional<HeifItemLocations> parse(QByteArrayView payload);

    // The whole box, with the version and field sizes it was read with, widened where a value needs it.
    QByteArray box() const;

    std::vector<Location>& locations() { return m_locations; }
    const std::vector<Location>& locations() const { return m_locations; }
    Location* find(uint32_t item);
    const Location* find(uint32_t item) const;

private:
    int m_version = 0;
    int m_offsetSize = 4;
    int m_lengthSize = 4;
    int m_baseOffsetSize = 0;
    int m_indexSize = 0;
    std::vector<Location> m_locations;
};

} // namespace corvalen
