/*
 * Takes a TIFF apart so that its first directory can be rewritten alone, then puts the remaining
 * directories back. The graft walks the original's chain from its second directory and appends
 * each directory to the output, data first and then the entries with new offsets. The last write
 * links the first copied directory behind the output's first one. Bytes checks the bounds of each
 * numeric read and write, Relocator does the copying, and a structure that cannot be followed
 * raises Damaged. The callers' arrays stay unchanged, because all patching happens on local
 * copies.
 */
#include "metadata/tiff_pages.h"

#include <QtEndian>

#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace corvalen::TiffPages {

namespace {

// Unwinds from any depth of the recursive copy, so no step has to hand an error code back.
struct Damaged : std::runtime_error {
    Damaged() : std::runtime_error("damaged TIFF structure") {}
};

// Reads and patches numbers in the TIFF's own byte order, with bounds checks.
class Bytes {
public:
    // Only the classic header passes, which fixes 4-byte offsets and 12-byte entries for all the
    // arithmetic below. The array is held by reference and must outlive this object.
    explicit Bytes(QByteArray& data) : m_data(data)
    {
        if (data.size() < 8 || (data.left(4) != QByteArray("II*\0", 4) && data.left(4) != QByteArray("MM\0*", 4)))
            throw Damaged();
        m_little = data.constData()[0] == 'I'; // const access: no copy of a shared buffer
    }

    bool little() const { return m_little; }
    QByteArray& data() { return m_data; }

    // Sizes 1 and 2 read that many bytes, any other size reads four. The sum is made in 64 bits,
    // so an offset near the 32-bit limit cannot wrap past the check.
    quint32 get(qint64 at, int size) const
    {
        if (at < 0 || at + size > m_data.size())
            throw Damaged();
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + at);
        if (size == 1)
            return *p;
        if (size == 2)
            return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }

    // Size 2 keeps the low 16 bits of the value; any other size writes all four bytes.
    void put(qint64 at, int size, quint32 value)
    {
        if (at < 0 || at + size > m_data.size())
            throw Damaged();
        uchar* p = reinterpret_cast<uchar*>(m_data.data() + at);
        if (size == 2)
            m_little ? qToLittleEndian(quint16(value), p) : qToBigEndian(quint16(value), p);
        else
            m_little ? qToLittleEndian(value, p) : qToBigEndian(value, p);
    }

    // Appends room for `size` bytes at an even offset and returns that offset.
    qint64 reserve(qint64 size)
    {
        if (m_data.size() % 2)
            m_data.append('\0');
        const qint64 at = m_data.size();
        // Offsets are stored in 32 bits, so data beyond that limit could not be pointed to.
        if (at + size > std::numeric_limits<quint32>::max())
            throw Damaged();
        m_data.append(QByteArray(size, '\0'));
        return at;
    }

    qint64 firstDirectory() const { return get(4, 4); }
    // A directory is a 2-byte count, 12 bytes per entry and the 4-byte offset of the next. With 3
    // entries at offset 8 the pointer lies at 8 + 2 + 36 = 46.
    qint64 nextPointerOf(qint64 directory) const { return directory + 2 + 12 * qint64(get(directory, 2)); }

private:
    QByteArray& m_data;
    bool m_little = true;
};

int typeSize(quint32 type)
{
    // Indexed by TIFF field type: 3 (SHORT) takes two bytes, 5 (RATIONAL) eight. An unknown type
    // is refused, since the length of its value could not be told.
    static constexpr std::array<int, 14> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    if (type >= sizes.size() || sizes[type] == 0)
        throw Damaged();
    return sizes[type];
}

// Tags whose values are offsets of data of the sizes that a partner tag gives.
struct DataPair {
    quint32 offsets;
    quint32 sizes;
};
// Strips, tiles, free blocks and the embedded JPEG, each as the offsets tag and its byte counts
// tag.
constexpr std::array<DataPair, 4> dataPairs{{{273, 279}, {324, 325}, {288, 289}, {513, 514}}};

