/*
 * Takes a downloaded archive to a replaced and restarting app, or to a hand-off. verifyAndStage
 * unpacks into a temporary folder, finds the bundle there and verifies it before it looks at the
 * running copy. If that copy can be replaced, install copies the new bundle beside it, verifies
 * the copy, swaps the two and starts a shell that waits for this process to end. Otherwise handOff
 * leaves by an exception, which the caller has to tell apart from a failure.
 */
#include "updater/update_installer.h"

#include "updater/bundle_manifest.h"
#include "updater/install_hand_off.h"
#include "updater/release_archive.h"
#include "updater/updater_core.h"
#include "updater/updater_environment.h"
#include "updater/updater_error.h"

#include "storage/file_operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvalen {

namespace fs = std::filesystem;

namespace {

// Removes the unpacked folder on every way out.
class MountFolder {
public:
    MountFolder()
        : m_path(QDir::temp().filePath(QStringLiteral("corvalen-update-mnt-")
                                       + QUuid::createUuid().toString(QUuid::WithoutBraces)))
    {
        FileOperations::createFolder(m_path);
    }
    ~MountFolder() { ReleaseArchive::removeFolder(m_path); }
    MountFolder(const MountFolder&) = delete;
    MountFolder& operator=(const MountFolder&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// A path that statvfs cannot examine counts as not read-only, which leaves the decision to the
// other facts.
bool isOnReadOnlyMount(const QString& path)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

// A copy of the bundle with the folders writable by us and each file's mode as its manifest says.
void copyBundle(const QString& from, const QString& to, const BundleManifest& manifest)
{
    const fs::path source(from.toStdString());
    const fs::path target(to.toStdString());
    fs::create_directory(target);
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path destination = target / it->path().lexically_relative(source);
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise become a real folder.
        if (it->is_symlink()) {
            fs::copy_symlink(it->path(), destination);
        } else if (it->is_directory()) {
            fs::create_directory(destination);
            fs::permissions(destination, fs::perms(0755));
        } else {
            fs::copy_file(it->path(), destination);
            const QString path = QString::fromStdString(it->path().lexically_relative(source).generic_string());
            const auto entry = manifest.entries().constFind(path);
            // The unpacked files lost their write bits in makeReadOnly, so the mode comes from the
            // manifest: an entry with 0755 gets 0755 again. A file without an entry, as the
            // MANIFEST itself, gets 0644.
            fs::permissions(destination, fs::perms(entry != manifest.entries().constEnd() ? entry->mode & 0777 : 0644));
        }
    }
    fs::permissions(target, fs::perms(0755));
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdaterConfig config)
    : m_config(std::move(config))
{
}

void UpdateInstaller::verifyAndStage(const QString& archivePath) const
{
    // Has to live until the function returns, since newApp lies inside this folder and install
    // still copies from it.
    const MountFolder mount;
    ReleaseArchive::extract(archivePath, mount.path(), m_config.archiveSizeLimit);
    ReleaseArchive::makeReadOnly(mount.path());
    const QString newApp = findApp(mount.path());
    UpdaterCore::verifyTeamSignature(newApp, m_config.publicKey, m_config.bundleID);
    const InPlaceFacts facts = inPlaceFacts();
    // handOff always throws, so install is reached only with a non-empty bundle path.
    if (!canReplaceInPlace(facts))
        handOff(archivePath);
    install(newApp, facts.bundlePath);
}

bool UpdateInstaller::canReplaceInPlace(const InPlaceFacts& facts)
{
    const QString& path = facts.bundlePath;
    if (path.isEmpty() || path.contains(QStringLiteral("/.mount_")))
        return false;
    // The closing slash limits the match to whole folder names: "/mnt/usb/app" is refused,
    // "/mntdata/app" is not.
    for (const char* removable : {"/media/", "/run/media/", "/mnt/"})
        if (path.startsWith(QLatin1String(removable)))
            return false;
    return !facts.onReadOnlyMount && facts.parentWritable && facts.signedOrDevSwap;
}

UpdateInstaller::InPlaceFacts UpdateInstaller::inPlaceFacts() const
{
    InPlaceFacts facts;
    const std::optional<QString> bundle = m_config.runningBundle();
    // Without a bundle the facts keep their defaults, and the empty path alone rules out a
    // replacement.
    if (!bundle)
        return facts;
    facts.bundlePath = *bundle;
    // The parent is examined rather than the bundle because install creates the staged copy there;
    // that takes write and search permission on it.
    const QString parent = QFileInfo(*bundle).path();
    facts.onReadOnlyMount = isOnReadOnlyMount(parent);
    facts.parentWritable = ::access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0;
    facts.signedOrDevSwap = UpdaterEnvironment::devSwap();
    if (!facts.signedOrDevSwap) {
        // A failed check is an answer here, not an error: the fact stays false and the update ends
        // in a hand-off. The dev switch skips the check altogether.
        try {
            UpdaterCore::verifyTeamSignature(*bundle, m_config.publicKey, m_config.bundleID);
            facts.signedOrDevSwap = true;
        } catch (const UpdaterError&) {
        }
    }
    return facts;
}

void UpdateInstaller::relaunch(const QString& executablePath, qint64 processId)
{
    // Signal 0 delivers nothing and only tests whether the process can be signalled, here every
    // 0.2 s. %1 is filled in by Qt, while "$1" is left for the shell.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$1\"")
                               .arg(processId);
    // The argument "sh" after the script becomes $0, which makes the executable path $1.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), executablePath});
}

// The first top-level folder, in the order the file system lists them, that holds a MANIFEST.
QString UpdateInstaller::findApp(const QString& mountFolder) const
{
    const fs::path root(mountFolder.toStdString());
    for (const fs::directory_entry& item : fs::directory_iterator(root)) {
        if (item.is_symlink() || !item.is_directory())
            continue;
        // symlink_status does not follow links, so a MANIFEST that is itself a link does not
        // count.
        if (fs::is_regular_file(fs::symlink_status(item.path() / BundleManifest::fileName.toStdString())))
            return QString::fromStdString(item.path().string());
    }
    throw UpdaterError::appNotFoundInDMG();
}

void UpdateInstaller::handOff(const QString& archivePath) const
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(archivePath).path());
    // Queued to the application object's thread and not waited for. The lambda holds copies of the
    // callback and the folder, so it does not depend on this installer still existing.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [open = m_config.openUrl, folder] { open(folder); },
                              Qt::QueuedConnection);
    throw InstallHandOff(handOffMessage);
}

