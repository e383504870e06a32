#pragma once

#include <QByteArray>

namespace corvalen {

// Photoshop keeps an MD5 digest of the IPTC block (image resource 0x0425) so that readers can tell
// whether another program changed the IPTC without the XMP. A save that changes the IPTC brings the
// digest up to date, as the Metadata Working Group asks; a file without a digest gets none.
class IptcDigest {
public:
    // Sets the digest in a block of Photoshop image resources to the MD5 of its IPTC resource (of
    // nothing when it has none). False when the block holds no digest or does not parse.
    static bool refresh(QByteArray& resources);

    // The same in every Photoshop segment (APP13) of a JPEG file, each digest of the file's first IPTC
    // record (the one readers take), since readers join the segments.
    static void refreshJpeg(QByteArray& jpeg);
};

} // namespace corvalen
