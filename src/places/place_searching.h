#pragma once

#include "values/geo_point.h"
#include "values/place_search_result.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace corvalen {

// Why a place search failed; the caller shows its own message.
class PlaceSearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks up places by name. Searches may overlap: each future finishes on its own.
class PlaceSearching {
public:
    virtual ~PlaceSearching() = default;

    // Hits in the service's order, near the given point when there is one (a hint, not a filter). A
    // blank query gives no hits at once. The future fails with PlaceSearchError, and is cancelled when
    // the searcher goes away before the answer comes. Call on the main thread; the future finishes there.
    virtual QFuture<QList<PlaceSearchResult>> search(const QString& query, const std::optional<GeoPoint>& near) = 0;
};

} // namespace corvalen
