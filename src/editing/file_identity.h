#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvalen {

// Which file stands at a path, as a step of the edit engine left it: device, inode, size and
// modification time. Another program that rewrites the file or puts another one in its place changes
// at least one of them, so undoing or redoing the step can tell that the file is no longer its own.
struct FileIdentity {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    // The identity of what stands at the path now (links followed); nothing when nothing does.
    static std::optional<FileIdentity> of(const QString& path);
    // The identities of the files that exist among the paths, in order.
    static QList<FileIdentity> ofAll(const QStringList& paths);
    // Throws EditError::fileChanged naming the first file that no longer matches its identity.
    static void checkUnchanged(const QList<FileIdentity>& identities);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace corvalen
