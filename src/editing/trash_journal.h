#pragma once

#include "editing/trashed_file.h"
#include "storage/scratch_lock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalen {

class PhotoTrashing;

// Makes moving a print's files to the Trash, and bringing them back, whole across a crash: before the
// first file moves, an intent record naming the files goes to disk in the print's folder
// (".corvalen-trashing-<UUID>.json"), and it goes when the step is over. The next opening of the
// folder finishes a step that a kill cut short: it trashes the files still in the folder, or brings
// back those still in the Trash, so a print is never left with one side in each.
class TrashJournal {
public:
    static inline const QString recordPrefix = QStringLiteral(".corvalen-trashing-");

    // When the record cannot be written, nothing moves: beginTrash throws EditError::trashFailed for
    // the first file, beginRestore FileSystemError, each with the system's reason.
    static TrashJournal beginTrash(const QStringList& files);
    static TrashJournal beginRestore(const QList<TrashedFile>& files);
    TrashJournal(TrashJournal&& other) noexcept;
    // The step is over, done or taken back: the record goes, unless kept for recovery.
    ~TrashJournal();
    // The step could be neither done nor taken back: the record stays for the next opening to finish.
    void keepForRecovery() { m_keep = true; }

    // At the opening of a folder: finishes every step recorded there that no running one holds.
    // `names` are the folder's entries that begin with our prefix.
    static void recover(const QString& folder, const QStringList& names, PhotoTrashing& trasher);

private:
    explicit TrashJournal(ScratchLock record);
    static TrashJournal begin(const QString& folder, const QByteArray& bytes);

    std::optional<ScratchLock> m_record;
    bool m_keep = false;
};

} // namespace corvalen
