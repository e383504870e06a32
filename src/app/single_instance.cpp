#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvalen {

namespace {

using Clock = std::chrono::steady_clock;

const QString socketName = QStringLiteral("corvalen.socket");
const QString lockName = QStringLiteral("corvalen.lock");
const QByteArray showMessage = QByteArrayLiteral("show\n");
const QByteArray showWord = QByteArrayLiteral("show");
constexpr std::chrono::milliseconds answerTimeout{500};
constexpr std::chrono::milliseconds busyRetry{10};
constexpr std::chrono::milliseconds holderRetry{20};

// Nothing when the path does not fit an AF_UNIX address.
std::optional<sockaddr_un> addressOf(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

const sockaddr* asSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Non-blocking, so no wait on a copy that does not read can hang the start.
int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(0, int(left.count()));
}

// 0 once connected, else the errno that stopped it. A copy whose queue of connections is full
// answers EAGAIN; it is asked again until the deadline.
int connectBefore(int socket, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;) {
        if (::connect(socket, asSockaddr(address), sizeof address) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN || Clock::now() + busyRetry > deadline)
            return error;
        std::this_thread::sleep_for(busyRetry);
    }
}

void sendBefore(int socket, const QByteArray& bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
            continue;
        }
        if (errno == EINTR)
            continue;
        pollfd writable{socket, POLLOUT, 0};
        if (errno != EAGAIN || ::poll(&writable, 1, millisecondsUntil(deadline)) <= 0)
            return;
    }
}

// A socket file left by a copy that died: nobody listens on it any more.
bool nobodyAnswers(const sockaddr_un& address)
{
    const int probe = newSocket();
    if (probe < 0)
        return false;
    const bool refused = ::connect(probe, asSockaddr(address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

bool isSocketFile(const char* path)
{
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The other end of a connected socket runs as this user.
bool peerIsOurs(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// A real folder (no link) that is ours alone.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 0777) == 0700;
}

// True once another copy of ours took the show request; false when none answered before the deadline.
bool askToShow(const QString& socketPath, Clock::time_point deadline)
{
    const std::optional<sockaddr_un> address = addressOf(socketPath);
    if (!address)
        return false;
    const int socket = newSocket();
    if (socket < 0)
        return false;
    const bool answered = connectBefore(socket, *address, deadline) == 0 && peerIsOurs(socket);
    if (answered)
        sendBefore(socket, showMessage, deadline);
    ::close(socket);
    return answered;
}

} // namespace

SingleInstance::SingleInstance(QString folder, std::chrono::milliseconds holderWait, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_holderWait(holderWait)
{
}

SingleInstance::~SingleInstance()
{
    while (!m_peers.empty())
        closePeer(m_peers.begin()->first);
    if (m_listener >= 0) {
        delete m_listenerNotifier;
        ::close(m_listener);
        // Still holding the lock, so no other copy has bound a socket of its own there.
        const QByteArray path = QFile::encodeName(socketPath());
        if (isSocketFile(path.constData()))
            ::unlink(path.constData());
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::standardFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/corvalen-")
                                             + QString::number(::geteuid()));
    ::mkdir(own.constData(), 0700);
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(socketName);
}

bool SingleInstance::handOffToRunningCopy()
{
    if (m_folder.isEmpty())
        return false;
    m_lock = ::open(QFile::encodeName(QDir(m_folder).filePath(lockName)).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + m_holderWait;
    while (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        // Another copy holds it: it may not listen yet.
        if (askToShow(socketPath(), std::min(deadline, Clock::now() + answerTimeout)))
            return true;
        if (Clock::now() >= deadline)
            return true;
        std::this_thread::sleep_for(holderRetry);
    }
    // A copy of an earlier version, which took no lock, may still listen.
    if (askToShow(socketPath(), Clock::now() + answerTimeout))
        return true;
    listen();
    return false;
}

bool SingleInstance::listen()
{
    const int socket = newSocket();
    if (socket < 0)
        return false;
    if (!bindAndListen(socket)) {
        ::close(socket);
        return false;
    }
    m_listener = socket;
    m_listenerNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
    return true;
}

bool SingleInstance::bindAndListen(int socket)
{
    const std::optional<sockaddr_un> address = addressOf(socketPath());
    if (!address)
        return false;
    const auto bind = [&] { return ::bind(socket, asSockaddr(*address), sizeof *address) == 0; };
    if (!bind()) {
        // Only a socket that nobody answers on is taken for stale; any other file stays.
        if (errno != EADDRINUSE || !isSocketFile(address->sun_path) || !nobodyAnswers(*address))
            return false;
        ::unlink(address->sun_path);
        if (!bind())
            return false;
    }
    // Nobody can connect before listen(), so rights set in between leave no gap.
    if (::chmod(address->sun_path, S_IRUSR | S_IWUSR) == 0 && ::listen(socket, SOMAXCONN) == 0)
        return true;
    ::unlink(address->sun_path);
    return false;
}

void SingleInstance::acceptPeers()
{
    for (;;) {
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!peerIsOurs(peer)) {
            ::close(peer);
            continue;
        }
        auto* notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
        m_peers[peer] = Peer{notifier, {}};
        connect(notifier, &QSocketNotifier::activated, this, [this, peer] { readPeer(peer); });
    }
}

// Reads what is there and comes back when more arrives, so a peer that sends nothing holds up nothing.
void SingleInstance::readPeer(int socket)
{
    QByteArray& received = m_peers.at(socket).received;
    char buffer[64];
    for (;;) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0)
            break; // closed by the peer, or failed
        received.append(buffer, count);
        if (received.size() >= showWord.size() || !showWord.startsWith(received))
            break;
    }
    const bool show = received.startsWith(showWord);
    closePeer(socket);
    if (show)
        Q_EMIT showRequested();
}

void SingleInstance::closePeer(int socket)
{
    const auto peer = m_peers.find(socket);
    peer->second.notifier->setEnabled(false);
    peer->second.notifier->deleteLater();
    m_peers.erase(peer);
    ::close(socket);
}

} // namespace corvalen
