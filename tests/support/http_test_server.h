#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

namespace corvalen::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests that need a real network service. It listens on a
// free port from construction, answers each request with the reply set for its path (404 when none
// is), closes the connection after every reply and records what it received. It runs on the thread
// that made it, so the test must spin the event loop (QTest::qWaitFor, QSignalSpy::wait) while the
// client waits for an answer.
//
//     HttpTestServer server;
//     server.setReply("/search", {200, R"([])"});
//     searcher.setServiceAddress(server.url("/search"));
//     ...
//     EXPECT_EQ(server.requests().at(0).query().queryItemValue("q"), "Lisbon");
class HttpTestServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;                 // "GET"
        QByteArray target;                 // path and query as sent: "/search?q=Lisbon"
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString path() const;              // "/search", percent-decoded
        QUrlQuery query() const;
        QByteArray header(const QByteArray& name) const; // any case; empty when missing
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };

    explicit HttpTestServer(QObject* parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // http://127.0.0.1:<port> followed by path (which may carry a query).
    QUrl url(const QString& path = QStringLiteral("/")) const;

    using Handler = std::function<Reply(const Request& request)>;

    // The reply for every later request whose path (without the query) equals path.
    void setReply(const QString& path, const Reply& reply);
    // Answers every later request whose path begins with prefix and has no reply of its own.
    void setHandler(const QString& prefix, Handler handler);
    // Adds a header line to every later reply whose path begins with prefix.
    void addHeader(const QString& prefix, const QByteArray& name, const QByteArray& value);
    // Requests received whose path begins with prefix.
    qsizetype requestCount(const QString& prefix = QStringLiteral("/")) const;

    // Every complete request received so far, in order of arrival.
    const QList<Request>& requests() const { return m_requests; }

Q_SIGNALS:
    void requestReceived(const corvalen::test::HttpTestServer::Request& request);

private:
    void accept();
    void answer(QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QList<std::pair<QString, Handler>> m_handlers;
    QList<std::pair<QString, QByteArray>> m_headers;
    QList<Request> m_requests;
};

} // namespace corvalen::test
