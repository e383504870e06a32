#pragma once

#include "editing/photo_trashing.h"

namespace corvalen {

// The user's Trash (the freedesktop.org Trash on Linux). Stateless; safe on any thread.
class SystemTrash final : public PhotoTrashing {
public:
    // Throws EditError::trashFailed with the system's reason; the file then stays where it was.
    QString trash(const QString& filePath) override;
    QString trashAs(const QString& filePath, const QString& oldPlace) override;
    // Moves the file back and removes its .trashinfo entry, so the Trash shows no ghost. Throws
    // FileSystemError when the file is gone from the Trash or its place is taken again.
    void restore(const QString& from, const QString& to) override;
};

} // namespace corvalen
