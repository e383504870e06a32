#include "editing/edit_engine.h"

#include "storage/atomic_file.h"
#include "metadata/photo_metadata.h"
#include "editing/edit_error.h"
#include "editing/file_identity.h"
#include "editing/save_journal.h"
#include "storage/file_operations.h"
#include "editing/system_trash.h"
#include "editing/trash_journal.h"
#include "values/saved_place.h"
#include "values/scan_clock.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QSignalBlocker>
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

EditRecord emptyRecord(EditRecord::Kind kind, qint64 queueIndex, std::optional<SaveRequest> request = std::nullopt)
{
    return {kind, queueIndex, std::move(request), {}, {}, {}, {}, {}};
}

// Runs the steps under the journal and commits it; a failing step rolls it back and is reported, with
// whatever could not be put back.
template <typename Steps>
void journaled(SaveJournal journal, Steps steps)
{
    try {
        steps(journal);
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

QString folderOf(const QString& file)
{
    return QFileInfo(file).absolutePath();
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
    journaled(SaveJournal::begin(files), [&](SaveJournal& journal) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            journal.keep(i);
            rewrite(i);
        }
    });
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
    record.left = FileIdentity::ofAll(files);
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

// The files an undo puts back: the rewritten files, or the copies that a save had moved aside.
QStringList leftByUndo(const EditRecord& record)
{
    QStringList files;
    for (const FileMetadataChange& change : record.modified)
        files.append(change.url);
    for (const TrashedFile& moved : record.displaced)
        files.append(moved.original);
    return files;
}

// Writes the copies, all or nothing, also across a crash: what stood at a copy's place is kept
// beside it until every copy is written and then set aside into the scratch folder for an undo.
EditRecord saveAsCopies(const SaveRequest& request, const QList<Target>& targets, const QString& copies,
                        const QString& scratch)
{
    FileOperations::createFolder(copies);
    AtomicFile::removeStaleScratchFiles(copies);
    EditRecord record = emptyRecord(EditRecord::Kind::save, request.queueIndex, request);
    QStringList destinations, asides;
    for (const Target& target : targets) {
        destinations.append(QDir(copies).filePath(fileName(target.file)));
        asides.append(QDir(scratch).filePath(newUuidText() + QLatin1Char('-') + fileName(target.file)));
    }
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        if (FileOperations::itemExists(destinations[i]))
            record.displaced.append({destinations[i], asides[i]});
    }
    journaled(SaveJournal::beginElsewhere(destinations, asides, folderOf(request.pair.front())),
              [&](SaveJournal& journal) {
                  for (qsizetype i = 0; i < targets.size(); ++i) {
                      journal.keep(i);
                      PhotoMetadata::write(targets[i].write, targets[i].file, destinations[i]);
                  }
                  for (qsizetype i = 0; i < targets.size(); ++i)
                      journal.setAside(i);
              });
    record.created = destinations;
    record.left = FileIdentity::ofAll(record.created);
    return record;
}

// Takes back the copies of a save, all or nothing: the copies go and what they replaced comes back
// from the scratch folder, which keeps it until the step is done.
void removeCopies(const EditRecord& record)
{
    if (record.created.isEmpty())
        return;
    const QString source = folderOf(record.request ? record.request->pair.front() : record.created.first());
    journaled(SaveJournal::beginElsewhere(record.created, {}, source), [&](SaveJournal& journal) {
        for (qsizetype i = 0; i < record.created.size(); ++i)
            journal.keep(i);
        // The copies went aside above: whatever stands in their place now is another program's.
        for (const TrashedFile& moved : record.displaced)
            FileOperations::copyItem(moved.trashed, moved.original);
    });
    for (const TrashedFile& moved : record.displaced)
        FileOperations::removeItem(moved.trashed);
}

EditRecord trashFiles(qint64 queueIndex, const QStringList& files, PhotoTrashing& trasher)
{
    EditRecord record = emptyRecord(EditRecord::Kind::trash, queueIndex);
    TrashJournal journal = TrashJournal::beginTrash(files);
    try {
        for (const QString& file : files)
            record.trashed.append({file, trasher.trash(file)});
    } catch (...) {
        bool takenBack = true;
        for (const TrashedFile& file : record.trashed) {
            try {
                trasher.restore(file.trashed, file.original);
            } catch (...) {
                takenBack = false;
            }
        }
        // A print left with a side in each place is finished by the next opening.
        if (!takenBack)
            journal.keepForRecovery();
        throw;
    }
    return record;
}

