/*
 * Replaces the running bundle with one from a downloaded release archive and clears away what
 * interrupted runs left. verifyAndStage checks the archive, unpacks it into a locked temporary
 * folder and checks the bundle found there. Facts about the running copy then decide between
 * copying the bundle beside it, checking the copy and swapping it in, and handing over to the user
 * by throwing. Temporary folders are marked as in use by an flock, staged and old copies by the
 * process id in their names; sweepLeftovers reads both marks.
 */
#include "updater/update_installer.h"

#include "updater/bundle_manifest.h"
#include "updater/install_hand_off.h"
#include "updater/release_archive.h"
#include "updater/updater_core.h"
#include "updater/updater_environment.h"
#include "updater/updater_error.h"

#include "storage/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvalen {

namespace fs = std::filesystem;

namespace {

const QString mountPrefix = QStringLiteral("corvalen-update-mnt-");

// An flock on the folder itself marks it in use: a killed install holds none, so a sweep takes only
// folders it can lock.
int lockFolder(const QString& path, int how)
{
    // O_NOFOLLOW makes the open fail when the path itself is a link. O_CLOEXEC keeps the
    // descriptor out of the shell that relaunch starts while the folder is still held; an
    // inherited one would keep the lock alive.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, how) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the unpacked folder on every way out.
class MountFolder {
public:
    MountFolder()
        : m_path(QDir::temp().filePath(mountPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces)))
    {
        FileOperations::createFolder(m_path);
        m_lock = lockFolder(m_path, LOCK_EX);
    }
    ~MountFolder()
    {
        ReleaseArchive::removeFolder(m_path);
        if (m_lock >= 0)
            ::close(m_lock);
    }
    MountFolder(const MountFolder&) = delete;
    MountFolder& operator=(const MountFolder&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_lock = -1;
};

bool processExists(qint64 processId)
{
    // Signal 0 only tests and delivers nothing. EPERM means the process exists but belongs to
    // another user. Ids of 0 or less are ruled out first, because kill takes them as process
    // groups.
    return processId > 0 && (::kill(pid_t(processId), 0) == 0 || errno == EPERM);
}

bool exists(const QString& path)
{
    // lstat looks at the name itself, so a dangling link counts as existing and keeps
    // sweepLeftovers from renaming an old copy over it.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The bundle's own name, also when the running copy is one of its staged or old copies.
QString bundleName(const QString& runningName)
{
    // ".corvalen.old-4711" gives "corvalen"; a name without such an ending comes back unchanged.
    static const QRegularExpression leftover(QStringLiteral("^\\.(.+)\\.(?:staged|old)-[0-9]+$"));
    const QRegularExpressionMatch match = leftover.match(runningName);
    return match.hasMatch() ? match.captured(1) : runningName;
}

void sweepMountFolders()
{
    const QDir temp = QDir::temp();
    for (const QString& name : temp.entryList({mountPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = temp.filePath(name);
        const int lock = lockFolder(path, LOCK_EX | LOCK_NB);
        if (lock < 0)
            continue;
        ReleaseArchive::removeFolder(path);
        ::close(lock);
    }
}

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
        // Links are tested first: is_directory follows them, and a link to a folder would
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
            // copy_file brings along the source's mode, from which makeReadOnly has taken the
            // write bits. An entry listed as 0755 gets 0755 back; a file without an entry, such as
            // the manifest itself, gets 0644.
            fs::permissions(destination, fs::perms(entry != manifest.entries().constEnd() ? entry->mode & 0777 : 0644));
        }
    }
    fs::permissions(target, fs::perms(0755));
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdaterConfig config, QObject* context)
    : m_config(std::move(config))
    , m_context(context)
{
}

void UpdateInstaller::verifyAndStage(const QString& archivePath, const QString& offeredVersion,
                                     const QString& runningVersion) const
{
    UpdaterCore::verifyRelease(archivePath, offeredVersion, runningVersion, m_config.publicKey, m_config.bundleID);
    const MountFolder mount;
    ReleaseArchive::extract(archivePath, mount.path(), m_config.archiveLimits);
    ReleaseArchive::makeReadOnly(mount.path());
    const QString newApp = findApp(mount.path());
    UpdaterCore::verifyTeamSignature(newApp, m_config.publicKey, m_config.bundleID);
    const InPlaceFacts facts = inPlaceFacts();
    if (!canReplaceInPlace(facts))
        handOff(archivePath);
    install(newApp, facts.bundlePath);
}

bool UpdateInstaller::canReplaceInPlace(const InPlaceFacts& facts)
{
    const QString& path = facts.bundlePath;
    if (path.isEmpty() || path.contains(QStringLiteral("/.mount_")))
        return false;
    for (const char* removable : {"/media/", "/run/media/", "/mnt/"})
        if (path.startsWith(QLatin1String(removable)))
            return false;
    return !facts.onReadOnlyMount && facts.parentWritable && facts.signedOrDevSwap;
}

UpdateInstaller::InPlaceFacts UpdateInstaller::inPlaceFacts() const
{
    InPlaceFacts facts;
    const std::optional<QString> bundle = m_config.runningBundle();
    if (!bundle)
        return facts;
    facts.bundlePath = *bundle;
    // The swap renames entries in the folder that holds the bundle, so that folder is tested, not
    // the bundle: W_OK to change its entries, X_OK to reach them.
    const QString parent = QFileInfo(*bundle).path();
    facts.onReadOnlyMount = isOnReadOnlyMount(parent);
    facts.parentWritable = ::access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0;
    facts.signedOrDevSwap = UpdaterEnvironment::devSwap();
    if (!facts.signedOrDevSwap) {
        // A refused signature is an answer here, not an error: the flag stays false and
        // verifyAndStage hands off.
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
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$1\"")
                               .arg(processId);
    // The "sh" after the script becomes $0, which makes executablePath $1. Started detached, so
    // the waiter outlives the process it waits for.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), executablePath});
}

// The first top-level folder, in the order the file system lists them, that holds a MANIFEST.
QString UpdateInstaller::findApp(const QString& mountFolder) const
{
    const fs::path root(mountFolder.toStdString());
    for (const fs::directory_entry& item : fs::directory_iterator(root)) {
        if (item.is_symlink() || !item.is_directory())
            continue;
        if (fs::is_regular_file(fs::symlink_status(item.path() / BundleManifest::fileName.toStdString())))
            return QString::fromStdString(item.path().string());
    }
    throw UpdaterError::appNotFoundInDMG();
}

void UpdateInstaller::sweepLeftovers() const
{
    sweepMountFolders();
    const std::optional<QString> bundle = m_config.runningBundle();
    if (!bundle)
        return;
    const QFileInfo running(*bundle);
    const QDir parent = running.dir();
    const QString name = bundleName(running.fileName());
    const QRegularExpression leftover(QStringLiteral("^\\.") + QRegularExpression::escape(name)
                                      + QStringLiteral("\\.(staged|old)-([0-9]+)$"));
    QStringList olds;
    QStringList stageds;
    for (const QString& entry : parent.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = leftover.match(entry);
        if (!match.hasMatch())
            continue;
        const qint64 owner = match.captured(2).toLongLong();
        if (owner == m_config.processId || processExists(owner))
            continue;
        (match.captured(1) == u"old" ? olds : stageds).append(parent.filePath(entry));
    }
    // The old copies first: one may be all that is left of the bundle.
    const QString bundlePath = parent.filePath(name);
    // With the bundle missing, the first old copy that can be renamed takes its place; from then
    // on exists() holds and the others are removed. The running copy is never removed, which
    // matters when it was started from an old or staged folder.
    for (const QString& old : olds) {
        if (!exists(bundlePath) && ::rename(QFile::encodeName(old).constData(), QFile::encodeName(bundlePath).constData()) == 0)
            continue;
        if (old != *bundle)
            ReleaseArchive::removeFolder(old);
    }
    for (const QString& staged : stageds)
        if (staged != *bundle)
            ReleaseArchive::removeFolder(staged);
}

void UpdateInstaller::handOff(const QString& archivePath) const
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(archivePath).path());
    // The posted call holds its own copies of the callback and the URL, so it needs nothing of
    // this object when it runs later on the context's thread.
    QMetaObject::invokeMethod(m_context, [open = m_config.openUrl, folder] { open(folder); }, Qt::QueuedConnection);
    throw InstallHandOff(handOffMessage);
}

