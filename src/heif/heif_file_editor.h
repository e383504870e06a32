#pragma once

#include "heif/heif_file.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvalen {

// Edits the meta box of a HEIF file held in memory and gives the new file, leaving every coded image
// and every other item's data as they were. A metadata item's new data goes where its old data was
// when it fits there, otherwise into a new mdat box at the end; the old bytes are zeroed so that no
// stale tag lingers. When the meta box changes size, the data after it moves and the item locations
// follow.
class HeifFileEditor {
public:
    // `bytes` must outlive the editor.
    HeifFileEditor(const QByteArray& bytes, HeifFile file);

    HeifMetaBox& meta() { return m_file.meta(); }
    const HeifFile& file() const { return m_file; }

    // Gives the item (a new item describing the primary image when there is none) the data; empty
    // data removes the item.
    void setMetadataItem(std::optional<uint32_t> item, QByteArrayView type, QByteArrayView contentType,
                         const QByteArray& data);

    // The edited file; nothing when its layout is one that cannot be rewritten safely: items built
    // from other items, data located inside the meta box, or a move of the data after the meta box
    // in a file with boxes that might point into it (such as the tracks of an image sequence).
    std::optional<QByteArray> result();

private:
    struct Range {
        bool inFile = true; // else in the idat box
        uint64_t start = 0;
        uint64_t length = 0;
    };
    struct Placement {
        uint32_t item = 0;
        QByteArray data;
        std::optional<Range> inPlace; // where the old data was and the room there, when the new fits
        uint64_t oldLength = 0;       // of the data it replaces in place
        uint64_t tailOffset = 0;      // else its offset in the new mdat box
    };

    std::vector<Range> ranges(const HeifItemLocations::Location& location) const;
    bool sharesData(uint32_t item, const Range& range) const;
    std::optional<Range> placeInPlace(uint32_t item, qsizetype size) const;
    void abandon(uint32_t item);
    bool onlySafeTopLevelBoxes() const;
    bool reclaimsLastBox(const std::vector<uint32_t>& moved) const;
    std::optional<HeifItemLocations::Location> movedLocation(const HeifItemLocations::Location& location,
                                                             int64_t delta, bool endMoves) const;

    const QByteArray& m_bytes;
    HeifFile m_file;
    HeifItemLocations m_original;
    std::vector<Placement> m_placements;
    std::vector<Range> m_abandoned;
    std::vector<uint32_t> m_gone; // removed, or moved to the new mdat box
};

} // namespace corvalen
