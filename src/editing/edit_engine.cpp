#include "editing/edit_engine.h"

#include "storage/atomic_file.h"
#include "metadata/photo_metadata.h"
#include "editing/edit_error.h"
#include "editing/save_journal.h"
#include "storage/file_operations.h"
#include "editing/system_trash.h"
#include "values/saved_place.h"
#include "values/scan_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace corvalen {

namespace {

// One file of a save and what goes into it.
struct Target {
    QString file;
    MetadataWrite write;
};

QString newUuidText()
{
    return uuidText(QUuid::createUuid());
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The front's clock is the entered time, else its queue slot's; the back's is one second later.
QList<Target> writes(const SaveRequest& request)
{
    const QString frontClock = request.time ? request.time->clock() : ScanClock::clock(request.slotIndex);
    QList<Target> targets{
        {request.pair.front(), {request.date, frontClock, request.caption, request.place, request.rotation}}};
    if (request.pair.back()) {
        const QString backClock = ScanClock::backClock(frontClock);
        targets.append({*request.pair.back(),
                        {request.date, backClock, request.caption, request.place, request.backRotation}});
    }
    return targets;
}

// The error of the failing step is the one reported.
template <typename Step>
void ignoringErrors(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

EditRecord emptyRecord(EditRecord::Kind kind, qint64 queueIndex, std::optional<SaveRequest> request = std::nullopt)
{
    return {kind, queueIndex, std::move(request), {}, {}, {}, {}};
}

// Rewrites the files in order, all or nothing: a pass that fails part-way, or is cut short by a crash,
// leaves every file as it was, since a failed step is in no record and could not be undone. A single
// file is replaced atomically on its own.
template <typename Rewrite>
void rewriteTogether(const QStringList& files, Rewrite rewrite)
{
    if (files.size() == 1) {
        rewrite(0);
        return;
    }
    SaveJournal journal = SaveJournal::begin(files);
    try {
        for (qsizetype i = 0; i < files.size(); ++i) {
            journal.keep(i);
            rewrite(i);
        }
        journal.commit();
    } catch (const std::exception& failure) {
        try {
            journal.rollBack();
        } catch (const UserError& notPutBack) {
            throw UserError(QString::fromUtf8(failure.what()) + u' ' + notPutBack.message());
        }
        throw;
    }
}

EditRecord saveInPlace(const SaveRequest& request, const QList<Target>& targets)
{
    EditRecord record = emptyRecord(EditRecord::Kind::save, request.queueIndex, request);
    QStringList files;
    for (const Target& target : targets)
        files.append(target.file);
    const auto rewrite = [&](qsizetype i) {
        const Target& target = targets[i];
        const MetadataSnapshot before = PhotoMetadata::snapshot(target.file);
        std::optional<ReplacedMetadata> replaced = PhotoMetadata::writeInPlace(target.write, target.file);
        record.modified.append({target.file, before, PhotoMetadata::snapshot(target.file), std::move(replaced)});
    };
    // With nothing to write, neither the files nor their folder are touched.
    const bool writesNothing = std::all_of(targets.cbegin(), targets.cend(), [](const Target& target) {
        return PhotoMetadata::plan(target.write).isEmpty();
    });
    if (!writesNothing)
        rewriteTogether(files, rewrite);
    else
        for (qsizetype i = 0; i < targets.size(); ++i)
            rewrite(i);
    return record;
}

void restoreBefore(const QList<FileMetadataChange>& changes)
{
    if (changes.isEmpty())
        return;
    QStringList files;
    for (const FileMetadataChange& change : changes)
        files.append(change.url);
    // The bytes a save replaced are spliced into the file as the save left it: this relies on the
    // undo's check that each file is still the one the save wrote.
    rewriteTogether(files, [&](qsizetype i) {
        PhotoMetadata::restore(changes[i].before, changes[i].replaced, changes[i].url);
    });
}

// Takes back a copy pass that failed: removes the copies it wrote (and what a failed write left),
// then puts the earlier copies it moved aside back in place.
void rollBack(const EditRecord& record, const std::optional<QString>& failedWrite)
{
    for (const QString& copy : record.created)
        FileOperations::removeItem(copy);
    if (failedWrite)
        FileOperations::removeItem(*failedWrite);
    for (const TrashedFile& moved : record.displaced) {
        FileOperations::removeItem(moved.original);
        ignoringErrors([&] { FileOperations::moveItem(moved.trashed, moved.original); });
    }
}

EditRecord saveAsCopies(const SaveRequest& request, const QList<Target>& targets, const QString& copies,
                        const QString& scratch)
{
    FileOperations::createFolder(copies);
    AtomicFile::removeStaleScratchFiles(copies);
    EditRecord record = emptyRecord(EditRecord::Kind::save, request.queueIndex, request);
    std::optional<QString> writing;
    try {
        for (const Target& target : targets) {
            const QString destination = QDir(copies).filePath(fileName(target.file));
            if (FileOperations::itemExists(destination)) {
                const QString aside = QDir(scratch).filePath(newUuidText() + QLatin1Char('-') + fileName(destination));
                FileOperations::moveItem(destination, aside);
                record.displaced.append({destination, aside});
            }
            writing = destination;
            PhotoMetadata::write(target.write, target.file, destination);
            writing.reset();
            record.created.append(destination);
        }
    } catch (...) {
        rollBack(record, writing);
        throw;
    }
    return record;
}

EditRecord trashFiles(qint64 queueIndex, const QStringList& files, PhotoTrashing& trasher)
{
    EditRecord record = emptyRecord(EditRecord::Kind::trash, queueIndex);
    try {
        for (const QString& file : files)
            record.trashed.append({file, trasher.trash(file)});
    } catch (...) {
        for (const TrashedFile& file : record.trashed)
            ignoringErrors([&] { trasher.restore(file.trashed, file.original); });
        throw;
    }
    return record;
}

void revert(const EditRecord& record, PhotoTrashing& trasher)
{
    restoreBefore(record.modified);
    for (const QString& copy : record.created)
        FileOperations::removeItem(copy);
    for (const TrashedFile& moved : record.displaced) {
        FileOperations::removeItem(moved.original);
        FileOperations::moveItem(moved.trashed, moved.original);
    }
    for (const TrashedFile& file : record.trashed)
        trasher.restore(file.trashed, file.original);
}

// The files a trash record moved, front first, to trash them again.
QStringList trashedOriginals(const EditRecord& record)
{
    QStringList files;
    for (const TrashedFile& file : record.trashed.mid(0, 2))
        files.append(file.original);
    return files;
}

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(error);
    promise.finish();
    return future;
}

QFuture<std::optional<EditRecord>> nothingFuture()
{
    return QtFuture::makeReadyFuture(std::optional<EditRecord>());
}

} // namespace

EditEngine::EditEngine(WriteMode writeMode, std::optional<QString> destinationFolder,
                       std::shared_ptr<PhotoTrashing> trasher, QObject* parent)
    : QObject(parent)
    , m_writeMode(writeMode)
    , m_destinationFolder(std::move(destinationFolder))
    , m_trasher(trasher ? std::move(trasher) : std::make_shared<SystemTrash>())
{
    m_pool.setObjectName(QStringLiteral("EditEngine"));
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::HighPriority);
}

