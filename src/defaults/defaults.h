#pragma once

#include "defaults/defaults_store.h"
#include "values/recent_date.h"
#include "values/write_mode.h"

#include <QList>
#include <QString>

namespace corvalen::Defaults {

// The one place where the key texts of the model, the folder bookmarks, the updater and the review
// prompt are spelled.
inline const QString frontSuffix = QStringLiteral("corvalen.frontSuffix");
inline const QString backSuffix = QStringLiteral("corvalen.backSuffix");
inline const QString writeMode = QStringLiteral("corvalen.writeMode");
inline const QString sourceFolderBookmark = QStringLiteral("corvalen.sourceFolderBookmark");
inline const QString destinationFolderBookmark = QStringLiteral("corvalen.destinationFolderBookmark");
inline const QString recentFolderBookmarks = QStringLiteral("corvalen.recentFolderBookmarks");
inline const QString lastDate = QStringLiteral("corvalen.lastDate");
inline const QString lastTime = QStringLiteral("corvalen.lastTime");
inline const QString recentDates = QStringLiteral("corvalen.recentDates");
inline const QString unknownMonth = QStringLiteral("corvalen.unknownMonth");
inline const QString unknownDay = QStringLiteral("corvalen.unknownDay");
inline const QString updateAutoCheck = QStringLiteral("corvalen.updateAutoCheck");
inline const QString updateFeedLastCheck = QStringLiteral("corvalen.updateLastCheck");
inline const QString updateSkippedVersion = QStringLiteral("corvalen.updateSkippedVersion");
// Addresses of the network services: the place search and the map tiles.
inline const QString placeSearchURL = QStringLiteral("corvalen.placeSearchURL");
inline const QString mapTileURL = QStringLiteral("corvalen.mapTileURL");
inline const QString reviewPromptCount = QStringLiteral("corvalen.reviewPrompt.count");
inline const QString reviewPromptNextAskAt = QStringLiteral("corvalen.reviewPrompt.nextAskAt");
inline const QString reviewPromptDone = QStringLiteral("corvalen.reviewPrompt.done");
inline const QString reviewPromptStoreRequests = QStringLiteral("corvalen.reviewPrompt.storeRequests");

inline const QString defaultFrontSuffix = QStringLiteral("_a");
inline const QString defaultBackSuffix = QStringLiteral("_b");
inline constexpr int defaultUnknownMonth = 6;
inline constexpr int defaultUnknownDay = 15;
// OpenStreetMap's standard tiles; {z}, {x} and {y} stand for the zoom level and the tile's column and row.
inline const QString defaultMapTileURL = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");

// The model's reads at start-up. None fails: a missing key or a value of another type gives the
// key's default.
WriteMode readWriteMode(const DefaultsStore& store);
// A stored empty text stays empty; only a missing key gives the default suffix.
QString readFrontSuffix(const DefaultsStore& store);
QString readBackSuffix(const DefaultsStore& store);
// Only a stored integer counts; no range check (the date fill makes one).
qint64 readUnknownMonth(const DefaultsStore& store);
qint64 readUnknownDay(const DefaultsStore& store);
// The stored list's first three entries; when it is missing or does not decode, one entry made from
// the older lastDate and lastTime keys, or none. The fallback is never written back.
QList<RecentDate> readRecentDates(const DefaultsStore& store);

// The stored tile address when it is an http or https address holding {z}, {x} and {y}, else the default.
QString readMapTileURL(const DefaultsStore& store);

// Stores the whole list as a JSON array under recentDates.
void storeRecentDates(DefaultsStore& store, const QList<RecentDate>& dates);

} // namespace corvalen::Defaults
