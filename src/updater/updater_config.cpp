/*
 * Gathers the updater's settings from build constants, the Qt application and the system, and
 * works out whether the running executable belongs to a release bundle. standard() needs the
 * application object to exist, because it asks it for the executable's path. runningBundle() reads
 * only the runningExecutable member and the disk, so it follows a replaced path as well.
 */
#include "updater/updater_config.h"

#include "updater/bundle_manifest.h"
#include "updater/release_archive.h"
#include "updater/updater_core.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

#include <unistd.h>

namespace corvalen {

namespace {

QUrl onWebsite(const QString& path)
{
    // The path must begin with a slash, as it is joined straight to the host.
    const QString host = QStringLiteral(CORVALEN_WEBSITE_HOST);
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host + path);
}

// Quits through the event loop, and leaves at once if that has not ended the process 2 s later.
void quitThenExit()
{
    // Armed before quit() so that the deadline counts from the request. _exit() runs no
    // destructors or exit handlers, so a hanging cleanup cannot hold it up.
    QTimer::singleShot(2000, [] { ::_exit(0); });
    QCoreApplication::quit();
}

} // namespace

UpdaterConfig UpdaterConfig::standard()
{
    UpdaterConfig config;
    config.builtInFeedURL = onWebsite(QStringLiteral("/downloads/corvalen-appcast.json"));
    config.downloadPageURL = onWebsite(QStringLiteral("/corvalen/"));
    config.publicKey = UpdaterCore::makerPublicKey();
    config.bundleID = UpdaterCore::bundleID();
    config.runningExecutable = QCoreApplication::applicationFilePath();
    config.processId = QCoreApplication::applicationPid();
    config.osVersion = QSysInfo::productVersion();
    config.archiveSizeLimit = ReleaseArchive::defaultSizeLimit;
    config.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    config.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    config.quitApplication = quitThenExit;
    return config;
}

std::optional<QString> UpdaterConfig::runningBundle() const
{
    const QFileInfo executable(runningExecutable);
    const QDir bin = executable.dir();
    if (executable.fileName() != u"corvalen" || bin.dirName() != u"bin")
        return std::nullopt;
    // "/opt/app/bin/corvalen" gives "/opt/app/bin/..", cleaned to "/opt/app". The cleaning works
    // on the text alone and resolves no symbolic links.
    const QString bundle = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("..")));
    if (!QFileInfo(bundle + u'/' + BundleManifest::fileName).isFile())
        return std::nullopt;
    return bundle;
}

} // namespace corvalen
