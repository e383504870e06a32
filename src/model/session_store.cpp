/*
 * Reads and writes one JSON session file per folder; loading falls back to a default state, while
 * a failed save throws.
 */
#include "model/session_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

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

} // namespace

SessionState load(const QString& folder)
{
    QFile file(filePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto state = SessionState::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    // A file of a newer version is treated like an unreadable one instead of being half
    // understood.
    if (!state || state->version > SessionState::currentVersion)
        return {};
    return *state;
}

void save(const SessionState& state, const QString& folder)
{
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented);
    QSaveFile file(filePath(folder));
    if (!file.open(QIODevice::WriteOnly))
        fail(file);
    // Throwing before commit leaves the previous file as it was, since QSaveFile writes to a
    // temporary one.
    if (file.write(bytes) != bytes.size())
        fail(file);
    if (!file.commit())
        fail(file);
}

} // namespace corvalen::SessionStore
