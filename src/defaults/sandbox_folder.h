#pragma once

#include "defaults/defaults_store.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Remembers chosen folders in the defaults as bookmarks, one per key, and holds access to at most one
// folder per key. Without a sandbox a bookmark is the folder's absolute path as UTF-8 data, beginning
// and ending access only count the accesses, and no bookmark is ever stale; the claim and release steps
// are kept so that the held folders behave as on a sandboxed system. Main thread only.
namespace corvalen::SandboxFolder {

struct Resolved {
    QString location; // a standardised absolute path
    bool isStale = false;
};

// The folder stored under key when it still is a readable directory; claims access to it.
std::optional<QString> restore(const QString& key, DefaultsStore& defaults);
// Stores a bookmark of the folder under key (when one can be made) and claims access to it, ending
// the access held before under that key.
void adopt(const QString& location, const QString& key, DefaultsStore& defaults);

// A bookmark of an existing directory, else none.
std::optional<QByteArray> bookmarkData(const QString& location);
// The folder a bookmark leads to while it is an existing readable directory, else none.
std::optional<Resolved> resolve(const QByteArray& bookmark);

// The folder whose access is held under key, if any.
std::optional<QString> held(const QString& key);
// How many accesses to the folder were begun and not yet ended, under all keys together.
int accessCount(const QString& location);

// The absolute path with "." and ".." components and any trailing slash removed.
QString standardisedPath(const QString& location);

} // namespace corvalen::SandboxFolder
