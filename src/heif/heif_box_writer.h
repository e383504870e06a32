#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace corvalen {

// Builds ISO base media boxes in big-endian order; boxes nest, and each gets its size when it ends.
class HeifBoxWriter {
public:
    void write(uint64_t value, int bytes);
    void append(QByteArrayView bytes) { m_bytes.append(bytes.data(), bytes.size()); }
    // A zero-terminated text.
    void string(QByteArrayView text);

    void begin(QByteArrayView type);
    void beginFull(QByteArrayView type, int version, uint32_t flags);
    // Writes the size of the innermost open box: 32 bits, or 64 when it needs them.
    void end();

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_open;
};

} // namespace corvalen
