#pragma once

#include "map/tile_key.h"
#include "net/http_client.h"

#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

namespace corvalen {

// Fetches map tiles from an XYZ tile address, a few at a time, through a disk cache in the user's cache
// folder, and keeps the decoded tiles of late in memory. A tile that cannot be had (no network, an
// error status, not an image) is simply missing and is asked for again only after a while: the map
// shows its placeholder there and reports nothing.
class TileLoader final : public QObject {
    Q_OBJECT

public:
    // OpenStreetMap's tile policy allows two connections at a time.
    static constexpr int maxRequests = 2;
    static constexpr int retryAfterMs = 30000;

    // urlTemplate holds {z}, {x} and {y}. The disk cache lives in cacheFolder (default: "tiles" in the
    // user's cache folder).
    explicit TileLoader(QString urlTemplate, QString cacheFolder = defaultCacheFolder(), QObject* parent = nullptr);

    static QString defaultCacheFolder();

    const QString& urlTemplate() const { return m_template; }
    QUrl url(const TileKey& key) const;

    // The tile when it has arrived, else nothing.
    const QImage* tile(const TileKey& key) const { return m_tiles.object(key); }
    // The tiles now wanted, most wanted first: those not at hand are fetched in that order. Wishes of
    // an earlier call that are not repeated are dropped, so tiles scrolled away are never fetched.
    void request(const QList<TileKey>& keys);
    // Tiles asked for that have neither arrived nor failed yet.
    qsizetype pendingCount() const { return m_inFlight.size() + m_wanted.size(); }
    // The tile could not be had of late (no network, an error status, not an image).
    bool hasFailed(const TileKey& key) const;

Q_SIGNALS:
    void tileArrived(const corvalen::TileKey& key);
    void tileFailed(const corvalen::TileKey& key);

private:
    void startNextSoon();
    void startNext();
    void finish(const HttpClient::Response& response, const TileKey& key);
    HttpClient* http();

    QString m_template;
    QString m_cacheFolder;
    std::unique_ptr<HttpClient> m_http; // made at the first request
    bool m_httpTried = false;
    QCache<TileKey, QImage> m_tiles;
    QList<TileKey> m_wanted;
    QSet<TileKey> m_inFlight;
    QHash<TileKey, QDeadlineTimer> m_failed;
    bool m_startPosted = false;
};

} // namespace corvalen
