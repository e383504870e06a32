/*
 * Turns bytes from a local TCP connection into requests and answers them from replies and handlers
 * that the test has registered. Each connection collects its bytes in a buffer of its own until
 * parseRequest finds a whole request; accept then records it, has answer() write the reply, and
 * emits requestReceived last. The registered tables are looked up when a request arrives, so a
 * change affects the requests that come after it.
 */
#include "support/http_test_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <optional>

namespace corvalen::test {
namespace {

// Parses one request out of what a connection has sent so far; nothing while it is incomplete.
std::optional<HttpTestServer::Request> parseRequest(const QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    HttpTestServer::Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    // The headers may arrive before the body, so the request counts as incomplete until
    // Content-Length bytes follow the blank line. Without that header the body is empty.
    if (buffer.size() - bodyStart < length)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, length);
    return request;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

QString HttpTestServer::Request::path() const
{
    // The target has no scheme or host, so a fixed one is put in front to let QUrl split path from
    // query.
    return QUrl::fromEncoded("http://127.0.0.1" + target).path();
}

QUrlQuery HttpTestServer::Request::query() const
{
    return QUrlQuery(QUrl::fromEncoded("http://127.0.0.1" + target));
}

QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    return headers.value(name.toLower());
}

HttpTestServer::HttpTestServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::accept);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl HttpTestServer::url(const QString& path) const
{
    // The path goes in last, so an escape such as %20 in it is not taken for a place marker of
    // arg().
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::setReply(const QString& path, const Reply& reply)
{
    m_replies.insert(path, reply);
}

void HttpTestServer::setHandler(const QString& prefix, Handler handler)
{
    m_handlers.append({prefix, std::move(handler)});
}

void HttpTestServer::addHeader(const QString& prefix, const QByteArray& name, const QByteArray& value)
{
    m_headers.append({prefix, name + ": " + value});
}

qsizetype HttpTestServer::requestCount(const QString& prefix) const
{
    // A plain prefix test: "/search" also counts a request for "/searches".
    return std::count_if(m_requests.cbegin(), m_requests.cend(),
                         [&](const Request& request) { return request.path().startsWith(prefix); });
}

void HttpTestServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The buffer is shared with the lambda and lives as long as the connection to this socket,
        // across several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (std::optional<Request> request = parseRequest(*buffer)) {
                buffer->clear();
                // Recorded before answering, so a handler or a client that already has its reply
                // finds the request in requests().
                m_requests.append(*request);
                answer(socket, *request);
                Q_EMIT requestReceived(*request);
            }
        });
    }
}

void HttpTestServer::answer(QTcpSocket* socket, const Request& request)
{
    Reply reply{404, "not found", "text/plain"};
    // A reply set for the exact path wins over the handlers, and among those the first one added
    // with a matching prefix is used.
    if (const auto exact = m_replies.constFind(request.path()); exact != m_replies.cend()) {
        reply = *exact;
    } else {
        for (const auto& [prefix, handler] : m_handlers) {
            if (request.path().startsWith(prefix)) {
                reply = handler(request);
                break;
            }
        }
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // Every matching header is added, in order of registration, also to the 404 reply.
    for (const auto& [prefix, line] : m_headers) {
        if (request.path().startsWith(prefix))
            head += line + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    // Closes once the pending bytes are written, so the reply is not cut off.
    socket->disconnectFromHost();
}

} // namespace corvalen::test
