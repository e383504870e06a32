/*
 * Guards scratch files with flock, so a file in use can be told from one left behind. create() and
 * claim() each open a file, lock it and then check that the path still leads to it, since a sweep
 * may unlink the name between the open and the lock. The sweep goes from namesIn() through
 * removeIfUnused() to claim(), and unlinks only while it holds the lock itself.
 */
#include "storage/scratch_lock.h"
#include "values/native_path.h"

#include "storage/file_system_error.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen {

namespace {

// The path still names the file we hold: a sweep that locked it first may have removed it meanwhile.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat held {}, named {};
    // Device and inode together identify a file. lstat does not follow links, so a symbolic link
    // put at the path does not pass for the held file.
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

} // namespace

ScratchLock::ScratchLock(int fd, QString path)
    : m_fd(fd), m_path(std::move(path))
{
}

ScratchLock::ScratchLock(ScratchLock&& other) noexcept
    : m_fd(other.m_fd), m_spare(other.m_spare), m_path(std::move(other.m_path))
{
    // The moved-from object must own nothing, or its destructor would close descriptors that now
    // belong to this one.
    other.m_fd = -1;
    other.m_spare = -1;
}

ScratchLock::~ScratchLock()
{
    close();
}

int ScratchLock::close()
{
    const int error = closeKeepingLock();
    if (m_spare >= 0)
        ::close(m_spare);
    m_spare = -1;
    return error;
}

int ScratchLock::closeKeepingLock()
{
    if (m_fd < 0)
        return 0;
    // A flock belongs to the open file description, which dup shares, so the lock outlives the
    // close of m_fd and ends when the spare is closed too.
    if (m_spare < 0)
        m_spare = ::dup(m_fd);
    const int result = ::close(m_fd);
    m_fd = -1;
    return result == 0 ? 0 : errno;
}

ScratchLock ScratchLock::create(const QString& path, mode_t mode)
{
    const QByteArray native = NativePath::encode(path);
    // When a sweep took the new file before the lock was gained, the name is gone and the file is
    // made again. O_EXCL holds on each round, so a name taken by someone else throws.
    for (;;) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0)
            throw FileSystemError(errno, path);
        // A file system without flock still gets its files; only the sweep's guard is lost there.
        const bool locked = ::flock(fd, LOCK_EX) == 0;
        if (!locked || stillNamed(fd, native))
            return ScratchLock(fd, path);
        ::close(fd);
    }
}

std::optional<ScratchLock> ScratchLock::claim(const QString& path)
{
    const QByteArray native = NativePath::encode(path);
    // O_NONBLOCK keeps the open from waiting on a FIFO that happens to have such a name;
    // O_NOFOLLOW makes a symbolic link fail.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, native)) {
        ::close(fd);
        return std::nullopt;
    }
    return ScratchLock(fd, path);
}

bool ScratchLock::removeIfUnused(const QString& path)
{
    // The lock is held across the unlink: a create() waiting for it then finds its name gone and
    // starts over.
    const auto lock = claim(path);
    return lock && ::unlink(NativePath::encode(path).constData()) == 0;
}

QStringList ScratchLock::namesIn(const QString& folder, const QString& prefix)
{
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(NativePath::encode(folder).constData()), closedir);
    if (!listing)
        return names;
    const QByteArray start = NativePath::encode(prefix);
    while (const dirent* entry = readdir(listing.get())) {
        // Folders are never ours; whatever else is named so is checked when it is opened or removed.
        if (entry->d_type != DT_DIR && std::strncmp(entry->d_name, start.constData(), size_t(start.size())) == 0)
            names.append(NativePath::decode(entry->d_name));
    }
    return names;
}

void ScratchLock::removeUnused(const QString& folder, const QString& prefix)
{
    removeUnused(folder, namesIn(folder, prefix), prefix);
}

void ScratchLock::removeUnused(const QString& folder, const QStringList& names, const QString& prefix)
{
    const QDir dir(folder);
    for (const QString& name : names) {
        if (name.startsWith(prefix))
            removeIfUnused(dir.filePath(name));
    }
}

} // namespace corvalen
