#pragma once

#include "storage/scratch_lock.h"

#include <QString>

namespace corvalen {

class PhotoTrashing;
struct TrashedFile;

// The edit engine's folder "corvalen-session-<UUID>" in the temporary folder, where copy-mode saves
// put the copies they replace, so that an undo can put them back. While its engine uses it, the
// folder holds a locked ".lock" file, so that the start-up sweep never takes a running copy's folder.
// What is still in a folder when it goes is a copy the user may want: it goes to the Trash, never
// away.
class ScratchFolder {
public:
    static inline const QString prefix = QStringLiteral("corvalen-session-");

    // Makes and locks a new folder. Throws FileSystemError.
    static ScratchFolder create();
    ScratchFolder(ScratchFolder&&) noexcept = default;

    const QString& path() const { return m_path; }

    // Moves every file left in the folder to the Trash and removes it. The moved-aside copies named
    // go in under their old places in the copies folder, the rest under their own names. A file the
    // Trash refuses keeps the folder, for the next start-up; nothing is reported.
    static void clear(const QString& folder, const QList<TrashedFile>& movedAside, PhotoTrashing& trasher);
    // At start-up: clears every folder of ours in the temporary folder that no running copy holds.
    static void sweepAbandoned(PhotoTrashing& trasher);

private:
    ScratchFolder(QString path, ScratchLock lock);

    QString m_path;
    ScratchLock m_lock;
};

} // namespace corvalen
