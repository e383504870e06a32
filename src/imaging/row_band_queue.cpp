/*
 * Runs a ring of buffers on two counters that only grow: their difference is the number of bands
 * in use, and each modulo the buffer count gives a slot. The writer pairs emptyBand() with fill()
 * and ends with close(); the reader pairs nextBand() with release(). Both sides wait on one
 * condition variable.
 */
#include "imaging/row_band_queue.h"

namespace corvalen {

RowBandQueue::RowBandQueue(int bands, int rowsPerBand, qsizetype stride)
    : m_rowsPerBand(rowsPerBand), m_stride(stride), m_counts(size_t(bands))
{
    for (int i = 0; i < bands; ++i)
        m_buffers.push_back(std::make_unique_for_overwrite<uint8_t[]>(size_t(rowsPerBand) * size_t(stride)));
}

uint8_t* RowBandQueue::emptyBand()
{
    std::unique_lock lock(m_mutex);
    // With three buffers, 5 filled and 2 released, the writer waits; after one more release it
    // gets slot 5 % 3 = 2.
    m_changed.wait(lock, [&] { return m_filled - m_released < m_buffers.size(); });
    return m_buffers[m_filled % m_buffers.size()].get();
}

void RowBandQueue::fill(int rows)
{
    {
        const std::lock_guard lock(m_mutex);
        m_counts[m_filled % m_buffers.size()] = rows;
        ++m_filled;
    }
    m_changed.notify_all();
}

void RowBandQueue::close(bool complete)
{
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_abandoned = !complete;
    }
    m_changed.notify_all();
}

std::optional<RowBandQueue::Band> RowBandQueue::nextBand()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || m_released < m_filled || m_closed; });
    // Abandoning wins over bands still queued, while a complete close lets the reader drain them
    // first.
    if (m_abandoned || m_released == m_filled)
        return std::nullopt;
    const size_t index = m_released % m_buffers.size();
    return Band{m_buffers[index].get(), m_counts[index]};
}

void RowBandQueue::release()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_released;
    }
    m_changed.notify_all();
}

} // namespace corvalen
