/*
 * Exercises the updater on real bundles: releases are built by the make-release script, signed
 * with minisign, packed with tar or libarchive, and handed to UpdateInstaller or UpdaterCore. The
 * outcome is judged by the error message and by what is then on disk: the version in the installed
 * manifest, the entries beside it, the Trash and the temporary folder. Each test has a fixture
 * with its own folder, keys and a sleeping process that plays the running application. A
 * relaunched copy reports back through a marker file whose path travels in the environment. Tests
 * that install put a running copy in place first.
 */
#include "updater/update_installer.h"

#include "updater/bundle_manifest.h"
#include "updater/release_archive.h"
#include "updater/install_hand_off.h"
#include "updater/updater_core.h"
#include "updater/updater_error.h"
#include "support/unprivileged.h"
#include "support/http_test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvalen {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The release maker, the signature comments and the updater's configuration share this identifier;
// a bundle that carries another one is refused.
const QString bundleID = QStringLiteral("com.example.corvalen.test");

// Runs a program to its end; fails the test when it does not exit with status 0.
QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Merged channels put the tool's error text into the failure message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(180000);
    const QByteArray output = process.readAll();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed tool therefore marks the test as failed, but the caller goes on with whatever output
    // there was.
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << ": " << output.toStdString();
    return output;
}

// A file that is missing or unreadable reads as empty. Tests that poll the marker rely on this,
// since it may not exist yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any content the file had. With no permissions given, the mode of an existing file
// stays, and a new file gets the default one. A failed ASSERT leaves this helper but does not stop
// the calling test.
void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// Hidden and system entries are included so that dot-named leftovers, broken links and pipes show
// up as well. Sorting by name gives ElementsAre a fixed order to compare with.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One entry of a hand-made archive.
struct ArchiveItem {
    // The order matters: writeArchive uses these values as indexes into its table of libarchive
    // file types.
    enum Type { file, folder, symlink, fifo, hardlink } type;
    QString path;
    QByteArray data; // a file's bytes, a link's target
};

