/*
 * Moves files to the Trash through Qt and back by a plain move; the path trash returns is the one
 * restore needs as its source.
 */
#include "editing/system_trash.h"

#include "editing/edit_error.h"
#include "storage/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvalen {

namespace {

// A trashed file lies at <trash>/files/<name>; its record at <trash>/info/<name>.trashinfo.
void removeTrashInfo(const QString& trashedPath)
{
    const QFileInfo trashed(trashedPath);
    QDir files = trashed.dir();
    // For <trash>/files/a.jpg, cdUp leaves <trash>, giving info/a.jpg.trashinfo; any other layout
    // is left alone.
    if (files.dirName() != QLatin1String("files") || !files.cdUp())
        return;
    QFile::remove(files.filePath(QStringLiteral("info/") + trashed.fileName() + QStringLiteral(".trashinfo")));
}

} // namespace

QString SystemTrash::trash(const QString& filePath)
{
    QFile file(filePath);
    if (!file.moveToTrash())
        throw UserError(file.errorString());
    // After a successful move, Qt sets fileName to the path in the Trash if it knows it.
    const QString inTrash = file.fileName();
    if (inTrash.isEmpty() || inTrash == filePath)
        throw EditError(EditError::Kind::trashFailed, filePath);
    return inTrash;
}

void SystemTrash::restore(const QString& from, const QString& to)
{
    FileOperations::moveItem(from, to);
    // Comes after the move, so that when moveItem throws, the file still in the Trash keeps its
    // record.
    removeTrashInfo(from);
}

} // namespace corvalen
