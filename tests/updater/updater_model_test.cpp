/*
 * Drives an updater model from check to offer, download and failure against a local HTTP server, a
 * temporary folder and a JSON settings file. The fixture swaps the clock, the opening of addresses
 * and quitting for its own members, so tests can read what the model asked for. A test sets the
 * server's replies, the config and the stored settings first, then builds the model with makeModel
 * and calls it. Results arrive through the event loop, so tests wait on the phase or on the
 * server's request count, and the fixture records the emitted phases for checks of their order.
 */
#include "updater/updater_model.h"

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"
#include "support/http_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

namespace corvalen {
namespace {

using test::HttpTestServer;
using Kind = UpdaterModel::Phase::Kind;

// Sets environment variables for one test and takes them away again.
class ScopedEnvironment {
public:
    // The names are kept as pointers, not copied text, so they must outlive this object, as string
    // literals do. The vector is needed because the list's own array ends with the constructor
    // call.
    ScopedEnvironment(std::initializer_list<const char*> names)
        : m_names(names)
    {
        for (const char* name : m_names)
            qputenv(name, "1");
    }
    ~ScopedEnvironment()
    {
        for (const char* name : m_names)
            qunsetenv(name);
    }

private:
    std::vector<const char*> m_names;
};

// Joins the JSON by hand without escaping the version. The extra text lands right after the
// address's closing quote, so it must start with a comma: `, "minSystemVersion": "13"` becomes a
// third member of the object.
QByteArray feed(const char* version, const QUrl& url, const QByteArray& extra = {})
{
    return QByteArray(R"({"version": ")") + version + R"(", "url": ")" + url.toEncoded() + '"' + extra + '}';
}

class UpdaterModelTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The bin folder is made but not the
    // program in it; signRunningCopy writes that for the tests that need it.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(server.isListening());
        // An unsigned bundle of version 1.0 as the running copy.
        ASSERT_TRUE(QDir().mkpath(folder.filePath("Corvalen/bin")));
        QFile manifest(folder.filePath("Corvalen/MANIFEST"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("corvalen-manifest\t1\nidentifier\tcom.example.test\nversion\t1.0\n");
        // Closing flushes the buffered text, so the manifest is complete on disk before a model
        // can look at it.
        manifest.close();
        config.builtInFeedURL = server.url("/feed.json");
        config.downloadPageURL = QUrl("https://example.com/corvalen/");
        config.runningExecutable = folder.filePath("Corvalen/bin/corvalen");
        config.publicKey = {};
        // Fixed so that the feed asking for system 13 is refused whatever machine runs the tests.
        config.osVersion = "12";
        config.launchCheckDelayMs = 20;
        // Reads the member at the time of the call, so the model sees the fixture's fixed clock
        // and stored times can be compared exactly.
        config.now = [this] { return now; };
        config.openUrl = [this](const QUrl& url) { opened.append(url); };
        config.quitApplication = [this] { ++quits; };
    }

    // Replaces the model of an earlier call, so references to that one end here. The settings, the
    // server's request list and the recorded phases carry over, which lets one test run several
    // models in turn.
    UpdaterModel& makeModel()
    {
        model = std::make_unique<UpdaterModel>(defaults, config);
        // Connected after construction, so the list starts with the first phase change that
        // follows. The connection ends with the model that sends the signal.
        QObject::connect(model.get(), &UpdaterModel::phaseChanged,
                         [this](const UpdaterModel::Phase& phase) { phases.append(phase); });
        return *model;
    }

    // Runs the event loop while polling and returns at once if the phase already has this kind. A
    // phase that passes between two polls can be missed here, but the recorded list still has it.
    bool waitForKind(Kind kind, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return model->phase().kind == kind; }, timeoutMs);
    }

    // The phases' kinds in order, each repeat counted once.
    QList<Kind> kindsSeen() const
    {
        // Only neighbours are merged: downloading at 0, 0.5 and 1 gives one entry, while checking,
        // idle, checking gives three.
        QList<Kind> kinds;
        for (const UpdaterModel::Phase& phase : phases)
            if (kinds.isEmpty() || kinds.last() != phase.kind)
                kinds.append(phase.kind);
        return kinds;
    }

    // Waits past the launch delay and any request it may send.
    void settle() { QTest::qWait(config.launchCheckDelayMs + 300); }

    // Signs the running copy with a key of the test's as the maker's (or with another key), as
    // scripts/make-release would.
    void signRunningCopy(bool makers)
    {
        const QString bundle = folder.filePath("Corvalen");
        // Both key pairs are made on the first call and reused by later calls in the same test, as
        // the folder lasts that long. The option -W leaves the secret key without a password, so
        // minisign does not stop to ask for one.
        for (const char* key : {"maker", "other"}) {
            if (!QFile::exists(folder.filePath(QString(key) + ".sec"))) {
                ASSERT_EQ(QProcess::execute("minisign", {"-G", "-W", "-f", "-p", folder.filePath(QString(key) + ".pub"),
                                                         "-s", folder.filePath(QString(key) + ".sec")}), 0);
            }
        }
        QFile program(bundle + "/bin/corvalen");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // These bits are 755, the mode the manifest line below states: 7 for the owner, 5 for the
        // group and 5 for others. The bytes written above must likewise stay the same as those
        // hashed below.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QFile manifest(bundle + "/MANIFEST");
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("corvalen-manifest\t1\nidentifier\tcom.example.test\nversion\t1.0\nfile\t"
                       + QCryptographicHash::hash("#!/bin/sh\n", QCryptographicHash::Sha256).toHex()
                       + "\t755\tbin/corvalen\n");
        manifest.close();
        // The manifest must be closed by now, since minisign signs the bytes on disk.
        const QString key = folder.filePath(makers ? "maker.sec" : "other.sec");
        ASSERT_EQ(QProcess::execute("minisign", {"-S", "-s", key, "-m", bundle + "/MANIFEST", "-x", bundle + "/MANIFEST.minisig"}), 0);
        // The maker's public key goes into the config whichever key signed. With makers false the
        // bundle thus carries a well-formed signature by a key that does not match.
        QFile pub(folder.filePath("maker.pub"));
        ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
        config.publicKey = pub.readAll();
        config.bundleID = "com.example.test";
    }

    // The order of these members matters: the settings file's path comes from the folder, so the
    // folder must be built first. The model comes after the settings and the server and is
    // therefore destroyed before them.
    QTemporaryDir folder;
    JsonDefaultsStore defaults{folder.filePath("defaults.json")};
    HttpTestServer server;
    UpdaterConfig config = UpdaterConfig::standard();
    double now = 1'800'000'000;
    QList<QUrl> opened;
    int quits = 0;
    std::unique_ptr<UpdaterModel> model;
    QList<UpdaterModel::Phase> phases;
};

