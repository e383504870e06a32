/*
 * Digs a picture's width and height out of raw HEIF property or item bytes. ofHevc walks the
 * parameter set arrays of the configuration and hands the first sequence parameter set to spsSize,
 * which strips the escape bytes and reads the fields bit by bit in their fixed order. ofGrid reads
 * its few whole-byte fields directly. Neither reader stops at the end of its data, so the result
 * counts only if ok() still holds after the last read.
 */
#include "heif/heif_coded_size.h"

#include "heif/heif_box_reader.h"

#include <QByteArray>

#include <cstdint>

namespace corvalen::HeifCodedSize {

namespace {

// Reads the bits of a NAL unit's payload, most significant first; past the end it gives zeros.
class BitReader {
public:
    explicit BitReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    bool ok() const { return m_pos <= qsizetype(m_bytes.size()) * 8; }

    // The position moves on even past the end, which is how ok() can tell afterwards that too much
    // was read.
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++m_pos) {
            const qsizetype byte = m_pos / 8;
            const int bit = byte < m_bytes.size() ? (uint8_t(m_bytes[byte]) >> (7 - m_pos % 8)) & 1 : 0;
            value = (value << 1) | uint32_t(bit);
        }
        return value;
    }

    void skip(int count) { m_pos += count; }

    // Exp-Golomb, unsigned.
    uint32_t unsignedGolomb()
    {
        // Counts zeros up to the first 1 bit, which the loop consumes, then reads as many more
        // bits. For 00101, zeros is 2 and the rest is 01, so the value is 4 - 1 + 1 = 4.
        int zeros = 0;
        while (ok() && bits(1) == 0)
            ++zeros;
        // A longer prefix would shift a 32-bit value by 32 or more, which C++ leaves undefined.
        if (zeros > 31)
            return 0;
        return (uint32_t(1) << zeros) - 1 + bits(zeros);
    }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// The payload without its emulation prevention bytes (0x03 after two zero bytes).
QByteArray unescaped(QByteArrayView nal)
{
    QByteArray out;
    int zeros = 0;
    for (const char c : nal) {
        if (zeros >= 2 && c == 3) {
            // The count starts again after a dropped byte, so 00 00 03 03 becomes 00 00 03.
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

std::optional<QSize> spsSize(QByteArrayView nal)
{
    BitReader sps(unescaped(nal.sliced(2))); // after the NAL unit header
    sps.skip(4);                             // sps_video_parameter_set_id
    const int subLayers = int(sps.bits(3));  // sps_max_sub_layers_minus1
    sps.skip(1);
    // profile_tier_level: the general profile and level, then the sub-layers'.
    sps.skip(88 + 8);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = sps.bits(1);
        levelPresent[i] = sps.bits(1);
    }
    // Once there is a sub-layer, the flag pairs are padded to eight: with two, 4 bits were read
    // and 12 are skipped.
    if (subLayers > 0)
        sps.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        sps.skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    sps.unsignedGolomb(); // sps_seq_parameter_set_id
    const uint32_t chroma = sps.unsignedGolomb();
    if (chroma == 3)
        sps.skip(1); // separate_colour_plane_flag
    uint32_t width = sps.unsignedGolomb();
    uint32_t height = sps.unsignedGolomb();
    if (sps.bits(1)) { // conformance_window_flag
        // The window offsets count chroma samples. A height of 1088 with chroma 1 and a bottom
        // offset of 4 gives 1088 - 2 * 4 = 1080.
        const uint32_t unitX = chroma == 1 || chroma == 2 ? 2 : 1;
        const uint32_t unitY = chroma == 1 ? 2 : 1;
        const uint32_t left = sps.unsignedGolomb(), right = sps.unsignedGolomb();
        const uint32_t top = sps.unsignedGolomb(), bottom = sps.unsignedGolomb();
        width -= unitX * (left + right);
        height -= unitY * (top + bottom);
    }
    if (!sps.ok() || width == 0 || height == 0 || width > 0xffff || height > 0xffff)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace

std::optional<QSize> ofHevc(QByteArrayView configuration)
{
    HeifBoxReader reader(configuration);
    reader.bytes(22);
    const uint64_t arrays = reader.read(1);
    for (uint64_t a = 0; a < arrays && reader.ok(); ++a) {
        const uint64_t type = reader.read(1) & 0x3f;
        const uint64_t count = reader.read(2);
        for (uint64_t n = 0; n < count && reader.ok(); ++n) {
            const QByteArrayView nal = reader.bytes(qsizetype(reader.read(2)));
            // Type 33 is a sequence parameter set. It must be longer than the two header bytes
            // spsSize cuts off.
            if (type == 33 && nal.size() > 2)
                return spsSize(nal);
        }
    }
    return std::nullopt;
}

std::optional<QSize> ofGrid(QByteArrayView grid)
{
    HeifBoxReader reader(grid);
    reader.read(1); // version
    // The low flag bit chooses 32-bit over 16-bit sizes, hence the check below that they fit the
    // int of QSize.
    const bool wide = reader.read(1) & 1;
    reader.read(2); // rows and columns
    const auto width = reader.read(wide ? 4 : 2);
    const auto height = reader.read(wide ? 4 : 2);
    if (!reader.ok() || width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace corvalen::HeifCodedSize
