/*
 * Carries an update from the feed to an installed bundle as a chain of asynchronous steps, with
 * m_phase as the shared state that decides what may start next. A check fetches and decodes the
 * feed, and offer decides whether to present the result. An accepted offer downloads the archive,
 * then its signature, and hands both to UpdateInstaller on a pool of one thread, whose outcome
 * returns to the model's thread and becomes a phase. Automatic checks fall back to idle when they
 * fail or find nothing to offer, while manual ones report it.
 */
#include "updater/updater_model.h"

#include "updater/bundle_manifest.h"
#include "updater/install_hand_off.h"
#include "updater/update_installer.h"
#include "updater/updater_core.h"
#include "updater/updater_environment.h"
#include "updater/updater_error.h"

#include "defaults/defaults.h"
#include "defaults/json_defaults_store.h"
#include "storage/file_operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

namespace corvalen {

namespace {

// Bounds the signature download as well as the feed; only the archive gets the longer limit.
constexpr int feedTimeoutMs = 20000;
constexpr int downloadTimeoutMs = 60000;
const QString networkModuleMissing = QStringLiteral("the network module could not be loaded");

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Why a transfer brought nothing to keep; empty when it succeeded.
QString transferFailure(const HttpClient::Response& response)
{
    const std::optional<int> status = response.status;
    // Without a status there was no answer to judge, so the transfer's own error is the reason.
    // With one, a bad status goes before the error text: a failed transfer with 404 gives
    // "unexpected server response (404)", while one that broke off after a 200 gives its error
    // text.
    if (!status && response.failed)
        return response.errorText;
    if (status && !isSuccess(*status))
        return QStringLiteral("unexpected server response (%1)").arg(*status);
    if (response.failed)
        return response.errorText;
    return {};
}

// The system's description of a failed write; empty when the file was written.
QString writeWhole(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file and puts it at the path only on commit, so a failed
    // write leaves no partial file under the final name.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return {};
    return file.errorString();
}

// The archive's file name from the URL's last path component; a name that is no file name gets one.
QString archiveFileName(const QUrl& url)
{
    // "." and ".." would name a folder once joined to the download path, so they are replaced just
    // like an empty name.
    const QString name = url.fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        return QStringLiteral("update.tar.xz");
    return name;
}

} // namespace

UpdaterModel::UpdaterModel(DefaultsStore& defaults, UpdaterConfig config, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_config(std::move(config))
{
    m_defaults.registerDefaults({{Defaults::updateAutoCheck, true}});
    m_autoCheckEnabled = m_defaults.boolean(Defaults::updateAutoCheck);
    // With one thread the pool's jobs run one after another, so the sweep, a launch signature
    // check and an install cannot work on the bundle at the same time.
    m_installPool.setMaxThreadCount(1);
    m_installPool.setThreadPriority(QThread::HighPriority);
    // Before any install, on the same thread: what a killed one left, and a bundle it left missing.
    m_installPool.start([config = m_config] { UpdateInstaller(config, nullptr).sweepLeftovers(); });
}

// The pool is the last member declared and so the first destroyed; its destructor waits for
// running jobs while the other members still exist.
UpdaterModel::~UpdaterModel() = default;

UpdaterModel& UpdaterModel::shared()
{
    // Deleted with the application object, before the static stores it uses.
    static UpdaterModel* updater = new UpdaterModel(JsonDefaultsStore::standard(), UpdaterConfig::standard(), qApp);
    return *updater;
}

bool UpdaterModel::sheetVisible() const
{
    switch (m_phase.kind) {
    case Phase::Kind::idle: return false;
    case Phase::Kind::checking: return m_phase.manual;
    default: return true;
    }
}

void UpdaterModel::setAutoCheckEnabled(bool enabled)
{
    if (enabled == m_autoCheckEnabled)
        return;
    m_autoCheckEnabled = enabled;
    m_defaults.setBoolean(Defaults::updateAutoCheck, enabled);
    Q_EMIT autoCheckEnabledChanged(enabled);
}

QString UpdaterModel::localVersion() const
{
    return m_config.runningVersion();
}

QUrl UpdaterModel::appcastURL() const
{
    return UpdaterEnvironment::appcastURL(m_config.builtInFeedURL);
}

bool UpdaterModel::devOverride() const
{
    return UpdaterEnvironment::devOverride();
}

void UpdaterModel::autoCheckAtLaunch()
{
    // Decided once the delay is over: telling the maker's copy hashes every file of the bundle, which
    // must not hold up the window being shown.
    QTimer::singleShot(m_config.launchCheckDelayMs, this, [this] { checkIfDue(); });
}

void UpdaterModel::checkIfDue()
{
    // The cheap tests first: the window is shown often, and a check is due only every few hours.
    if (!m_autoCheckEnabled || !isCheckTimeDue())
        return;
    // The override replaces only the test of the maker's signature; the switch and the interval
    // have already been applied.
    if (devOverride()) {
        checkIfTimeHasCome();
        return;
    }
    // Telling the maker's copy hashes every file of the bundle: off the main thread.
    QtConcurrent::run(&m_installPool, [config = m_config] {
        // The job works on its own copy of the configuration and touches no member of the model. A
        // copy that runs from no bundle, or whose signature is refused, gives false.
        const std::optional<QString> bundle = config.runningBundle();
        if (!bundle)
            return false;
        try {
            UpdaterCore::verifyTeamSignature(*bundle, config.publicKey, config.bundleID);
            return true;
        } catch (const UpdaterError&) {
            return false;
        }
    }).then(this, [this](bool isMakers) {
        // Runs on the model's thread, because then() was given the model as its context. A false
        // result ends the attempt silently, leaving the phase and the stored check time as they
        // were.
        if (isMakers)
            checkIfTimeHasCome();
    });
}

void UpdaterModel::checkIfTimeHasCome()
{
    // Tested again because time passes while the bundle is hashed: the user may have switched
    // automatic checks off, or another check may have stored a newer time. When two showings of
    // the window queue two signature checks, the second normally stops here.
    if (!m_autoCheckEnabled || !isCheckTimeDue())
        return;
    check(false);
}

bool UpdaterModel::isCheckTimeDue() const
{
    // The comparison is strict: exactly 21600 seconds after the last check nothing is due yet, at
    // 21601 it is.
    return m_config.now() - m_defaults.real(Defaults::updateFeedLastCheck) > launchCheckInterval;
}

void UpdaterModel::checkManually()
{
    // Goes past the switch, the interval and the signature test, which apply to launch checks
    // only; the phase test in check still holds.
    check(true);
}

void UpdaterModel::install(const UpdateManifest& manifest)
{
    performInstall(manifest);
}

void UpdaterModel::skip(const UpdateManifest& manifest)
{
    // One version is remembered at a time, so skipping another replaces it. The value is read back
    // in offer.
    m_defaults.setString(Defaults::updateSkippedVersion, manifest.version);
    setPhase(Phase::idle());
}

void UpdaterModel::dismiss()
{
    // The running transfer or job would go on and set later phases anyway, and an idle phase would
    // let check start a second chain beside it.
    if (m_phase.kind == Phase::Kind::downloading || m_phase.kind == Phase::Kind::installing)
        return;
    setPhase(Phase::idle());
}

void UpdaterModel::openDownloadPage()
{
    if (m_config.downloadPageURL.isValid() && !m_config.downloadPageURL.isEmpty())
        m_config.openUrl(m_config.downloadPageURL);
    setPhase(Phase::idle());
}

void UpdaterModel::setPhase(Phase phase)
{
    // Visibility is taken before the phase changes, so that sheetVisibleChanged is sent only when
    // it flips, whereas phaseChanged is sent on each call. Going from idle to an automatic check
    // sends no visibility change; going on from there to available sends true.
    const bool wasVisible = sheetVisible();
    m_phase = std::move(phase);
    Q_EMIT phaseChanged(m_phase);
    if (sheetVisible() != wasVisible)
        Q_EMIT sheetVisibleChanged(sheetVisible());
}

void UpdaterModel::check(bool manual)
{
    using Kind = Phase::Kind;
    // A check starts only from a resting phase and is otherwise ignored, so it cannot replace an
    // offer on show, a download or an install.
    if (m_phase.kind != Kind::idle && m_phase.kind != Kind::upToDate && m_phase.kind != Kind::failed)
        return;
    setPhase(Phase::checking(manual));
    // Stored before the outcome is known, so a failed check counts too and the next automatic one
    // waits the full interval instead of retrying at each showing of the window.
    m_defaults.setReal(Defaults::updateFeedLastCheck, m_config.now());
    const QUrl feed = appcastURL();
    if (feed.isEmpty()) {
        setPhase(manual ? Phase::failed(UpdaterError::badAppcast().message()) : Phase::idle());
        return;
    }
    HttpClient* client = http();
    if (!client) {
        setPhase(manual ? Phase::failed(networkModuleMissing) : Phase::idle());
        return;
    }
    const HttpClient::Request request{feed, {{"User-Agent", userAgent()}}, HttpClient::Cache::alwaysNetwork,
                                      feedTimeoutMs};
    client->get(request,
                {[this, manual](const HttpClient::Response& response) { finishCheck(response, manual); }, {}, {}});
}

HttpClient* UpdaterModel::http()
{
    // When create() gives null, m_http stays empty and the next call tries again. Callers that may
    // be the first to need the client must test the result.
    if (!m_http)
        m_http = HttpClient::create();
    return m_http.get();
}

void UpdaterModel::finishCheck(const HttpClient::Response& response, bool manual)
{
    const std::optional<int> status = response.status;
    if (!status && response.failed) {
        setPhase(manual ? Phase::failed(response.errorText) : Phase::idle());
        return;
    }
    // A status outside 200 to 299 is handled like a feed that cannot be decoded: the body of a 404
    // is not looked at, and a manual check shows the bad feed message.
    const std::optional<UpdateManifest> manifest =
        (!status || isSuccess(*status)) ? UpdaterCore::decodeManifest(response.body) : std::nullopt;
    if (!manifest) {
        setPhase(manual ? Phase::failed(UpdaterError::badAppcast().message()) : Phase::idle());
        return;
    }
    offer(*manifest, manual);
}

void UpdaterModel::offer(const UpdateManifest& manifest, bool manual)
{
    const std::optional<QString> skipped = m_defaults.string(Defaults::updateSkippedVersion);
    if (!UpdaterCore::shouldOffer(manifest, localVersion(), skipped, m_config.osVersion, manual)) {
        setPhase(manual ? Phase::upToDate() : Phase::idle());
        return;
    }
    setPhase(Phase::available(manifest));
    // The zero timer lets the current callback return to the event loop before the download
    // starts, and listeners see the available phase first.
    if (devOverride() && UpdaterEnvironment::autoInstall())
        QTimer::singleShot(0, this, [this, manifest] { performInstall(manifest); });
}

void UpdaterModel::performInstall(const UpdateManifest& manifest)
{
    // Set before the transfer starts, since showProgress ignores reports in any other phase. The
    // catch below covers only what is thrown while the download is being set up; later failures
    // arrive through finishDownload.
    setPhase(Phase::downloading(manifest, 0));
    try {
        downloadArchive(manifest);
    } catch (const UserError& error) {
        setPhase(Phase::failed(error.message()));
    }
}

void UpdaterModel::downloadArchive(const UpdateManifest& manifest)
{
    // A fresh folder for each attempt keeps a retry from meeting the files of an earlier one, and
    // gives the signature a place beside the archive.
    const QString folder = QDir::temp().filePath(QStringLiteral("corvalen-update-")
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces));
    FileOperations::createFolder(folder);
    // Three owners in turn: the early exits below delete the file by hand, finishDownload disposes
    // of it after a transfer, and the parent deletes it if the model goes first.
    auto* file = new QSaveFile(folder + u'/' + archiveFileName(manifest.url), this);
    if (!file->open(QIODevice::WriteOnly)) {
        const QString reason = file->errorString();
        delete file;
        throw UpdaterError::downloadFailed(reason);
    }
    HttpClient* client = http();
    if (!client) {
        delete file;
        throw UpdaterError::downloadFailed(networkModuleMissing);
    }
    HttpClient::Request request{manifest.url, {{"User-Agent", userAgent()}}, HttpClient::Cache::preferNetwork,
                                downloadTimeoutMs};
    // Pieces are written to disk as they arrive. The result of these writes is not looked at here,
    // because QSaveFile remembers a write error and commit() then fails.
    client->get(request, {[this, file, manifest](const HttpClient::Response& response) {
                              finishDownload(response, file, manifest);
                          },
                          [this](qint64 received, qint64 total) { showProgress(received, total); },
                          [file](const QByteArray& piece) { file->write(piece); }});
}

void UpdaterModel::showProgress(qint64 received, qint64 total)
{
    // An unknown size comes as a total of zero or less and leaves the last fraction standing,
    // which also avoids dividing by zero. Otherwise 30 of 120 bytes gives 0.25, and a count beyond
    // the total is held at 1.
    if (m_phase.kind != Phase::Kind::downloading || !m_phase.manifest || total <= 0)
        return;
    setPhase(Phase::downloading(*m_phase.manifest, std::clamp(double(received) / double(total), 0.0, 1.0)));
}

void UpdaterModel::finishDownload(const HttpClient::Response& response, QSaveFile* file,
                                  const UpdateManifest& manifest)
{
    // Deletion waits for the event loop, so the error text and the file name can still be read
    // from the object below.
    file->deleteLater();
    QString failure = transferFailure(response);
    // Writes whatever the response still holds; an empty body writes 0 bytes, which is no error.
    // After a failed transfer neither the write nor the commit is tried, so the archive does not
    // appear under its final name.
    if (failure.isEmpty() && (file->write(response.body) < 0 || !file->commit()))
        failure = file->errorString();
    if (!failure.isEmpty()) {
        file->cancelWriting();
        setPhase(Phase::failed(UpdaterError::downloadFailed(failure).message()));
        return;
    }
    downloadSignature(manifest, file->fileName());
}

// The archive's signature, "<url>.minisig", beside it.
void UpdaterModel::downloadSignature(const UpdateManifest& manifest, const QString& archivePath)
{
    // Only the path is extended, so a query stays in place: "/r/app.tar.xz?k=1" becomes
    // "/r/app.tar.xz.minisig?k=1".
    QUrl url = manifest.url;
    url.setPath(url.path() + QStringLiteral(".minisig"));
    HttpClient::Request request{url, {{"User-Agent", userAgent()}}, HttpClient::Cache::preferNetwork, feedTimeoutMs};
    // The client needs no null test here, since the archive has just come through it. The
    // signature is saved under the archive's path plus ".minisig", the name verifyRelease reads.
    http()->get(request, {[this, manifest, archivePath](const HttpClient::Response& response) {
                              QString failure = transferFailure(response);
                              if (failure.isEmpty())
                                  failure = writeWhole(archivePath + QStringLiteral(".minisig"), response.body);
                              if (!failure.isEmpty())
                                  setPhase(Phase::failed(UpdaterError::downloadFailed(failure).message()));
                              else
                                  installArchive(manifest, archivePath);
                          },
                          {},
                          {}});
}

void UpdaterModel::installArchive(const UpdateManifest& manifest, const QString& archivePath)
{
    setPhase(Phase::installing(manifest));
    // Copies for the worker thread. The running version is read now, before the installer can
    // change the bundle that it may be read from.
    const UpdaterConfig config = m_config;
    const QString running = localVersion();
    // The pool is this object's, so the installer's posted hand-off never outlives it.
    QtConcurrent::run(&m_installPool, [this, config, archivePath, offered = manifest.version, running] {
        // Exceptions become plain outcome values here, so finishInstall alone turns them into
        // phases. A hand-off is caught ahead of the errors because it ends in a phase of its own,
        // not in failed.
        try {
            UpdateInstaller(config, this).verifyAndStage(archivePath, offered, running);
            return InstallOutcome{InstallOutcome::Kind::installed, {}};
        } catch (const InstallHandOff& handOff) {
            return InstallOutcome{InstallOutcome::Kind::handOff, handOff.message()};
        } catch (const UserError& error) {
            return InstallOutcome{InstallOutcome::Kind::failed, error.message()};
        } catch (const std::exception& error) {
            return InstallOutcome{InstallOutcome::Kind::failed, QString::fromLocal8Bit(error.what())};
        }
    }).then(this, [this](const InstallOutcome& outcome) { finishInstall(outcome); });
}

void UpdaterModel::finishInstall(const InstallOutcome& outcome)
{
    switch (outcome.kind) {
    case InstallOutcome::Kind::installed:
        // Hides the sheet before the application is asked to quit.
        setPhase(Phase::idle());
        m_config.quitApplication();
        return;
    case InstallOutcome::Kind::handOff:
        setPhase(Phase::handOff(outcome.message));
        return;
    case InstallOutcome::Kind::failed:
        setPhase(Phase::failed(outcome.message));
        return;
    }
}

QByteArray UpdaterModel::userAgent() const
{
    return "Corvalen/" + localVersion().toUtf8();
}

} // namespace corvalen
