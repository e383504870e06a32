#include "app/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace corvalen {

namespace {

const QByteArray showMessage = QByteArrayLiteral("show\n");
constexpr int answerTimeoutMs = 500;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::standardSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("corvalen.socket"));
}

bool SingleInstance::handOffToRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(answerTimeoutMs)) {
        socket.write(showMessage);
        socket.waitForBytesWritten(answerTimeoutMs);
        socket.disconnectFromServer();
        return true;
    }
    if (!listen()) {
        // A socket left by a copy that died: nobody answers on it, so it can go.
        QLocalServer::removeServer(m_socketPath);
        listen();
    }
    return false;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // The runtime folder is the user's alone (Qt checks that it is theirs and 0700), so a socket
        // there needs no access rights of its own; anywhere else only the user may connect. Setting them
        // costs a scratch folder and a rename at every start.
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (QFileInfo(m_socketPath).absolutePath() != runtime)
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (peer->readAll().startsWith(showMessage.trimmed()))
                        Q_EMIT showRequested();
                    peer->disconnectFromServer();
                });
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            }
        });
    }
    return m_server->listen(m_socketPath);
}

} // namespace corvalen
