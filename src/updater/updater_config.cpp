/*
 * Gathers the updater's settings from the build, the Qt application object and the system, and
 * works out from the executable's path which bundle is running. standard() needs a
 * QCoreApplication to exist. runningVersion builds on runningBundle, and both start afresh from
 * runningExecutable on each call instead of keeping a result.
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


namespace corvalen {

namespace {

QUrl onWebsite(const QString& path)
{
    const QString host = QStringLiteral(CORVALEN_WEBSITE_HOST);
    // Without a host the result is an empty URL instead of a scheme followed by a bare path.
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host + path);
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
    config.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    config.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The application's own end, which waits for a save, the session write and text reads under way;
    // the relaunch waiter waits for the process, however long that takes.
    config.quitApplication = [] { QCoreApplication::quit(); };
    return config;
}

std::optional<QString> UpdaterConfig::runningBundle() const
{
    const QFileInfo executable(runningExecutable);
    const QDir bin = executable.dir();
    if (executable.fileName() != u"corvalen" || bin.dirName() != u"bin")
        return std::nullopt;
    // "/opt/corvalen/bin/corvalen" gives "/opt/corvalen/bin/..", cleaned to "/opt/corvalen". The
    // MANIFEST test below then tells a bundle from any other folder with a bin inside.
    const QString bundle = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("..")));
    if (!QFileInfo(bundle + u'/' + BundleManifest::fileName).isFile())
        return std::nullopt;
    return bundle;
}

QString UpdaterConfig::runningVersion() const
{
    if (const std::optional<QString> bundle = runningBundle())
        if (const std::optional<BundleManifest> manifest = BundleManifest::read(*bundle))
            if (!manifest->version().isEmpty())
                return manifest->version();
    const QString version = QCoreApplication::applicationVersion();
    // "0" makes an offered version such as "0.1" count as newer.
    return version.isEmpty() ? QStringLiteral("0") : version;
}

} // namespace corvalen
