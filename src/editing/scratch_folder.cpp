/*
 * Gives an engine its own locked folder in the temporary folder and empties such folders into the
 * Trash. The lock tells a folder in use from an abandoned one: create takes it, and the sweep
 * passes over a folder whose lock exists but cannot be claimed. The emptying itself is done by
 * clear, which removes the folder only once every file has gone.
 */
#include "editing/scratch_folder.h"

#include "editing/photo_trashing.h"
#include "editing/trashed_file.h"
#include "storage/file_operations.h"
#include "storage/file_system_error.h"
#include "values/saved_place.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <unistd.h>

namespace corvalen {

namespace {

const QString lockName = QStringLiteral(".lock");

// A moved-aside copy is named "<UUID>-<its name>"; the Trash shows it under its name.
QString shownName(const QString& fileName)
{
    constexpr qsizetype uuidLength = 36;
    // Position 36 must hold the hyphen and something must follow it: a name of 40 characters gives
    // its last 3, one of 37 stays whole.
    return fileName.size() > uuidLength + 1 && fileName[uuidLength] == u'-' ? fileName.mid(uuidLength + 1) : fileName;
}

} // namespace

ScratchFolder::ScratchFolder(QString path, ScratchLock lock)
    : m_path(std::move(path)), m_lock(std::move(lock))
{
}

ScratchFolder ScratchFolder::create()
{
    const QString folder = QDir(QDir::tempPath()).filePath(prefix + uuidText(QUuid::createUuid()));
    FileOperations::createFolder(folder);
    try {
        return ScratchFolder(folder, ScratchLock::create(QDir(folder).filePath(lockName), 0600));
    } catch (...) {
        FileOperations::removeItem(folder);
        throw;
    }
}

void ScratchFolder::clear(const QString& folder, const QList<TrashedFile>& movedAside, PhotoTrashing& trasher)
{
    bool allGone = true;
    const auto trash = [&](const QString& file, const QString& oldPlace) {
        try {
            trasher.trashAs(file, oldPlace);
        } catch (...) {
            // A refused file does not stop the others; it only keeps the folder.
            allGone = false;
        }
    };
    // These go first, since the pass below knows only their names here, not their old places. One
    // that is gone or lies elsewhere is skipped.
    for (const TrashedFile& moved : movedAside) {
        if (FileOperations::itemExists(moved.trashed) && QFileInfo(moved.trashed).absolutePath() == folder)
            trash(moved.trashed, moved.original);
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name != lockName)
            trash(dir.filePath(name), dir.filePath(shownName(name)));
    }
    if (allGone)
        FileOperations::removeItem(folder);
}

void ScratchFolder::sweepAbandoned(PhotoTrashing& trasher)
{
    const QDir temporary(QDir::tempPath());
    for (const QString& name : temporary.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = temporary.filePath(name);
        const QString lock = QDir(folder).filePath(lockName);
        // Held until this round of the loop ends, so the folder stays claimed while clear empties
        // it.
        const auto held = ScratchLock::claim(lock);
        if (held || !FileOperations::itemExists(lock))
            clear(folder, {}, trasher);
    }
}

} // namespace corvalen
