#pragma once

#include <QString>

// The release archive (.tar.xz) in place of a disk image: "mounting" is unpacking it into a private
// folder that is then made read-only, "detaching" is removing that folder.
namespace corvalen::ReleaseArchive {

// What one unpacking may write at most, so that no archive, signed or not, can fill the disk. A release
// is a few tens of megabytes in a few hundred entries.
struct Limits {
    qint64 totalBytes = qint64(512) << 20;
    qint64 fileBytes = qint64(256) << 20;
    qint64 entries = 10000;
};

// Unpacks the archive into the existing empty folder. Refuses, before writing it, any entry with an
// absolute path or a ".." step, a path through a link, a link or hard link that leads out of the folder,
// a device, FIFO or socket, and an entry beyond the limits. Throws UpdaterError::mountFailed; what was
// unpacked before a refusal stays for removeFolder.
void extract(const QString& archivePath, const QString& folder, const Limits& limits = {});

// Takes the write bits off every file and folder inside, and off the folder itself.
void makeReadOnly(const QString& folder);

// Removes the folder and everything in it, read-only or not; errors are ignored.
void removeFolder(const QString& folder);

} // namespace corvalen::ReleaseArchive
