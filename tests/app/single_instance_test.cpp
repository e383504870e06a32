/*
 * Runs SingleInstance against real Unix sockets in temporary folders. A false return from
 * handOffToRunningCopy means that the caller runs on, true that it should exit; a successful
 * handover reaches the running copy as showRequested, through its event loop. The fixture plays
 * the other side with raw sockets on the same path, to stage a peer that is dead, busy, silent or
 * talking nonsense. Where separate processes or users matter, the tests start the probe program
 * and count the words it prints. The last test covers the choice of the folder itself.
 */
#include "app/single_instance.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvalen::test {
namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because GoogleTest's ASSERT macros need that.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // The encoded path must fit into sun_path with its closing zero, as strcpy does not check the
    // length.
    sockaddr_un address() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        return address;
    }

    // Bound but not listening: what a copy that died leaves behind.
    int boundSocket() const
    {
        // Bind creates the socket file, and closing the descriptor does not remove it. The caller
        // owns the descriptor.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un bound = address();
        EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
        return socket;
    }

    // -1 when the listener's queue is full.
    int connectedSocket() const
    {
        // Non-blocking, so that connecting to a full queue fails at once instead of hanging the
        // test.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un peer = address();
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
            return socket;
        ::close(socket);
        return -1;
    }

    // The inode number tells whether the file at the path is still the same one, which its mere
    // existence would not.
    ino_t socketFile() const
    {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        return status.st_ino;
    }

    // Has to stay ahead of the two members below, whose initialisers use it.
    QTemporaryDir folder;
    QString path = folder.filePath("corvalen.socket");
    QString here = folder.path();
};

