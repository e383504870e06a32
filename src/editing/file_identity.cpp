/*
 * Fingerprints files through stat and later compares fresh fingerprints with the stored ones.
 */
#include "editing/file_identity.h"
#include "values/native_path.h"

#include "editing/edit_error.h"

#include <QFile>

#include <sys/stat.h>

namespace corvalen {

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat info {};
    if (::stat(NativePath::encode(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2'000'000'005.
    return FileIdentity{path, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

QList<FileIdentity> FileIdentity::ofAll(const QStringList& paths)
{
    QList<FileIdentity> identities;
    for (const QString& path : paths) {
        // A path without an identity is dropped, so the result can be shorter than the input.
        if (const auto identity = of(path))
            identities.append(*identity);
    }
    return identities;
}

void FileIdentity::checkUnchanged(const QList<FileIdentity>& identities)
{
    for (const FileIdentity& identity : identities) {
        // A file that has vanished yields nullopt, which equals no identity, so it throws too.
        if (of(identity.path) != identity)
            throw EditError(EditError::Kind::fileChanged, identity.path);
    }
}

} // namespace corvalen
