#include "editing/save_journal.h"
#include "values/native_path.h"

#include "storage/durable_write.h"
#include "editing/system_trash.h"
#include "editing/trash_journal.h"
#include "storage/atomic_file.h"
#include "storage/file_operations.h"
#include "storage/file_system_error.h"
#include "metadata/metadata_error.h"
#include "values/saved_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalen {

namespace {

const QString recordPrefix = QStringLiteral(".corvalen-saving-");
const QString keptPrefix = QStringLiteral(".corvalen-kept-");
constexpr qsizetype uuidLength = 36;

QByteArray native(const QString& path)
{
    return NativePath::encode(path);
}

QString keptName(const QString& uuid, qsizetype index, const QString& file)
{
    const QString suffix = QFileInfo(file).suffix();
    return keptPrefix + uuid + u'-' + QString::number(index) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

// A record names only a kept version of its own, beside the file it belongs to: whatever a record
// says, putting back is a rename within one folder of a file that we made there.
bool isOwnKeptVersion(const QString& file, const QString& kept, const QString& uuid)
{
    const QFileInfo keptInfo(kept);
    return keptInfo.fileName().startsWith(keptPrefix + uuid + u'-')
           && keptInfo.absolutePath() == QFileInfo(file).absolutePath();
}

// Only what we set aside into a scratch folder of ours is ever removed from there.
bool isOwnAside(const QString& aside)
{
    const QFileInfo info(aside);
    return info.isAbsolute() && info.dir().dirName().startsWith(QStringLiteral("corvalen-session-"));
}

void unlinkQuietly(const QString& path)
{
    if (!path.isEmpty())
        ::unlink(native(path).constData());
}

// Writes and flushes a locked record; it is gone again when it cannot be.
ScratchLock writeRecord(const QString& path, const QByteArray& bytes, const QString& shown)
{
    try {
        ScratchLock record = ScratchLock::create(path, 0666);
        if (!DurableWrite::writeAllAndSync(record.fd(), bytes)) {
            const int error = errno;
            ::unlink(native(path).constData());
            throw MetadataError(MetadataError::Kind::writeFailed, shown, error);
        }
        DurableWrite::syncFolder(QFileInfo(path).absolutePath());
        return record;
    } catch (const FileSystemError& failure) {
        throw MetadataError(MetadataError::Kind::writeFailed, shown, failure.errorNumber());
    }
}

QString recordName(const QString& uuid)
{
    return recordPrefix + uuid + QStringLiteral(".json");
}

} // namespace

SaveJournal::SaveJournal(ScratchLock record, std::optional<ScratchLock> pointer, QList<Entry> entries)
    : m_record(std::move(record)), m_pointer(std::move(pointer)), m_entries(std::move(entries))
{
}

SaveJournal::~SaveJournal() = default;

SaveJournal SaveJournal::begin(const QStringList& files)
{
    const QString uuid = uuidText(QUuid::createUuid());
    QList<Entry> entries;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString real = QFileInfo(AtomicFile::resolved(files[i])).absoluteFilePath();
        entries.append({files[i], real, QFileInfo(real).dir().filePath(keptName(uuid, i, real)), false, false, {}});
    }
    return start(std::move(entries), uuid, std::nullopt);
}

SaveJournal SaveJournal::beginElsewhere(const QStringList& files, const QStringList& asides, const QString& openedFolder)
{
    const QString uuid = uuidText(QUuid::createUuid());
    QList<Entry> entries;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString destination = QFileInfo(files[i]).absoluteFilePath();
        struct stat info {};
        const bool isNew = ::lstat(native(destination).constData(), &info) != 0 && errno == ENOENT;
        entries.append({files[i], destination, QFileInfo(destination).dir().filePath(keptName(uuid, i, destination)),
                        isNew, true, isNew ? QString() : asides.value(i)});
    }
    return start(std::move(entries), uuid, openedFolder);
}

