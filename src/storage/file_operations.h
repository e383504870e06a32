#pragma once

#include <QString>

// The few file-system steps of the edit engine and the Trash, with the system's errors.
namespace corvalen::FileOperations {

// Creates the folder and any missing parents; an existing folder is fine. Throws FileSystemError.
void createFolder(const QString& path);

// Moves a file or folder to a path where nothing stands, also across file systems (copy, then
// remove). Throws FileSystemError; a failed move leaves the source where it was.
void moveItem(const QString& from, const QString& to);

// Copies a file, link (as a link) or folder to a path where nothing stands, flushed to disk. Throws
// FileSystemError; a failed copy leaves nothing at the target.
void copyItem(const QString& from, const QString& to);

// Removes a file, link or whole folder; errors are ignored.
void removeItem(const QString& path);

// Something (a file, folder or link, dangling or not) stands at the path.
bool itemExists(const QString& path);

// The absolute path with "." and ".." steps removed, so two spellings of one place compare equal.
QString standardizedPath(const QString& path);

// Where a file we could not read is moved aside: "<prefix><seconds since 1970>.json" beside it.
QString asidePath(const QString& path, const QString& prefix);

// Moves the file aside to asidePath, or, when something already stands there (two in one second),
// to "<prefix><seconds>-<n>.json" with the first n that is free: nothing is ever replaced. Returns
// the new path; throws FileSystemError and leaves the file where it was when it cannot be moved.
QString moveAside(const QString& path, const QString& prefix);

} // namespace corvalen::FileOperations
