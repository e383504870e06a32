#pragma once

#include "values/photo_pair.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvalen::PhotoLibrary {

// The accepted file extensions, lower case.
const QSet<QString>& supportedExtensions();

// A front and its back, as file names.
struct NamePair {
    QString front;
    QString back;
    friend bool operator==(const NamePair&, const NamePair&) = default;
};

struct PairingResult {
    QList<NamePair> pairs;  // in the order their backs were met
    QStringList singles;    // names in no pair, in list order
    friend bool operator==(const PairingResult&, const PairingResult&) = default;
};

// The review queue of a folder: its visible entries with an accepted extension, sorted by lower-cased
// name, fronts paired with their backs. Lone backs are left out unless includeOrphanBacks. A folder
// that cannot be listed gives an empty queue. Reads names only, never file contents.
QList<PhotoPair> scan(const QString& folder, const QString& frontSuffix, const QString& backSuffix,
                      bool includeOrphanBacks = false);

// The pairing step on sorted file names alone.
PairingResult pairNames(const QStringList& names, const QString& frontSuffix, const QString& backSuffix);

// The name without its last extension: "a.b.jpg" gives "a.b"; a name without a dot is its own stem.
QString stem(const QString& name);

// The location's extension, in any case, is one of supportedExtensions().
bool isSupported(const QString& location);

} // namespace corvalen::PhotoLibrary
