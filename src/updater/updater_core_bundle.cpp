// The bundle steps of UpdaterCore: the signature check of a release bundle folder and the swap.
#include "updater/bundle_manifest.h"
#include "updater/minisign.h"
#include "updater/release_archive.h"
#include "updater/updater_core.h"
#include "updater/updater_error.h"

#include "storage/file_system_error.h"
#include "storage/file_operations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvalen::UpdaterCore {

namespace fs = std::filesystem;

namespace {

// The three helpers sort refusals by what failed: the bundle's files can't be read, the check has
// no usable key or identifier, or the bundle doesn't meet it. [[noreturn]] lets callers use an
// optional straight after testing it.
[[noreturn]] void unreadable(const QString& reason)
{
    throw UpdaterError::signatureRejected(QStringLiteral("could not read code signature (%1)").arg(reason));
}

[[noreturn]] void badRequirement(const QString& reason)
{
    throw UpdaterError::signatureRejected(QStringLiteral("bad requirement (%1)").arg(reason));
}

[[noreturn]] void notSatisfied(const QString& reason)
{
    throw UpdaterError::signatureRejected(QStringLiteral("requirement not satisfied (%1)").arg(reason));
}

std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Reads through the device, so a large file isn't held in memory whole. A file that can't be
// opened or read gives nothing, which never equals a hash.
std::optional<QByteArray> sha256Hex(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex();
}

// A relative link target that, taken from the link's own folder, stays inside the bundle.
bool staysInside(const QString& linkPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // For the link "lib/a", the target "../b" becomes "lib/../b" and so "b", inside; "../../b"
    // becomes "../b", outside.
    const QString resolved = QDir::cleanPath(QFileInfo(linkPath).path() + u'/' + target);
    return resolved != u".." && !resolved.startsWith(QStringLiteral("../"));
}

// Where the link leads once every link on the way is followed, chains included, is inside the bundle.
bool resolvesInside(const fs::path& root, const fs::path& item)
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(item, error);
    if (error)
        return false;
    // Compares whole path components, so "/opt/app2" isn't taken to be inside "/opt/app". root has
    // to be canonical already, as resolved is; checkContents sees to that.
    return std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end()).first == root.end();
}

void checkLink(const QString& path, const fs::path& root, const fs::path& item, const BundleManifest::Entry& entry)
{
    std::error_code error;
    const QString target = QString::fromStdString(fs::read_symlink(item, error).string());
    if (error || !entry.isLink || target != entry.linkTarget)
        notSatisfied(QStringLiteral("%1 was changed").arg(path));
    // Both tests are needed: the first goes by the target's text and refuses absolute paths, the
    // second follows the links on disk, which can lead out although this link's text stays inside.
    if (!staysInside(path, target) || !resolvesInside(root, item))
        notSatisfied(QStringLiteral("%1 links outside the app").arg(path));
}

void checkFile(const QString& path, const fs::path& item, const BundleManifest::Entry& entry)
{
    struct stat info {};
    if (entry.isLink || ::lstat(item.c_str(), &info) != 0)
        notSatisfied(QStringLiteral("%1 was changed").arg(path));
    // A copy may be less permissive than the manifest (unpacked under the user's umask, or made
    // read-only to be checked), but never more, and the owner's execute bit must be as listed.
    const mode_t listed = mode_t(entry.mode) & 07777;
    const mode_t actual = info.st_mode & 07777;
    // Listed 0755, actual 0555 passes: no extra bits, and the owner can still execute. Listed
    // 0644, actual 0755 fails on the extra 0111; listed 0755, actual 0644 fails on the missing
    // execute bit. The mask 07777 takes in setuid, setgid and sticky too.
    if ((actual & ~listed) != 0 || (actual & S_IXUSR) != (listed & S_IXUSR))
        notSatisfied(QStringLiteral("%1 has other permissions").arg(path));
    if (sha256Hex(QString::fromStdString(item.string())) != entry.sha256)
        notSatisfied(QStringLiteral("%1 was changed").arg(path));
}

