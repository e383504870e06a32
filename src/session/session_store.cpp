#include "session/session_store.h"

#include "storage/file_operations.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>

#include <mutex>
#include <stdexcept>

namespace corvalen::SessionStore {

namespace {

QString filePath(const QString& folder)
{
    return QDir(folder).filePath(filename);
}

[[noreturn]] void fail(const QSaveFile& file)
{
    throw std::runtime_error(file.errorString().toStdString());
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
// overwrite it. Failing to move it is not a reason to lose the new state, so errors are ignored.
void keepDiscardedAside(const QString& path)
{
    {
        const std::lock_guard lock(discardedLock);
        if (!discarded.remove(path))
            return;
    }
    QFile::rename(path, FileOperations::asidePath(path, QStringLiteral(".corvalen-session-discarded-")));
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
    QSaveFile file(filePath(folder));
    if (!file.open(QIODevice::WriteOnly))
        fail(file);
    if (file.write(bytes) != bytes.size())
        fail(file);
    if (!file.commit())
        fail(file);
}

} // namespace corvalen::SessionStore
