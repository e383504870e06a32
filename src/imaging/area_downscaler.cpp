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

CORVALEN_VECTOR_KERNEL void setWeighted(uint16_t* sums, const uint8_t* row, size_t values, uint16_t weight)
{
    for (size_t v = 0; v < values; ++v)
        sums[v] = uint16_t(row[v] * weight);
}

uint8_t rounded(int32_t sum)
{
    return uint8_t(std::clamp((sum + rounding) >> fractionBits, 0, 255));
}

// Three source channels make a four-byte target pixel whose last byte is opaque (Qt's RGB32).
void shrinkPlain(const uint16_t* sums, int channels, const int* firsts, const int16_t* weights, int first, int columns,
                 int taps, uint8_t* out)
{
    const int outChannels = channels == 3 ? 4 : channels;
    for (int i = first; i < columns; ++i) {
        const uint16_t* pixel = sums + size_t(firsts[i]) * size_t(channels);
        const int16_t* weight = weights + size_t(i) * size_t(taps);
        uint8_t* target = out + size_t(i) * size_t(outChannels);
        for (int c = 0; c < channels; ++c) {
            int32_t sum = 0;
            for (int k = 0; k < taps; ++k)
                sum += int32_t(pixel[k * channels + c] >> narrowingShift) * weight[k];
            target[c] = rounded(sum);
        }
        if (outChannels > channels)
            target[3] = 0xff;
    }
}

#if defined(__x86_64__)
// Four channels: two neighbouring source pixels (eight 16-bit sums, halved) are interleaved channel by
// channel, so that one multiply-add takes both taps of all four channels at once.
#define CORVALEN_INTERLEAVE 0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15

int32_t weightPair(const int16_t* weights)
{
    int32_t pair;
    std::memcpy(&pair, weights, sizeof pair);
    return pair;
}

// Three channels: two neighbouring source pixels are six sums, read as eight (the last two, of the next
// pixel, are shuffled away) into the same interleaving; the fourth target byte is set opaque.
#define CORVALEN_INTERLEAVE_THREE 0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1
constexpr int32_t opaque = int32_t(0xff000000u);

template <int Channels>
__attribute__((target("ssse3"))) void shrinkSsse3(const uint16_t* sums, const int* firsts, const int16_t* weights,
                                                  int first, int columns, int taps, uint8_t* out)
{
    const __m128i interleave = Channels == 4 ? _mm_setr_epi8(CORVALEN_INTERLEAVE)
                                             : _mm_setr_epi8(CORVALEN_INTERLEAVE_THREE);
    for (int i = first; i < columns; ++i) {
        const uint16_t* pixel = sums + size_t(firsts[i]) * Channels;
        const int16_t* weight = weights + size_t(i) * size_t(taps);
        __m128i sum = _mm_set1_epi32(rounding);
        for (int k = 0; k < taps; k += 2) {
            const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + Channels * k));
            const __m128i halved = _mm_shuffle_epi8(_mm_srli_epi16(pair, narrowingShift), interleave);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(halved, _mm_set1_epi32(weightPair(weight + k))));
        }
        const __m128i shifted = _mm_srai_epi32(sum, fractionBits);
        int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(shifted, shifted), _mm_setzero_si128()));
        if constexpr (Channels == 3)
            bytes |= opaque;
        std::memcpy(out + i * 4, &bytes, sizeof bytes);
    }
}

// The same for two target pixels at once, one in each half of the register, from four or three
// channels; `Taps` fixed for the usual preview scales (below 2), which unrolls the inner loop, or 0 to
// take `taps` as it comes.
template <int Channels, int Taps>
__attribute__((target("avx2"))) void shrinkAvx2(const uint16_t* sums, const int* firsts, const int16_t* weights,
                                                int columns, int anyTaps, uint8_t* out)
{
    static_assert(Channels == 4 || Channels == 3);
    const int taps = Taps > 0 ? Taps : anyTaps;
    const __m256i interleave = Channels == 4
                                   ? _mm256_setr_epi8(CORVALEN_INTERLEAVE, CORVALEN_INTERLEAVE)
                                   : _mm256_setr_epi8(CORVALEN_INTERLEAVE_THREE, CORVALEN_INTERLEAVE_THREE);
    const __m256i filled = _mm256_set1_epi32(Channels == 4 ? 0 : opaque);
    int i = 0;
    for (; i + 1 < columns; i += 2) {
        const uint16_t* left = sums + size_t(firsts[i]) * Channels;
        const uint16_t* right = sums + size_t(firsts[i + 1]) * Channels;
        const int16_t* leftWeight = weights + size_t(i) * size_t(taps);
        const int16_t* rightWeight = leftWeight + taps;
        __m256i sum = _mm256_set1_epi32(rounding);
        for (int k = 0; k < taps; k += 2) {
            const __m256i pairs = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(left + Channels * k))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + Channels * k)), 1);
            const __m256i halved = _mm256_shuffle_epi8(_mm256_srli_epi16(pairs, narrowingShift), interleave);
            const __m256i weightPairs = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_set1_epi32(weightPair(leftWeight + k))),
                _mm_set1_epi32(weightPair(rightWeight + k)), 1);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(halved, weightPairs));
        }
        const __m256i shifted = _mm256_srai_epi32(sum, fractionBits);
        const __m256i words = _mm256_packs_epi32(shifted, shifted);
        const __m256i bytes = _mm256_or_si256(_mm256_packus_epi16(words, words), filled);
        const int leftBytes = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        const int rightBytes = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        std::memcpy(out + i * 4, &leftBytes, sizeof leftBytes);
        std::memcpy(out + i * 4 + 4, &rightBytes, sizeof rightBytes);
    }
    if (Channels == 4)
        shrinkSsse3<4>(sums, firsts, weights, i, columns, taps, out);
    else
        shrinkSsse3<3>(sums, firsts, weights, i, columns, taps, out);
}
#endif

} // namespace

