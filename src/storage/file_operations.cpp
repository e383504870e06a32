/*
 * Moves, copies and removes files through std::filesystem, falling back on plain system calls
 * where a flush or a rename that refuses to replace is needed. Paths are encoded to native bytes
 * on the way in, and errors come out as FileSystemError, except in removeItem, which drops them. A
 * move tries a rename first and turns to copyItem only when the two places lie on different file
 * systems. Setting a file aside takes its own route, retrying numbered names until one is free.
 */
#include "storage/file_operations.h"

#include "storage/durable_write.h"
#include "values/native_path.h"

#include "storage/file_system_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <system_error>

namespace corvalen::FileOperations {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path)
{
    // The native bytes, so that a name that is not UTF-8 still names its file.
    return fs::path(NativePath::encode(path).toStdString());
}

[[noreturn]] void fail(const std::error_code& error, const QString& path)
{
    throw FileSystemError(error.value(), path);
}

// rename(2) that never replaces what stands at the target: 0, or the error number.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = NativePath::encode(from);
    const QByteArray target = NativePath::encode(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These three errors mean the flag is not supported here, so the fallbacks below get a try;
    // any other error, EEXIST included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // Without the flag: a hard link cannot replace either; without hard links, look first.
    if (::link(source.constData(), target.constData()) == 0)
        return ::unlink(source.constData()) == 0 ? 0 : errno;
    // The link can also fail because the source is a folder or the file system has no hard links;
    // only EEXIST proves that the name is taken.
    if (errno == EEXIST)
        return EEXIST;
    if (itemExists(to))
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

void createFolder(const QString& path)
{
    std::error_code error;
    fs::create_directories(native(path), error);
    if (error)
        fail(error, path);
    // is_directory follows links, so a link to a folder passes, while a plain file at the path
    // becomes ENOTDIR.
    if (!fs::is_directory(native(path), error))
        throw FileSystemError(ENOTDIR, path);
}

void moveItem(const QString& from, const QString& to)
{
    if (!itemExists(from))
        throw FileSystemError(ENOENT, from);
    // A plain rename would silently replace an existing file, so a taken target is turned away
    // first.
    if (itemExists(to))
        throw FileSystemError(EEXIST, to);
    std::error_code error;
    fs::rename(native(from), native(to), error);
    if (!error)
        return;
    if (error != std::errc::cross_device_link)
        fail(error, from);
    // Across file systems the copy is on disk, and named in its folder, before the original goes.
    copyItem(from, to);
    // copyItem flushes the copied item but not its name, which belongs to the parent folder;
    // without this step a crash after the removal could lose both names.
    DurableWrite::syncFolder(QFileInfo(to).absolutePath());
    fs::remove_all(native(from), error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(native(to), ignored);
        fail(error, from);
    }
}

void copyItem(const QString& from, const QString& to)
{
    // This check also protects the cleanup below, which removes whatever stands at the target and
    // must only ever meet our own partial copy.
    if (itemExists(to))
        throw FileSystemError(EEXIST, to);
    std::error_code error;
    fs::copy(native(from), native(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(native(to), ignored);
        fail(error, from);
    }
    // With O_NOFOLLOW a copied link fails to open and is skipped, so the file it leads to is not
    // touched.
    const int fd = ::open(NativePath::encode(to).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void removeItem(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(native(path), ignored);
}

bool itemExists(const QString& path)
{
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link counts as present. A status that
    // cannot be read counts as absent.
    return fs::exists(fs::symlink_status(native(path), error));
}

QString standardizedPath(const QString& path)
{
    // The cleaning works on the text alone: links are not resolved, and the path need not exist.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString asidePath(const QString& path, const QString& prefix)
{
    return QFileInfo(path).dir().filePath(prefix + QString::number(QDateTime::currentSecsSinceEpoch())
                                          + QStringLiteral(".json"));
}

QString moveAside(const QString& path, const QString& prefix)
{
    // The clock is read once, so all the numbered names share one stem: "bad-1700000000.json" is
    // followed by "bad-1700000000-1.json", then "bad-1700000000-2.json".
    const QString first = asidePath(path, prefix);
    const QString stem = first.chopped(int(QStringLiteral(".json").size()));
    QString target = first;
    for (int n = 1;; ++n) {
        const int error = renameNoReplace(path, target);
        if (error == 0)
            return target;
        // Only a taken name is worth another round; any other error would repeat for every number
        // and the loop would not end.
        if (error != EEXIST)
            throw FileSystemError(error, path);
        target = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    }
}

} // namespace corvalen::FileOperations
