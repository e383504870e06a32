#include "metadata/heif_transforms.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace corvalen::HeifTransforms {

namespace {

// Big-endian reads within one box's payload; a read past the end marks the cursor as failed.
class Cursor {
public:
    explicit Cursor(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }

    uint64_t read(int bytes)
    {
        if (!m_ok || m_pos + bytes > m_data.size()) {
            m_ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | uint8_t(m_data[m_pos++]);
        return value;
    }

    QByteArray bytes(int count)
    {
        if (!m_ok || m_pos + count > m_data.size()) {
            m_ok = false;
            return {};
        }
        m_pos += count;
        return m_data.sliced(m_pos - count, count).toByteArray();
    }

    // The next child box: its type and payload.
    std::optional<std::pair<QByteArray, QByteArrayView>> box()
    {
        const qsizetype start = m_pos;
        uint64_t size = read(4);
        const QByteArray type = bytes(4);
        if (size == 1)
            size = read(8);
        else if (size == 0)
            size = uint64_t(m_data.size() - start);
        const qsizetype header = m_pos - start;
        if (!m_ok || size < uint64_t(header) || size > uint64_t(m_data.size() - start)) {
            m_ok = false;
            return std::nullopt;
        }
        m_pos = start + qsizetype(size);
        return std::make_pair(type, m_data.sliced(start + header, qsizetype(size) - header));
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// The payload of the first child box of this type.
std::optional<QByteArrayView> child(QByteArrayView payload, const char* type)
{
    Cursor cursor(payload);
    while (!cursor.atEnd()) {
        const auto box = cursor.box();
        if (!box)
            return std::nullopt;
        if (box->first == type)
            return box->second;
    }
    return std::nullopt;
}

std::optional<QByteArray> readMetaBox(QIODevice& file)
{
    constexpr qint64 metaLimit = 64 << 20;
    file.seek(0);
    while (true) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            return std::nullopt;
        Cursor cursor(header);
        uint64_t size = cursor.read(4);
        const QByteArray type = header.mid(4, 4);
        qint64 headerSize = 8;
        if (size == 1) {
            const QByteArray large = file.read(8);
            if (large.size() < 8)
                return std::nullopt;
            size = Cursor(large).read(8);
            headerSize = 16;
        }
        if (size != 0 && size < uint64_t(headerSize))
            return std::nullopt;
        if (type == "meta") {
            const qint64 payload = size == 0 ? file.bytesAvailable() : qint64(size) - headerSize;
            if (payload > metaLimit)
                return std::nullopt;
            return file.read(payload);
        }
        if (size == 0 || !file.seek(file.pos() + qint64(size) - headerSize))
            return std::nullopt;
    }
}

} // namespace

std::map<uint32_t, OrientationTransform> read(QIODevice& file)
{
    std::map<uint32_t, OrientationTransform> transforms;
    const std::optional<QByteArray> meta = readMetaBox(file);
    if (!meta || meta->size() < 4)
        return transforms;
    const auto iprp = child(QByteArrayView(*meta).sliced(4), "iprp"); // after the full box header
    if (!iprp)
        return transforms;

    // ipco: the properties, numbered from 1; only the transforms matter.
    std::vector<std::optional<OrientationTransform>> properties{std::nullopt};
    if (const auto ipco = child(*iprp, "ipco")) {
        Cursor cursor(*ipco);
        while (!cursor.atEnd()) {
            const auto box = cursor.box();
            if (!box)
                break;
            const auto& [type, payload] = *box;
            if (type == "irot" && !payload.isEmpty())
                properties.push_back(OrientationTransform::anticlockwise(uint8_t(payload[0]) & 3));
            else if (type == "imir" && !payload.isEmpty())
                properties.push_back(OrientationTransform::mirror(uint8_t(payload[0]) & 1));
            else
                properties.push_back(std::nullopt);
        }
    }

    // ipma: each item's properties in the order they apply.
    Cursor boxes(*iprp);
    while (!boxes.atEnd()) {
        const auto box = boxes.box();
        if (!box)
            break;
        if (box->first != "ipma")
            continue;
        Cursor ipma(box->second);
        const auto version = ipma.read(1);
        const auto flags = ipma.read(3);
        const auto entries = ipma.read(4);
        for (uint64_t e = 0; e < entries && ipma.ok(); ++e) {
            const auto item = uint32_t(ipma.read(version < 1 ? 2 : 4));
            const auto count = ipma.read(1);
            std::optional<OrientationTransform> transform;
            for (uint64_t a = 0; a < count && ipma.ok(); ++a) {
                const auto index = (flags & 1) ? ipma.read(2) & 0x7fff : ipma.read(1) & 0x7f;
                if (index < properties.size() && properties[index])
                    transform = transform.value_or(OrientationTransform()).then(*properties[index]);
            }
            if (transform && ipma.ok())
                transforms[item] = *transform;
        }
    }
    return transforms;
}

} // namespace corvalen::HeifTransforms