TEST_F(UpdaterModelTest, ManualCheckEndsInThePhaseTheFeedCallsFor)
{
    struct Case {
        const char* name;
        HttpTestServer::Reply reply;
        Kind kind;
        QString message;
    };
    const QUrl archive("https://example.com/Corvalen-2.0.tar.xz");
    // 1.0.0 counts as equal to the running 1.0. A newer version that needs system 13 reads as up
    // to date on system 12, and an empty version makes valid JSON an unreadable feed.
    const Case cases[] = {
        {"newer", {200, feed("2.0", archive)}, Kind::available, {}},
        {"same version", {200, feed("1.0.0", archive)}, Kind::upToDate, {}},
        {"needs a newer system", {200, feed("2.0", archive, R"(, "minSystemVersion": "13")")}, Kind::upToDate, {}},
        {"skipped but manual", {200, feed("2.0", archive)}, Kind::available, {}},
        {"404", {404, "gone", "text/plain"}, Kind::failed, "The update feed could not be read."},
        {"undecodable", {200, "{\"version\": \"\"}"}, Kind::failed, "The update feed could not be read."},
    };
    // Stored for the whole table, so the plain newer case also shows that a manual check offers a
    // skipped version.
    defaults.setString(Defaults::updateSkippedVersion, "2.0");
    for (const Case& c : cases) {
        server.setReply("/feed.json", c.reply);
        makeModel().checkManually();
        // Read before the event loop runs again, so checkManually itself must set the phase and
        // show the sheet. The true marks a manual check; an automatic one has false.
        EXPECT_EQ(model->phase(), UpdaterModel::Phase::checking(true)) << c.name;
        EXPECT_TRUE(model->sheetVisible()) << c.name;
        // Stops the test on a wrong phase, because the manifest read below exists only with an
        // offer.
        ASSERT_TRUE(waitForKind(c.kind)) << c.name;
        EXPECT_EQ(model->phase().message, c.message) << c.name;
        if (c.kind == Kind::available) {
            EXPECT_EQ(model->phase().manifest->url, archive) << c.name;
        }
    }
    const HttpTestServer::Request request = server.requests().value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent"), "Corvalen/1.0");
}

