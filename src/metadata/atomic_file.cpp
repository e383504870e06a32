/*
 * Replaces a file by filling a hidden sibling, flushing it and renaming it over the target.
 * Permission checks come first, on the folder and on an existing target, so a refusal leaves the
 * disk untouched. The target's stat result then passes to the scratch step, which copies mode and
 * ownership from it. Failures before the rename become a MetadataError, a failed rename a
 * FileSystemError, and both paths unlink the scratch file.
 */
#include "metadata/atomic_file.h"

#include "metadata/file_system_error.h"
#include "metadata/metadata_error.h"
#include "values/saved_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace corvalen {

namespace {

bool inGroup(gid_t group)
{
    if (group == getegid())
        return true;
    // A size of 0 only asks for the number of supplementary groups; the second call fills the
    // list, and a failure or a differing count is taken as no membership.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) == count)
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    return false;
}

// Only the first matching class counts, as in the kernel's own check: with mode 0577 the owner is
// refused writing although group and others have the bit.
bool modeGrants(const struct stat& info, mode_t owner, mode_t group, mode_t other)
{
    if (info.st_uid == geteuid())
        return info.st_mode & owner;
    if (inGroup(info.st_gid))
        return info.st_mode & group;
    return info.st_mode & other;
}

bool folderMayBeWritten(const QByteArray& folder)
{
    struct stat info {};
    // Creating and renaming entries needs both write and search permission on the folder.
    return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && ::access(folder.constData(), W_OK | X_OK) == 0 && modeGrants(info, S_IWUSR, S_IWGRP, S_IWOTH)
           && modeGrants(info, S_IXUSR, S_IXGRP, S_IXOTH);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than offered, so the loop advances by what was accepted.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates, fills and flushes the scratch file; false (and nothing left behind) when any step fails.
bool writeScratch(const QByteArray& scratch, const QByteArray& bytes, const struct stat* replaced)
{
    // A file being replaced may be private: its scratch copy starts private too.
    const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaced ? 0600 : 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes);
    if (ok && replaced) {
        // The mode given to open is narrowed by the umask, so the exact bits are set here; the
        // mask strips the file type (0100644 becomes 0644).
        ok = ::fchmod(fd, replaced->st_mode & 07777) == 0;
        if (ok && (replaced->st_uid != geteuid() || replaced->st_gid != getegid()))
            (void)!::fchown(fd, replaced->st_uid, replaced->st_gid); // only root may; others keep theirs
    }
    ok = ok && ::fsync(fd) == 0;
    // The close stands on the left so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        ::unlink(scratch.constData());
    return ok;
}

} // namespace

QString AtomicFile::scratchSibling(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString extension = info.suffix();
    QString name = QStringLiteral(".corvalen-write-") + uuidText(QUuid::createUuid());
    if (!extension.isEmpty())
        name += u'.' + extension;
    return info.dir().filePath(name);
}

bool AtomicFile::userMayWrite(const QString& filePath)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && ::access(path.constData(), W_OK) == 0
           && modeGrants(info, S_IWUSR, S_IWGRP, S_IWOTH);
}

void AtomicFile::write(const QString& target, const QByteArray& bytes, const QString& origin)
{
    const QByteArray targetPath = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat replaced {};
    const bool replacing = ::stat(targetPath.constData(), &replaced) == 0;
    if (!folderMayBeWritten(folder) || (replacing && !userMayWrite(target)))
        throw MetadataError(MetadataError::Kind::writeFailed, origin);

    const QByteArray scratch = QFile::encodeName(scratchSibling(target));
    if (!writeScratch(scratch, bytes, replacing ? &replaced : nullptr))
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    if (::rename(scratch.constData(), targetPath.constData()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(scratch.constData());
        throw FileSystemError(error, target);
    }
    // Flushes the renamed directory entry; by now the new contents are in place, so a failure here
    // is not reported.
    syncFolder(folder);
}

} // namespace corvalen
