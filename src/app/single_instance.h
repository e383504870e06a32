#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>

class QSocketNotifier;

namespace corvalen {

// One running copy per user: the first copy listens on a socket in the user's runtime folder; a
// second copy that finds it asks it to come to the front and then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = standardSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString standardSocketPath();

    // True when another copy answered and was asked to show itself; false when this copy now listens
    // (or, when it cannot, runs on alone).
    bool handOffToRunningCopy();

Q_SIGNALS:
    // Another copy was started.
    void showRequested();

private:
    struct Peer {
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };

    bool listen();
    bool bindAndListen(int socket);
    void acceptPeers();
    void readPeer(int socket);
    void closePeer(int socket);

    QString m_socketPath;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    std::map<int, Peer> m_peers;
};

} // namespace corvalen
