#include "map/tile_loader.h"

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
    , m_cacheFolder(std::move(cacheFolder))
    , m_tiles(memoryTiles)
{
}

HttpClient* TileLoader::http()
{
    if (!std::exchange(m_httpTried, true)) {
        m_http = HttpClient::create();
        if (m_http)
            m_http->setDiskCache(m_cacheFolder, diskCacheBytes);
    }
    return m_http.get();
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
        if (!m_tiles.contains(key) && !m_inFlight.contains(key) && !hasFailed(key))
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

bool TileLoader::hasFailed(const TileKey& key) const
{
    const auto failed = m_failed.constFind(key);
    return failed != m_failed.cend() && !failed->hasExpired();
}

void TileLoader::startNext()
{
    HttpClient* client = http();
    if (!client) {
        // Without the network module no tile can come.
        for (const TileKey& key : std::exchange(m_wanted, {})) {
            m_failed.insert(key, QDeadlineTimer(retryAfterMs));
            Q_EMIT tileFailed(key);
        }
        return;
    }
    while (m_inFlight.size() < maxRequests && !m_wanted.isEmpty()) {
        const TileKey key = m_wanted.takeFirst();
        HttpClient::Request request;
        request.url = url(key);
        request.headers = {{"User-Agent", "Corvalen/" CORVALEN_VERSION}};
        // Tiles change seldom: a cached one is shown without asking the server again, also when it
        // has expired (so the map still shows offline).
        request.cache = HttpClient::Cache::preferCache;
        request.timeoutMs = transferTimeoutMs;
        m_inFlight.insert(key);
        client->get(request, {[this, key](const HttpClient::Response& response) { finish(response, key); }, {}, {}});
    }
}

void TileLoader::finish(const HttpClient::Response& response, const TileKey& key)
{
    m_inFlight.remove(key);
    const int status = response.status.value_or(0);
    QImage image;
    if (!response.failed && (status == 200 || status == 0))
        image = QImage::fromData(response.body);
    if (image.isNull()) {
        m_failed.insert(key, QDeadlineTimer(retryAfterMs));
        Q_EMIT tileFailed(key);
    } else {
        m_failed.remove(key);
        m_tiles.insert(key, new QImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        Q_EMIT tileArrived(key);
    }
    startNext();
}

} // namespace corvalen
