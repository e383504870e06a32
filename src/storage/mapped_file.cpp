/*
 * Maps a whole regular file and hands the mapping to an object that unmaps it on destruction.
 * Moving passes that duty on, so one object at a time owns the pages.
 */
#include "storage/mapped_file.h"

#include "values/native_path.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen {

std::optional<MappedFile> MappedFile::open(const QString& filePath)
{
    const int fd = ::open(NativePath::encode(filePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // mmap refuses a length of zero, so an empty file becomes a valid object without a mapping.
    if (info.st_size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    // MAP_PRIVATE allows writable pages over a read-only descriptor, and the mapping outlives the
    // close.
    void* data = ::mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return std::nullopt;
    return MappedFile(static_cast<char*>(data), qsizetype(info.st_size));
}

MappedFile::MappedFile(MappedFile&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    // Without this both destructors would unmap the same pages.
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(m_data, size_t(m_size));
}

} // namespace corvalen