bool isDirectoryTag(quint32 tag, quint32 type)
{
    // Sub-images, Exif, GPS and interoperability directories; type 13 marks a directory offset
    // under any tag.
    return tag == 330 || tag == 34665 || tag == 34853 || tag == 40965 || type == 13;
}

// Copies directories from the original into the output, each with everything it references.
class Relocator {
public:
    // Values are copied without swapping their bytes, so both files must share one byte order.
    Relocator(Bytes& from, Bytes& to) : m_from(from), m_to(to)
    {
        if (from.little() != to.little())
            throw Damaged();
    }

    // The directory chain starting at `directory`; returns the new offset of its first directory.
    qint64 chain(qint64 directory)
    {
        // Stays 0 for an empty chain, which the caller can write as the end mark.
        qint64 first = 0;
        qint64 previousNext = -1;
        while (directory != 0) {
            if (!m_visited.insert(directory).second) // a loop in the chain
                throw Damaged();
            const qint64 copied = one(directory);
            if (previousNext < 0)
                first = copied;
            else
                m_to.put(previousNext, 4, quint32(copied));
            previousNext = m_to.nextPointerOf(copied);
            directory = m_from.get(m_from.nextPointerOf(directory), 4);
        }
        return first;
    }

private:
    struct Entry {
        quint32 tag, type, count, value;
        bool newValue = false; // the value field holds `value`, not the original's bytes
        // Multiplied in 64 bits: a count near the 32-bit limit times 8 must not wrap to a small
        // size.
        qint64 size() const { return qint64(typeSize(type)) * count; }
    };

    std::vector<Entry> entries(qint64 directory) const
    {
        std::vector<Entry> list;
        const quint32 count = m_from.get(directory, 2);
        for (quint32 i = 0; i < count; ++i) {
            const qint64 at = directory + 2 + 12 * qint64(i);
            Entry e{m_from.get(at, 2), m_from.get(at + 2, 2), m_from.get(at + 4, 4), 0, false};
            // A value of up to four bytes sits in the entry itself; a longer one leaves its offset
            // there.
            e.value = e.size() <= 4 ? 0 : m_from.get(at + 8, 4);
            list.push_back(e);
        }
        return list;
    }

    // The i-th number of an entry's value (SHORT or LONG).
    quint32 number(qint64 directory, size_t index, const Entry& e, qint64 i) const
    {
        const int size = typeSize(e.type);
        // Two SHORTs fill the entry's own four bytes, so the second is at entry + 10. Three take 6
        // bytes and are read at the offset.
        const qint64 base = e.size() <= 4 ? directory + 2 + 12 * qint64(index) + 8 : qint64(e.value);
        return m_from.get(base + i * size, size);
    }

    qint64 copyBytes(qint64 at, qint64 size)
    {
        if (at < 0 || size < 0 || at + size > m_from.data().size())
            throw Damaged();
        const qint64 to = m_to.reserve(size);
        // The output pointer is taken after reserve, because appending may move the buffer.
        std::memcpy(m_to.data().data() + to, m_from.data().constData() + at, size_t(size));
        return to;
    }