// Writes through libarchive directly, so that an entry can carry paths and link targets which a
// packing tool might strip or refuse, such as ../escaped.
void writeArchive(const QString& path, const QList<ArchiveItem>& items)
{
    archive* writer = archive_write_new();
    archive_write_add_filter_xz(writer);
    archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.toLocal8Bit().constData()), ARCHIVE_OK);
    for (const ArchiveItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.toUtf8().constData());
        // In the order of ArchiveItem::Type. A hard link has no file type of its own in a tar
        // archive: it is a regular entry with a link target, set further down.
        const int types[] = {AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO, AE_IFREG};
        archive_entry_set_filetype(entry, types[item.type]);
        archive_entry_set_perm(entry, item.type == ArchiveItem::folder ? 0755 : 0644);
        if (item.type == ArchiveItem::symlink)
            archive_entry_set_symlink(entry, item.data.constData());
        if (item.type == ArchiveItem::hardlink)
            archive_entry_set_hardlink(entry, item.data.constData());
        // The size is part of the entry's header, so it must be set before the header is written;
        // the data written afterwards has to match it.
        if (item.type == ArchiveItem::file)
            archive_entry_set_size(entry, item.data.size());
        archive_write_header(writer, entry);
        if (item.type == ArchiveItem::file)
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// GoogleTest builds a new fixture for each test, so keys, releases and the installed copy are not
// shared between tests.
class UpdateInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Two key pairs: config() names the key of maker as the accepted one, while other signs
        // releases that must be refused. -W makes a secret key without a password, so that signing
        // never stops at a prompt.
        for (const QString& name : {QStringLiteral("maker"), QStringLiteral("other")})
            runTool("minisign", {"-G", "-W", "-f", "-p", keyPath(name, "pub"), "-s", keyPath(name, "sec")});
        ASSERT_TRUE(QDir().mkpath(installParent));
        // Its process id is passed to the installer as that of the running application. A test can
        // then decide when the application ends by killing this process, without ending itself.
        sleeper.start("sleep", {"60"});
        ASSERT_TRUE(sleeper.waitForStarted());
        // Set in this process so that children inherit it, including the copy that the updater
        // relaunches.
        qputenv("CORVALEN_TEST_MARKER", marker().toUtf8());
        qputenv("XZ_OPT", "-1"); // the sanitizer build's executables are large
    }

    // Waiting after the kill lets the process end before its QProcess is destroyed. The swap
    // switch is cleared here because two tests set it, and the environment would carry it into the
    // tests after them.
    void TearDown() override
    {
        sleeper.kill();
        sleeper.waitForFinished();
        qunsetenv("CORVALEN_UPDATE_DEV_SWAP");
    }

    QString keyPath(const QString& name, const QString& kind) const { return root.filePath("keys/" + name + "." + kind); }
    QByteArray publicKey(const QString& name) const { return readFile(keyPath(name, "pub")); }
    QString marker() const { return root.filePath("marker.txt"); }
    QString runningApp() const { return installParent + "/Corvalen"; }

    // A shell script standing in for the application: it notes its version on the marker file.
    QString scriptFor(const QString& version)
    {
        // The version is written into the script now, while $0 is filled in by the shell when it
        // runs. The marker line thus tells which version ran and from what path.
        const QString path = root.filePath("corvalen-" + version + ".sh");
        writeFile(path, "#!/bin/sh\necho \"relaunched " + version.toUtf8() + " $0\" >> \"$CORVALEN_TEST_MARKER\"\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Runs scripts/make-release; returns the archive and sets the feed record it printed.
    QString makeRelease(const QString& version, const QString& key = "maker", const QString& binary = {},
                        const QString& identifier = bundleID, const QString& urlBase = "http://127.0.0.1/")
    {
        // The counter gives each release its own folder, so a test may build the same version more
        // than once.
        const QString out = root.filePath("releases/" + QString::number(++m_releases));
        // The build folder's modules go in too: the bundled program reaches the network through one.
        QStringList arguments{"--version", version, "--identifier", identifier, "--out", out, "--url-base", urlBase,
                              "--binary", binary.isEmpty() ? scriptFor(version) : binary,
                              "--build", CORVALEN_BUILD_DIR};
        // An empty key name leaves the release unsigned.
        if (!key.isEmpty())
            arguments << "--secret-key" << keyPath(key, "sec");
        // Overwritten by each call: a test that serves the feed must read it after building the
        // release it wants to offer.
        feedRecord = runTool(CORVALEN_MAKE_RELEASE, arguments);
        return out + "/Corvalen-" + version + ".tar.xz";
    }

    // Signs an archive as make-release does; returns its path.
    QString signArchive(const QString& archive, const QString& version = "2.0", const QString& key = "maker")
    {
        // The trusted comment given with -t is covered by the signature, so the identifier and
        // version in it cannot be altered without breaking it. The signature lies beside the
        // archive, under its name with .minisig added.
        runTool("minisign", {"-S", "-s", keyPath(key, "sec"), "-m", archive, "-x", archive + ".minisig", "-t",
                             "corvalen-release " + bundleID + " " + version});
        return archive;
    }

    // The archive unpacked, changed by the function, packed again and signed by the maker.
    QString repacked(const QString& archive, const std::function<void(const QString& bundle)>& change,
                     const QString& version = "2.0")
    {
        const QString folder = root.filePath("repack/" + QString::number(++m_releases));
        QDir().mkpath(folder);
        runTool("tar", {"-xJf", archive, "-C", folder});
        // The callback changes the bundle before the archive is signed again. The archive
        // signature is then good, and a refusal must come from the checks on the contents.
        change(folder + "/Corvalen");
        const QString result = folder + ".tar.xz";
        runTool("tar", {"-cJf", result, "-C", folder, "Corvalen"});
        return signArchive(result, version);
    }

    // Unpacks a complete signed release as the running copy. installParent must exist, since tar
    // does not create the folder given with -C.
    void installRunning(const QString& version = "1.0")
    {
        runTool("tar", {"-xJf", makeRelease(version), "-C", installParent});
    }

    // Starts from the standard settings and points them at this fixture. openUrl records addresses
    // instead of opening them on the desktop; it captures the fixture, so the configuration must
    // not outlive the test.
    UpdaterConfig config()
    {
        UpdaterConfig config = UpdaterConfig::standard();
        config.publicKey = publicKey("maker");
        config.bundleID = bundleID;
        config.runningExecutable = runningApp() + "/bin/corvalen";
        config.processId = sleeper.processId();
        config.openUrl = [this](const QUrl& url) { opened.append(url); };
        return config;
    }

    // Read from the manifest on disk at each call, so it shows what is installed at that moment.
    // Empty when no manifest can be read.
    QString runningVersion() const
    {
        const std::optional<BundleManifest> manifest = BundleManifest::read(runningApp());
        return manifest ? manifest->version() : QString();
    }

    // The temporary folder is the private one that the test program's main sets through TMPDIR, so
    // folders of other programs or of a real updater do not appear here.
    QStringList mountFolders() const
    {
        return QDir::temp().entryList({"corvalen-update-mnt-*"}, QDir::AllEntries | QDir::Hidden);
    }

    // The message of what the installation threw; empty when it returned.
    QString installFails(const QString& archive, const UpdaterConfig& with, const QString& offered = "2.0",
                         const QString& running = "1.0")
    {
        // An exception that is not a UserError is let through and fails the test. Work that the
        // installer posts to mainThread runs only once the test lets events be processed, hence
        // the waits on opened.
        try {
            UpdateInstaller(with, &mainThread).verifyAndStage(archive, offered, running);
        } catch (const UserError& error) {
            return error.message();
        }
        return {};
    }

    QTemporaryDir root;
    // The quote, the dollar sign and the spaces are there on purpose: a path that reaches a shell
    // without proper quoting would break. It is initialised from root, so it must stay declared
    // after it.
    QString installParent = root.filePath("it's a $HOME dir");
    QProcess sleeper; // the process the relaunch waiter waits for
    // What the latest makeRelease call printed.
    QByteArray feedRecord;
    QList<QUrl> opened;
    QObject mainThread; // the hand-off's context
    int m_releases = 0;
};

TEST_F(UpdateInstallerTest, MakeReleaseSignsAManifestOfEveryFileAndPrintsTheFeedRecord)
{
    const QString archive = makeRelease("2.0");
    const QString folder = root.filePath("unpacked");
    QDir().mkpath(folder);
    runTool("tar", {"-xJf", archive, "-C", folder});
    // An exact list: a further entry at the top of the bundle fails here, whereas the checks on
    // the manifest's entries ask only that the named files are present.
    EXPECT_THAT(entriesOf(folder + "/Corvalen"), ElementsAre("MANIFEST", "MANIFEST.minisig", "bin", "lib", "share"));
    const std::optional<BundleManifest> manifest = BundleManifest::read(folder + "/Corvalen");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->identifier(), bundleID);
    EXPECT_EQ(manifest->version(), "2.0");
    EXPECT_THAT(manifest->entries().keys(), Contains("bin/corvalen"));
    EXPECT_THAT(manifest->entries().keys(), Contains("lib/corvalen/libcorvalen_network.so"));
    EXPECT_THAT(manifest->entries().keys(), Contains("share/applications/corvalen.desktop"));
    EXPECT_THAT(manifest->entries().keys(), Contains("share/icons/hicolor/scalable/apps/corvalen.svg"));
    EXPECT_EQ(manifest->entries().value("bin/corvalen").mode, 0755);
    EXPECT_NO_THROW(UpdaterCore::verifyTeamSignature(folder + "/Corvalen", publicKey("maker"), bundleID));
    // minisign itself agrees, and the archive's own signature names the bundle and the version.
    runTool("minisign", {"-V", "-p", keyPath("maker", "pub"), "-m", folder + "/Corvalen/MANIFEST"});
    EXPECT_THAT(runTool("minisign", {"-V", "-p", keyPath("maker", "pub"), "-m", archive}).toStdString(),
                HasSubstr(("Trusted comment: corvalen-release " + bundleID + " 2.0").toStdString()));
    // The record is compared byte for byte, order and spacing included, apart from white space at
    // its ends. The size must be that of the finished archive.
    EXPECT_EQ(feedRecord.trimmed(), QByteArray(R"({"version": "2.0", "url": "http://127.0.0.1/Corvalen-2.0.tar.xz", "sizeBytes": )")
                                        + QByteArray::number(QFileInfo(archive).size()) + "}");
}

TEST_F(UpdateInstallerTest, GoodArchiveIsSwappedInAndRelaunchedOnceTheOldProcessEnds)
{
    installRunning("1.0");
    const QString pid = QString::number(sleeper.processId());
    // A plain file stands under the very name that this installation, with the same process id,
    // needs for its staged copy.
    writeFile(installParent + "/.Corvalen.staged-" + pid, "left over from an earlier run");
    // An old copy left by an earlier process with the same id, read-only inside, must not block the swap.
    const QString leftover = installParent + "/.Corvalen.old-" + pid;
    // Without write permission on the inner folder, an ordinary user cannot delete what it holds
    // until the permission is given back.
    QDir().mkpath(leftover + "/share");
    QFile::setPermissions(leftover + "/share", QFile::ReadOwner | QFile::ExeOwner);
    // With a link inside, which the staged copy must keep as a link.
    const QString archive = repacked(makeRelease("2.0"), [&](const QString& bundle) {
        ASSERT_TRUE(QFile::link("bin/corvalen", bundle + "/corvalen"));
        // A link's line holds the word link, its target and its path, separated by tabs. Without
        // it the link would be an unlisted entry.
        writeFile(bundle + "/MANIFEST", readFile(bundle + "/MANIFEST") + "link\tbin/corvalen\tcorvalen\n");
        // The manifest has changed, so its signature must be made again before the bundle is
        // packed.
        runTool("minisign", {"-S", "-s", keyPath("maker", "sec"), "-m", bundle + "/MANIFEST", "-x", bundle + "/MANIFEST.minisig"});
    });
    ASSERT_EQ(installFails(archive, config()), "");

    EXPECT_EQ(runningVersion(), "2.0");
    // symLinkTarget() gives an absolute path, so the relative target bin/corvalen must now resolve
    // inside the installed copy and no longer in the folder where it was packed.
    EXPECT_EQ(QFileInfo(runningApp() + "/corvalen").symLinkTarget(), runningApp() + "/bin/corvalen");
    EXPECT_THAT(entriesOf(installParent), ElementsAre("Corvalen"));
    EXPECT_EQ(readFile(runningApp() + "/bin/corvalen"), readFile(root.filePath("corvalen-2.0.sh")));
    EXPECT_TRUE(QFileInfo(runningApp() + "/bin/corvalen").isExecutable());
    // The replaced copy is moved to the Trash and not deleted. XDG_DATA_HOME points into the test
    // program's own folder, so the user's Trash is not touched.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/.Corvalen.old-" + pid;
    EXPECT_EQ(BundleManifest::read(trash)->version(), "1.0");
    EXPECT_THAT(mountFolders(), IsEmpty());

    // Half a second with the old process still alive: a relaunch that did not wait would have
    // written the marker by then.
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(marker())) << "the waiter must wait for the process";
    sleeper.kill();
    // The relaunched copy may still be writing its line when the file appears.
    const QByteArray relaunched = "relaunched 2.0 " + runningApp().toUtf8() + "/bin/corvalen\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()) && readFile(marker()) == relaunched; }, 10000))
        << readFile(marker()).toStdString();
}

