#pragma once

#include <QString>

namespace corvalen {

// The user's home Trash as the freedesktop.org Trash specification lays it out: the file goes into
// "$XDG_DATA_HOME/Trash/files" (~/.local/share when unset) and a ".trashinfo" entry naming its old
// place into "info". Missing folders are made (mode 0700), a file on another file system is copied
// across and removed, and every step is checked: a file is never reported trashed unless it lies in
// the Trash. Stateless; safe on any thread.
class FreedesktopTrash {
public:
    // The home Trash folder.
    static QString folder();
    // Moves the file (a link itself, not what it leads to) into the Trash and returns where it lies.
    // The entry names `oldPlace` (where the file manager puts it back) when given, else the file's
    // own place. Throws FileSystemError with the failing step's error; the file then stays where it was.
    static QString trash(const QString& filePath, const QString& oldPlace = QString());
    // Moves a trashed file back to the place named and removes its entry. Throws FileSystemError when
    // the file is gone from the Trash or the place is taken.
    static void restore(const QString& trashedPath, const QString& originalPath);
};

} // namespace corvalen
