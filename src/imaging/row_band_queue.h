#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalen {

// A few buffers of image rows passed round between one thread that fills them (a decoder) and one that
// empties them (a downscaler), so that both work at once on a small, reused amount of memory. Bands
// reach the reader in the order they were filled.
class RowBandQueue {
public:
    struct Band {
        const uint8_t* rows;
        int count;
    };

    RowBandQueue(int bands, int rowsPerBand, qsizetype stride);

    int rowsPerBand() const { return m_rowsPerBand; }
    qsizetype stride() const { return m_stride; }

    // Writer: the next empty band, once the reader has given it back.
    uint8_t* emptyBand();
    // Writer: hands the band from emptyBand() over with that many rows filled.
    void fill(int rows);
    // Writer: no more bands; with `complete` false the reader stops without reading what is left.
    void close(bool complete);

    // Reader: the next filled band; none once the writer closed and nothing more is to be read.
    std::optional<Band> nextBand();
    // Reader: gives the band from nextBand() back to the writer.
    void release();

private:
    const int m_rowsPerBand;
    const qsizetype m_stride;
    std::vector<std::unique_ptr<uint8_t[]>> m_buffers; // left unfilled: the writer fills before the reader reads
    std::vector<int> m_counts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_filled = 0;   // bands handed over so far
    uint64_t m_released = 0; // bands given back so far
    bool m_closed = false;
    bool m_abandoned = false;
};

} // namespace corvalen