AreaDownscaler::AreaDownscaler(QSize source, int channels, QImage& target)
    : AreaDownscaler(source, channels, target, 0, target.height())
{
}

AreaDownscaler::AreaDownscaler(QSize source, int channels, QImage& target, int firstTargetRow, int endTargetRow)
    : m_source(source), m_channels(channels), m_pixels(target.bits()), m_bytesPerLine(target.bytesPerLine()),
      m_targetHeight(target.height())
{
    setTargetRows(firstTargetRow, endTargetRow);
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
    m_accumulated.assign(size_t(sourceWidth + m_taps) * size_t(channels), 0);
}

// Target row i covers [i × source, (i + 1) × source) in the units of weightUpTo(), which source row j
// covers from j × target on.
void AreaDownscaler::setTargetRows(int firstTargetRow, int endTargetRow)
{
    const int64_t sourceHeight = m_source.height();
    m_firstTargetRow = firstTargetRow;
    m_firstSourceRow = int(firstTargetRow * sourceHeight / m_targetHeight);
    m_endSourceRow = int((endTargetRow * sourceHeight - 1) / m_targetHeight + 1);
    m_nextSourceRow = m_firstSourceRow;
}

void AreaDownscaler::addRows(const uint8_t* rows, int count, qsizetype stride)
{
    for (int r = 0; r < count && m_nextSourceRow < m_endSourceRow; ++r)
        addRow(rows + r * stride);
}

bool AreaDownscaler::finished() const
{
    return m_nextSourceRow >= m_endSourceRow;
}

// Rows are summed first, at the source's width, which vectorises well; each finished target row is
// then shrunk across once, so the costlier step runs once per target row rather than per source row.
// The first source row may end the target row above the first one written, which is left to the
// downscaler above: it only starts the sums of the first one.
void AreaDownscaler::addRow(const uint8_t* row)
{
    const Row& place = m_rows[size_t(m_nextSourceRow++)];
    const size_t values = size_t(m_source.width()) * size_t(m_channels);
    addWeighted(m_accumulated.data(), row, values, place.weight);
    if (!place.completesTarget)
        return;
    if (place.target >= m_firstTargetRow)
        shrinkAcross(m_pixels + qsizetype(place.target) * m_bytesPerLine);
    setWeighted(m_accumulated.data(), row, values, place.nextWeight);
}

void AreaDownscaler::shrinkAcross(uint8_t* out) const
{
    const uint16_t* sums = m_accumulated.data();
    const int* firsts = m_firstColumns.data();
    const int16_t* weights = m_columnWeights.data();
    const int columns = int(m_firstColumns.size());
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (m_channels == 4 && avx2)
        return m_taps == 2 ? shrinkAvx2<4, 2>(sums, firsts, weights, columns, m_taps, out)
                           : shrinkAvx2<4, 0>(sums, firsts, weights, columns, m_taps, out);
    if (m_channels == 3 && avx2)
        return m_taps == 2 ? shrinkAvx2<3, 2>(sums, firsts, weights, columns, m_taps, out)
                           : shrinkAvx2<3, 0>(sums, firsts, weights, columns, m_taps, out);
    if (m_channels == 4 && ssse3)
        return shrinkSsse3<4>(sums, firsts, weights, 0, columns, m_taps, out);
    if (m_channels == 3 && ssse3)
        return shrinkSsse3<3>(sums, firsts, weights, 0, columns, m_taps, out);
#endif
    shrinkPlain(sums, m_channels, firsts, weights, 0, columns, m_taps, out);
}

} // namespace corvalen
