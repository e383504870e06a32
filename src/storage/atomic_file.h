#pragma once

#include "storage/file_system_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <optional>

namespace corvalen {

class FilePieces;

// Replaces a file's contents so that a crash at any moment leaves either the old file or the new one:
// the bytes go into a scratch sibling, are flushed to disk, and the scratch file is renamed over the
// target. A symbolic link is kept: the file it leads to is the one replaced, in that file's folder. No
// scratch file outlives the call; one left by a killed process is found by removeStaleScratchFiles.
class AtomicFile {
public:
    // ".corvalen-write-<UUID>.<ext>" in the file's folder.
    static QString scratchSibling(const QString& filePath);
    // The file a path names: the end of its chain of links, or the path itself.
    static QString resolved(const QString& filePath);

    // True when the file's mode bits grant the effective user write access (and the system agrees).
    // Checked explicitly, because root passes every access check.
    static bool userMayWrite(const QString& filePath);

    // A write refused before anything replaced the target: the folder or the existing target may not
    // be written, or the bytes could not be written and flushed.
    class Refused : public FileSystemError {
    public:
        using FileSystemError::FileSystemError;
    };

    // Writes the bytes to the target, keeping the permissions and owner of a file it replaces. Throws
    // Refused when the target may not be written or the bytes cannot be written and flushed;
    // FileSystemError when the rename fails.
    static void write(const QString& target, const QByteArray& bytes);
    // The same for a file made of pieces (in-memory bytes and ranges of a source file, which may be
    // the target itself: it is read before the rename).
    static void write(const QString& target, const FilePieces& pieces);
    // The same steps without the permission checks; every failing step throws FileSystemError with
    // the system's error, and the old file stays whole.
    static void replace(const QString& target, const QByteArray& bytes);

    // Removes the scratch files in the folder that no write is using any more.
    static void removeStaleScratchFiles(const QString& folder);
    // The same, from the names of the folder's listing that begin with ownFilePrefix.
    static void removeStaleScratchFiles(const QString& folder, const QStringList& ownNames);
    // The start of the name of every hidden working file of ours.
    static inline const QString ownFilePrefix = QStringLiteral(".corvalen-");

    // Test seam: the steps of a write that can fail. The fault lets `skip` calls of its step pass and
    // makes the next `times` calls fail with the error; a failing `write` first writes half its bytes,
    // as a disk that fills up does. Cleared by passing nothing.
    enum class Step { create, write, sync, close, rename };
    struct Fault {
        Step step;
        int skip = 0;
        int times = 1;
        int error = ENOSPC;
    };
    static void injectFault(std::optional<Fault> fault);

private:
    static void checkWritable(const QString& target);
};

} // namespace corvalen
