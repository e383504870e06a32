// The network module: Qt Network behind the application's HttpClient.

#include "net/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvalen {

namespace {

QNetworkRequest::CacheLoadControl cacheControl(HttpClient::Cache cache)
{
    switch (cache) {
    case HttpClient::Cache::preferCache: return QNetworkRequest::PreferCache;
    case HttpClient::Cache::alwaysNetwork: return QNetworkRequest::AlwaysNetwork;
    // Leaves the switch so that the final return also covers a value outside the enum.
    case HttpClient::Cache::preferNetwork: break;
    }
    return QNetworkRequest::PreferNetwork;
}

HttpClient::Response responseOf(QNetworkReply& reply)
{
    HttpClient::Response response;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No attribute means no HTTP answer came, as when the host is not found; status then stays
    // empty.
    if (status.isValid())
        response.status = status.toInt();
    response.failed = reply.error() != QNetworkReply::NoError;
    // Copied on success as well, so failed is what tells the outcome.
    response.errorText = reply.errorString();
    response.body = reply.readAll();
    return response;
}

class QtHttpClient final : public HttpClient {
public:
    void setDiskCache(const QString& folder, qint64 maximumBytes) override
    {
        auto* cache = new QNetworkDiskCache(&m_network);
        cache->setCacheDirectory(folder);
        cache->setMaximumCacheSize(maximumBytes);
        // The manager takes ownership and deletes a cache set before.
        m_network.setCache(cache);
    }

    void get(const Request& request, Callbacks callbacks) override
    {
        QNetworkRequest asked(request.url);
        for (const auto& [name, value] : request.headers)
            asked.setRawHeader(name, value);
        asked.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl(request.cache));
        if (request.timeoutMs > 0)
            asked.setTransferTimeout(request.timeoutMs);
        QNetworkReply* reply = m_network.get(asked);
        // The connections go with m_context, before the manager and its replies: no callback runs once
        // the client is gone.
        if (callbacks.progress)
            QObject::connect(reply, &QNetworkReply::downloadProgress, &m_context, callbacks.progress);
        // Each readAll empties the reply's buffer, so pieces do not overlap and responseOf later
        // finds just the rest.
        if (callbacks.data)
            QObject::connect(reply, &QNetworkReply::readyRead, &m_context,
                             [reply, data = callbacks.data] { data(reply->readAll()); });
        // finished is called without a test for an empty function, so it must be set.
        QObject::connect(reply, &QNetworkReply::finished, &m_context,
                         [reply, finished = std::move(callbacks.finished)] {
                             // Deletion waits for the event loop, so the reply can still be read
                             // on the next line.
                             reply->deleteLater();
                             finished(responseOf(*reply));
                         });
    }

private:
    QNetworkAccessManager m_network;
    // Members are destroyed in reverse order, so this must stay declared after m_network.
    QObject m_context;
};

} // namespace

} // namespace corvalen

// C linkage keeps the name unmangled, because HttpClient::create looks it up by that exact string.
// The caller owns the client returned.
extern "C" Q_DECL_EXPORT corvalen::HttpClient* corvalen_create_http_client()
{
    return new corvalen::QtHttpClient;
}