    // Everything an entry points to is copied before the directory is written, so the new offsets
    // are known by then. Entries keep their order.
    qint64 one(qint64 directory)
    {
        const std::vector<Entry> list = entries(directory);
        // The original list stays as read: sizes are looked up in it while the copy receives new
        // offsets.
        std::vector<Entry> copied = list;
        for (size_t i = 0; i < list.size(); ++i) {
            const Entry& e = list[i];
            Entry& c = copied[i];
            const auto pair = std::find_if(dataPairs.begin(), dataPairs.end(), [&](const DataPair& p) { return p.offsets == e.tag; });
            std::vector<quint32> offsets;
            if (pair != dataPairs.end()) {
                const auto sizes = std::find_if(list.begin(), list.end(), [&](const Entry& s) { return s.tag == pair->sizes; });
                if (sizes == list.end() || sizes->count != e.count)
                    throw Damaged();
                const size_t sizesIndex = size_t(sizes - list.begin());
                for (qint64 k = 0; k < e.count; ++k)
                    offsets.push_back(quint32(copyBytes(number(directory, i, e, k), number(directory, sizesIndex, *sizes, k))));
            } else if (isDirectoryTag(e.tag, e.type)) {
                for (qint64 k = 0; k < e.count; ++k)
                    offsets.push_back(quint32(chain(number(directory, i, e, k))));
            }
            if (pair != dataPairs.end() || isDirectoryTag(e.tag, e.type)) {
                // New offsets may not fit a SHORT: always LONG.
                c.type = e.type == 13 ? 13 : 4;
                c.newValue = true;
                if (e.count == 1) {
                    c.value = offsets.empty() ? 0 : offsets[0];
                } else {
                    // Several offsets do not fit the entry and get an array of their own: three
                    // strips take 12 bytes.
                    const qint64 at = m_to.reserve(4 * qint64(e.count));
                    for (size_t k = 0; k < offsets.size(); ++k)
                        m_to.put(at + 4 * qint64(k), 4, offsets[k]);
                    c.value = quint32(at);
                }
            } else if (e.size() > 4) {
                c.value = quint32(copyBytes(e.value, e.size()));
                c.newValue = true;
            }
        }

        // The last four bytes stay zero and end the chain, unless chain() links another directory
        // there.
        const qint64 at = m_to.reserve(2 + 12 * qint64(copied.size()) + 4);
        m_to.put(at, 2, quint32(copied.size()));
        for (size_t i = 0; i < copied.size(); ++i) {
            const Entry& c = copied[i];
            const qint64 entry = at + 2 + 12 * qint64(i);
            m_to.put(entry, 2, c.tag);
            m_to.put(entry + 2, 2, c.type);
            m_to.put(entry + 4, 4, c.count);
            if (c.newValue) {
                m_to.put(entry + 8, 4, c.value);
            } else {
                // A short value stays where it was, in its own bytes.
                const qint64 from = directory + 2 + 12 * qint64(i) + 8;
                // Copied as raw bytes because a big-endian SHORT occupies the first two of the
                // four; written as a 32-bit number it would move.
                std::memcpy(m_to.data().data() + entry + 8, m_from.data().constData() + from, 4);
            }
        }
        return at;
    }

    Bytes& m_from;
    Bytes& m_to;
    // Shared by nested chain() calls, so a directory reached twice by any route stops the copy.
    std::set<qint64> m_visited;
};

} // namespace

bool hasFollowingPages(const QByteArray& tiff)
{
    try {
        QByteArray copy = tiff;
        const Bytes bytes(copy);
        return bytes.get(bytes.nextPointerOf(bytes.firstDirectory()), 4) != 0;
    } catch (const Damaged&) {
        return false;
    }
}

// Throws Damaged when the header or first directory is out of bounds. Bytes for which
// hasFollowingPages returned true have passed the same checks.
QByteArray firstPageOnly(const QByteArray& tiff)
{
    QByteArray cut = tiff;
    Bytes bytes(cut);
    bytes.put(bytes.nextPointerOf(bytes.firstDirectory()), 4, 0);
    return cut;
}

std::optional<QByteArray> withFollowingPages(const QByteArray& rewritten, const QByteArray& original)
{
    try {
        QByteArray source = original;
        QByteArray result = rewritten;
        Bytes from(source);
        Bytes to(result);
        const qint64 following = from.get(from.nextPointerOf(from.firstDirectory()), 4);
        Relocator relocator(from, to);
        const qint64 copied = relocator.chain(following);
        // Linked last; apart from this pointer, the rewritten bytes keep their place and content.
        to.put(to.nextPointerOf(to.firstDirectory()), 4, quint32(copied));
        return result;
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

} // namespace corvalen::TiffPages
