#pragma once

#include "editing/edit_record.h"
#include "editing/photo_trashing.h"
#include "editing/save_request.h"
#include "editing/scratch_folder.h"
#include "values/photo_pair.h"
#include "values/write_mode.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace corvalen {

// Saves, skips and trashes prints, and undoes and redoes those steps. Lives on the GUI thread, where
// its stacks change (each change emits historyChanged). The file work of save, trash, undo and redo
// runs on the engine's own thread; their futures finish on the GUI thread with the result, or with
// the error (UserError and its kinds) that the work threw. A failed operation leaves both stacks as
// they were. The caller starts one operation at a time.
class EditEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)

public:
    explicit EditEngine(WriteMode writeMode = WriteMode::inPlace,
                        std::optional<QString> destinationFolder = std::nullopt,
                        std::shared_ptr<PhotoTrashing> trasher = nullptr, QObject* parent = nullptr);
    ~EditEngine() override;

    // Read when a save, or the redo of a save, begins.
    WriteMode writeMode() const { return m_writeMode; }
    void setWriteMode(WriteMode mode) { m_writeMode = mode; }
    const std::optional<QString>& destinationFolder() const { return m_destinationFolder; }
    void setDestinationFolder(std::optional<QString> folder) { m_destinationFolder = std::move(folder); }

    // Oldest first; the last entry is the top.
    const QList<EditRecord>& undoStack() const { return m_undoStack; }
    const QList<EditRecord>& redoStack() const { return m_redoStack; }
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    // Made by the first copy-mode save; removed by cleanup.
    const std::optional<QString>& scratchDirectory() const { return m_scratchDirectory; }

    // Writes the request into the print's files (in place or as copies) and pushes its record.
    QFuture<EditRecord> save(const SaveRequest& request);
    // Pushes a skip record; touches no file.
    EditRecord skip(qint64 queueIndex);
    // Moves the print's files to the Trash and pushes the record.
    QFuture<EditRecord> trash(qint64 queueIndex, const PhotoPair& pair);
    // The record undone (now the top of the redo stack), or nothing when there was none.
    QFuture<std::optional<EditRecord>> undo();
    // The record now on top of the undo stack, or nothing when the redo stack was empty.
    QFuture<std::optional<EditRecord>> redo();
    // Empties both stacks and removes the scratch folder; the copies moved aside in it go to the Trash.
    // Also done when the engine ends.
    void cleanup();
    // At start-up: the scratch folders that killed copies of the application left go the same way.
    void sweepAbandonedScratchFolders();

Q_SIGNALS:
    void historyChanged();

private:
    using Work = std::function<EditRecord()>;

    // The background work of a save with the current mode and folder; throws for the checks of the
    // copies mode and for a scratch folder that cannot be made.
    Work saveWork(const SaveRequest& request);
    Work redoWork(const EditRecord& record);
    QString scratch();
    void removeScratch();
    void push(const EditRecord& record);
    QFuture<EditRecord> pushWhenDone(Work work);
    QFuture<std::optional<EditRecord>> moveWhenDone(Work work, QList<EditRecord>& from, QList<EditRecord>& to);
    // Late results of work started before a cleanup must not touch the new history.
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    template <typename T>
    QFuture<T> offMainThread(std::function<T()> work);

    WriteMode m_writeMode;
    std::optional<QString> m_destinationFolder;
    QList<EditRecord> m_undoStack;
    QList<EditRecord> m_redoStack;
    std::shared_ptr<PhotoTrashing> m_trasher;
    std::optional<QString> m_scratchDirectory;
    std::shared_ptr<ScratchFolder> m_scratchFolder;
    quint64 m_generation = 0;
    // Operations handed to the pool and not yet done; they may be moving copies into or out of the
    // scratch folder.
    std::atomic_int m_workInFlight = 0;
    // Last, so it is destroyed first and waits for work still running.
    QThreadPool m_pool;
};

} // namespace corvalen
