/*
 * Loops over partial writes before the final fsync, and flushes a folder through a descriptor
 * opened just for that. The caller keeps ownership of the file descriptor it passes in.
 */
#include "storage/durable_write.h"

#include "values/native_path.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvalen::DurableWrite {

bool writeAllAndSync(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A write may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from
        // offset 4.
        data += written;
        left -= written;
    }
    return ::fsync(fd) == 0;
}

void syncFolder(const QString& folder)
{
    syncFolder(NativePath::encode(folder));
}

void syncFolder(const QByteArray& nativeFolder)
{
    const int fd = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace corvalen::DurableWrite
