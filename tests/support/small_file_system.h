#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvalen::test {

// A small tmpfs mounted over a fresh folder, for writes that meet a really full disk. Mounting needs the
// right to (root outside a sandbox); where it is refused, mounted() is false and the test falls back on
// injected failures.
class SmallFileSystem {
public:
    explicit SmallFileSystem(qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Takes up the free space with a filler file until at most `leave` bytes are left.
    void fill(qint64 leave = 0) const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace corvalen::test
