/*
 * Runs place searches asynchronously and publishes their hits, or a message when there are none.
 * Each search has its own watcher, whose finished handler sorts the outcome into failure, no match
 * or hits. The setters signal only on a change, so repeating the same hits is silent.
 */
#include "model/place_lookup.h"

#include "places/place_searching.h"

#include <QFutureWatcher>

namespace corvalen {

QString PlaceLookup::noPlaceMatchedMessage(const QString& query)
{
    return QStringLiteral("No place matched \"%1\".").arg(query);
}

PlaceLookup::PlaceLookup(PlaceSearching& search, QObject* parent)
    : QObject(parent)
    , m_search(search)
{
}

void PlaceLookup::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void PlaceLookup::setResults(const QList<PlaceSearchResult>& results)
{
    if (m_searchResults == results)
        return;
    m_searchResults = results;
    Q_EMIT searchResultsChanged();
}

void PlaceLookup::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void PlaceLookup::search(const std::optional<GeoPoint>& near)
{
    // Kept by the handler, so the message names the text that was searched even if the user has
    // typed on since.
    const QString query = m_searchText.trimmed();
    if (query.isEmpty()) {
        // A search already under way is not stopped and still sets its hits when it finishes.
        setResults({});
        return;
    }
    setSearching(true);
    // Owned by the lookup, so an answer that comes after it is gone reaches nobody.
    auto* watcher = new QFutureWatcher<QList<PlaceSearchResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, query] {
        // Deferred, because the watcher is still emitting the signal that runs this handler.
        watcher->deleteLater();
        QFuture<QList<PlaceSearchResult>> finished = watcher->future();
        QList<PlaceSearchResult> results;
        bool failed = false;
        try {
            finished.waitForFinished(); // rethrows the searcher's error
            failed = finished.resultCount() == 0; // cancelled: the searcher went away
            if (!failed)
                results = finished.result();
        } catch (...) {
            failed = true;
        }
        // After a failure the list is empty, so earlier hits go too. The hits are set before the
        // message is sent, so its receivers see the new list.
        setResults(results);
        if (failed)
            Q_EMIT problemFound(searchFailedMessage);
        else if (results.isEmpty())
            Q_EMIT problemFound(noPlaceMatchedMessage(query));
        setSearching(false);
    });
    // Set only after connecting, so that a future that has already finished is not missed.
    watcher->setFuture(m_search.search(query, near));
}

void PlaceLookup::clear()
{
    setSearchText({});
    setResults({});
}

} // namespace corvalen