void UpdateInstaller::install(const QString& newApp, const QString& runningApp) const
{
    const QFileInfo running(runningApp);
    const QString pid = QString::number(m_config.processId);
    // For a new bundle folder "corvalen" and process 42 this is ".corvalen.staged-42", next to the
    // running copy.
    const QString staged = running.dir().filePath(u'.' + QFileInfo(newApp).fileName() + QStringLiteral(".staged-") + pid);
    // A leftover of the same name has to go first: copying onto files that already exist would
    // fail.
    FileOperations::removeItem(staged);
    try {
        copyBundle(newApp, staged, *BundleManifest::read(newApp));
    } catch (const fs::filesystem_error& error) {
        FileOperations::removeItem(staged);
        throw UpdaterError::swapFailed(QString::fromStdString(error.code().message()));
    }
    try {
        // The earlier check covered the unpacked bundle; this one covers the copy that is about to
        // be swapped in.
        UpdaterCore::verifyTeamSignature(staged, m_config.publicKey, m_config.bundleID);
        const QString backup = UpdaterCore::stagedSwap(runningApp, staged, m_config.processId);
        // The old copy is deleted outright when it cannot go to the trash.
        if (!QFile::moveToTrash(backup))
            FileOperations::removeItem(backup);
    } catch (const UpdaterError&) {
        FileOperations::removeItem(staged);
        throw;
    }
    // The path is that of the running copy, which holds the new version after the swap.
    relaunch(runningApp + QStringLiteral("/bin/corvalen"), m_config.processId);
}

} // namespace corvalen
