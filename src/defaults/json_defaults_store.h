#pragma once

#include "defaults/defaults_store.h"

#include <QJsonObject>
#include <QString>

namespace corvalen {

// The application's defaults store: one JSON file in which every value carries its type,
// rewritten atomically after each change. Entries it cannot decode read as absent and are kept
// in the file as they were. A failed write keeps the old file whole and is reported to the write
// failure handler.
class JsonDefaultsStore final : public DefaultsStore {
public:
    // Reads the file at once; a missing file is an empty store. A file that is not a JSON object
    // is moved aside (defaults-corrupt-<seconds since 1970>.json, "-<n>" before ".json" when that
    // name is taken) so the next write loses nothing; one that cannot be moved is never written over.
    explicit JsonDefaultsStore(QString filePath);

    // "defaults.json" in the user's configuration folder for the application.
    static QString standardFilePath();
    // The application's one store at the standard file, made on first use.
    static JsonDefaultsStore& standard();

    const QString& filePath() const { return m_filePath; }

protected:
    QVariant storedValue(const QString& key) const override;
    void storeValue(const QString& key, const QVariant& value) override;

private:
    void load();
    // The error number when the unreadable file stays in place, else 0.
    int moveAside() const;
    void write();

    QString m_filePath;
    QJsonObject m_entries;
    bool m_unreadFileInPlace = false;
};

} // namespace corvalen
