#pragma once

#include "defaults/defaults_store.h"

#include <QString>
#include <QStringList>

// The folders opened recently, newest first, kept as bookmarks under Defaults::recentFolderBookmarks
// for the "Open Recent" menu. Main thread only.
namespace corvalen::RecentFolders {

inline constexpr qsizetype limit = 10;

// The stored folders that still resolve, each path once; starts, claims and writes nothing.
QStringList list(const DefaultsStore& defaults);
// Puts the folder first, drops its older entry and any bookmark that no longer resolves, and keeps
// at most limit entries. Changes nothing when no bookmark can be made for the folder.
void remember(const QString& location, DefaultsStore& defaults);

} // namespace corvalen::RecentFolders