// Returns the record with the files as the undo left them, for the check of a later redo.
EditRecord revert(EditRecord record, PhotoTrashing& trasher)
{
    FileIdentity::checkUnchanged(record.left);
    restoreBefore(record.modified);
    removeCopies(record);
    if (!record.trashed.isEmpty()) {
        TrashJournal journal = TrashJournal::beginRestore(record.trashed);
        try {
            for (const TrashedFile& file : record.trashed)
                trasher.restore(file.trashed, file.original);
        } catch (...) {
            // The sides that did come back are not put in the Trash again: the next opening finishes
            // bringing back the others.
            journal.keepForRecovery();
            throw;
        }
    }
    record.left = FileIdentity::ofAll(leftByUndo(record));
    return record;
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
    // One thread, so works run one after another in the order queued: an undo does not overlap the
    // save before it, and removeScratch() can count on its task running after the work already
    // queued.
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::HighPriority);
}

EditEngine::~EditEngine()
{
    m_pool.waitForDone();
    // Nobody is told: those who listen may be gone already.
    const QSignalBlocker quiet(this);
    cleanup();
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
    Work work = [record = m_undoStack.last(), trasher = m_trasher] { return revert(record, *trasher); };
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
    removeScratch();
    m_undoStack.clear();
    m_redoStack.clear();
    m_scratchDirectory.reset();
    m_scratchFolder.reset();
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
    // In the source folder a copy would have the same path as its original. Both paths are
    // standardised so that two spellings of one folder compare equal.
    if (copies == FileOperations::standardizedPath(QFileInfo(request.pair.front()).absolutePath()))
        throw EditError(EditError::Kind::destinationIsSourceFolder);
    // scratch() is called here and not inside the work, so m_scratchDirectory stays off the worker
    // thread; the work gets its own copies of what it needs.
    return [request, targets, copies, scratchFolder = scratch()] {
        return saveAsCopies(request, targets, copies, scratchFolder);
    };
}

EditEngine::Work EditEngine::redoWork(const EditRecord& record)
{
    switch (record.kind) {
    case EditRecord::Kind::save:
        return [left = record.left, save = saveWork(*record.request)] {
            FileIdentity::checkUnchanged(left);
            return save();
        };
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
    m_scratchFolder = std::make_shared<ScratchFolder>(ScratchFolder::create());
    m_scratchDirectory = m_scratchFolder->path();
    return *m_scratchDirectory;
}

// Work already handed to the pool may still move copies aside into the folder or back out of it, so
// the folder then goes after that work, on the same one thread. The lock goes with the last owner.
void EditEngine::removeScratch()
{
    if (!m_scratchFolder)
        return;
    QList<TrashedFile> movedAside;
    for (const QList<EditRecord>* stack : {&m_undoStack, &m_redoStack}) {
        for (const EditRecord& record : *stack)
            movedAside += record.displaced;
    }
    auto clear = [folder = m_scratchFolder, movedAside, trasher = m_trasher] {
        ScratchFolder::clear(folder->path(), movedAside, *trasher);
    };
    // On the engine's thread, after the work that may still use the folder: moving what it holds to
    // the Trash may copy large scans across file systems.
    m_pool.start(std::move(clear));
}

void EditEngine::sweepAbandonedScratchFolders()
{
    m_pool.start([trasher = m_trasher] { ScratchFolder::sweepAbandoned(*trasher); });
}

QFuture<EditRecord> EditEngine::pushWhenDone(Work work)
{
    // The continuation runs on the engine's thread, so the stacks need no lock; a failed future
    // passes it by and hands its error on.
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
    // A new action ends the redo line: after A, B and an undo of B, doing C leaves A and C to undo
    // and nothing to redo.
    m_redoStack.clear();
    Q_EMIT historyChanged();
}

template <typename T>
QFuture<T> EditEngine::offMainThread(std::function<T()> work)
{
    // Shared, because QPromise cannot be copied while a callable kept in std::function must be.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    // Counted before the start, so that a cleanup() right after it does not remove the scratch
    // folder under queued work.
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
