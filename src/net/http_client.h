#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvalen {

// HTTP GET for the map tiles, the place search and the updater. Qt Network, with the eight libraries it
// pulls in, sits in a module loaded when the first transfer is asked for (libcorvalen_network.so, beside
// the executable or in lib/corvalen): a start that makes no transfer does not load it.
class HttpClient {
public:
    enum class Cache { preferCache, preferNetwork, alwaysNetwork };

    struct Request {
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        Cache cache = Cache::preferNetwork;
        int timeoutMs = 0; // 0: no limit
    };

    struct Response {
        std::optional<int> status; // the HTTP status, when one came
        bool failed = false;       // the transfer failed, or the server answered with an error status
        QString errorText;
        QByteArray body; // what onData has not taken already
    };

    struct Callbacks {
        std::function<void(Response)> finished;
        std::function<void(qint64 received, qint64 total)> progress; // may be empty
        std::function<void(QByteArray piece)> data;                 // may be empty: the body comes at the end
    };

    // Qt Network's client; null when its module cannot be loaded. Lives on the calling thread, where
    // its callbacks run; none runs once it is gone.
    static std::unique_ptr<HttpClient> create();

    virtual ~HttpClient() = default;

    // The disk cache that preferCache requests read and every answer is kept in.
    virtual void setDiskCache(const QString& folder, qint64 maximumBytes) = 0;
    virtual void get(const Request& request, Callbacks callbacks) = 0;
};

} // namespace corvalen
