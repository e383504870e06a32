#include "map/tile_loader.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <utility>

namespace corvalen {
namespace {

constexpr qint64 diskCacheBytes = 200LL * 1024 * 1024;
// Decoded tiles kept in memory: enough for a large map and the levels around it.
constexpr int memoryTiles = 160;
constexpr int transferTimeoutMs = 20000;

} // namespace

TileLoader::TileLoader(QString urlTemplate, QString cacheFolder, QObject* parent)
    : QObject(parent)
    , m_template(std::move(urlTemplate))
    , m_tiles(memoryTiles)
{
    auto* cache = new QNetworkDiskCache(&m_network);
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(diskCacheBytes);
    m_network.setCache(cache);
}

QString TileLoader::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles");
}

QUrl TileLoader::url(const TileKey& key) const
{
    QString text = m_template;
    text.replace(QStringLiteral("{z}"), QString::number(key.z));
    text.replace(QStringLiteral("{x}"), QString::number(key.x));
    text.replace(QStringLiteral("{y}"), QString::number(key.y));
    return QUrl(text);
}

void TileLoader::request(const QList<TileKey>& keys)
{
    m_wanted.clear();
    for (const TileKey& key : keys) {
        if (!m_tiles.contains(key) && !m_inFlight.contains(key) && !isWaitingForRetry(key))
            m_wanted.append(key);
    }
    startNextSoon();
}

void TileLoader::startNextSoon()
{
    // Wishes come from painting: the first request sets up the network and TLS (tens of milliseconds),
    // which must not hold back the frame being painted.
    if (std::exchange(m_startPosted, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_startPosted = false;
            startNext();
        },
        Qt::QueuedConnection);
}

bool TileLoader::isWaitingForRetry(const TileKey& key) const
{
    const auto failed = m_failed.constFind(key);
    return failed != m_failed.cend() && !failed->hasExpired();
}

void TileLoader::startNext()
{
    while (m_inFlight.size() < maxRequests && !m_wanted.isEmpty()) {
        const TileKey key = m_wanted.takeFirst();
        QNetworkRequest request(url(key));
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Corvalen/" CORVALEN_VERSION));
        // Tiles change seldom: a cached one is shown without asking the server again, also when it
        // has expired (so the map still shows offline).
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setTransferTimeout(transferTimeoutMs);
        m_inFlight.insert(key);
        QNetworkReply* reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finish(reply, key); });
    }
}

void TileLoader::finish(QNetworkReply* reply, const TileKey& key)
{
    reply->deleteLater();
    m_inFlight.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && (status == 200 || status == 0))
        image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        m_failed.insert(key, QDeadlineTimer(retryAfterMs));
    } else {
        m_failed.remove(key);
        m_tiles.insert(key, new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        Q_EMIT tileArrived(key);
    }
    startNext();
}

} // namespace corvalen
