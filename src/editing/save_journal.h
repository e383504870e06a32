#pragma once

#include "storage/scratch_lock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvalen {

// Makes the rewriting of a print's files (its front and back) all or nothing, also across a crash.
// Before the first file is touched, an intent record naming the files goes to disk in the print's
// folder (".corvalen-saving-<UUID>.json"); before each file is rewritten, its current version is kept
// beside it under a hidden name (".corvalen-kept-<UUID>-<n>.<ext>"), a hard link where the file system
// has them, so that keeping it costs no space. Removing the record commits the rewrite; until then,
// rollBack or the next opening of the folder (recover) puts every kept version back by rename, which
// needs no free space either. Runs on the edit engine's thread; recover on any.
//
// Copies written into another folder journal the same way, with two additions: a destination that did
// not exist is removed by a roll back, a destination's earlier version is kept by moving it to its
// kept name (so that a copy never writes through a link that stood there), and it can be set aside (into the
// engine's scratch folder, for an undo) before the commit. Their record lies beside the copies, and a
// pointer record of the same name in the folder being worked through makes its opening recover them.
class SaveJournal {
public:
    // Writes and flushes the intent record for the files (paths as the user sees them; links are
    // followed to the files they lead to). Throws MetadataError writeFailed naming the first file.
    static SaveJournal begin(const QStringList& files);
    // For copies: `files` are the destinations (in one folder; links not followed), `asides` where each one's earlier
    // version is set aside (empty: not at all), `openedFolder` the folder whose opening recovers them.
    static SaveJournal beginElsewhere(const QStringList& files, const QStringList& asides, const QString& openedFolder);
    SaveJournal(SaveJournal&&) noexcept = default;
    ~SaveJournal();

    // Keeps the current version of the file at the position, just before it is rewritten. Throws
    // MetadataError writeFailed naming the file.
    void keep(qsizetype index);
    // Puts the kept version of the file at the position at its aside place as well (a hard link, or a
    // copy on another file system). Throws FileSystemError.
    void setAside(qsizetype index);
    // Every file is rewritten: the record goes, then the kept versions. Throws when the record cannot
    // be removed (the caller then rolls back).
    void commit();
    // Puts every kept version back and removes the record. Throws UserError when a version cannot be
    // put back; the record then stays, so that the next opening of the folder tries again.
    void rollBack();

    // At the opening of a folder: rolls back every record in it that no running save holds (and the
    // copies that its pointer records name), then removes kept versions that no record names and
    // scratch files that no write uses, and finishes the trash steps a kill cut short (TrashJournal).
    static void recover(const QString& folder);

private:
    struct Entry {
        QString shown; // as the user sees it, for messages
        QString file;  // the file itself, links followed
        QString kept;
        bool isNew = false;  // nothing stood there: a roll back removes what does
        bool moves = false;  // kept by moving it to the kept name, not by a link
        QString aside;      // where the earlier version is set aside, if anywhere
    };

    SaveJournal(ScratchLock record, std::optional<ScratchLock> pointer, QList<Entry> entries);
    static SaveJournal start(QList<Entry> entries, const QString& uuid, const std::optional<QString>& openedFolder);
    static bool putBack(const Entry& entry, QString* failure);
    static void recoverFolder(const QString& folder, bool followPointers);

    std::optional<ScratchLock> m_record;
    std::optional<ScratchLock> m_pointer; // in the folder being worked through
    QList<Entry> m_entries;
    bool m_done = false;
};

} // namespace corvalen
