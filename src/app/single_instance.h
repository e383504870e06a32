#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>

class QSocketNotifier;

namespace corvalen {

// One running copy per user. The first copy holds an flock on "corvalen.lock" in a folder only the user
// can reach for its whole life and listens on "corvalen.socket" beside it; a second copy waits a bounded
// time for the holder to listen, asks it to come to the front and exits. Only the lock's holder removes
// a stale socket, and nothing there but a socket is ever removed; each side obeys only its own user.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultHolderWait{5000};

    explicit SingleInstance(QString folder = standardFolder(), std::chrono::milliseconds holderWait = defaultHolderWait,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR when it is a folder of ours with mode 0700, else a folder of our own with that
    // mode in the temporary folder; empty when neither can be had.
    static QString standardFolder();

    // True when this copy is to exit: another one was asked to show itself (or holds the lock and did
    // not answer in time). False when this copy now holds the lock and listens, or runs on alone because
    // it cannot.
    bool handOffToRunningCopy();

Q_SIGNALS:
    // Another copy was started.
    void showRequested();

private:
    struct Peer {
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };

    QString socketPath() const;
    bool listen();
    bool bindAndListen(int socket);
    void acceptPeers();
    void readPeer(int socket);
    void closePeer(int socket);

    QString m_folder;
    std::chrono::milliseconds m_holderWait;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    std::map<int, Peer> m_peers;
};

} // namespace corvalen