TEST_F(UpdateInstallerTest, ArchiveThatFailsItsCheckLeavesTheRunningCopyAlone)
{
    installRunning("1.0");
    struct Case {
        const char* name;
        // A function and not a path, so that each archive is built only when the loop reaches its
        // row.
        std::function<QString()> archive;
        QString message;
        // Most rows offer 2.0. The two rows about versions that are not newer offer the archive's
        // own version, so that they fail by comparison with the running copy and not because
        // archive and offer differ.
        QString offered = "2.0";
    };
    // The three openings tell the stages apart: a signature or its requirements, and an archive
    // that cannot be unpacked. Messages are compared by their beginning, so a row may leave out a
    // tail that varies, such as a key.
    const QString rejected = "The downloaded app failed signature verification: ";
    const QString unsatisfied = rejected + "requirement not satisfied (";
    const QString unreadable = "The update's disk image could not be opened: ";
    // Signed like a genuine release, so that it gets past the archive signature and fails on what
    // it holds.
    const auto handMade = [&](const char* name, const QList<ArchiveItem>& items) {
        const QString p = root.filePath(name);
        writeArchive(p, items);
        return signArchive(p);
    };
    const Case cases[] = {
        {"tampered file", [&] { return repacked(makeRelease("2.0"), [](const QString& b) { writeFile(b + "/bin/corvalen", "#!/bin/sh\nrm -rf ~\n"); }); },
         unsatisfied + "bin/corvalen was changed)"},
        {"unlisted file", [&] { return repacked(makeRelease("2.0"), [](const QString& b) {
             // The bundle is signed again as an archive, but its manifest is not extended, so the
             // new file counts as unlisted.
             QDir().mkpath(b + "/share"); writeFile(b + "/share/data", "x");
         }); },
         unsatisfied + "share/data is not in the manifest)"},
        {"file removed", [&] { return repacked(makeRelease("2.0"), [](const QString& b) { QFile::remove(b + "/bin/corvalen"); }); },
         unsatisfied + "files listed in the manifest are missing)"},
        {"manifest edited", [&] { return repacked(makeRelease("2.0"), [](const QString& b) {
             // Raises the version without renewing MANIFEST.minisig, so the manifest no longer
             // matches its signature although the archive around it is properly signed.
             writeFile(b + "/MANIFEST", readFile(b + "/MANIFEST").replace("version\t2.0", "version\t9.0"));
         }); },
         unsatisfied + "the manifest does not match its signature)"},
        {"link out of the bundle", [&] { return repacked(makeRelease("2.0"), [](const QString& b) {
             // Caught while unpacking, before the manifest is compared, hence the message about
             // the archive.
             QFile::link("/etc/passwd", b + "/bin/passwd");
         }); },
         unreadable + "the archive holds a link out of its folder (Corvalen/bin/passwd)"},
        {"archive changed after signing", [&] {
             const QString a = makeRelease("2.0");
             // One extra byte after signing is enough: the signature covers the whole file.
             writeFile(a, readFile(a) + "x");
             return a;
         }, unsatisfied + "the archive does not match its signature)"},
        {"wrong key", [&] { return makeRelease("2.0", "other"); }, unsatisfied + "signed with key "},
        {"unsigned", [&] { return makeRelease("2.0", ""); }, rejected + "could not read code signature (not signed)"},
        {"another identifier", [&] { return makeRelease("2.0", "maker", {}, "com.example.other"); },
         unsatisfied + "identifier com.example.other, not " + bundleID + ")"},
        {"downgrade", [&] { return makeRelease("0.9"); }, unsatisfied + "version 0.9 is not newer than the running 1.0)", "0.9"},
        {"replay of the running version", [&] { return makeRelease("1.0"); },
         unsatisfied + "version 1.0 is not newer than the running 1.0)", "1.0"},
        {"older archive under a newer feed record", [&] { return makeRelease("1.5"); },
         unsatisfied + "the archive is version 1.5, not the offered 2.0)"},
        {"no app", [&] { return handMade("empty.tar.xz", {{ArchiveItem::file, "README", "hi"}}); },
         "The downloaded disk image did not contain the app."},
        {"not an archive", [&] { const QString p = root.filePath("junk.tar.xz"); writeFile(p, "junk"); return signArchive(p); }, unreadable},
    };
    // The rows share one installed copy, so each round also checks that the refusal changed
    // nothing: same version, nothing left beside it, no temporary folder.
    for (const Case& c : cases) {
        const QString message = installFails(c.archive(), config(), c.offered);
        EXPECT_THAT(message.toStdString(), StartsWith(c.message.toStdString())) << c.name;
        EXPECT_EQ(runningVersion(), "1.0") << c.name;
        EXPECT_THAT(entriesOf(installParent), ElementsAre("Corvalen")) << c.name;
        EXPECT_THAT(mountFolders(), IsEmpty()) << c.name;
    }
    // A refused archive must not be handed to the user for manual installation either.
    EXPECT_THAT(opened, IsEmpty());
}