TEST_F(UpdaterModelTest, AutomaticCheckFailsSilentlyAndHonoursTheSkippedVersion)
{
    // The running copy is unsigned here, and without this switch the launch check would send no
    // request for it.
    const ScopedEnvironment dev{"CORVALEN_UPDATE_DEV"};
    struct Case {
        const char* name;
        HttpTestServer::Reply reply;
        std::optional<QString> skipped;
        Kind kind;
    };
    // Versions are compared by value, not as text: skipping 2.0 also silences 2.0.0, but 2.0.1 is
    // offered. Cases without a skipped version come first, since the loop does not remove a stored
    // one.
    const Case cases[] = {
        {"404", {404, "gone", "text/plain"}, {}, Kind::idle},
        {"same version", {200, feed("1.0", QUrl("https://e.com/a.tar.xz"))}, {}, Kind::idle},
        {"skipped", {200, feed("2.0.0", QUrl("https://e.com/a.tar.xz"))}, QString("2.0"), Kind::idle},
        {"newer than the skipped one", {200, feed("2.0.1", QUrl("https://e.com/a.tar.xz"))}, QString("2.0"), Kind::available},
    };
    for (const Case& c : cases) {
        server.setReply("/feed.json", c.reply);
        if (c.skipped)
            defaults.setString(Defaults::updateSkippedVersion, *c.skipped);
        // The clock stands still, so the time stored by the previous case would be zero seconds
        // old and hold back this check.
        defaults.remove(Defaults::updateFeedLastCheck);
        const qsizetype requestsBefore = server.requests().size();
        makeModel();
        QSignalSpy shown(model.get(), &UpdaterModel::sheetVisibleChanged);
        model->autoCheckAtLaunch();
        // A new model is idle too, so waiting for idle at once would pass before the check began.
        // The request proves it has started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > requestsBefore; }, 10000)) << c.name;
        // Checking until the answer is in.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->phase().kind == c.kind; }, 10000)) << c.name;
        EXPECT_EQ(shown.size(), c.kind == Kind::available ? 1 : 0) << c.name;
        // The time is stored even when the feed answers 404, so a failed check counts as a check.
        EXPECT_EQ(defaults.real(Defaults::updateFeedLastCheck), now) << c.name;
    }
}

TEST_F(UpdaterModelTest, LaunchCheckRunsOnlyWhenOnForTheMakersCopyAndMoreThanSixHoursAfterTheLast)
{
    server.setReply("/feed.json", {200, feed("1.0", QUrl("https://e.com/a.tar.xz"))});
    struct Case {
        const char* name;
        bool autoCheck;
        bool makers; // the running copy signed by the test's maker key
        bool dev;
        // Seconds before the fixture's clock; a negative value lies in the future, and an empty
        // one means no check is stored.
        std::optional<double> lastCheckAgo;
        bool requested;
    };
    // The limit itself is not enough: 6 × 3600 = 21600 seconds sends nothing, 21601 does. With
    // -3600 the last check lies an hour ahead, so the time passed is negative and no request goes
    // out.
    const Case cases[] = {
        {"the maker's copy, never checked", true, true, false, {}, true},
        {"six hours ago", true, true, false, 21600, false},
        {"a second more", true, true, false, 21601, true},
        {"clock set back", true, true, false, -3600, false},
        {"switched off", false, true, false, {}, false},
        {"not the maker's copy", true, false, false, {}, false},
        {"not the maker's copy, developer switch", true, false, true, {}, true},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the switch is gone again before the next case.
        std::optional<ScopedEnvironment> dev;
        if (c.dev)
            dev.emplace(std::initializer_list<const char*>{"CORVALEN_UPDATE_DEV"});
        // Must come before makeModel, as it puts the public key and the bundle's identifier into
        // the config.
        signRunningCopy(c.makers);
        defaults.remove(Defaults::updateFeedLastCheck);
        if (c.lastCheckAgo)
            defaults.setReal(Defaults::updateFeedLastCheck, now - *c.lastCheckAgo);
        defaults.setBoolean(Defaults::updateAutoCheck, c.autoCheck);
        const qsizetype requestsBefore = server.requests().size();
        makeModel().autoCheckAtLaunch();
        EXPECT_EQ(model->phase().kind, Kind::idle) << c.name; // the check waits for the delay
        if (c.requested)
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > requestsBefore; }, 10000)) << c.name;
        else
            settle();
        EXPECT_EQ(server.requests().size() > requestsBefore, c.requested) << c.name;
    }
}

