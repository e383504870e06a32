/*
 * Puts files into the home Trash and takes them back, keeping each file under "files" paired with
 * an entry of the same name under "info". Trashing claims the entry first, which reserves the
 * name, then moves the file, and withdraws the entry if the move fails. Restoring goes the other
 * way round: the file moves first and the entry goes last. The moves themselves are left to
 * FileOperations, which also handles a Trash on another file system.
 */
#include "storage/freedesktop_trash.h"
#include "values/native_path.h"

#include "storage/durable_write.h"
#include "storage/file_operations.h"
#include "storage/file_system_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen {

namespace {

QByteArray native(const QString& path)
{
    return NativePath::encode(path);
}

bool exists(const QString& path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling link still exists and can be trashed.
    return ::lstat(native(path).constData(), &info) == 0;
}

// A folder of the Trash: made private when missing; a link or a file in its place is refused.
void ensurePrivateFolder(const QString& path)
{
    // EEXIST is let through because the folder is usually there already; the lstat below then
    // decides whether it really is a folder.
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemError(errno, path);
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        throw FileSystemError(errno, path);
    if (!S_ISDIR(info.st_mode))
        throw FileSystemError(ENOTDIR, path);
}

// The number goes before the last suffix so that the file type survives: for n = 2, "scan.pdf"
// becomes "scan.2.pdf", "a.tar.gz" becomes "a.tar.2.gz" and "notes" becomes "notes.2".
QString candidateName(const QString& name, int n)
{
    if (n == 1)
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.chopped(suffix.size() + 1);
    return stem + u'.' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

QByteArray trashInfo(const QString& original)
{
    // The path's native bytes are percent-encoded except for the slashes, so "/a b" is stored as
    // "/a%20b" and a line break in a name cannot start a new line of the entry. The date is local
    // time.
    return "[Trash Info]\nPath=" + native(original).toPercentEncoding("/") + "\nDeletionDate="
           + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + '\n';
}

// Claims a free name by creating its entry (O_EXCL, so two trashers never share one) and writes it.
// Returns the name; throws FileSystemError.
QString claimEntry(const QString& trash, const QString& original)
{
    const QString name = QFileInfo(original).fileName();
    for (int n = 1;; ++n) {
        const QString candidate = candidateName(name, n);
        const QString info = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const int fd = ::open(native(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            throw FileSystemError(errno, info);
        const bool written = DurableWrite::writeAllAndSync(fd, trashInfo(original));
        // Saved at once, because close and unlink may overwrite errno.
        const int error = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(native(info).constData());
            throw FileSystemError(written ? EIO : error, info);
        }
        // A file may lie in "files" without an entry. Its name is not free either, so the new
        // entry is withdrawn and the next number tried.
        if (!exists(trash + QStringLiteral("/files/") + candidate))
            return candidate;
        ::unlink(native(info).constData());
    }
}

QString entryOf(const QString& trashedPath)
{
    const QFileInfo trashed(trashedPath);
    // For "/T/files/a.pdf" this gives "/T/info/a.pdf.trashinfo". A path whose folder is not called
    // "files" has no entry, and the result is empty.
    QDir files = trashed.dir();
    if (files.dirName() != QLatin1String("files") || !files.cdUp())
        return {};
    return files.filePath(QStringLiteral("info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
}

} // namespace

QString FreedesktopTrash::folder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored just like an unset one, so the Trash never depends on the
    // working directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

QString FreedesktopTrash::trash(const QString& filePath, const QString& oldPlace)
{
    const QString original = QFileInfo(filePath).absoluteFilePath();
    const QString named = oldPlace.isEmpty() ? original : QFileInfo(oldPlace).absoluteFilePath();
    if (!exists(original))
        throw FileSystemError(ENOENT, filePath);
    const QString trash = folder();
    // ensurePrivateFolder makes one level only, so the parents must exist before it runs.
    FileOperations::createFolder(QFileInfo(trash).absolutePath());
    ensurePrivateFolder(trash);
    ensurePrivateFolder(trash + QStringLiteral("/files"));
    ensurePrivateFolder(trash + QStringLiteral("/info"));
    // The name in the Trash comes from the old place when one is given, not from the file being
    // moved.
    const QString name = claimEntry(trash, named);
    const QString inTrash = trash + QStringLiteral("/files/") + name;
    try {
        FileOperations::moveItem(original, inTrash);
    } catch (...) {
        ::unlink(native(entryOf(inTrash)).constData());
        throw;
    }
    if (!exists(inTrash) || exists(original))
        throw FileSystemError(EIO, filePath);
    return inTrash;
}

void FreedesktopTrash::restore(const QString& trashedPath, const QString& originalPath)
{
    FileOperations::moveItem(trashedPath, originalPath);
    // Reached only when the move succeeded: a failed restore throws above and keeps the entry, so
    // the file can still be put back later.
    const QString entry = entryOf(trashedPath);
    if (!entry.isEmpty())
        ::unlink(native(entry).constData());
}

} // namespace corvalen