TEST_F(UpdateInstallerTest, SignedLinksMustResolveInsideTheBundle)
{
    const QString folder = root.filePath("unpacked");
    QDir().mkpath(folder);
    runTool("tar", {"-xJf", makeRelease("2.0"), "-C", folder});
    const QString bundle = folder + "/Corvalen";
    // The untouched manifest. Each row appends its links to these bytes, so that rows do not build
    // on one another.
    const QByteArray manifest = readFile(bundle + "/MANIFEST");
    struct Link {
        const char* path;
        const char* target;
    };
    struct Case {
        const char* name;
        QList<Link> links;
        QString refusal; // empty: accepted
    };
    // The chain shows why links must be followed and not just read. As text, bin/here/../.. is the
    // bundle's root. But here points to bin itself, so the first .. reaches the root and the
    // second leaves the bundle.
    const Case cases[] = {
        {"absolute", {{"bin/passwd", "/etc/passwd"}}, "bin/passwd links outside the app"},
        {"a chain that reads inside but leads out", {{"bin/here", "."}, {"bin/up", "here/../.."}}, "bin/up links outside the app"},
        {"inside", {{"bin/manifest", "../MANIFEST"}, {"bin/here", "."}, {"bin/again", "here/corvalen"}}, {}},
    };
    for (const Case& c : cases) {
        QByteArray listed = manifest;
        for (const Link& link : c.links) {
            // Creating a link fails when the name is taken, so an earlier entry of that name goes
            // first.
            QFile::remove(bundle + "/" + link.path);
            ASSERT_TRUE(QFile::link(link.target, bundle + "/" + link.path)) << c.name;
            listed += QByteArray("link\t") + link.target + "\t" + link.path + "\n";
        }
        writeFile(bundle + "/MANIFEST", listed);
        // Links are listed and the manifest is signed correctly in every row, so the place they
        // lead to is the one thing left to refuse.
        runTool("minisign", {"-S", "-s", keyPath("maker", "sec"), "-m", bundle + "/MANIFEST", "-x", bundle + "/MANIFEST.minisig"});
        QString refusal;
        try {
            UpdaterCore::verifyTeamSignature(bundle, publicKey("maker"), bundleID);
        } catch (const UpdaterError& error) {
            refusal = error.detail();
        }
        EXPECT_EQ(refusal, c.refusal.isEmpty() ? QString() : "requirement not satisfied (" + c.refusal + ")") << c.name;
        // Removes the links themselves, not their targets, which brings the bundle back to the
        // state the next row expects.
        for (const Link& link : c.links)
            QFile::remove(bundle + "/" + link.path);
    }
}

