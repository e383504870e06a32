#pragma once

#include "defaults/defaults_store.h"
#include "net/http_client.h"
#include "places/place_searching.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace corvalen {

// Place search through the Nominatim search API (OpenStreetMap's, or any service that speaks it).
class NominatimPlaceSearch final : public QObject, public PlaceSearching {
    Q_OBJECT

public:
    static constexpr double defaultHintSpanMetres = 200000;

    explicit NominatimPlaceSearch(QUrl serviceAddress = publicServiceAddress(),
                                  double hintSpanMetres = defaultHintSpanMetres, QObject* parent = nullptr);

    static QUrl publicServiceAddress();
    // The http or https address stored under Defaults::placeSearchURL, else the public service.
    static QUrl serviceAddress(const DefaultsStore& defaults);

    const QUrl& address() const { return m_address; }
    double hintSpanMetres() const { return m_hintSpanMetres; }

    QFuture<QList<PlaceSearchResult>> search(const QString& query, const std::optional<GeoPoint>& near) override;

private:
    QUrl requestUrl(const QString& query, const std::optional<GeoPoint>& near) const;

    QUrl m_address;
    double m_hintSpanMetres;
    std::unique_ptr<HttpClient> m_http; // made at the first search
};

} // namespace corvalen