EditEngine::~EditEngine()
{
    m_pool.waitForDone();
}

QFuture<EditRecord> EditEngine::save(const SaveRequest& request)
{
    try {
        return pushWhenDone(saveWork(request));
    } catch (...) {
        return failedFuture<EditRecord>(std::current_exception());
    }
}

EditRecord EditEngine::skip(qint64 queueIndex)
{
    const EditRecord record = emptyRecord(EditRecord::Kind::skip, queueIndex);
    push(record);
    return record;
}

QFuture<EditRecord> EditEngine::trash(qint64 queueIndex, const PhotoPair& pair)
{
    return pushWhenDone([queueIndex, files = pair.urls(), trasher = m_trasher] {
        return trashFiles(queueIndex, files, *trasher);
    });
}

QFuture<std::optional<EditRecord>> EditEngine::undo()
{
    if (m_undoStack.isEmpty())
        return nothingFuture();
    Work work = [record = m_undoStack.last(), trasher = m_trasher] {
        revert(record, *trasher);
        return record;
    };
    return moveWhenDone(std::move(work), m_undoStack, m_redoStack);
}

QFuture<std::optional<EditRecord>> EditEngine::redo()
{
    if (m_redoStack.isEmpty())
        return nothingFuture();
    try {
        return moveWhenDone(redoWork(m_redoStack.last()), m_redoStack, m_undoStack);
    } catch (...) {
        return failedFuture<std::optional<EditRecord>>(std::current_exception());
    }
}