TEST_F(UpdateInstallerTest, CopyUnpackedByItsUserMayBeLessPermissiveButNoMore)
{
    const QString archive = makeRelease("2.0");
    struct Case {
        const char* name;
        std::function<void(const QString& bundle)> change;
        QString refusal;
    };
    // The umask takes 0755 down to 0700, and that is accepted. The other rows show the limits:
    // write permission for others is too much, and the owner's right to execute must be neither
    // lost nor gained.
    const Case cases[] = {
        {"unpacked under umask 077", [](const QString&) {}, {}},
        {"a file others may write", [](const QString& b) { QFile::setPermissions(b + "/share/applications/corvalen.desktop", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther); },
         "share/applications/corvalen.desktop has other permissions"},
        {"the program no longer executable", [](const QString& b) { QFile::setPermissions(b + "/bin/corvalen", QFile::ReadOwner | QFile::WriteOwner); },
         "bin/corvalen has other permissions"},
        {"a data file made executable", [](const QString& b) { QFile::setPermissions(b + "/share/applications/corvalen.desktop", QFile::ReadOwner | QFile::ExeOwner); },
         "share/applications/corvalen.desktop has other permissions"},
    };
    for (const Case& c : cases) {
        const QString folder = root.filePath("user/" + QString::number(++m_releases));
        QDir().mkpath(folder);
        // As the user's own tar does it, which root's would not: the modes through the umask.
        runTool("/bin/sh", {"-c", "umask 077 && tar --no-same-permissions -xJf \"$0\" -C \"$1\"", archive, folder});
        // Confirms that the umask took effect; otherwise the first row would only test a bundle
        // with its full permissions.
        ASSERT_EQ(QFileInfo(folder + "/Corvalen/bin/corvalen").permissions() & (QFile::ReadGroup | QFile::ExeOther), 0) << c.name;
        c.change(folder + "/Corvalen");
        QString refusal;
        try {
            UpdaterCore::verifyTeamSignature(folder + "/Corvalen", publicKey("maker"), bundleID);
        } catch (const UpdaterError& error) {
            refusal = error.detail();
        }
        EXPECT_EQ(refusal, c.refusal.isEmpty() ? QString() : "requirement not satisfied (" + c.refusal + ")") << c.name;
    }
}

TEST_F(UpdateInstallerTest, UnsafeArchiveEntriesAreRefusedBeforeTheyAreWritten)
{
    installRunning("1.0");
    // Each archive begins with this harmless program, so it does contain the app and the entries
    // after it are what must cause the refusal.
    const ArchiveItem app{ArchiveItem::file, "Corvalen/bin/corvalen", "#!/bin/sh\n"};
    const auto small = [](int n) { return ArchiveItem{ArchiveItem::file, "Corvalen/f" + QString::number(n), "x"}; };
    struct Case {
        const char* name;
        QList<ArchiveItem> items;
        const char* detail;
    };
    // An absolute path in the temporary folder, used as an entry's name in one row. After each row
    // it is checked that nothing was written there.
    const QString outside = QDir::temp().filePath("escaped");
    const Case cases[] = {
        {"dot-dot", {app, {ArchiveItem::file, "../escaped", "x"}}, "a path out of its folder (../escaped)"},
        {"inner dot-dot", {app, {ArchiveItem::file, "Corvalen/../../escaped", "x"}}, "a path out of its folder"},
        {"absolute path", {app, {ArchiveItem::file, outside, "x"}}, "an absolute path"},
        {"absolute link", {app, {ArchiveItem::symlink, "Corvalen/etc", "/etc"}}, "a link out of its folder (Corvalen/etc)"},
        {"outward link", {app, {ArchiveItem::symlink, "Corvalen/up", "../../escaped"}}, "a link out of its folder"},
        {"through a link", {app, {ArchiveItem::symlink, "Corvalen/here", "."}, {ArchiveItem::file, "Corvalen/here/x", "x"}},
         "writes through a link (Corvalen/here/x)"},
        {"hard link to a link", {app, {ArchiveItem::symlink, "Corvalen/etc", "."},
                                          {ArchiveItem::hardlink, "Corvalen/passwd", "Corvalen/etc"}},
         "a hard link out of its folder (Corvalen/passwd)"},
        {"hard link through a link", {app, {ArchiveItem::symlink, "Corvalen/here", "."},
                                      {ArchiveItem::hardlink, "Corvalen/x", "Corvalen/here/bin/corvalen"}},
         "a hard link out of its folder (Corvalen/x)"},
        {"absolute hard link", {app, {ArchiveItem::hardlink, "Corvalen/passwd", "/etc/passwd"}}, "an absolute path (/etc/passwd)"},
        {"pipe", {app, {ArchiveItem::fifo, "Corvalen/pipe", {}}}, "a device or pipe"},
        {"one file too large", {app, {ArchiveItem::file, "Corvalen/big", QByteArray(160, 'x')}}, "a file larger than 150 bytes (Corvalen/big)"},
        {"too large", {app, {ArchiveItem::file, "Corvalen/a", QByteArray(120, 'x')}, {ArchiveItem::file, "Corvalen/b", QByteArray(120, 'x')}},
         "larger than 200 bytes"},
        {"too many entries", {app, small(1), small(2), small(3), small(4), small(5)}, "more than 5 entries"},
    };
    UpdaterConfig limited = config();
    // At most 200 bytes in total, 150 for one file, and 5 entries. One file of 160 breaks the
    // second limit. Two of 120 each pass it but make 240 together, over the first. The app and
    // five small files make 6 entries.
    limited.archiveLimits = {200, 150, 5};
    for (const Case& c : cases) {
        const QString archive = root.filePath(QString("bad-%1.tar.xz").arg(c.name));
        writeArchive(archive, c.items);
        // The archive is signed by the accepted key, so the refusal must come from its entries: a
        // good signature does not excuse an unsafe path.
        const QString message = installFails(signArchive(archive), limited);
        EXPECT_THAT(message.toStdString(), StartsWith("The update's disk image could not be opened: ")) << c.name;
        EXPECT_THAT(message.toStdString(), HasSubstr(c.detail)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(outside)) << c.name;
        EXPECT_THAT(mountFolders(), IsEmpty()) << c.name;
        EXPECT_EQ(runningVersion(), "1.0") << c.name;
    }
}

