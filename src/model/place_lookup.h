#pragma once

#include "values/geo_point.h"
#include "values/place_search_result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace corvalen {

class PlaceSearching;

// The place search of the place panel: the typed text, the hits of the last search to finish and
// whether one runs. Searches may overlap; each sets the hits when it finishes.
class PlaceLookup final : public QObject {
    Q_OBJECT

public:
    static inline const QString searchFailedMessage =
        QStringLiteral("Could not look that place up. Check the connection and try again.");
    static QString noPlaceMatchedMessage(const QString& query); // No place matched "query".

    // The searcher must outlive the lookup.
    explicit PlaceLookup(PlaceSearching& search, QObject* parent = nullptr);

    PlaceSearching& searcher() const { return m_search; }
    const QString& searchText() const { return m_searchText; }
    const QList<PlaceSearchResult>& searchResults() const { return m_searchResults; }
    bool isSearching() const { return m_isSearching; }

    void setSearchText(const QString& text);
    // Searches the trimmed text near the given place; a blank text only empties the hits.
    void search(const std::optional<GeoPoint>& near);
    void clear();

Q_SIGNALS:
    void searchTextChanged();
    void searchResultsChanged();
    void isSearchingChanged();
    // A search failed or found nothing; carries the message for the user.
    void problemFound(const QString& message);

private:
    void setResults(const QList<PlaceSearchResult>& results);
    void setSearching(bool searching);

    PlaceSearching& m_search;
    QString m_searchText;
    QList<PlaceSearchResult> m_searchResults;
    bool m_isSearching = false;
};

} // namespace corvalen