void EditEngine::cleanup()
{
    ++m_generation;
    const bool hadHistory = canUndo() || canRedo();
    m_undoStack.clear();
    m_redoStack.clear();
    if (m_scratchDirectory)
        removeScratch(*m_scratchDirectory);
    m_scratchDirectory.reset();
    if (hadHistory)
        Q_EMIT historyChanged();
}

EditEngine::Work EditEngine::saveWork(const SaveRequest& request)
{
    const QList<Target> targets = writes(request);
    if (m_writeMode == WriteMode::inPlace)
        return [request, targets] { return saveInPlace(request, targets); };
    if (!m_destinationFolder)
        throw EditError(EditError::Kind::destinationMissing);
    const QString copies = FileOperations::standardizedPath(*m_destinationFolder);
    if (copies == FileOperations::standardizedPath(QFileInfo(request.pair.front()).absolutePath()))
        throw EditError(EditError::Kind::destinationIsSourceFolder);
    return [request, targets, copies, scratchFolder = scratch()] {
        return saveAsCopies(request, targets, copies, scratchFolder);
    };
}

EditEngine::Work EditEngine::redoWork(const EditRecord& record)
{
    switch (record.kind) {
    case EditRecord::Kind::save:
        return saveWork(*record.request);
    case EditRecord::Kind::trash:
        return [queueIndex = record.queueIndex, files = trashedOriginals(record), trasher = m_trasher] {
            return trashFiles(queueIndex, files, *trasher);
        };
    case EditRecord::Kind::skip:
        break;
    }
    return [record] { return record; };
}

QString EditEngine::scratch()
{
    if (m_scratchDirectory)
        return *m_scratchDirectory;
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("corvalen-session-") + newUuidText());
    FileOperations::createFolder(folder);
    m_scratchDirectory = folder;
    return folder;
}

// Work already handed to the pool may still move copies aside into the folder or back out of it, so
// the folder then goes after that work, on the same one thread.
void EditEngine::removeScratch(const QString& folder)
{
    if (m_workInFlight == 0)
        FileOperations::removeItem(folder);
    else
        m_pool.start([folder] { FileOperations::removeItem(folder); });
}

QFuture<EditRecord> EditEngine::pushWhenDone(Work work)
{
    return offMainThread<EditRecord>(std::move(work)).then(this, [this, generation = m_generation](EditRecord record) {
        if (isCurrent(generation))
            push(record);
        return record;
    });
}

// The top of `from` goes to `to` as the work's result; `to` keeps what it held (unlike push).
QFuture<std::optional<EditRecord>> EditEngine::moveWhenDone(Work work, QList<EditRecord>& from, QList<EditRecord>& to)
{
    std::function<std::optional<EditRecord>()> optionalWork = [work = std::move(work)] { return std::optional(work()); };
    return offMainThread(std::move(optionalWork))
        .then(this, [this, &from, &to, generation = m_generation](std::optional<EditRecord> record) {
            if (isCurrent(generation) && !from.isEmpty()) {
                from.removeLast();
                to.append(*record);
                Q_EMIT historyChanged();
            }
            return record;
        });
}

void EditEngine::push(const EditRecord& record)
{
    m_undoStack.append(record);
    m_redoStack.clear();
    Q_EMIT historyChanged();
}

template <typename T>
QFuture<T> EditEngine::offMainThread(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    ++m_workInFlight;
    m_pool.start([promise, work = std::move(work), inFlight = &m_workInFlight] {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Before the future finishes, so that a cleanup after it sees the work done.
        --*inFlight;
        promise->finish();
    });
    return future;
}

} // namespace corvalen
