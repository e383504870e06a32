/*
 * Holds texts that begin with "corvalen." and serve as keys, followed by four plain values: two
 * suffixes, a month and a day. Being inline, each constant is a single object however many source
 * files include the header, and the two ints can also be used in constant expressions.
 */
#pragma once

#include <QString>

namespace corvalen::Defaults {

// The one place where the key texts of the model, the folder bookmarks and the updater are spelled.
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
// The key text lacks the "Feed" of the constant's name. Changing the text to match would leave a
// value stored under the present one unread.
inline const QString updateFeedLastCheck = QStringLiteral("corvalen.updateLastCheck");
inline const QString updateSkippedVersion = QStringLiteral("corvalen.updateSkippedVersion");

inline const QString defaultFrontSuffix = QStringLiteral("_a");
inline const QString defaultBackSuffix = QStringLiteral("_b");
inline constexpr int defaultUnknownMonth = 6;
inline constexpr int defaultUnknownDay = 15;

} // namespace corvalen::Defaults
