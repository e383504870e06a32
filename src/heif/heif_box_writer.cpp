/*
 * Appends boxes to one buffer, with a stack of start positions for those still open. Since a size
 * is known only at the end, begin leaves four zero bytes that end fills in, so each begin needs
 * its end, innermost first.
 */
#include "heif/heif_box_writer.h"

namespace corvalen {

void HeifBoxWriter::write(uint64_t value, int bytes)
{
    // Highest byte first: 258 in 2 bytes gives 1, 2. Higher bits that do not fit are dropped.
    for (int i = bytes - 1; i >= 0; --i)
        m_bytes.append(char((value >> (8 * i)) & 0xff));
}

void HeifBoxWriter::string(QByteArrayView text)
{
    append(text);
    m_bytes.append('\0');
}

void HeifBoxWriter::begin(QByteArrayView type)
{
    m_open.push_back(m_bytes.size());
    write(0, 4);
    append(type);
}

void HeifBoxWriter::beginFull(QByteArrayView type, int version, uint32_t flags)
{
    begin(type);
    write(uint64_t(version), 1);
    write(flags, 3);
}

void HeifBoxWriter::end()
{
    const qsizetype start = m_open.back();
    m_open.pop_back();
    const uint64_t size = uint64_t(m_bytes.size() - start);
    if (size <= 0xffffffffu) {
        for (int i = 0; i < 4; ++i)
            m_bytes[start + i] = char((size >> (8 * (3 - i))) & 0xff);
        return;
    }
    // Size 1 says a 64-bit size follows the type.
    const uint64_t large = size + 8;
    QByteArray field;
    for (int i = 7; i >= 0; --i)
        field.append(char((large >> (8 * i)) & 0xff));
    // Boxes still open start earlier, so their positions stay right and their sizes will include
    // the insertion.
    m_bytes.insert(start + 8, field);
    m_bytes[start] = m_bytes[start + 1] = m_bytes[start + 2] = 0;
    m_bytes[start + 3] = 1;
}

} // namespace corvalen