// Every item of the folder but the manifest and its signature must be listed, and every listed one found.
void checkContents(const QString& bundlePath, const BundleManifest& manifest)
{
    std::error_code canonical;
    const fs::path root = fs::canonical(fs::path(bundlePath.toStdString()), canonical);
    if (canonical)
        unreadable(QString::fromStdString(canonical.message()));
    qsizetype found = 0;
    std::error_code error;
    // The iterator doesn't enter linked folders, so a link is checked as a link. With the
    // error_code forms a failed step ends the loop, and the test after it reports the failure
    // instead of letting a partial walk pass.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const QString path = QString::fromStdString(it->path().lexically_relative(root).generic_string());
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status))
            continue;
        // A manifest can't list its own hash, nor that of a signature made over it. The comparison
        // is with the whole relative path, so a MANIFEST in a subfolder still needs an entry.
        if (path == BundleManifest::fileName || path == BundleManifest::signatureFileName)
            continue;
        const auto entry = manifest.entries().constFind(path);
        if (entry == manifest.entries().constEnd())
            notSatisfied(QStringLiteral("%1 is not in the manifest").arg(path));
        if (fs::is_symlink(status))
            checkLink(path, root, it->path(), *entry);
        else if (fs::is_regular_file(status))
            checkFile(path, it->path(), *entry);
        else
            notSatisfied(QStringLiteral("%1 is not a file").arg(path));
        ++found;
    }
    if (error)
        unreadable(QString::fromStdString(error.message()));
    // Each counted path is a distinct listed one, so equal counts mean that every entry was found:
    // 11 found of 12 listed is a refusal.
    if (found != manifest.entries().size())
        notSatisfied(QStringLiteral("files listed in the manifest are missing"));
}

} // namespace

void verifyTeamSignature(const QString& bundlePath, const QByteArray& publicKey, const QString& identifier)
{
    // Read once: the bytes that are parsed are the same ones the signature is checked against.
    const std::optional<QByteArray> manifestText = readWhole(bundlePath + u'/' + BundleManifest::fileName);
    if (!manifestText)
        unreadable(QStringLiteral("no manifest"));
    const std::optional<QByteArray> signatureText = readWhole(bundlePath + u'/' + BundleManifest::signatureFileName);
    if (!signatureText)
        unreadable(QStringLiteral("not signed"));
    const std::optional<Minisign::Signature> signature = Minisign::parseSignature(*signatureText);
    if (!signature)
        unreadable(QStringLiteral("the signature file is damaged"));
    const std::optional<BundleManifest> manifest = BundleManifest::parse(*manifestText);
    if (!manifest)
        unreadable(QStringLiteral("the manifest is damaged"));

    const std::optional<Minisign::PublicKey> key = Minisign::parsePublicKey(publicKey);
    if (publicKey.trimmed().isEmpty())
        badRequirement(QStringLiteral("no maker's public key is set"));
    if (!key)
        badRequirement(QStringLiteral("the maker's public key is not a minisign key"));
    if (identifier.isEmpty())
        badRequirement(QStringLiteral("no bundle identifier is set"));

    // verify returns the reason for a failure and nothing for a good signature. The manifest's
    // identifier and entries are relied on only from here on.
    if (const std::optional<QString> failure = Minisign::verify(*manifestText, *signature, *key))
        notSatisfied(*failure);
    if (manifest->identifier() != identifier)
        notSatisfied(QStringLiteral("identifier %1, not %2").arg(manifest->identifier(), identifier));
    checkContents(bundlePath, *manifest);
}

QString stagedSwap(const QString& currentApp, const QString& stagedApp, qint64 processId, SwapSteps steps)
{
    const QFileInfo current(currentApp);
    const QString backup = current.dir().filePath(u'.' + current.fileName() + QStringLiteral(".old-")
                                                  + QString::number(processId));
    // One left by an earlier run whose process had the same id would block the move aside.
    ReleaseArchive::removeFolder(backup);
    const QByteArray currentPath = QFile::encodeName(currentApp);
    const QByteArray stagedPath = QFile::encodeName(stagedApp);
    // In one step where the file system can: no moment without a copy at the running copy's path.
    if (steps == SwapSteps::oneWhereSupported) {
        // After the exchange the old copy lies under the staged name and still has to be moved to
        // the backup name. If that fails the new copy is already in place, so the old copy's
        // actual path is returned, not an error.
        if (::renameat2(AT_FDCWD, stagedPath.constData(), AT_FDCWD, currentPath.constData(), RENAME_EXCHANGE) == 0) {
            if (::rename(stagedPath.constData(), QFile::encodeName(backup).constData()) != 0)
                return stagedApp; // the old copy, under the staged name
            return backup;
        }
        // These codes are taken to mean that the exchange isn't supported here, so the two moves
        // below are tried. Any other error ends the swap with neither copy moved.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            throw UpdaterError::swapFailed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    try {
        FileOperations::moveItem(currentApp, backup);
    } catch (const FileSystemError& error) {
        throw UpdaterError::swapFailed(error.message());
    }
    try {
        FileOperations::moveItem(stagedApp, currentApp);
    } catch (const FileSystemError& error) {
        try {
            // Puts the running copy back. Whether or not that works, the error reported is that of
            // the second move, which is the cause.
            FileOperations::moveItem(backup, currentApp);
        } catch (const FileSystemError&) {
        }
        throw UpdaterError::swapFailed(error.message());
    }
    return backup;
}

} // namespace corvalen::UpdaterCore
