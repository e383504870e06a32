/*
 * Writes a record of a trash or restore step to disk before any file moves, and ties the record's
 * removal to the object's end. Both begin functions build the JSON and share begin, which locks,
 * writes and flushes it. After a crash, recover claims the records left behind, compares each
 * listed file with what is on disk and does only the moves still missing. It then hands a finished
 * record to a TrashJournal, whose destructor deletes it as in a normal run.
 */
#include "editing/trash_journal.h"
#include "values/native_path.h"

#include "storage/durable_write.h"
#include "editing/photo_trashing.h"
#include "editing/edit_error.h"
#include "storage/file_operations.h"
#include "storage/file_system_error.h"
#include "values/saved_place.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvalen {

namespace {

QByteArray native(const QString& path)
{
    return NativePath::encode(path);
}

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
}

// A record names files of its own folder only, and brings back only what lies in a Trash.
bool isPlainName(const QString& name)
{
    // Without a slash or a dot name, joining the name to the folder cannot lead out of it.
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

bool liesInTrash(const QString& path)
{
    const QFileInfo info(path);
    // A freedesktop.org Trash keeps its content in a folder called "files", so
    // ".../Trash/files/a.jpg" passes and a relative path does not.
    return info.isAbsolute() && info.dir().dirName() == QLatin1String("files");
}

template <typename Step>
bool succeeds(Step step)
{
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TrashJournal::TrashJournal(ScratchLock record)
    : m_record(std::move(record))
{
}

TrashJournal::TrashJournal(TrashJournal&& other) noexcept
{
    // Moving from an optional leaves it engaged, so the source is reset by hand; otherwise its
    // destructor would delete the record while the step still runs.
    if (other.m_record) {
        m_record.emplace(std::move(*other.m_record));
        other.m_record.reset();
    }
    m_keep = other.m_keep;
}

TrashJournal::~TrashJournal()
{
    if (!m_record)
        return;
    if (m_keep) {
        m_record->close();
        return;
    }
    ::unlink(native(m_record->path()).constData());
    // The record is unlinked and the folder synced before the lock is closed, so no other opening
    // can claim a record whose step is over.
    DurableWrite::syncFolder(folderOf(m_record->path()));
    m_record->close();
}

// Throws FileSystemError.
TrashJournal TrashJournal::begin(const QString& folder, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(recordPrefix + uuidText(QUuid::createUuid()) + QStringLiteral(".json"));
    ScratchLock record = ScratchLock::create(path, 0666);
    if (!DurableWrite::writeAllAndSync(record.fd(), bytes)) {
        // Saved first, because unlink may overwrite errno.
        const int error = errno;
        ::unlink(native(path).constData());
        throw FileSystemError(error, path);
    }
    // Makes the record's name in the folder durable too, before the caller moves a file.
    DurableWrite::syncFolder(folder);
    return TrashJournal(std::move(record));
}

TrashJournal TrashJournal::beginTrash(const QStringList& files)
{
    // Only names are stored, and the record goes into the first file's folder, so the list must
    // not be empty and its files must share that folder.
    QJsonArray listed;
    for (const QString& file : files)
        listed.append(QJsonObject{{"file", NativePath::toRecordText(QFileInfo(file).fileName())}});
    const QJsonObject record{{"version", 1}, {"action", "trash"}, {"files", listed}};
    try {
        return begin(folderOf(files.first()), QJsonDocument(record).toJson());
    } catch (const FileSystemError& failure) {
        throw EditError(EditError::Kind::trashFailed, files.first(), failure.message());
    }
}

TrashJournal TrashJournal::beginRestore(const QList<TrashedFile>& files)
{
    // The place in the Trash is stored as a full path, since it cannot be worked out from the
    // folder.
    QJsonArray listed;
    for (const TrashedFile& file : files)
        listed.append(QJsonObject{{"file", NativePath::toRecordText(QFileInfo(file.original).fileName())},
                                  {"trashed", NativePath::toRecordText(file.trashed)}});
    const QJsonObject record{{"version", 1}, {"action", "restore"}, {"files", listed}};
    return begin(folderOf(files.first().original), QJsonDocument(record).toJson());
}

void TrashJournal::recover(const QString& folder, const QStringList& names, PhotoTrashing& trasher)
{
    const QDir dir(folder);
    for (const QString& name : names) {
        if (!name.startsWith(recordPrefix))
            continue;
        auto record = ScratchLock::claim(dir.filePath(name));
        if (!record)
            continue; // a step still running, in this process or another
        QFile file;
        // A record that cannot be read now is tried again at the next opening.
        if (!NativePath::openForReading(file, record->path()))
            continue;
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        const bool restoring = document.value("action").toString() == QLatin1String("restore");
        bool finished = true;
        // A record that is not whole was being written when its step stopped: no file had moved yet.
        for (const QJsonValue& listed : document.value("files").toArray()) {
            const QString fileName = NativePath::fromRecordText(listed["file"].toString());
            if (!isPlainName(fileName))
                continue;
            const QString original = dir.filePath(fileName);
            const QString trashed = NativePath::fromRecordText(listed["trashed"].toString());
            // The disk shows how far the step came: if a.jpg was trashed before the kill and b.jpg
            // was not, only b.jpg is still in the folder and gets trashed now. A restore never
            // touches a place that is taken. An entry with nothing left to move does not hold the
            // record back.
            const bool inFolder = FileOperations::itemExists(original);
            if (!restoring && inFolder)
                finished = succeeds([&] { trasher.trash(original); }) && finished;
            else if (restoring && !inFolder && liesInTrash(trashed) && FileOperations::itemExists(trashed))
                finished = succeeds([&] { trasher.restore(trashed, original); }) && finished;
        }
        // A step that cannot be finished now is tried again at the next opening.
        if (finished) {
            // Destroyed at once, which removes the record.
            const TrashJournal done(std::move(*record));
        }
    }
}

} // namespace corvalen
