/*
 * Hands trashing and restoring to FreedesktopTrash; a failed trashing becomes an EditError naming
 * the file, while a failed restore keeps its FileSystemError.
 */
#include "editing/system_trash.h"

#include "editing/edit_error.h"
#include "storage/file_system_error.h"
#include "storage/freedesktop_trash.h"

namespace corvalen {

QString SystemTrash::trash(const QString& filePath)
{
    // Goes through trashAs so that failures are translated in one place.
    return trashAs(filePath, QString());
}

QString SystemTrash::trashAs(const QString& filePath, const QString& oldPlace)
{
    try {
        return FreedesktopTrash::trash(filePath, oldPlace);
    } catch (const FileSystemError& failure) {
        throw EditError(EditError::Kind::trashFailed, filePath, failure.message());
    }
}

void SystemTrash::restore(const QString& from, const QString& to)
{
    FreedesktopTrash::restore(from, to);
}

} // namespace corvalen
