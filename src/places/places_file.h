#pragma once

#include "values/decode_error.h"
#include "values/place_history_entry.h"
#include "values/saved_place.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace corvalen {

// The contents of the places file: the saved places and the place history.
struct PlacesFile {
    static constexpr qint64 currentVersion = 1;

    // Pretty-printed JSON with sorted keys and whole-second UTC dates.
    QByteArray encoded() const;
    // Needs "version" (an integer, never tested), "places" and "history" (arrays of their records).
    static std::optional<PlacesFile> decode(const QByteArray& data, DecodeError* error = nullptr);

    friend bool operator==(const PlacesFile&, const PlacesFile&) = default;

    qint64 version = currentVersion;
    QList<SavedPlace> places;
    QList<PlaceHistoryEntry> history;
};

} // namespace corvalen
