#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace corvalen {

// A JPEG's Photoshop segments (APP13), for files with more than one block of image resources. Exiv2
// reads and rewrites only the first block (the segments up to the first whole one) and copies the
// others: with the IPTC record in a later block, a save would create a second record in the first
// one instead of editing the record where it is.
class JpegPhotoshopSegments {
public:
    struct Split {
        QByteArray jpeg;         // the file without the blocks before the one with the IPTC record
        QList<QByteArray> before; // those blocks' segments as stored, in order
    };

    // The bytes hold the whole header: they reach the start of the scan.
    static bool reachesScan(const QByteArray& jpeg);

    // The file as Exiv2 must see it so that the block with the first IPTC record is the one it
    // edits; nothing when that block already comes first (or there is none).
    static std::optional<Split> withIptcBlockFirst(const QByteArray& jpeg);

    // The rewritten file with the set-aside segments back before its first Photoshop segment.
    static QByteArray withSegmentsBack(const QByteArray& jpeg, const QList<QByteArray>& before);

    // Exiv2 also joins every IPTC record of the first block into one. The records after the first
    // are hidden under a resource id of their own, so that Exiv2 copies them as they are, and shown
    // again afterwards; false when there are none (a block of one segment only).
    static bool hideLaterIptcRecords(QByteArray& jpeg);
    static void showHiddenIptcRecords(QByteArray& jpeg);
};

} // namespace corvalen
