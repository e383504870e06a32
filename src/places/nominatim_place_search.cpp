#include "places/nominatim_place_search.h"

#include "defaults/defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace corvalen {
namespace {

// Metres along one degree of a great circle of the earth (WGS 84 equator).
constexpr double metresPerDegree = 6378137.0 * std::numbers::pi / 180.0;
// The service has no answer deadline of its own; without one a lost answer would keep searching forever.
constexpr int transferTimeoutMs = 30000;

QByteArray queryItem(const char* key, const QString& value)
{
    return QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
}

QString degrees(double value)
{
    return QString::number(value, 'f', 6);
}

// left,top,right,bottom of the box spanning the given metres each way, centred on the point.
QString viewBox(const GeoPoint& centre, double spanMetres)
{
    const double halfLatitude = spanMetres / 2 / metresPerDegree;
    const double cosine = std::cos(centre.latitude() * std::numbers::pi / 180.0);
    // Near a pole the box takes in every longitude. The service cannot take a box across the date line,
    // so the box is cut there; as a hint that is good enough.
    const double halfLongitude = cosine > 0 ? halfLatitude / cosine : 360.0;
    const bool allLongitudes = halfLongitude >= 180;
    return QStringList{
        degrees(allLongitudes ? -180.0 : std::max(-180.0, centre.longitude() - halfLongitude)),
        degrees(std::min(90.0, centre.latitude() + halfLatitude)),
        degrees(allLongitudes ? 180.0 : std::min(180.0, centre.longitude() + halfLongitude)),
        degrees(std::max(-90.0, centre.latitude() - halfLatitude)),
    }.join(u',');
}

std::optional<double> coordinate(const QJsonValue& value, double limit)
{
    bool ok = value.isDouble();
    const double number = value.isString() ? value.toString().toDouble(&ok) : value.toDouble();
    if (!ok || !std::isfinite(number) || std::abs(number) > limit)
        return std::nullopt;
    return number;
}

// A hit without a valid coordinate gives nothing.
std::optional<PlaceSearchResult> resultFromHit(const QJsonValue& hit, const QString& query)
{
    const QJsonObject object = hit.toObject();
    const auto latitude = coordinate(object.value("lat"), 90);
    const auto longitude = coordinate(object.value("lon"), 180);
    if (!latitude || !longitude)
        return std::nullopt;
    const QString name = object.value("name").toString();
    const QString address = object.value("display_name").toString();
    return PlaceSearchResult(name.trimmed().isEmpty() ? query : name,
                             address.isEmpty() ? std::nullopt : std::optional(address),
                             GeoPoint(*latitude, *longitude));
}

QList<PlaceSearchResult> resultsFromBody(const QByteArray& body, const QString& query)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw PlaceSearchError("The place search service sent an answer that is not a list of places.");
    QList<PlaceSearchResult> results;
    for (const QJsonValue& hit : document.array()) {
        if (std::optional<PlaceSearchResult> result = resultFromHit(hit, query))
            results.append(std::move(*result));
    }
    return results;
}

} // namespace

NominatimPlaceSearch::NominatimPlaceSearch(QUrl serviceAddress, double hintSpanMetres, QObject* parent)
    : QObject(parent), m_address(std::move(serviceAddress)), m_hintSpanMetres(hintSpanMetres)
{
}

QUrl NominatimPlaceSearch::publicServiceAddress()
{
    return QUrl(QStringLiteral("https://nominatim.openstreetmap.org/search"));
}

QUrl NominatimPlaceSearch::serviceAddress(const DefaultsStore& defaults)
{
    const QUrl stored(defaults.string(Defaults::placeSearchURL).value_or(QString()), QUrl::StrictMode);
    const bool usable = stored.isValid() && !stored.host().isEmpty()
                        && (stored.scheme() == u"https" || stored.scheme() == u"http");
    return usable ? stored : publicServiceAddress();
}

QUrl NominatimPlaceSearch::requestUrl(const QString& query, const std::optional<GeoPoint>& near) const
{
    QByteArrayList items;
    if (m_address.hasQuery())
        items.append(m_address.query(QUrl::FullyEncoded).toLatin1());
    items.append(queryItem("q", query));
    items.append(queryItem("format", QStringLiteral("jsonv2")));
    if (near) {
        items.append(queryItem("viewbox", viewBox(*near, m_hintSpanMetres)));
        items.append(queryItem("bounded", QStringLiteral("0")));
    }
    QUrl url = m_address;
    url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    return url;
}

QFuture<QList<PlaceSearchResult>> NominatimPlaceSearch::search(const QString& query,
                                                               const std::optional<GeoPoint>& near)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QtFuture::makeReadyFuture(QList<PlaceSearchResult>());

    HttpClient::Request request;
    request.url = requestUrl(trimmed, near);
    request.headers = {{"User-Agent", "Corvalen/" CORVALEN_VERSION}, {"Accept", "application/json"}};
    request.timeoutMs = transferTimeoutMs;

    // Shared because the promise must outlive this call and callbacks must be copyable; when the
    // searcher goes first, its client and the callback go with it and the promise cancels the future.
    auto promise = std::make_shared<QPromise<QList<PlaceSearchResult>>>();
    promise->start();
    if (!m_http)
        m_http = HttpClient::create();
    if (!m_http) {
        promise->setException(std::make_exception_ptr(
            PlaceSearchError("The place search failed: the network module could not be loaded")));
        promise->finish();
        return promise->future();
    }
    m_http->get(request, {[promise, trimmed](const HttpClient::Response& response) {
                              try {
                                  if (response.failed)
                                      throw PlaceSearchError("The place search failed: "
                                                             + response.errorText.toStdString());
                                  promise->addResult(resultsFromBody(response.body, trimmed));
                              } catch (const PlaceSearchError&) {
                                  promise->setException(std::current_exception());
                              }
                              promise->finish();
                          },
                          {},
                          {}});
    return promise->future();
}

} // namespace corvalen