SaveJournal SaveJournal::start(QList<Entry> entries, const QString& uuid, const std::optional<QString>& openedFolder)
{
    const QString folder = QFileInfo(entries.first().file).absolutePath();
    QJsonArray listed;
    for (const Entry& entry : entries) {
        QJsonObject object{{"file", NativePath::toRecordText(QDir(folder).relativeFilePath(entry.file))},
                           {"kept", NativePath::toRecordText(QDir(folder).relativeFilePath(entry.kept))}};
        if (entry.isNew)
            object.insert("new", true);
        if (!entry.aside.isEmpty())
            object.insert("aside", NativePath::toRecordText(entry.aside));
        listed.append(object);
    }
    const QString path = QDir(folder).filePath(recordName(uuid));
    // The pointer goes first: a record that no opening would find must never hold a kept version.
    std::optional<ScratchLock> pointer;
    if (openedFolder) {
        const QByteArray bytes =
            QJsonDocument(QJsonObject{{"version", 2}, {"record", NativePath::toRecordText(path)}}).toJson();
        pointer.emplace(writeRecord(QDir(*openedFolder).filePath(recordName(uuid)), bytes, entries.first().shown));
    }
    try {
        const QByteArray bytes = QJsonDocument(QJsonObject{{"version", 2}, {"files", listed}}).toJson();
        ScratchLock record = writeRecord(path, bytes, entries.first().shown);
        return SaveJournal(std::move(record), std::move(pointer), std::move(entries));
    } catch (...) {
        if (pointer)
            unlinkQuietly(pointer->path());
        throw;
    }
}

void SaveJournal::keep(qsizetype index)
{
    const Entry& entry = m_entries[index];
    if (entry.moves) {
        if (::rename(native(entry.file).constData(), native(entry.kept).constData()) == 0 || errno == ENOENT)
            return;
        throw MetadataError(MetadataError::Kind::writeFailed, entry.shown, errno);
    }
    if (::link(native(entry.file).constData(), native(entry.kept).constData()) == 0)
        return;
    if (errno == ENOENT)
        return; // nothing to keep: the rewrite reports the missing file
    // No hard links here (FAT, exFAT): a copy, made before the file is touched.
    QFile original;
    if (!NativePath::openForReading(original, entry.file))
        throw MetadataError(MetadataError::Kind::unreadable, entry.shown);
    try {
        AtomicFile::replace(entry.kept, original.readAll());
    } catch (const FileSystemError& failure) {
        throw MetadataError(MetadataError::Kind::writeFailed, entry.shown, failure.errorNumber());
    }
}

void SaveJournal::setAside(qsizetype index)
{
    const Entry& entry = m_entries[index];
    if (entry.aside.isEmpty())
        return;
    if (::link(native(entry.kept).constData(), native(entry.aside).constData()) == 0)
        return;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK)
        throw FileSystemError(errno, entry.shown);
    FileOperations::copyItem(entry.kept, entry.aside);
}

void SaveJournal::commit()
{
    if (::unlink(native(m_record->path()).constData()) != 0)
        throw FileSystemError(errno, m_record->path());
    // The record's removal must be on disk before any kept version goes.
    DurableWrite::syncFolder(QFileInfo(m_record->path()).absolutePath());
    for (const Entry& entry : m_entries)
        ::unlink(native(entry.kept).constData());
    m_record->close();
    if (m_pointer) {
        unlinkQuietly(m_pointer->path());
        m_pointer->close();
    }
}

void SaveJournal::rollBack()
{
    QStringList failures;
    for (const Entry& entry : m_entries) {
        QString failure;
        if (!putBack(entry, &failure))
            failures.append(failure);
    }
    if (failures.isEmpty()) {
        ::unlink(native(m_record->path()).constData());
        if (m_pointer)
            unlinkQuietly(m_pointer->path());
    }
    m_record->close();
    if (m_pointer)
        m_pointer->close();
    if (!failures.isEmpty())
        throw UserError(failures.join(u' '));
}

