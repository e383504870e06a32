/*
 * Stores a folder per key as its path in UTF-8 and tracks access in two process-wide tables, one
 * from key to held folder and one from folder to count. restore() and adopt() both go through
 * claim(), which ends the key's former access before it begins the new one, so that the two tables
 * agree. The tables are not saved: after a restart a key holds a folder only once restore() or
 * adopt() has run.
 */
#include "defaults/sandbox_folder.h"

#include "storage/file_operations.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace corvalen::SandboxFolder {
namespace {

// Defaults key -> the folder whose access was started under it. In memory only.
QHash<QString, QString>& heldFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

bool isReadableDirectory(const QString& location)
{
    const QFileInfo info(location);
    return info.isDir() && info.isReadable();
}

// Folder -> accesses begun and not yet ended. There is no sandbox to ask, so access is always granted;
// the count is kept as a sandboxed system keeps it, so an access left open shows.
QHash<QString, int>& accessCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

bool beginAccess(const QString& location)
{
    ++accessCounts()[location];
    return true;
}

void endAccess(const QString& location)
{
    // Two keys on one folder count 2; the first release leaves 1, and the second drops the entry,
    // so the table lists only folders in use.
    const auto found = accessCounts().find(location);
    if (found != accessCounts().end() && --*found <= 0)
        accessCounts().erase(found);
}

void release(const QString& key)
{
    if (const auto found = heldFolders().constFind(key); found != heldFolders().cend())
        endAccess(*found);
    heldFolders().remove(key);
}

void claim(const QString& key, const QString& location)
{
    // Claiming the folder already held must not count again, or a single release() would leave 1
    // behind.
    if (heldFolders().value(key) == location)
        return;
    release(key);
    if (beginAccess(location))
        heldFolders().insert(key, location);
}

} // namespace

QString standardisedPath(const QString& location)
{
    return FileOperations::standardizedPath(location);
}

std::optional<QByteArray> bookmarkData(const QString& location)
{
    if (location.isEmpty() || !QFileInfo(location).isDir())
        return std::nullopt;
    return standardisedPath(location).toUtf8();
}

std::optional<Resolved> resolve(const QByteArray& bookmark)
{
    const QString path = QString::fromUtf8(bookmark);
    // A relative path would depend on the working directory. bookmarkData() asks only for a
    // directory, so an unreadable folder can be stored yet not resolve.
    if (!QDir::isAbsolutePath(path) || !isReadableDirectory(path))
        return std::nullopt;
    return Resolved{standardisedPath(path), false};
}

std::optional<QString> restore(const QString& key, DefaultsStore& defaults)
{
    const std::optional<QByteArray> stored = defaults.data(key);
    if (!stored)
        return std::nullopt;
    const std::optional<Resolved> resolved = resolve(*stored);
    if (!resolved)
        return std::nullopt;
    claim(key, resolved->location);
    if (resolved->isStale) {
        if (const std::optional<QByteArray> fresh = bookmarkData(resolved->location))
            defaults.setData(key, *fresh);
    }
    // The folder may have gone since resolve(), and no access may stay held to a folder that is
    // not returned.
    if (isReadableDirectory(resolved->location))
        return resolved->location;
    release(key);
    return std::nullopt;
}

void adopt(const QString& location, const QString& key, DefaultsStore& defaults)
{
    if (const std::optional<QByteArray> bookmark = bookmarkData(location))
        defaults.setData(key, *bookmark);
    claim(key, standardisedPath(location));
}

int accessCount(const QString& location)
{
    return accessCounts().value(location, 0);
}

std::optional<QString> held(const QString& key)
{
    if (const auto found = heldFolders().constFind(key); found != heldFolders().cend())
        return *found;
    return std::nullopt;
}

} // namespace corvalen::SandboxFolder
