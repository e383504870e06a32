#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace corvalen {

// Shrinks an image that arrives a few rows at a time, top to bottom, by averaging each target pixel's
// area of the source (partly covered source pixels weigh by their share), so that the full-size image
// never has to be held. Takes 8-bit pixels of one channel (grey), three (BGR bytes) or four (RGB32 and
// the like), writing each target row as soon as its last source row has come in.
class AreaDownscaler {
public:
    // `target` must be at most the source's size on each side: Format_Grayscale8 for one channel,
    // Format_RGB32 for three (made opaque) or four.
    AreaDownscaler(QSize source, int channels, QImage& target);
    // Writes only target rows [firstTargetRow, endTargetRow), from the source rows that cover them
    // (firstSourceRow() to endSourceRow()): downscalers of neighbouring rows of one target can work
    // on it at once, each on its own thread, and give what one downscaler of the whole would.
    AreaDownscaler(QSize source, int channels, QImage& target, int firstTargetRow, int endTargetRow);
    // The same, for a downscaler made before its rows were known; before the first addRows().
    void setTargetRows(int firstTargetRow, int endTargetRow);

    // The source rows this downscaler takes, the first of which the first addRows() begins with.
    int firstSourceRow() const { return m_firstSourceRow; }
    int endSourceRow() const { return m_endSourceRow; }

    // Adds the next `count` source rows, `stride` bytes apart; rows past endSourceRow() are left out.
    void addRows(const uint8_t* rows, int count, qsizetype stride);
    // Every target row has been written.
    bool finished() const;

private:
    // One source row: the target row it starts in, its weight there, and its weight in the next one.
    struct Row {
        int target;
        uint16_t weight;
        uint16_t nextWeight;
        bool completesTarget;
    };

    void addRow(const uint8_t* row);
    void shrinkAcross(uint8_t* out) const;

    QSize m_source;
    int m_channels;
    // The target's pixels, taken once so that threads writing other rows of it never touch the image.
    uint8_t* m_pixels;
    qsizetype m_bytesPerLine;
    int m_targetHeight;
    int m_firstTargetRow = 0;
    int m_firstSourceRow = 0;
    int m_endSourceRow = 0;
    int m_nextSourceRow = 0;
    // Each target column takes `m_taps` (an even number) source columns from its first one on, the
    // unused ones weighing 0.
    int m_taps = 2;
    std::vector<int> m_firstColumns;
    std::vector<int16_t> m_columnWeights;
    std::vector<Row> m_rows;
    // The source rows of the target row being summed, weighed, still at the source's width (and
    // `m_taps` zero pixels beyond, for the last columns' unused taps).
    std::vector<uint16_t> m_accumulated;
};

} // namespace corvalen
