/*
 * Replaces a file by filling a scratch file beside it, flushing that to disk and renaming it over
 * the target, so a reader finds either the old contents or the new ones whole. `write` checks
 * permissions first and reports a failure before the rename as `Refused`; `replace` skips the
 * check and reports a `FileSystemError`. Both run through `replaceFile`, with a filler that writes
 * the bytes or splices ranges of a source file. Helpers return an error number, or 0 for success,
 * and `replaceFile` turns it into an exception. Faults set for tests are shared between threads
 * under a mutex.
 */
#include "storage/atomic_file.h"
#include "values/native_path.h"

#include "storage/durable_write.h"
#include "storage/file_pieces.h"
#include "storage/scratch_lock.h"
#include "values/saved_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace corvalen {

namespace {

// Cleaning up finds leftovers by this prefix, so new scratch names must begin with it.
const QString scratchPrefix = QStringLiteral(".corvalen-write-");

bool inGroup(gid_t group)
{
    if (group == getegid())
        return true;
    // A first call with size 0 returns just the count. If the second call fails or returns another
    // count, the group is taken as not held.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) == count)
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    return false;
}

// Consults one class of bits, the first that fits, as the kernel does: the owner of a file with
// mode 0466 may not write it, though others may. Unlike `access`, it also says no to root on a
// file with mode 0444.
bool modeGrants(const struct stat& info, mode_t owner, mode_t group, mode_t other)
{
    if (info.st_uid == geteuid())
        return info.st_mode & owner;
    if (inGroup(info.st_gid))
        return info.st_mode & group;
    return info.st_mode & other;
}

bool folderMayBeWritten(const QByteArray& folder)
{
    struct stat info {};
    return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && ::access(folder.constData(), W_OK | X_OK) == 0 && modeGrants(info, S_IWUSR, S_IWGRP, S_IWOTH)
           && modeGrants(info, S_IXUSR, S_IXGRP, S_IXOTH);
}

std::mutex faultLock;
std::optional<AtomicFile::Fault> fault;

// The error the test seam fails this call of the step with, or 0.
int injected(AtomicFile::Step step)
{
    const std::lock_guard lock(faultLock);
    if (!fault || fault->step != step)
        return 0;
    // With `skip` 2 and `times` 1, the first two calls of the step pass, the third fails, and the
    // fault then clears itself.
    if (fault->skip > 0) {
        --fault->skip;
        return 0;
    }
    const int error = fault->error;
    if (--fault->times <= 0)
        fault.reset();
    return error;
}

int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // An injected failure first writes half the bytes, leaving a partly filled scratch file for
    // the cleanup to deal with.
    if (const int error = injected(AtomicFile::Step::write)) {
        (void)!::write(fd, data, size_t(left / 2));
        return error;
    }
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // No progress and no error would otherwise repeat forever.
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// Copies a range of the source into the file at its current end, by the kernel where it can.
int copyRange(int from, int to, qint64 offset, qint64 length)
{
    // The kernel copy advances this offset itself, and the buffered path adds to it by hand. A
    // switch between them partway therefore carries on at the right byte.
    loff_t in = offset;
    bool kernel = true;
    std::vector<char> buffer;
    while (length > 0) {
        const size_t step = size_t(std::min<qint64>(length, qint64(1) << 30));
        ssize_t copied = -1;
        if (kernel) {
            copied = ::copy_file_range(from, &in, to, nullptr, step, 0);
            // These errors mean the kernel can't copy between these two files, for example across
            // file systems, so the rest goes through a buffer of at most 1 MiB.
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernel = false;
                continue;
            }
        } else {
            buffer.resize(std::min<size_t>(step, size_t(1) << 20));
            copied = ::pread(from, buffer.data(), buffer.size(), in);
            if (copied > 0) {
                // Wraps the buffer without copying it, which is fine because the buffer outlives
                // the call.
                const int error = writeAll(to, QByteArray::fromRawData(buffer.data(), qsizetype(copied)));
                if (error)
                    return error;
                in += copied;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            return errno;
        if (copied == 0) // the source is shorter than it was
            return EIO;
        length -= copied;
    }
    return 0;
}

int writePieces(int fd, const FilePieces& pieces)
{
    // Counts as a write step of its own, and `writeAll` counts again for each piece of bytes: a
    // `skip` of 1 passes here and fails at the first such piece.
    if (const int error = injected(AtomicFile::Step::write))
        return error;
    const QByteArray sourcePath = NativePath::encode(pieces.source());
    // The identity check and the copying both use this descriptor, so replacing the file at the
    // path after this point can't swap the source.
    const int source = ::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return errno;
    // Another program changed or replaced the source since its offsets were read: its ranges would
    // splice another file's bytes into this one.
    if (!pieces.sourceIdentity() || FilePieces::Identity::of(source) != pieces.sourceIdentity()) {
        ::close(source);
        return ESTALE;
    }
    int error = 0;
    for (const FilePieces::Piece& piece : pieces.pieces()) {
        error = piece.isRange() ? copyRange(source, fd, piece.sourceOffset, piece.length) : writeAll(fd, piece.bytes);
        if (error)
            break;
    }
    ::close(source);
    return error;
}

// Takes the result of a system call made in its argument, so `errno` is read before another call
// can change it.
int errorOf(int result)
{
    return result == 0 ? 0 : errno;
}

// Fills and flushes the scratch file; the error number of the first step that fails, else 0.
using Filler = std::function<int(int fd)>;

int fillScratch(ScratchLock& scratch, const Filler& fill, const struct stat* replaced)
{
    int error = fill(scratch.fd());
    if (!error && replaced) {
        // The mask keeps the permission bits and drops the file type that `st_mode` also holds.
        error = errorOf(::fchmod(scratch.fd(), replaced->st_mode & 07777));
        if (!error && (replaced->st_uid != geteuid() || replaced->st_gid != getegid()))
            (void)!::fchown(scratch.fd(), replaced->st_uid, replaced->st_gid); // only root may; others keep theirs
    }
    if (!error)
        error = injected(AtomicFile::Step::sync);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!error)
        error = errorOf(::fsync(scratch.fd()));
    // Runs even after a failure, so the descriptor is closed either way. The earliest error is the
    // one returned.
    const int closeError = scratch.closeKeepingLock();
    if (!error)
        error = injected(AtomicFile::Step::close);
    return error ? error : closeError;
}

// The steps of a replace. When checked, a failure before the rename is a refusal.
void replaceFile(const QString& target, const Filler& fill, bool checked)
{
    // Following links first means the rename replaces the file a link points to and leaves the
    // link in place. Errors still carry the path the caller gave.
    const QString real = AtomicFile::resolved(target);
    const QByteArray targetPath = NativePath::encode(real);
    const QByteArray folder = NativePath::encode(QFileInfo(real).absolutePath());
    struct stat replaced {};
    const bool replacing = ::stat(targetPath.constData(), &replaced) == 0;
    const auto failBeforeRename = [&](int error) {
        if (checked)
            throw AtomicFile::Refused(error, target);
        throw FileSystemError(error, target);
    };

    if (const int error = injected(AtomicFile::Step::create))
        failBeforeRename(error);
    // Sits in the target's own folder because a rename can't cross file systems.
    const QString scratchName = AtomicFile::scratchSibling(real);
    const QByteArray scratchPath = NativePath::encode(scratchName);
    // Declared outside the `try` so that the lock object lives on through the rename.
    std::optional<ScratchLock> scratch;
    try {
        // A file being replaced may be private: its scratch copy starts private too.
        scratch.emplace(ScratchLock::create(scratchName, replacing ? 0600 : 0666));
    } catch (const FileSystemError& error) {
        failBeforeRename(error.errorNumber());
    }
    if (const int error = fillScratch(*scratch, fill, replacing ? &replaced : nullptr)) {
        ::unlink(scratchPath.constData());
        failBeforeRename(error);
    }
    int error = injected(AtomicFile::Step::rename);
    if (!error)
        error = errorOf(::rename(scratchPath.constData(), targetPath.constData()));
    if (error) {
        ::unlink(scratchPath.constData());
        // From the rename on, a checked write throws this type too, not `Refused`.
        throw FileSystemError(error, target);
    }
    // The rename is a change to the folder, so the folder has to be flushed for the new entry to
    // survive a crash.
    DurableWrite::syncFolder(folder);
}

} // namespace

