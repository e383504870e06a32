#pragma once

#include "updater/updater_config.h"

#include <QString>

namespace corvalen {

// Installs a downloaded release archive off the main thread: unpacks it privately, checks the bundle
// inside, and either swaps it in for the running copy and starts the relaunch waiter, or hands the
// archive over to the user. Reaches the main thread only to open the download folder (hand-off).
class UpdateInstaller {
public:
    // The facts that decide whether the running copy can be replaced where it is.
    struct InPlaceFacts {
        QString bundlePath;        // empty when the executable is not inside a bundle
        bool onReadOnlyMount = false;
        bool parentWritable = false;
        bool signedOrDevSwap = false;
    };

    static inline const QString handOffMessage = QStringLiteral(
        "The update can't replace this copy of the app in place, so its archive has been opened. Unpack "
        "Corvalen in place of this copy to finish, then reopen it.");

    explicit UpdateInstaller(UpdaterConfig config);

    // Returns once the new copy is in place and the relaunch waiter runs. Throws InstallHandOff,
    // UpdaterError or FileSystemError; every way out removes the unpacked folder.
    void verifyAndStage(const QString& archivePath) const;

    // Not inside an AppImage's runtime mount, not on a removable mount (/media/, /run/media/, /mnt/),
    // not on a read-only mount, in a folder we can write, and signed by the maker (or the dev switch).
    static bool canReplaceInPlace(const InPlaceFacts& facts);
    InPlaceFacts inPlaceFacts() const;

    // Starts "/bin/sh -c" with a script that waits while the process exists and then starts the
    // executable; the path reaches the shell only as its positional parameter. Not waited for.
    static void relaunch(const QString& executablePath, qint64 processId);

private:
    QString findApp(const QString& mountFolder) const;
    void handOff(const QString& archivePath) const;
    void install(const QString& newApp, const QString& runningApp) const;

    UpdaterConfig m_config;
};

} // namespace corvalen
