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
class SaveJournal {
public:
    // Writes and flushes the intent record for the files (paths as the user sees them; links are
    // followed to the files they lead to). Throws MetadataError writeFailed naming the first file.
    static SaveJournal begin(const QStringList& files);
    SaveJournal(SaveJournal&&) noexcept = default;
    ~SaveJournal();

    // Keeps the current version of the file at the position, just before it is rewritten. Throws
    // MetadataError writeFailed naming the file.
    void keep(qsizetype index);
    // Every file is rewritten: the record goes, then the kept versions. Throws when the record cannot
    // be removed (the caller then rolls back).
    void commit();
    // Puts every kept version back and removes the record. Throws UserError when a version cannot be
    // put back; the record then stays, so that the next opening of the folder tries again.
    void rollBack();

    // At the opening of a folder: rolls back every record in it that no running save holds, then
    // removes kept versions that no record names and scratch files that no write uses.
    static void recover(const QString& folder);

private:
    struct Entry {
        QString shown; // as the user sees it, for messages
        QString file;  // the file itself, links followed
        QString kept;
    };

    SaveJournal(ScratchLock record, QList<Entry> entries);
    static bool putBack(const Entry& entry, QString* failure);

    std::optional<ScratchLock> m_record;
    QList<Entry> m_entries;
    bool m_done = false;
};

} // namespace corvalen
