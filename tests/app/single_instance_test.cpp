/*
 * Runs SingleInstance against real Unix sockets in a temporary folder, with hand-made sockets
 * standing in for copies that died, are busy or speak another protocol. The usual order is to
 * construct an instance on a path and then call handOffToRunningCopy: false means this copy
 * carries on by itself, true means another copy has been told to show itself. Both sides live on
 * one thread here, so a request reaches the first copy's showRequested signal once the test runs
 * the event loop, through QSignalSpy::wait or qWait.
 */
#include "app/single_instance.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvalen::test {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    sockaddr_un address() const
    {
        // Zeroed first because bind and connect are given the size of the whole structure,
        // including the bytes after the path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        return address;
    }

    // Bound but not listening: what a copy that died leaves behind.
    int boundSocket() const
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un bound = address();
        // bind creates the socket file, and closing the descriptor later doesn't remove it. That
        // is how a test gets a stale file.
        EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
        return socket;
    }

    // -1 when the listener's queue is full.
    int connectedSocket() const
    {
        // Non-blocking, so a connect to a full queue fails at once instead of hanging the test.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un peer = address();
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
            return socket;
        ::close(socket);
        return -1;
    }

    // The inode number identifies the file: a socket removed and made again at the same path would
    // normally show another one.
    ino_t socketFile() const
    {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        return status.st_ino;
    }

    QTemporaryDir folder;
    // Built from folder, so it has to be declared after it.
    QString path = folder.filePath("corvalen.socket");
};

TEST_F(SingleInstanceTest, SecondCopyHandsOffToTheFirstWhichShowsAndRemovesItsSocketOnExit)
{
    {
        // The inner scope destroys both instances before the final check that the socket file is
        // gone.
        SingleInstance first(path);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        ASSERT_FALSE(first.handOffToRunningCopy());

        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "outside the runtime folder only the user may connect";

        SingleInstance second(path);
        EXPECT_TRUE(second.handOffToRunningCopy());
        // wait counts only signals emitted while it runs, so the request must not have been
        // delivered during the hand-off above.
        ASSERT_TRUE(shown.wait());
        EXPECT_EQ(shown.count(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SingleInstanceTest, SocketLeftByACopyThatDiedIsReplaced)
{
    ::close(boundSocket());
    // The file outlives its closed socket, but nobody listens behind it.
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(path);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_FALSE(first.handOffToRunningCopy());
    EXPECT_TRUE(SingleInstance(path).handOffToRunningCopy());
    EXPECT_TRUE(shown.wait());
}

TEST_F(SingleInstanceTest, BusyCopyIsNeitherWaitedOnLongNorTakenOver)
{
    // A copy that accepts nothing: once its queue is full, a blocking connect would wait for ever.
    const int busy = boundSocket();
    ASSERT_EQ(::listen(busy, 0), 0);
    std::vector<int> queued;
    // Fills the queue until a connect is refused; the limit of 16 ends the loop if that never
    // happens.
    for (int client = connectedSocket(); client >= 0 && queued.size() < 16; client = connectedSocket())
        queued.push_back(client);
    const ino_t before = socketFile();

    QElapsedTimer clock;
    clock.start();
    SingleInstance instance(path);
    EXPECT_FALSE(instance.handOffToRunningCopy());
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_EQ(socketFile(), before) << "the busy copy's socket must stay";
    for (const int client : queued)
        ::close(client);
    ::close(busy);
}

TEST_F(SingleInstanceTest, PeersThatSendNothingOrSomethingElseNeitherBlockNorShow)
{
    SingleInstance first(path);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    ASSERT_FALSE(first.handOffToRunningCopy());

    const int silent = connectedSocket();
    const int stranger = connectedSocket();
    ASSERT_GE(silent, 0);
    ASSERT_GE(stranger, 0);
    // Six bytes: five letters and the newline.
    ASSERT_EQ(::send(stranger, "hello\n", 6, MSG_NOSIGNAL), 6);
    ::close(connectedSocket()); // gone before it says anything
    // Gives the first copy time in the event loop to accept and read all three peers. The silent
    // one stays open, so the real hand-off below has to work beside it.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 0);

    EXPECT_TRUE(SingleInstance(path).handOffToRunningCopy());
    ASSERT_TRUE(shown.wait());
    ::close(silent);
    ::close(stranger);
    // Closing the two peers must not count as a request either, so the total is checked again
    // after another turn of the loop.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceTest, PathTooLongForASocketRunsAlone)
{
    // 200 characters are valid for a file name but more than the 108 bytes Linux gives a socket
    // path.
    const QString tooLong = folder.filePath(QString(200, QLatin1Char('s')));
    SingleInstance instance(tooLong);
    EXPECT_FALSE(instance.handOffToRunningCopy());
    EXPECT_FALSE(SingleInstance(tooLong).handOffToRunningCopy());
    EXPECT_FALSE(QFileInfo::exists(tooLong));
}

} // namespace
} // namespace corvalen::test
