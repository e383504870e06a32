#pragma once

#include <QByteArray>
#include <QString>

// Writing the files the application keeps its own data in (settings, places, a folder's session).
namespace corvalen::StoreFile {

enum class Folder {
    mustExist, // a folder of the user's: one that is gone is not made again
    create,    // the application's own folder, made with its parents when missing
};

// Replaces the file with the bytes. Every step is checked (the write, the flush to disk, the rename
// that commits it); when one fails the old file stays whole and StoreWriteError is thrown. A link is
// kept and the file it leads to replaced. Scratch files that a killed write left beside the file go
// first.
void write(const QString& path, const QByteArray& bytes, Folder folder);

} // namespace corvalen::StoreFile