// For scan.jpg the name is the prefix, a fresh id and .jpg, in the same folder; a file without an
// extension gets none.
QString AtomicFile::scratchSibling(const QString& filePath)
{
    const QFileInfo info(filePath);
    const QString extension = info.suffix();
    QString name = scratchPrefix + uuidText(QUuid::createUuid());
    if (!extension.isEmpty())
        name += u'.' + extension;
    return info.dir().filePath(name);
}

// False for a missing file as well, so `checkWritable` tests for existence before asking.
bool AtomicFile::userMayWrite(const QString& filePath)
{
    const QByteArray path = NativePath::encode(filePath);
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && ::access(path.constData(), W_OK) == 0
           && modeGrants(info, S_IWUSR, S_IWGRP, S_IWOTH);
}

// Follows links in the last part of the path, one hop at a time. If /a/link points to ../b/x.jpg,
// the result is /b/x.jpg. A link to a missing file gives that file's path, so a write creates it
// there.
QString AtomicFile::resolved(const QString& filePath)
{
    QString path = filePath;
    // A loop of links ends somewhere: the write then fails on the link left.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray native = NativePath::encode(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        // The extra byte exposes a link that grew after `lstat`: a result filling the buffer may
        // be cut short and ends the search. Where the size is reported as 0, PATH_MAX is used.
        QByteArray target(qsizetype(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            break;
        target.truncate(length);
        const QString decoded = NativePath::decode(target);
        path = QDir::isAbsolutePath(decoded) ? QDir::cleanPath(decoded)
                                             : QDir::cleanPath(QFileInfo(path).absolutePath() + u'/' + decoded);
    }
    return path;
}

void AtomicFile::write(const QString& target, const QByteArray& bytes)
{
    checkWritable(target);
    replaceFile(target, [&](int fd) { return writeAll(fd, bytes); }, true);
}

void AtomicFile::write(const QString& target, const FilePieces& pieces)
{
    checkWritable(target);
    replaceFile(target, [&](int fd) { return writePieces(fd, pieces); }, true);
}

void AtomicFile::checkWritable(const QString& target)
{
    const QString real = resolved(target);
    const QByteArray folder = NativePath::encode(QFileInfo(real).absolutePath());
    // A rename needs rights on the folder alone and would replace a read-only file, so an existing
    // target is tested too. A missing one needs just the folder.
    if (!folderMayBeWritten(folder) || (::access(NativePath::encode(real).constData(), F_OK) == 0 && !userMayWrite(real)))
        throw Refused(EACCES, target);
}

// Makes no permission check, so a read-only target in a writable folder is replaced.
void AtomicFile::replace(const QString& target, const QByteArray& bytes)
{
    replaceFile(target, [&](int fd) { return writeAll(fd, bytes); }, false);
}

void AtomicFile::removeStaleScratchFiles(const QString& folder)
{
    ScratchLock::removeUnused(folder, scratchPrefix);
}

void AtomicFile::removeStaleScratchFiles(const QString& folder, const QStringList& ownNames)
{
    ScratchLock::removeUnused(folder, ownNames, scratchPrefix);
}

// Passing no fault clears the one that is set; a new one replaces it along with its remaining
// counts.
void AtomicFile::injectFault(std::optional<Fault> newFault)
{
    const std::lock_guard lock(faultLock);
    fault = newFault;
}

} // namespace corvalen
