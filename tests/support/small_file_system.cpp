/*
 * Mounts a tmpfs of the given size over the object's own temporary folder, uses up its free space
 * on request and detaches it when the object goes.
 */
#include "support/small_file_system.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvalen::test {

SmallFileSystem::SmallFileSystem(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted = m_dir.isValid()
                && ::mount("corvalen-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // This body runs before m_dir is destroyed, so the mount is detached by the time QTemporaryDir
    // removes the folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallFileSystem::fill(qint64 leave) const
{
    const QByteArray filler = QFile::encodeName(m_dir.path() + "/filler");
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    for (;;) {
        struct statvfs info {};
        if (::statvfs(filler.constData(), &info) != 0)
            break;
        const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
        if (free <= leave)
            break;
        // With 8192 bytes free and leave at 5000 this writes 3192 bytes; that takes a page, and
        // the next round finds 4096 free and stops.
        const qint64 chunk = std::min<qint64>(block.size(), std::max<qint64>(free - leave, 1));
        if (::write(fd, block.constData(), size_t(chunk)) <= 0)
            break;
    }
    ::close(fd);
}

} // namespace corvalen::test
