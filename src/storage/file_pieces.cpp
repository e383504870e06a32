/*
 * Records which file the ranges refer to, so that a writer can compare identities before copying
 * from it. The identity is read from an open descriptor, not from the path.
 */
#include "storage/file_pieces.h"

#include "values/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen {

std::optional<FilePieces::Identity> FilePieces::Identity::of(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                    qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FilePieces::FilePieces(QString sourcePath) : m_source(std::move(sourcePath))
{
    const int fd = ::open(NativePath::encode(m_source).constData(), O_RDONLY | O_CLOEXEC);
    // The identity then stays empty, and no exception is thrown.
    if (fd < 0)
        return;
    m_identity = Identity::of(fd);
    ::close(fd);
}

} // namespace corvalen
