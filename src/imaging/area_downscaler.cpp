#include "imaging/area_downscaler.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corvalen {

namespace {

// The weights of a target pixel sum to these: down a column in 8 bits, so that the sums of the rows
// stay within 16 bits (255 × 2^8); across in 12 bits, summed in 32.
constexpr int64_t rowWeightSum = 256;
constexpr int64_t columnWeightSum = 4096;
// For the sum across, the rows' sums are halved into 15 bits (the multiply-add is signed).
constexpr int narrowingShift = 1;
// Summed across as well, a channel is at most 255 × 2^19.
constexpr int fractionBits = 19;
constexpr int32_t rounding = 1 << (fractionBits - 1);

// Along one axis of `source` pixels shrunk to `target` ones, positions are counted in units of
// 1 / (source × target): source pixel j spans [j × target, (j + 1) × target) and target pixel i spans
// [i × source, (i + 1) × source). The weight of the part of target pixel i up to position p, rounded,
// so that the weights of one target pixel always sum to exactly `weightSum`.
uint32_t weightUpTo(int64_t position, int64_t targetPixel, int64_t source, int64_t weightSum)
{
    return uint32_t((weightSum * (position - targetPixel * source) + source / 2) / source);
}

// The loops down the columns, also built for AVX2 (picked at run time where the processor has it).
#define CORVALEN_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))

CORVALEN_VECTOR_KERNEL void addWeighted(uint16_t* sums, const uint8_t* row, size_t values, uint16_t weight)
{
    for (size_t v = 0; v < values; ++v)
        sums[v] = uint16_t(sums[v] + row[v] * weight);
}

// Narrows the finished sums and starts the next target row with this row's share of it.
CORVALEN_VECTOR_KERNEL void narrowAndRestart(int16_t* narrowed, uint16_t* sums, const uint8_t* row, size_t values,
                                             uint16_t nextWeight)
{
    for (size_t v = 0; v < values; ++v) {
        narrowed[v] = int16_t((sums[v] + 1) >> narrowingShift);
        sums[v] = uint16_t(row[v] * nextWeight);
    }
}

uint8_t rounded(int32_t sum)
{
    return uint8_t(std::clamp((sum + rounding) >> fractionBits, 0, 255));
}

void shrinkPlain(const int16_t* values, int channels, const int* firsts, const int16_t* weights, int columns, int taps,
                 uint8_t* out)
{
    for (int i = 0; i < columns; ++i, weights += taps) {
        const int16_t* pixel = values + size_t(firsts[i]) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            int32_t sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += int32_t(pixel[k * channels + c]) * weights[k];
            *out++ = rounded(sum);
        }
    }
}

#if defined(__x86_64__)
// Four channels: two neighbouring source pixels (eight 16-bit values) are interleaved channel by
// channel, so that one multiply-add takes both taps of all four channels at once.
__attribute__((target("ssse3"))) void shrinkFourChannels(const int16_t* values, const int* firsts,
                                                         const int16_t* weights, int columns, int taps, uint8_t* out)
{
    const __m128i interleave = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m128i round = _mm_set1_epi32(rounding);
    for (int i = 0; i < columns; ++i, weights += taps, out += 4) {
        const int16_t* pixel = values + size_t(firsts[i]) * 4;
        __m128i sum = round;
        for (int k = 0; k < taps; k += 2) {
            const __m128i pair = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 4 * k)),
                                                  interleave);
            int32_t weightPair;
            std::memcpy(&weightPair, weights + k, sizeof weightPair);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, _mm_set1_epi32(weightPair)));
        }
        const __m128i shifted = _mm_srai_epi32(sum, fractionBits);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(shifted, shifted), _mm_setzero_si128()));
        std::memcpy(out, &bytes, sizeof bytes);
    }
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

AreaDownscaler::AreaDownscaler(QSize source, int channels, QImage& target)
    : m_source(source), m_channels(channels), m_target(target)
{
    const int64_t sourceWidth = source.width(), targetWidth = target.width();
    for (int64_t i = 0; i < targetWidth; ++i)
        m_taps = std::max<int>(m_taps, int(((i + 1) * sourceWidth - 1) / targetWidth - i * sourceWidth / targetWidth + 1));
    m_taps += m_taps % 2;
    m_columnWeights.assign(size_t(targetWidth * m_taps), 0);
    for (int64_t i = 0; i < targetWidth; ++i) {
        const int64_t begin = i * sourceWidth, end = (i + 1) * sourceWidth;
        const int64_t first = begin / targetWidth, last = (end - 1) / targetWidth;
        m_firstColumns.push_back(int(first));
        for (int64_t j = first; j <= last; ++j) {
            const int64_t from = std::max(begin, j * targetWidth), to = std::min(end, (j + 1) * targetWidth);
            m_columnWeights[size_t(i * m_taps + j - first)] =
                int16_t(weightUpTo(to, i, sourceWidth, columnWeightSum) - weightUpTo(from, i, sourceWidth, columnWeightSum));
        }
    }
    const int64_t sourceHeight = source.height(), targetHeight = target.height();
    m_rows.reserve(size_t(sourceHeight));
    for (int64_t j = 0; j < sourceHeight; ++j) {
        const int64_t begin = j * targetHeight, end = (j + 1) * targetHeight;
        const int64_t i = begin / sourceHeight;
        const int64_t boundary = (i + 1) * sourceHeight;
        const auto weightUntil = [&](int64_t position, int64_t targetRow) {
            return weightUpTo(position, targetRow, sourceHeight, rowWeightSum);
        };
        const auto weight = uint16_t(weightUntil(std::min(end, boundary), i) - weightUntil(begin, i));
        const auto nextWeight = uint16_t(end > boundary ? weightUntil(end, i + 1) : 0);
        m_rows.push_back({int(i), weight, nextWeight, end >= boundary});
    }
    m_accumulated.assign(size_t(sourceWidth) * size_t(channels), 0);
    m_summedRow.assign(size_t(sourceWidth + m_taps) * size_t(channels), 0);
}

void AreaDownscaler::addRows(const uint8_t* rows, int count, qsizetype stride)
{
    for (int r = 0; r < count && m_nextSourceRow < m_source.height(); ++r)
        addRow(rows + r * stride);
}

bool AreaDownscaler::finished() const
{
    return m_nextSourceRow >= m_source.height();
}

// Rows are summed first, at the source's width, which vectorises well; each finished target row is
// then shrunk across once, so the costlier step runs once per target row rather than per source row.
void AreaDownscaler::addRow(const uint8_t* row)
{
    const Row& place = m_rows[size_t(m_nextSourceRow++)];
    addWeighted(m_accumulated.data(), row, m_accumulated.size(), place.weight);
    if (!place.completesTarget)
        return;
    narrowAndRestart(m_summedRow.data(), m_accumulated.data(), row, m_accumulated.size(), place.nextWeight);
    shrinkAcross(m_target.scanLine(place.target));
}

void AreaDownscaler::shrinkAcross(uint8_t* out) const
{
    const int columns = int(m_firstColumns.size());
#if defined(__x86_64__)
    if (m_channels == 4 && hasSsse3())
        return shrinkFourChannels(m_summedRow.data(), m_firstColumns.data(), m_columnWeights.data(), columns, m_taps,
                                  out);
#endif
    shrinkPlain(m_summedRow.data(), m_channels, m_firstColumns.data(), m_columnWeights.data(), columns, m_taps, out);
}

} // namespace corvalen
