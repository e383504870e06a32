#pragma once

#include <QByteArray>
#include <QString>

// The two steps of every small file that must survive a crash: its bytes on disk, and its name in its
// folder on disk.
namespace corvalen::DurableWrite {

// Writes all the bytes to the open file (again after an interruption) and fsyncs it; false on failure.
bool writeAllAndSync(int fd, const QByteArray& bytes);
// Fsyncs the folder, so that a name made or removed in it is on disk; a folder that cannot be opened
// is left alone.
void syncFolder(const QString& folder);
void syncFolder(const QByteArray& nativeFolder);

} // namespace corvalen::DurableWrite
