#pragma once

#include "editing/photo_trashing.h"

namespace corvalen {

// The user's Trash (the freedesktop.org Trash on Linux). Stateless; safe on any thread.
class SystemTrash final : public PhotoTrashing {
public:
    // Throws UserError with the system's description, or EditError::trashFailed when the file went
    // nowhere we can name.
    QString trash(const QString& filePath) override;
    // Moves the file back and removes its .trashinfo entry, so the Trash shows no ghost. Throws
    // FileSystemError when the file is gone from the Trash or its place is taken again.
    void restore(const QString& from, const QString& to) override;
};

} // namespace corvalen
