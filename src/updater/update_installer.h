#pragma once

#include "updater/updater_config.h"

#include <QString>

class QObject;

namespace corvalen {

// Installs a downloaded release archive off the main thread: checks the archive's signature, unpacks it
// privately, checks the bundle inside, and either swaps it in for the running copy and starts the
// relaunch waiter, or hands the archive over to the user. Reaches the main thread only to open the
// download folder (hand-off), through a call posted to the context object.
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

    // The context lives on the main thread and outlives the installation.
    UpdateInstaller(UpdaterConfig config, QObject* context);

    // Returns once the new copy is in place and the relaunch waiter runs. Nothing is unpacked unless the
    // archive's signature names our bundle and the offered version, newer than the running one. Throws
    // InstallHandOff, UpdaterError or FileSystemError; every way out removes the unpacked folder.
    void verifyAndStage(const QString& archivePath, const QString& offeredVersion, const QString& runningVersion) const;

    // What killed installs left: unpacked folders nobody holds in the temporary folder, and beside the
    // running bundle the staged and old copies of processes that are gone. A missing bundle is first
    // put back from its old copy. Errors are ignored.
    void sweepLeftovers() const;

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
    QObject* m_context;
};

} // namespace corvalen
