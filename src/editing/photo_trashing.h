#pragma once

#include <QString>

namespace corvalen {

// How the edit engine trashes and restores files. Called from the engine's worker thread, so an
// implementation must not rely on the thread it was made on.
class PhotoTrashing {
public:
    virtual ~PhotoTrashing() = default;

    // Moves the file to the Trash and returns where it now lies; throws on failure.
    virtual QString trash(const QString& filePath) = 0;
    // The same, for a file whose place the Trash should name as another (a copy moved aside names
    // its place in the copies folder).
    virtual QString trashAs(const QString& filePath, const QString& /*oldPlace*/) { return trash(filePath); }
    // Moves the file from the Trash back to where it was; throws on failure.
    virtual void restore(const QString& from, const QString& to) = 0;
};

} // namespace corvalen
