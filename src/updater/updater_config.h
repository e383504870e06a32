#pragma once

#include "updater/release_archive.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvalen {

// What the updater takes from the build, the running process and the desktop. standard() gives the
// application's own; tests replace single members (another key, a clock, a waiter's pid).
struct UpdaterConfig {
    QUrl builtInFeedURL;  // the maker's site + "/downloads/corvalen-appcast.json"; empty without a site
    QUrl downloadPageURL; // the maker's site + "/corvalen/"
    QByteArray publicKey; // the maker's minisign key
    QString bundleID;
    QString runningExecutable;
    qint64 processId = 0;       // the process the relaunch waiter waits for
    QString osVersion;          // the distribution's version, e.g. "12"
    ReleaseArchive::Limits archiveLimits;
    int launchCheckDelayMs = 2000;
    std::function<double()> now;                 // seconds since 1970
    std::function<void(const QUrl&)> openUrl;    // main thread
    std::function<void()> quitApplication;       // main thread, once the relaunch waiter runs

    static UpdaterConfig standard();

    // The bundle folder whose bin/corvalen is the running executable and which holds a MANIFEST.
    std::optional<QString> runningBundle() const;
    // The running bundle's version (its MANIFEST), else the application's, else "0".
    QString runningVersion() const;
};

} // namespace corvalen
