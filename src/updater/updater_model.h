#pragma once

#include "net/http_client.h"
#include "updater/update_manifest.h"
#include "updater/updater_config.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <optional>

class QSaveFile;

namespace corvalen {

class DefaultsStore;

// The application's one updater: checks the feed at launch and on demand, downloads an offered
// release archive with progress, installs it off the main thread and turns every outcome into the
// phase that the update sheet shows. Main thread only.
//
//     UpdaterModel& updater = UpdaterModel::shared();
//     connect(&updater, &UpdaterModel::sheetVisibleChanged, ...);   // show or hide the UpdateSheet
//     updater.autoCheckAtLaunch();                                  // each time the window is shown
class UpdaterModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sheetVisible READ sheetVisible NOTIFY sheetVisibleChanged)
    Q_PROPERTY(bool autoCheckEnabled READ autoCheckEnabled WRITE setAutoCheckEnabled NOTIFY autoCheckEnabledChanged)

public:
    struct Phase {
        enum class Kind { checking, available, downloading, installing, handOff, failed, idle, upToDate };

        Kind kind = Kind::idle;
        bool manual = false;                     // checking
        std::optional<UpdateManifest> manifest;  // available, downloading, installing
        double fraction = 0;                     // downloading, 0 to 1
        QString message;                         // handOff, failed

        static Phase idle() { return {}; }
        static Phase checking(bool manual) { return {Kind::checking, manual, {}, 0, {}}; }
        static Phase available(const UpdateManifest& m) { return {Kind::available, false, m, 0, {}}; }
        static Phase downloading(const UpdateManifest& m, double f) { return {Kind::downloading, false, m, f, {}}; }
        static Phase installing(const UpdateManifest& m) { return {Kind::installing, false, m, 0, {}}; }
        static Phase handOff(const QString& text) { return {Kind::handOff, false, {}, 0, text}; }
        static Phase failed(const QString& text) { return {Kind::failed, false, {}, 0, text}; }
        static Phase upToDate() { return {Kind::upToDate, false, {}, 0, {}}; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    static constexpr double launchCheckInterval = 21600; // seconds

    // Registers true as the automatic-check default and reads the setting.
    explicit UpdaterModel(DefaultsStore& defaults, UpdaterConfig config = UpdaterConfig::standard(),
                          QObject* parent = nullptr);
    ~UpdaterModel() override;

    // The one updater, on the standard defaults store; made on first use, after the QApplication.
    static UpdaterModel& shared();

    const Phase& phase() const { return m_phase; }
    // False while idle and during an automatic check; true in every other phase.
    bool sheetVisible() const;
    bool autoCheckEnabled() const { return m_autoCheckEnabled; }
    void setAutoCheckEnabled(bool enabled);

    // The running bundle's version (its MANIFEST), else the application's, else "0".
    QString localVersion() const;
    QUrl appcastURL() const;
    QUrl downloadPageURL() const { return m_config.downloadPageURL; }
    bool devOverride() const;
    const UpdaterConfig& config() const { return m_config; }

    // Checks quietly 2 s later when automatic checks are on, the running copy is the maker's (or
    // CORVALEN_UPDATE_DEV is "1") and the last check is more than six hours ago.
    void autoCheckAtLaunch();
    // "Check for Updates…".
    void checkManually();
    // "Install Update": downloads, then installs and relaunches.
    void install(const UpdateManifest& manifest);
    // "Skip This Version".
    void skip(const UpdateManifest& manifest);
    // "Later", "OK", "Close": nothing while downloading or installing.
    void dismiss();
    // "Open Download Page".
    void openDownloadPage();

    // The model's own steps set the phase; the sheet's tests and pictures set one directly.
    void setPhase(Phase phase);

Q_SIGNALS:
    void phaseChanged(const corvalen::UpdaterModel::Phase& phase);
    void sheetVisibleChanged(bool visible);
    void autoCheckEnabledChanged(bool enabled);

private:
    struct InstallOutcome {
        enum class Kind { installed, handOff, failed } kind;
        QString message;
    };

    void checkIfDue();
    bool isCheckTimeDue() const;
    void checkIfTimeHasCome();
    void check(bool manual);
    void finishCheck(const HttpClient::Response& response, bool manual);
    HttpClient* http();
    void offer(const UpdateManifest& manifest, bool manual);
    void performInstall(const UpdateManifest& manifest);
    void downloadArchive(const UpdateManifest& manifest);
    void finishDownload(const HttpClient::Response& response, QSaveFile* file, const UpdateManifest& manifest);
    void downloadSignature(const UpdateManifest& manifest, const QString& archivePath);
    void showProgress(qint64 received, qint64 total);
    void installArchive(const UpdateManifest& manifest, const QString& archivePath);
    void finishInstall(const InstallOutcome& outcome);
    QByteArray userAgent() const;

    DefaultsStore& m_defaults;
    UpdaterConfig m_config;
    Phase m_phase;
    bool m_autoCheckEnabled = true;
    std::unique_ptr<HttpClient> m_http; // made at the first check
    QThreadPool m_installPool;
};

} // namespace corvalen