TEST_F(UpdaterModelTest, ManualCheckDuringAnAutomaticOneDoesNothingAndNoSheetShows)
{
    const ScopedEnvironment dev{"CORVALEN_UPDATE_DEV"};
    server.setReply("/feed.json", {200, feed("1.0", QUrl("https://e.com/a.tar.xz"))});
    makeModel();
    QSignalSpy shown(model.get(), &UpdaterModel::sheetVisibleChanged);
    model->autoCheckAtLaunch();
    // The launch check first sits out its delay in the idle phase; the manual call has to fall
    // inside the running check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->phase().kind == Kind::checking; }, 5000));
    model->checkManually();
    EXPECT_EQ(model->phase(), UpdaterModel::Phase::checking(false));
    EXPECT_FALSE(model->sheetVisible());
    settle();
    EXPECT_EQ(model->phase().kind, Kind::idle);
    // One request in all shows that the manual check was neither sent alongside nor queued for
    // later.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(UpdaterModelTest, NoFeedAddressReadsAsAnUnreadableFeed)
{
    config.builtInFeedURL = QUrl();
    makeModel().checkManually();
    // No wait is needed: without an address the failure is set within the call.
    EXPECT_EQ(model->phase(), UpdaterModel::Phase::failed("The update feed could not be read."));
}

TEST_F(UpdaterModelTest, SheetButtonsLeaveTheOfferAndStoreTheSkippedVersion)
{
    server.setReply("/feed.json", {200, feed("2.0", QUrl("https://e.com/a.tar.xz"))});
    makeModel().checkManually();
    ASSERT_TRUE(waitForKind(Kind::available));
    // A copy, since dismiss replaces the phase that holds the manifest and skip needs it later.
    const UpdateManifest offered = *model->phase().manifest;
    model->dismiss();
    EXPECT_EQ(model->phase().kind, Kind::idle);
    // Dismissing puts the offer off without storing anything, unlike skip below.
    EXPECT_FALSE(defaults.string(Defaults::updateSkippedVersion));

    model->checkManually();
    ASSERT_TRUE(waitForKind(Kind::available));
    model->skip(offered);
    EXPECT_EQ(model->phase().kind, Kind::idle);
    EXPECT_EQ(defaults.string(Defaults::updateSkippedVersion), "2.0");

    server.setReply("/feed.json", {500, "down", "text/plain"});
    model->checkManually();
    ASSERT_TRUE(waitForKind(Kind::failed));
    model->openDownloadPage();
    EXPECT_EQ(model->phase().kind, Kind::idle);
    EXPECT_THAT(opened, ::testing::ElementsAre(QUrl("https://example.com/corvalen/")));
}

TEST_F(UpdaterModelTest, DownloadRefusedByTheServerFailsWithItsStatus)
{
    server.setReply("/feed.json", {200, feed("2.0", server.url("/Corvalen-2.0.tar.xz"))});
    makeModel().checkManually();
    ASSERT_TRUE(waitForKind(Kind::available));
    server.setReply("/Corvalen-2.0.tar.xz", {403, "no", "text/plain"});
    model->install(*model->phase().manifest);
    // The install call itself moves to downloading at fraction 0, before any answer can arrive.
    EXPECT_EQ(model->phase(), UpdaterModel::Phase::downloading(*phases.last().manifest, 0));
    ASSERT_TRUE(waitForKind(Kind::failed));
    EXPECT_EQ(model->phase().message, "The download failed: unexpected server response (403)");
    EXPECT_EQ(server.requests().last().header("User-Agent"), "Corvalen/1.0");
}

TEST_F(UpdaterModelTest, DownloadProgressReachesThePhaseAndDismissWaitsForTheEnd)
{
    // 4 << 20 is 4 MiB, which gives the download a chance to report progress in several steps.
    const QByteArray body(4 << 20, 'x'); // no archive: the installation fails once it is in place
    server.setReply("/feed.json", {200, feed("2.0", server.url("/Corvalen-2.0.tar.xz"))});
    server.setReply("/Corvalen-2.0.tar.xz", {200, body, "application/x-xz"});
    server.setReply("/Corvalen-2.0.tar.xz.minisig", {200, "not a signature", "text/plain"});
    makeModel().checkManually();
    ASSERT_TRUE(waitForKind(Kind::available));
    model->install(*model->phase().manifest);
    // A dismissal during the download changes nothing: the phase stays, the sheet stays up, and no
    // idle appears in the sequence checked below.
    model->dismiss();
    EXPECT_EQ(model->phase().kind, Kind::downloading);
    EXPECT_TRUE(model->sheetVisible());
    ASSERT_TRUE(waitForKind(Kind::failed));
    EXPECT_EQ(model->phase().message, "The downloaded app failed signature verification: could not read code "
                                      "signature (the signature file is damaged)");
    // The signature is fetched after the archive, from the archive's address with .minisig added.
    EXPECT_EQ(server.requests().last().path(), "/Corvalen-2.0.tar.xz.minisig");

    QList<double> fractions;
    for (const UpdaterModel::Phase& phase : phases)
        if (phase.kind == Kind::downloading)
            fractions.append(phase.fraction);
    EXPECT_THAT(kindsSeen(), ::testing::ElementsAre(Kind::checking, Kind::available, Kind::downloading, Kind::installing, Kind::failed));
    ASSERT_GE(fractions.size(), 2); // loopback may bring it all at once
    EXPECT_EQ(fractions.first(), 0.0);
    // Equal neighbours pass too, so a repeated progress value is fine but a falling one is not.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.last(), 1.0);
    EXPECT_EQ(quits, 0);
}

TEST_F(UpdaterModelTest, DeveloperAutoInstallGoesStraightOnToTheDownload)
{
    // The first variable lets the unsigned copy check at launch; the second takes the offer on to
    // the download without a call to install.
    const ScopedEnvironment dev{"CORVALEN_UPDATE_DEV", "CORVALEN_UPDATE_AUTOINSTALL"};
    server.setReply("/feed.json", {200, feed("2.0", server.url("/Corvalen-2.0.tar.xz"))});
    makeModel().autoCheckAtLaunch();
    ASSERT_TRUE(waitForKind(Kind::failed));
    // The server was given no reply for the archive, so the run ends in the download and never
    // reaches installing.
    EXPECT_THAT(kindsSeen(), ::testing::ElementsAre(Kind::checking, Kind::available, Kind::downloading, Kind::failed));
}

TEST_F(UpdaterModelTest, AutomaticCheckSettingIsStoredAtOnce)
{
    EXPECT_TRUE(makeModel().autoCheckEnabled());
    QSignalSpy changed(model.get(), &UpdaterModel::autoCheckEnabledChanged);
    model->setAutoCheckEnabled(false);
    EXPECT_EQ(changed.size(), 1);
    // A second store reads the same file while the first is still alive, which shows the value was
    // written by the setter and not on closing.
    EXPECT_EQ(JsonDefaultsStore(folder.filePath("defaults.json")).object(Defaults::updateAutoCheck), false);
    EXPECT_FALSE(makeModel().autoCheckEnabled());
}

} // namespace
} // namespace corvalen