TEST_F(UpdateInstallerTest, UnsignedRunningCopyHandsTheArchiveOverUnlessTheSwapSwitchIsOn)
{
    installRunning("1.0");
    // Without this file the running copy counts as unsigned, although its contents are unchanged.
    QFile::remove(runningApp() + "/MANIFEST.minisig");
    const QString archive = makeRelease("2.0");
    // A hand-over also arrives as an exception, told apart from a failure by its message.
    EXPECT_EQ(installFails(archive, config()), UpdateInstaller::handOffMessage);
    EXPECT_EQ(runningVersion(), "1.0");
    EXPECT_THAT(entriesOf(installParent), ElementsAre("Corvalen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
    // What is opened is the folder that holds the archive, not the archive itself.
    EXPECT_THAT(opened, ElementsAre(QUrl::fromLocalFile(QFileInfo(archive).path())));

    qputenv("CORVALEN_UPDATE_DEV_SWAP", "1");
    // The same archive and the same unsigned copy as above, so the switch alone accounts for the
    // different result.
    EXPECT_EQ(installFails(archive, config()), "");
    EXPECT_EQ(runningVersion(), "2.0");
}

TEST_F(UpdateInstallerTest, ExecutableOutsideABundleIsHandedOver)
{
    // The switch is on, and the hand-over must happen all the same: it waives the signature of the
    // running copy, not the need for a bundle to replace.
    qputenv("CORVALEN_UPDATE_DEV_SWAP", "1");
    UpdaterConfig buildTree = config();
    buildTree.runningExecutable = root.filePath("build/bin/corvalen");
    EXPECT_EQ(installFails(makeRelease("2.0"), buildTree), UpdateInstaller::handOffMessage);
    // The posted opening runs here, not in a later test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
}

TEST_F(UpdateInstallerTest, ReadOnlyParentFolderHandsTheArchiveOver)
{
    if (::geteuid() == 0) {
        // Root may write into any folder: this case runs again as an unprivileged user.
        if (!QFile::exists("/usr/bin/setpriv") || ::getpwnam("nobody") == nullptr)
            GTEST_SKIP() << "no unprivileged user to run as; the rule itself is tested in InPlaceRule";
        // Placed under /tmp by name, because the test program's own temporary folder is open to
        // its owner alone and the unprivileged user could not enter it.
        QTemporaryDir shared("/tmp/corvalen-nobody-XXXXXX");
        ASSERT_TRUE(shared.isValid());
        // In Qt's flags each hexadecimal digit is one class (owner, user, group, other), and 7
        // means read, write and execute. The other user can therefore work in this folder.
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777));
        const passwd* nobody = ::getpwnam("nobody");
        if (!test::userCanRun(nobody->pw_uid, nobody->pw_gid, QCoreApplication::applicationFilePath()))
            GTEST_SKIP() << "the build lies where the unprivileged user cannot reach it";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
            environment.insert(name, shared.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program, limited to this one test. In the child the user id is not
        // 0, so it takes the path below the block.
        child.start("/usr/bin/setpriv", {"--reuid=" + QString::number(nobody->pw_uid), "--regid=" + QString::number(nobody->pw_gid),
                                         "--clear-groups", QCoreApplication::applicationFilePath(),
                                         "--gtest_filter=UpdateInstallerTest.ReadOnlyParentFolderHandsTheArchiveOver"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code is not enough: a run whose filter matches nothing, or whose test is
        // skipped, also ends with 0. This line appears only when one test really passed.
        EXPECT_THAT(output.toStdString(), HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    installRunning("1.0");
    // Read and enter, but no write: nothing can be created or renamed next to the running copy,
    // which a swap needs.
    QFile::setPermissions(installParent, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(installFails(makeRelease("2.0"), config()), UpdateInstaller::handOffMessage);
    // Write permission comes back before the fixture ends, as the temporary folder could not be
    // removed otherwise.
    QFile::setPermissions(installParent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(runningVersion(), "1.0");
}

// The id of a process that has ended.
qint64 endedProcessId()
{
    QProcess process;
    process.start("true", {});
    process.waitForFinished();
    return process.processId() ? process.processId() : 999999;
}

TEST_F(UpdateInstallerTest, SwapCutOffBetweenItsStepsIsMendedByTheNextStartOfEitherCopy)
{
    // Where the file system cannot exchange in one step, a kill between the two moves leaves only these.
    for (const QString started : {"old", "staged"}) {
        // Both rounds use the same folder, so it is emptied to keep the first round's copies out
        // of the second.
        ReleaseArchive::removeFolder(installParent);
        QDir().mkpath(installParent);
        const QString pid = QString::number(endedProcessId());
        installRunning("1.0");
        const QString staged = installParent + "/.Corvalen.staged-" + pid;
        QDir().mkpath(root.filePath("stage"));
        runTool("tar", {"-xJf", makeRelease("2.0"), "-C", root.filePath("stage")});
        ASSERT_TRUE(QDir().rename(root.filePath("stage/Corvalen"), staged));
        // Now both copies lie under their dot names and there is no Corvalen folder, which is the
        // state between the two moves.
        ASSERT_TRUE(QDir().rename(runningApp(), installParent + "/.Corvalen.old-" + pid));

        UpdaterConfig next = config();
        // The user may start either of the two remaining copies, so the sweep must find the proper
        // place from the path of a copy that does not have the usual name.
        next.runningExecutable = installParent + "/.Corvalen." + started + "-" + pid + "/bin/corvalen";
        // The id of a living process, different from the one in the folder names, so that the
        // leftovers belong to an earlier run.
        next.processId = QCoreApplication::applicationPid();
        UpdateInstaller(next, &mainThread).sweepLeftovers();

        // The old version comes back in both rounds, even when the newer staged copy is the one
        // that was started.
        EXPECT_EQ(runningVersion(), "1.0") << started.toStdString();
        EXPECT_NO_THROW(UpdaterCore::verifyTeamSignature(runningApp(), publicKey("maker"), bundleID));
        // The staged copy that runs stays until it ends.
        EXPECT_EQ(QFileInfo::exists(staged), started == "staged");
    }
}

TEST_F(UpdateInstallerTest, LeftoversOfKilledInstallsAreSweptAtTheNextStart)
{
    installRunning("1.0");
    const QString dead = QString::number(endedProcessId());
    const QString alive = QString::number(sleeper.processId());
    // Makes a folder that cannot simply be deleted: neither it nor its inner folder is writable,
    // so the sweep has to restore permissions as it goes.
    const auto readOnlyFolder = [](const QString& path) {
        QDir().mkpath(path + "/inner");
        writeFile(path + "/inner/file", "x");
        QFile::setPermissions(path + "/inner", QFile::ReadOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    };
    const QString killedMount = QDir::temp().filePath("corvalen-update-mnt-killed");
    const QString liveMount = QDir::temp().filePath("corvalen-update-mnt-live");
    readOnlyFolder(killedMount);
    QDir().mkpath(liveMount);
    // An exclusive lock on the folder marks it as being in use. flock belongs to the open file,
    // not to the process, so the sweep meets the lock even though it runs in this same process.
    const int held = ::open(QFile::encodeName(liveMount).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    readOnlyFolder(installParent + "/.Corvalen.staged-" + dead);
    readOnlyFolder(installParent + "/.Corvalen.old-" + dead);
    QDir().mkpath(installParent + "/.Corvalen.staged-" + alive);
    // Has the same form and a dead process id but another application's name, so it must be left
    // alone.
    QDir().mkpath(installParent + "/.Other.staged-" + dead);

    UpdaterConfig next = config();
    next.processId = QCoreApplication::applicationPid();
    UpdateInstaller(next, &mainThread).sweepLeftovers();

    EXPECT_THAT(mountFolders(), ElementsAre("corvalen-update-mnt-live"));
    // Of the staged folders, the one whose process still runs and the one of another name remain;
    // those of the ended process are gone.
    EXPECT_THAT(entriesOf(installParent), ElementsAre(".Corvalen.staged-" + alive, ".Other.staged-" + dead, "Corvalen"));
    ::close(held);
    // Closing the descriptor released the lock, so the folder that was spared before is now
    // removed.
    UpdateInstaller(next, &mainThread).sweepLeftovers();
    EXPECT_THAT(mountFolders(), IsEmpty());
}

TEST(UpdateInstallerRuleTest, InPlaceRule)
{
    using Facts = UpdateInstaller::InPlaceFacts;
    struct Case {
        Facts facts;
        bool inPlace;
    };
    // The first row is the accepted one, and the rows after it each spoil one fact: an empty path,
    // one of the three flags, or a location on removable, mounted or image storage. The last row
    // shows that media counts only at the start of the path, not as a folder inside a home.
    const Case cases[] = {
        {{"/home/ana/Apps/Corvalen", false, true, true}, true},
        {{"", false, true, true}, false},
        {{"/home/ana/Apps/Corvalen", true, true, true}, false},
        {{"/home/ana/Apps/Corvalen", false, false, true}, false},
        {{"/home/ana/Apps/Corvalen", false, true, false}, false},
        {{"/media/ana/stick/Corvalen", false, true, true}, false},
        {{"/run/media/ana/stick/Corvalen", false, true, true}, false},
        {{"/mnt/Corvalen", false, true, true}, false},
        {{"/tmp/.mount_CorvaXy12/Corvalen", false, true, true}, false},
        {{"/home/ana/media/Corvalen", false, true, true}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateInstaller::canReplaceInPlace(c.facts), c.inPlace) << c.facts.bundlePath.toStdString();
}

TEST_F(UpdateInstallerTest, SwapWhoseSecondMoveFailsPutsTheRunningCopyBack)
{
    // Installed once for both ways of swapping. The second round can start only if the first
    // really put the copy back.
    installRunning("1.0");
    for (const auto steps : {UpdaterCore::SwapSteps::oneWhereSupported, UpdaterCore::SwapSteps::twoMoves}) {
        try {
            // Nothing exists at the staged path, so the move that should bring the new version in
            // has to fail.
            UpdaterCore::stagedSwap(runningApp(), installParent + "/.Corvalen.staged-1", 1, steps);
            FAIL() << "the swap must fail";
        } catch (const UpdaterError& error) {
            EXPECT_EQ(error.kind(), UpdaterError::Kind::swapFailed);
            EXPECT_THAT(error.message().toStdString(), StartsWith("The new version could not be moved into place: "));
        }
        EXPECT_EQ(runningVersion(), "1.0");
        // Neither a set-aside copy nor any other remainder may stay behind.
        EXPECT_THAT(entriesOf(installParent), ElementsAre("Corvalen"));
    }
}

TEST_F(UpdateInstallerTest, SwapInEitherWayLeavesTheNewCopyInPlaceAndTheOldAside)
{
    for (const auto steps : {UpdaterCore::SwapSteps::oneWhereSupported, UpdaterCore::SwapSteps::twoMoves}) {
        ReleaseArchive::removeFolder(installParent);
        QDir().mkpath(installParent);
        installRunning("1.0");
        const QString staged = installParent + "/.Corvalen.staged-7";
        QDir().mkpath(root.filePath("stage"));
        runTool("tar", {"-xJf", makeRelease("2.0"), "-C", root.filePath("stage")});
        ASSERT_TRUE(QDir().rename(root.filePath("stage/Corvalen"), staged));
        // The number passed in becomes part of the name for the old copy, and that path is
        // returned. The swap itself leaves the old copy beside the new one; it does not move it to
        // the Trash.
        EXPECT_EQ(UpdaterCore::stagedSwap(runningApp(), staged, 7, steps), installParent + "/.Corvalen.old-7");
        EXPECT_EQ(runningVersion(), "2.0");
        EXPECT_EQ(BundleManifest::read(installParent + "/.Corvalen.old-7")->version(), "1.0");
        EXPECT_THAT(entriesOf(installParent), ElementsAre(".Corvalen.old-7", "Corvalen"));
    }
}

TEST_F(UpdateInstallerTest, RunningBundlePreviousVersionUpdatesItselfOverTheNetwork)
{
    test::HttpTestServer server;
    ASSERT_TRUE(server.isListening());
    // The bundled program is the small relaunch helper and not a script, so a real updater model
    // does the checking, downloading and installing.
    runTool("tar", {"-xJf", makeRelease("1.0", "maker", CORVALEN_RELAUNCH_APP), "-C", installParent});
    // The server's address goes in as the base, so that the feed record names a download this
    // server can answer. Building 2.0 last also leaves its record in feedRecord for the reply
    // below.
    const QString archive = makeRelease("2.0", "maker", CORVALEN_RELAUNCH_APP, bundleID, server.url("/").toString());
    server.setReply("/feed.json", {200, feedRecord});
    server.setReply("/Corvalen-2.0.tar.xz", {200, readFile(archive), "application/x-xz"});
    // The updater needs the signature as well, served under the archive's address with .minisig
    // added.
    server.setReply("/Corvalen-2.0.tar.xz.minisig", {200, readFile(archive + ".minisig"), "text/plain"});

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets folders of its own, so its Trash and its temporary files can be checked
    // without traces from this process.
    const QString childTemp = root.filePath("child/tmp");
    for (const char* folder : {"config", "data", "tmp"})
        QDir().mkpath(root.filePath("child/") + folder);
    environment.insert("XDG_CONFIG_HOME", root.filePath("child/config"));
    environment.insert("XDG_DATA_HOME", root.filePath("child/data"));
    environment.insert("TMPDIR", childTemp);
    environment.insert("CORVALEN_UPDATE_FEED", server.url("/feed.json").toString());
    environment.insert("CORVALEN_UPDATE_DEV", "1");
    environment.insert("CORVALEN_UPDATE_AUTOINSTALL", "1");
    environment.insert("CORVALEN_TEST_PUBLIC_KEY", QString::fromUtf8(publicKey("maker")));
    environment.insert("CORVALEN_TEST_BUNDLE_ID", bundleID);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(runningApp() + "/bin/corvalen");
    ASSERT_TRUE(app.waitForStarted());
    // Taken while the process runs, because QProcess reports 0 once it has ended. The name of the
    // old copy in the Trash contains it.
    const QString oldPid = QString::number(app.processId());

    const QString executable = runningApp() + "/bin/corvalen";
    // The helper writes idle three seconds after its start if nothing is going on. Version 1.0 is
    // installing or gone by then, so the line is expected from 2.0, which finds no newer release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(marker()).contains("idle"); }, 60000)) << readFile(marker()).toStdString();
    // An exact match, so an ended line from a failed or handed-over update would show. Both starts
    // name the same path: the new version runs from the old one's place.
    EXPECT_EQ(readFile(marker()), "started 1.0 from " + executable.toUtf8() + "\nstarted 2.0 from " + executable.toUtf8() + "\nidle\n");
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(app.state() == QProcess::NotRunning || app.waitForFinished(5000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);

    EXPECT_EQ(runningVersion(), "2.0");
    EXPECT_THAT(entriesOf(installParent), ElementsAre("Corvalen"));
    EXPECT_THAT(entriesOf(root.filePath("child/data/Trash/files")), ElementsAre(".Corvalen.old-" + oldPid));
    // Only the downloaded archive and its signature stay in the temporary folder.
    const QStringList temporary = entriesOf(childTemp);
    // ASSERT, because the lines below use the first element and an empty list has none.
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_THAT(temporary.first().toStdString(), StartsWith("corvalen-update-"));
    EXPECT_THAT(entriesOf(childTemp + "/" + temporary.first()), ElementsAre("Corvalen-2.0.tar.xz", "Corvalen-2.0.tar.xz.minisig"));
}

} // namespace
} // namespace corvalen
