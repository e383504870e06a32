#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace corvalen {

// Big-endian reads within a run of ISO base media file bytes; a read past the end marks the reader
// as failed and gives zeros from then on.
class HeifBoxReader {
public:
    struct Box {
        QByteArray type;
        qsizetype offset = 0;     // of the box, within the reader's bytes
        qsizetype headerSize = 0; // 8, or 16 with a 64-bit size
        QByteArrayView payload;
        qsizetype size() const { return headerSize + payload.size(); }
    };

    explicit HeifBoxReader(QByteArrayView data) : m_data(data) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype position() const { return m_pos; }

    // 0 to 8 bytes as one number.
    uint64_t read(int bytes);
    QByteArrayView bytes(qsizetype count);
    // Up to and without the next zero byte (the rest when there is none).
    QByteArray string();
    QByteArrayView rest() { return bytes(m_data.size() - m_pos); }

    // The next box (a size of 0 runs to the end); nothing, and failed, when it does not fit.
    std::optional<Box> box();

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace corvalen