TEST_F(SingleInstanceTest, SecondCopyHandsOffToTheFirstWhichShowsAndRemovesItsSocketOnExit)
{
    {
        SingleInstance first(here);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        ASSERT_FALSE(first.handOffToRunningCopy());

        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file type bits that stat puts in the same field.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "only the user may connect";

        SingleInstance second(here);
        EXPECT_TRUE(second.handOffToRunningCopy());
        // wait() runs the event loop and is true only for a signal that arrives meanwhile, not for
        // one already counted.
        ASSERT_TRUE(shown.wait());
        EXPECT_EQ(shown.count(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SingleInstanceTest, SocketLeftByACopyThatDiedIsReplaced)
{
    ::close(boundSocket());
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(here);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    EXPECT_FALSE(first.handOffToRunningCopy());
    // A handover needs a listener, so this shows that the leftover file was replaced by a working
    // socket and not merely ignored.
    EXPECT_TRUE(SingleInstance(here).handOffToRunningCopy());
    EXPECT_TRUE(shown.wait());
}

TEST_F(SingleInstanceTest, BusyCopyIsNeitherWaitedOnLongNorTakenOver)
{
    // A copy that accepts nothing: once its queue is full, a blocking connect would wait for ever.
    const int busy = boundSocket();
    ASSERT_EQ(::listen(busy, 0), 0);
    std::vector<int> queued;
    // Even a backlog of 0 lets some connections queue, so clients are added until one is refused;
    // 16 bounds the loop where that never happens.
    for (int client = connectedSocket(); client >= 0 && queued.size() < 16; client = connectedSocket())
        queued.push_back(client);
    const ino_t before = socketFile();

    QElapsedTimer clock;
    clock.start();
    SingleInstance instance(here);
    // False although another copy exists: one that cannot be reached in time is not worth failing
    // to start for, and the inode check below shows that its socket is left alone.
    EXPECT_FALSE(instance.handOffToRunningCopy());
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_EQ(socketFile(), before) << "the busy copy's socket must stay";
    for (const int client : queued)
        ::close(client);
    ::close(busy);
}

TEST_F(SingleInstanceTest, PeersThatSendNothingOrSomethingElseNeitherBlockNorShow)
{
    SingleInstance first(here);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    ASSERT_FALSE(first.handOffToRunningCopy());

    const int silent = connectedSocket();
    const int stranger = connectedSocket();
    ASSERT_GE(silent, 0);
    ASSERT_GE(stranger, 0);
    // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would end the whole test
    // program.
    ASSERT_EQ(::send(stranger, "hello\n", 6, MSG_NOSIGNAL), 6);
    ::close(connectedSocket()); // gone before it says anything
    // Gives the first copy's event loop time to deal with all three peers before the count is
    // read.
    QTest::qWait(50);
    EXPECT_EQ(shown.count(), 0);

    // Two of the odd peers are still connected here, so a real handover must get through beside
    // them.
    EXPECT_TRUE(SingleInstance(here).handOffToRunningCopy());
    ASSERT_TRUE(shown.wait());
    ::close(silent);
    ::close(stranger);
    QTest::qWait(50);
    // Exactly one: the pause before it would let a late signal from the other peers show up.
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceTest, HolderThatCannotListenIsNotJoinedAndNothingButASocketIsRemoved)
{
    struct Case {
        const char* name;
        QString folder;
    };
    // 120 characters alone exceed sun_path, which holds 108 bytes on Linux, wherever the temporary
    // folder lies.
    const QString tooLong = folder.filePath(QString(120, QLatin1Char('s')));
    QDir().mkpath(tooLong);
    writeFile(path, "not a socket");
    const Case cases[] = {{"a path too long for a socket", tooLong}, {"a file in the socket's place", here}};
    for (const Case& c : cases) {
        SingleInstance first(c.folder);
        EXPECT_FALSE(first.handOffToRunningCopy()) << c.name << ": runs on alone";
        // The first copy has no socket to answer on, yet the second start still gives way, so two
        // copies never run side by side.
        EXPECT_TRUE(SingleInstance(c.folder, std::chrono::milliseconds(300)).handOffToRunningCopy()) << c.name;
    }
    EXPECT_EQ(readFile(path), "not a socket");
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceGiveOneRunningCopy)
{
    // Which start wins depends on timing, so the race is repeated.
    for (int pair = 0; pair < 10; ++pair) {
        QProcess starts[2];
        // The holder stays until the other hands over, however late that start comes.
        for (QProcess& start : starts)
            start.start(CORVALEN_SINGLE_INSTANCE_PROBE, {here, "15000"});
        QByteArray said;
        for (QProcess& start : starts) {
            // Longer than the 15 seconds a holder stays: if both ran on, they would end by
            // themselves and the counts below would report it.
            ASSERT_TRUE(start.waitForFinished(20000));
            said += start.readAllStandardOutput();
        }
        EXPECT_EQ(said.count("running\n"), 1) << pair << ": " << said.toStdString();
        EXPECT_EQ(said.count("handed over\n"), 1) << pair;
        EXPECT_EQ(said.count("shown\n"), 1) << pair;
    }
}

TEST(SingleInstancePeerTest, ListenerOfAnotherUserIsNotObeyed)
{
    if (::geteuid() != 0 || !QFile::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root to start a copy as another user";
    // A folder others can write into, as an untrusted runtime folder would be.
    if (!test::userCanRun(65534, 65534, CORVALEN_SINGLE_INSTANCE_PROBE))
        GTEST_SKIP() << "the build lies where the unprivileged user cannot reach it";
    QTemporaryDir shared("/tmp/corvalen-peer-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    // Qt's permission flags use one hexadecimal digit each for owner, user, group and others, so
    // 0x7777 is mode 0777.
    QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777));
    QProcess stranger;
    stranger.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        CORVALEN_SINGLE_INSTANCE_PROBE, shared.path(), "1500"});
    ASSERT_TRUE(stranger.waitForReadyRead(10000));
    // Taking this line out of the buffer leaves only later output for the final check, where
    // "shown" would appear.
    ASSERT_EQ(stranger.readLine(), "running\n");

    SingleInstance instance(shared.path(), std::chrono::milliseconds(300));
    // The result does not matter here, only whether the other process reacts.
    instance.handOffToRunningCopy();
    ASSERT_TRUE(stranger.waitForFinished(10000));
    EXPECT_EQ(stranger.readAll(), "") << "the other user's copy was told to show itself";
}

TEST(SingleInstanceFolderTest, RuntimeFolderIsTrustedOnlyWhenItIsOurs)
{
    QTemporaryDir scratch;
    // The expected fallback carries the user's number: for user 1000 it ends in "/corvalen-1000".
    const QString own = QDir::tempPath() + "/corvalen-" + QString::number(::geteuid());
    struct Case {
        const char* name;
        // A function, so that each folder is made only when its case runs.
        std::function<QString()> runtime;
        bool trusted;
    };
    // The mode given to mkdir is cut down by the umask, so chmod sets the exact one afterwards.
    const auto folderWithMode = [&](const char* name, mode_t mode) {
        const QString path = scratch.filePath(name);
        ::mkdir(QFile::encodeName(path).constData(), 0700);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    std::vector<Case> cases = {
        {"ours, 0700", [&] { return folderWithMode("private", 0700); }, true},
        {"others may enter", [&] { return folderWithMode("open", 0755); }, false},
        {"a link to a private folder", [&] {
             // The target would pass by itself, so only the link can be the reason for refusal.
             const QString link = scratch.filePath("link");
             QFile::link(folderWithMode("target", 0700), link);
             return link;
         }, false},
    };
    // Giving a folder to another user takes root, so the case is added only then.
    if (::geteuid() == 0)
        cases.push_back({"another user's", [&] {
                             const QString path = folderWithMode("theirs", 0700);
                             EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                             return path;
                         }, false});
    for (const Case& c : cases) {
        const QString runtime = c.runtime();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(SingleInstance::standardFolder(), c.trusted ? runtime : own) << c.name;
    }
    qunsetenv("XDG_RUNTIME_DIR");
    // The test never creates this folder; standardFolder is relied on to have done so in the
    // refused cases. lstat looks at the entry itself and would not follow a link.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
} // namespace corvalen::test
