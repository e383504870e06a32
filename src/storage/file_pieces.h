#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace corvalen {

// A file to be written as a sequence of pieces: bytes held in memory, and ranges of one source file
// copied by the kernel (copy_file_range, which shares extents where the file system can), so that a
// large file is written without passing through memory.
class FilePieces {
public:
    struct Piece {
        QByteArray bytes; // when not a range
        qint64 sourceOffset = -1;
        qint64 length = 0;
        bool isRange() const { return sourceOffset >= 0; }
    };

    // The source's device, inode, size and modification time, so that a file another program replaced or
    // changed after the offsets were worked out is not copied from.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
        static std::optional<Identity> of(int fd);
    };

    // Takes the source's identity as it is now: build the pieces right after reading the source.
    explicit FilePieces(QString sourcePath);

    const QString& source() const { return m_source; }
    const std::optional<Identity>& sourceIdentity() const { return m_identity; }
    const std::vector<Piece>& pieces() const { return m_pieces; }
    qint64 size() const { return m_size; }

    void append(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        m_pieces.push_back({bytes, -1, bytes.size()});
        m_size += bytes.size();
    }
    // Adjacent ranges merge into one.
    void appendRange(qint64 offset, qint64 length)
    {
        if (length <= 0)
            return;
        if (!m_pieces.empty() && m_pieces.back().isRange()
            && m_pieces.back().sourceOffset + m_pieces.back().length == offset)
            m_pieces.back().length += length;
        else
            m_pieces.push_back({{}, offset, length});
        m_size += length;
    }

private:
    QString m_source;
    std::optional<Identity> m_identity;
    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
};

} // namespace corvalen
