#include "session/session_store.h"

#include "storage/file_system_error.h"
#include "storage/file_operations.h"
#include "storage/store_file.h"
#include "storage/store_write_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <mutex>

namespace corvalen::SessionStore {

namespace {

QString filePath(const QString& folder)
{
    return QDir(folder).filePath(filename);
}

// Session files that load discarded, so the save that replaces one keeps its contents aside.
std::mutex discardedLock;
QSet<QString> discarded;

void noteDiscarded(const QString& path)
{
    const std::lock_guard lock(discardedLock);
    discarded.insert(path);
}

// A file we could not read may hold a user's work from another version: move it aside rather than
// overwrite it. When it cannot be moved, the save fails rather than write over it.
void keepDiscardedAside(const QString& path)
{
    const std::lock_guard lock(discardedLock);
    if (!discarded.contains(path))
        return;
    try {
        FileOperations::moveAside(path, QStringLiteral(".corvalen-session-discarded-"));
    } catch (const FileSystemError& error) {
        if (error.errorNumber() != ENOENT)
            throw StoreWriteError(path, error.errorNumber());
    }
    discarded.remove(path);
}

} // namespace

SessionState load(const QString& folder)
{
    QFile file(filePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto state = SessionState::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    if (!state || state->version > SessionState::currentVersion) {
        noteDiscarded(file.fileName());
        return {};
    }
    return *state;
}

void save(const SessionState& state, const QString& folder)
{
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented);
    keepDiscardedAside(filePath(folder));
    StoreFile::write(filePath(folder), bytes, StoreFile::Folder::mustExist);
}

} // namespace corvalen::SessionStore
