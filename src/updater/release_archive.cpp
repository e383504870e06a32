/*
 * Unpacks a tar archive, plain or xz-compressed, into a folder under limits on entries and bytes,
 * and switches the write permission of such a folder off or back on for its removal. extract runs
 * one Unpacker, which takes each entry through path cleaning, the link and type checks, the header
 * and then the data, so an entry is judged before its header reaches the disk. The set of links
 * and the counters build up from entry to entry, which makes the order of the archive matter. Any
 * refusal is thrown as an UpdaterError and ends the run.
 */
#include "updater/release_archive.h"

#include "updater/archive_library.h"
#include "updater/updater_error.h"

#include <QDir>
#include <QSet>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace corvalen::ReleaseArchive {

namespace fs = std::filesystem;

namespace {

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

[[noreturn]] void refuse(const QString& detail)
{
    throw UpdaterError::mountFailed(detail);
}

// The text belongs to the handle, so it is copied into a QString before a throw frees that handle.
// libarchive may have no message to give, hence the fallback.
QString archiveMessage(const ArchiveLibrary& library, archive* handle)
{
    const char* text = library.archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("the archive is damaged");
}

// The entry's path without leading "./" steps; refused when absolute or holding "..".
QString cleanEntryPath(const char* raw)
{
    const QString path = raw ? QString::fromUtf8(raw) : QString();
    if (path.startsWith(u'/'))
        refuse(QStringLiteral("the archive holds an absolute path (%1)").arg(path));
    // "./bin//corvalen" becomes "bin/corvalen", so a path has one spelling when it is looked up
    // among the links. "./" leaves no steps and gives an empty string, which stands for the folder
    // itself.
    QStringList steps;
    for (const QString& step : path.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u"..")
            refuse(QStringLiteral("the archive holds a path out of its folder (%1)").arg(path));
        if (step != u".")
            steps.append(step);
    }
    if (steps.isEmpty())
        return {};
    return steps.join(u'/');
}

bool linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // A link's target counts from the folder that holds the link. For "lib/a.so", the target
    // "../bin/x" resolves to "bin/x" and is accepted, while "../../x" resolves to "../x" and is
    // refused.
    const QString base = entryPath.contains(u'/') ? entryPath.section(u'/', 0, -2) + u'/' : QString();
    const QString resolved = QDir::cleanPath(base + target);
    return resolved != u".." && !resolved.startsWith(QStringLiteral("../"));
}

bool passesThroughLink(const QString& path, const QSet<QString>& links)
{
    // Tests each parent of the path but not the path itself: "a/b/c" looks up "a" and then "a/b".
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1))
        if (links.contains(path.left(slash)))
            return true;
    return false;
}

class Unpacker {
public:
    // The folder is cleaned because the disk writer refuses ".." anywhere in a path, and this
    // prefix is part of each path it gets: "/tmp/a/../b" becomes "/tmp/b".
    Unpacker(const ArchiveLibrary& library, const QString& folder, const Limits& limits)
        : m_archive(library)
        , m_folder(QDir::cleanPath(folder))
        , m_limits(limits)
    {
    }

