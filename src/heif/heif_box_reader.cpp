/*
 * Walks box data with one position and one failure flag, so a caller can make several reads and
 * check ok once. Byte runs and payloads are views into the given data, which must outlive them.
 */
#include "heif/heif_box_reader.h"

namespace corvalen {

uint64_t HeifBoxReader::read(int bytes)
{
    if (!m_ok || bytes > m_data.size() - m_pos) {
        m_ok = false;
        return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | uint8_t(m_data[m_pos++]);
    return value;
}

QByteArrayView HeifBoxReader::bytes(qsizetype count)
{
    // Comparing with what is left, rather than adding to the position, cannot overflow.
    if (!m_ok || count < 0 || count > m_data.size() - m_pos) {
        m_ok = false;
        return {};
    }
    m_pos += count;
    return m_data.sliced(m_pos - count, count);
}

QByteArray HeifBoxReader::string()
{
    if (!m_ok)
        return {};
    const QByteArrayView left = m_data.sliced(m_pos);
    const qsizetype end = left.indexOf('\0');
    // A missing terminator is no failure: the text then runs to the end.
    m_pos += end < 0 ? left.size() : end + 1;
    return left.first(end < 0 ? left.size() : end).toByteArray();
}

std::optional<HeifBoxReader::Box> HeifBoxReader::box()
{
    const qsizetype start = m_pos;
    uint64_t size = read(4);
    Box box;
    box.type = bytes(4).toByteArray();
    if (size == 1)
        size = read(8);
    else if (size == 0)
        size = uint64_t(m_data.size() - start);
    box.offset = start;
    box.headerSize = m_pos - start;
    // Checked before the size is narrowed and the header subtracted: a size of 24 with an 8-byte
    // header leaves 16 bytes of payload, a size of 4 fails.
    if (!m_ok || size < uint64_t(box.headerSize) || size > uint64_t(m_data.size() - start)) {
        m_ok = false;
        return std::nullopt;
    }
    box.payload = m_data.sliced(m_pos, qsizetype(size) - box.headerSize);
    m_pos = start + qsizetype(size);
    return box;
}

} // namespace corvalen
