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
        QByteArray jpeg;          // the file with only the block that holds the IPTC record
        QList<QByteArray> before; // the other blocks' segments as stored, in order
        QList<QByteArray> after;
    };

    // The bytes hold the whole header: they reach the start of the scan.
    static bool reachesScan(const QByteArray& jpeg);

    // The file as Exiv2 must see it so that it edits the block with the first IPTC record (else the
    // first block) and no other; nothing for a file with fewer than two blocks.
    static std::optional<Split> withIptcBlockAlone(const QByteArray& jpeg);

    // The rewritten file with the set-aside segments back around its Photoshop segments.
    static QByteArray withSegmentsBack(const QByteArray& jpeg, const Split& split);

    // Exiv2 also joins every IPTC record of the first block into one. The records after the first
    // are hidden under a resource id of their own, so that Exiv2 copies them as they are, and shown
    // again afterwards; false when there are none (a block of one segment only).
    static bool hideLaterIptcRecords(QByteArray& jpeg);
    static void showHiddenIptcRecords(QByteArray& jpeg);
};

} // namespace corvalen