void UpdateInstaller::install(const QString& newApp, const QString& runningApp) const
{
    const QFileInfo running(runningApp);
    const QString pid = QString::number(m_config.processId);
    // Staged beside the running bundle, so the swap stays within one folder and its renames need
    // not cross file systems.
    const QString staged = running.dir().filePath(u'.' + QFileInfo(newApp).fileName() + QStringLiteral(".staged-") + pid);
    // copy_file throws when its destination exists, so a staged folder from an earlier attempt of
    // this process has to go first.
    FileOperations::removeItem(staged);
    try {
        copyBundle(newApp, staged, *BundleManifest::read(newApp));
    } catch (const fs::filesystem_error& error) {
        FileOperations::removeItem(staged);
        throw UpdaterError::swapFailed(QString::fromStdString(error.code().message()));
    }
    try {
        // The copy is what will run, so it is checked itself, not only its source.
        UpdaterCore::verifyTeamSignature(staged, m_config.publicKey, m_config.bundleID);
        const QString backup = UpdaterCore::stagedSwap(runningApp, staged, m_config.processId);
        // backup is whatever path stagedSwap returned for the old copy, which can be the staged
        // name. It is deleted only when it can't be moved to the trash.
        if (!QFile::moveToTrash(backup))
            FileOperations::removeItem(backup);
    } catch (const UpdaterError&) {
        FileOperations::removeItem(staged);
        throw;
    }
    // After the swap this path leads into the new copy.
    relaunch(runningApp + QStringLiteral("/bin/corvalen"), m_config.processId);
}

} // namespace corvalen
