#pragma once

#include <QByteArray>
#include <QString>

namespace corvalen {

// Replaces a file's contents so that a crash at any moment leaves either the old file or the new one:
// the bytes go into a scratch sibling, are flushed to disk, and the scratch file is renamed over the
// target. No scratch file outlives the call.
class AtomicFile {
public:
    // ".corvalen-write-<UUID>.<ext>" in the file's folder.
    static QString scratchSibling(const QString& filePath);

    // True when the file's mode bits grant the effective user write access (and the system agrees).
    // Checked explicitly, because root passes every access check.
    static bool userMayWrite(const QString& filePath);

    // Writes the bytes to the target, keeping the permissions and owner of a file it replaces. Throws
    // MetadataError writeFailed naming `origin` when the folder or the existing target may not be
    // written or the bytes cannot be written and flushed; FileSystemError when the rename fails.
    static void write(const QString& target, const QByteArray& bytes, const QString& origin);
};

} // namespace corvalen