    void run(const QString& archivePath)
    {
        ArchiveReader reader(m_archive.archive_read_new(), m_archive.archive_read_free);
        // No filter that would start an outside program.
        m_archive.archive_read_support_filter_xz(reader.get());
        m_archive.archive_read_support_format_tar(reader.get());
        if (m_archive.archive_read_open_filename(reader.get(), archivePath.toLocal8Bit().constData(), 64 * 1024)
            != ARCHIVE_OK)
            refuse(archiveMessage(m_archive, reader.get()));
        ArchiveWriter writer(m_archive.archive_write_disk_new(), m_archive.archive_write_free);
        // PERM restores the stored modes without the umask, NO_OVERWRITE keeps what already exists
        // at a path, and SECURE_NODOTDOT repeats the ".." check inside libarchive.
        m_archive.archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                         | ARCHIVE_EXTRACT_NO_OVERWRITE
                                                         | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
        archive_entry* entry = nullptr;
        int status = ARCHIVE_OK;
        while ((status = m_archive.archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK)
            unpack(reader.get(), writer.get(), entry);
        // The loop ends on any status but OK; only EOF means the whole archive was read, so a
        // warning refuses it too.
        if (status != ARCHIVE_EOF)
            refuse(archiveMessage(m_archive, reader.get()));
        // Closing is a step that can fail: the writer leaves directory modes and times until now,
        // so that a read-only directory can still be filled.
        if (m_archive.archive_write_close(writer.get()) != ARCHIVE_OK)
            refuse(archiveMessage(m_archive, writer.get()));
    }

private:
    void unpack(archive* reader, archive* writer, archive_entry* entry)
    {
        const QString path = cleanEntryPath(m_archive.archive_entry_pathname(entry));
        // The archive's own root entry is skipped and not counted, which leaves the target
        // folder's mode and time alone.
        if (path.isEmpty())
            return;
        if (++m_entries > m_limits.entries)
            refuse(QStringLiteral("the archive holds more than %1 entries").arg(m_limits.entries));
        // Must come before the header is written, since the system would follow the link and
        // create the file wherever it points.
        if (passesThroughLink(path, m_links))
            refuse(QStringLiteral("the archive writes through a link (%1)").arg(path));
        checkType(path, entry);
        m_archive.archive_entry_set_pathname(entry, absolute(path).constData());
        // Keeps the nine permission bits and drops set-user-id, set-group-id and sticky: 04755
        // becomes 0755.
        m_archive.archive_entry_set_perm(entry, m_archive.archive_entry_perm(entry) & 0777);
        if (m_archive.archive_write_header(writer, entry) != ARCHIVE_OK)
            refuse(archiveMessage(m_archive, writer));
        if (m_archive.archive_entry_filetype(entry) == AE_IFREG && m_archive.archive_entry_size(entry) > 0)
            copyData(reader, writer);
        if (m_archive.archive_write_finish_entry(writer) != ARCHIVE_OK)
            refuse(archiveMessage(m_archive, writer));
    }

    void checkType(const QString& path, archive_entry* entry)
    {
        // Tested before the file type, because a hard link is known by its target and not by its
        // type. The target counts from the archive's root, unlike a symbolic link's, so it is
        // cleaned like an entry path. A link as target is refused because the new name would be a
        // second link that m_links does not hold.
        if (const char* hardlink = m_archive.archive_entry_hardlink(entry)) {
            const QString target = cleanEntryPath(hardlink);
            if (target.isEmpty() || passesThroughLink(target, m_links) || m_links.contains(target))
                refuse(QStringLiteral("the archive holds a hard link out of its folder (%1)").arg(path));
            m_archive.archive_entry_set_hardlink(entry, absolute(target).constData());
            return;
        }
        switch (m_archive.archive_entry_filetype(entry)) {
        case AE_IFREG: {
            // An unset or negative size counts as 0. These declared sizes refuse an oversized
            // archive before its data is unpacked; copyData then counts the real bytes.
            const qint64 size = std::max<qint64>(m_archive.archive_entry_size(entry), 0);
            if (size > m_limits.fileBytes)
                refuse(QStringLiteral("the archive holds a file larger than %1 bytes (%2)").arg(m_limits.fileBytes).arg(path));
            m_total += size;
            if (m_total > m_limits.totalBytes)
                refuse(QStringLiteral("the archive is larger than %1 bytes").arg(m_limits.totalBytes));
            return;
        }
        case AE_IFDIR:
            return;
        case AE_IFLNK: {
            const char* raw = m_archive.archive_entry_symlink(entry);
            const QString target = raw ? QString::fromUtf8(raw) : QString();
            if (!linkStaysInside(path, target))
                refuse(QStringLiteral("the archive holds a link out of its folder (%1)").arg(path));
            // Recorded so that later entries below this path, and hard links to it, are refused.
            m_links.insert(path);
            return;
        }
        default:
            refuse(QStringLiteral("the archive holds a device or pipe (%1)").arg(path));
        }
    }

    // The data as it comes, counted again: a header may understate its size.
    void copyData(archive* reader, archive* writer)
    {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        qint64 file = 0;
        int status = ARCHIVE_OK;
        while ((status = m_archive.archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            // A sparse entry's offset says how far the file reaches, whatever the bytes read.
            file = std::max(file, qint64(offset) + qint64(size));
            // A block of 512 bytes at offset 1,000,000 makes the file 1,000,512 bytes long but
            // adds only 512 here. Both limits are checked before the block is written.
            m_written += qint64(size);
            if (file > m_limits.fileBytes)
                refuse(QStringLiteral("the archive holds a file larger than %1 bytes").arg(m_limits.fileBytes));
            if (m_written > m_limits.totalBytes)
                refuse(QStringLiteral("the archive is larger than %1 bytes").arg(m_limits.totalBytes));
            if (m_archive.archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
                refuse(archiveMessage(m_archive, writer));
        }
        if (status != ARCHIVE_EOF)
            refuse(archiveMessage(m_archive, reader));
    }

    QByteArray absolute(const QString& path) const
    {
        return (m_folder + u'/' + path).toLocal8Bit();
    }

    const ArchiveLibrary& m_archive;
    QString m_folder;
    Limits m_limits;
    qint64 m_entries = 0;
    // Bytes declared by the headers of regular files; m_written holds the bytes copied. Each is
    // held against totalBytes by itself.
    qint64 m_total = 0;
    qint64 m_written = 0;
    // Paths of the symbolic links accepted so far, as cleanEntryPath spells them.
    QSet<QString> m_links;
};

// Not symmetric: removing takes the write bit from everyone (0664 becomes 0444), adding gives it
// back to the owner only (0444 becomes 0644). Errors are dropped, so one item that cannot be
// changed does not stop a walk.
void setWritable(const fs::path& path, bool writable)
{
    std::error_code ignored;
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (writable)
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    else
        fs::permissions(path, write, fs::perm_options::remove | fs::perm_options::nofollow, ignored);
}

} // namespace

void extract(const QString& archivePath, const QString& folder, const Limits& limits)
{
    const ArchiveLibrary* library = ArchiveLibrary::get();
    if (!library)
        refuse(QStringLiteral("the archive library could not be loaded"));
    Unpacker(*library, folder, limits).run(archivePath);
}

void makeReadOnly(const QString& folder)
{
    const fs::path root(folder.toStdString());
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (!it->is_symlink())
            setWritable(it->path(), false);
    // The iterator yields what is inside the folder but not the folder itself, so the root needs
    // its own call.
    setWritable(root, false);
}

// Undoes makeReadOnly as far as deleting needs it: removing an item takes write permission on the
// directory that holds it, not on the item, so files keep their modes. A missing folder passes
// through without an error.
void removeFolder(const QString& folder)
{
    const fs::path root(folder.toStdString());
    std::error_code error;
    setWritable(root, true);
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory() && !it->is_symlink())
            setWritable(it->path(), true);
    // Runs after the walk, once the directories have been made writable. The error code keeps a
    // file system failure from throwing, and the caller is not told of it.
    fs::remove_all(root, error);
}

} // namespace corvalen::ReleaseArchive
