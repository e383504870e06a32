#pragma once

#include "session/session_entry.h"
#include "values/photo_pair.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace corvalen {

// The progress of a review pass through one folder: the current print and one entry per touched
// print, keyed by the print's display name.
struct SessionState {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    qint64 currentIndex = 0;
    QMap<QString, SessionEntry> entries;

    std::optional<SessionEntry> entry(const PhotoPair& pair) const;
    void set(const SessionEntry& entry, const PhotoPair& pair);

    // Throws std::runtime_error when an entry cannot be encoded.
    QJsonObject toJson() const;
    // Strict: all three members required; one bad entry fails the whole state. The version is not
    // judged here.
    static std::optional<SessionState> fromJson(const QJsonValue& value);

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

} // namespace corvalen
