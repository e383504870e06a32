#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace corvalen {

// A hidden working file of ours (a scratch copy, a save's intent record) that is in use for as long as
// its lock lives: the holder keeps an exclusive flock on it. A sweep for stale files takes only files
// it can lock itself, so it never removes one that is still being written, by this process or another;
// a killed process holds no lock, so whatever it left is found stale.
class ScratchLock {
public:
    // Creates the file, which must not exist yet, with the mode, and locks it. Throws FileSystemError.
    static ScratchLock create(const QString& path, mode_t mode);
    // Locks an existing file that nobody holds; nothing when it is held or gone.
    static std::optional<ScratchLock> claim(const QString& path);
    // Removes the file when nobody holds it; true when it was removed.
    static bool removeIfUnused(const QString& path);
    // The names of the folder's entries that begin with the prefix, from its listing alone: a large
    // folder is swept at every opening, and looking up each of its entries would cost more than the sweep.
    static QStringList namesIn(const QString& folder, const QString& prefix);
    // Removes every file in the folder whose name begins with the prefix and that nobody holds.
    static void removeUnused(const QString& folder, const QString& prefix);
    // The same, from names listed already.
    static void removeUnused(const QString& folder, const QStringList& names, const QString& prefix);

    ScratchLock(ScratchLock&& other) noexcept;
    ScratchLock& operator=(ScratchLock&&) = delete;
    ~ScratchLock();

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    // Closes the file, releasing the lock; the error number of a failed close, else 0.
    int close();
    // Closes the file descriptor (for its error: some file systems report a failed write only there)
    // but keeps the lock until close() or the end of the object.
    int closeKeepingLock();

private:
    ScratchLock(int fd, QString path);

    int m_fd;
    int m_spare = -1; // a duplicate that keeps the lock
    QString m_path;
};

} // namespace corvalen