bool SaveJournal::putBack(const Entry& entry, QString* failure)
{
    struct stat kept {}, file {};
    if (::lstat(native(entry.kept).constData(), &kept) != 0) {
        if (errno != ENOENT)
            return false;
        // Never kept, or put back already; a copy written where nothing stood goes.
        if (entry.isNew && ::unlink(native(entry.file).constData()) == 0)
            DurableWrite::syncFolder(QFileInfo(entry.file).absolutePath());
        return true;
    }
    if (isOwnAside(entry.aside))
        unlinkQuietly(entry.aside);
    // A rename onto another name of the same file would do nothing: the file was not rewritten yet.
    // lstat, since a file that is a link we could not follow was kept as the link itself.
    if (::lstat(native(entry.file).constData(), &file) == 0 && file.st_dev == kept.st_dev && file.st_ino == kept.st_ino)
        return ::unlink(native(entry.kept).constData()) == 0 || errno == ENOENT;
    if (::rename(native(entry.kept).constData(), native(entry.file).constData()) == 0) {
        DurableWrite::syncFolder(QFileInfo(entry.file).absolutePath());
        return true;
    }
    if (failure)
        *failure = QStringLiteral("The earlier version of %1 couldn't be put back (%2); it is kept as %3 and put back "
                                  "when the folder is opened again.")
                       .arg(QFileInfo(entry.shown).fileName(), qt_error_string(errno), QFileInfo(entry.kept).fileName());
    return false;
}

void SaveJournal::recover(const QString& folder)
{
    recoverFolder(folder, true);
}

void SaveJournal::recoverFolder(const QString& folder, bool followPointers)
{
    // One listing serves every sweep: a save writes its record before keeping any file, so a kept
    // version in the listing has its record there too.
    const QDir dir(folder);
    const QStringList ours = ScratchLock::namesIn(folder, AtomicFile::ownFilePrefix);
    QSet<QString> recorded;
    for (const QString& name : ours) {
        if (!name.startsWith(recordPrefix))
            continue;
        const QString uuid = name.mid(recordPrefix.size(), uuidLength);
        recorded.insert(uuid);
        const auto record = ScratchLock::claim(dir.filePath(name));
        if (!record)
            continue; // a save still running, in this process or another
        QFile file;
        // A record that cannot be read now keeps its kept versions for the next opening.
        if (!NativePath::openForReading(file, record->path()))
            continue;
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        // Version 2 writes paths by their native bytes, percent-encoded.
        const auto path = [version = document.value("version").toInt(1)](const QJsonValue& value) {
            return version >= 2 ? NativePath::fromRecordText(value.toString()) : value.toString();
        };
        if (document.contains("record")) {
            // The copies of a save from this folder: their own record, under the same name elsewhere.
            const QString target = QDir::cleanPath(path(document.value("record")));
            const bool named = QFileInfo(target).fileName() == name && QFileInfo(target).isAbsolute();
            if (named && followPointers)
                recoverFolder(QFileInfo(target).absolutePath(), false);
            // A record still there, or a copies folder out of reach (a drive not plugged in): the
            // pointer waits for the next opening.
            if (!followPointers
                || (named && (FileOperations::itemExists(target)
                              || !FileOperations::itemExists(QFileInfo(target).absolutePath()))))
                continue;
            if (::unlink(native(record->path()).constData()) == 0)
                recorded.remove(uuid);
            continue;
        }
        bool putBackAll = true;
        // A record that is not whole was being written when its save stopped: no file was touched yet.
        for (const QJsonValue& listed : document.value("files").toArray()) {
            const QString real = QDir::cleanPath(dir.absoluteFilePath(path(listed["file"])));
            const QString kept = QDir::cleanPath(dir.absoluteFilePath(path(listed["kept"])));
            const QString aside = path(listed["aside"]);
            if (isOwnKeptVersion(real, kept, uuid))
                putBackAll = putBack({real, real, kept, listed["new"].toBool(), false, isOwnAside(aside) ? aside : QString()},
                                     nullptr)
                             && putBackAll;
        }
        if (putBackAll && ::unlink(native(record->path()).constData()) == 0)
            recorded.remove(uuid);
    }

    for (const QString& name : ours) {
        if (name.startsWith(keptPrefix) && !recorded.contains(name.mid(keptPrefix.size(), uuidLength)))
            ::unlink(native(dir.filePath(name)).constData());
    }
    AtomicFile::removeStaleScratchFiles(folder, ours);
    SystemTrash trash;
    TrashJournal::recover(folder, ours, trash);
}

} // namespace corvalen
