/*
 * Finds the IPTC record and its digest among Photoshop image resources and overwrites the digest's
 * 16 bytes in place. Both entry points get offsets from findResources and write through setDigest:
 * refresh works on a bare block, refreshJpeg on the blocks it cuts out of a JPEG's segments. Since
 * a digest is replaced by one of equal length, no size field or later offset changes.
 */
#include "metadata/iptc_digest.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <optional>
#include <utility>
#include <vector>

namespace corvalen {

namespace {

constexpr quint16 iptcResource = 0x0404;
constexpr quint16 digestResource = 0x0425;
const QByteArray photoshopHeader("Photoshop 3.0\0", 14);

struct Resource {
    qsizetype dataOffset;
    qsizetype dataSize;
};

// Each resource: "8BIM", its id, a Pascal name padded to even length, its size, its data padded to
// even length.
bool findResources(const QByteArray& block, std::optional<Resource>& iptc, std::optional<Resource>& digest)
{
    qsizetype pos = 0;
    // Twelve bytes make the smallest resource: signature 4, id 2, empty padded name 2, size 4. A
    // shorter tail ends the walk without counting as damage.
    while (pos + 12 <= block.size()) {
        if (block.mid(pos, 4) != "8BIM")
            return false;
        const quint16 id = qFromBigEndian<quint16>(block.constData() + pos + 4);
        const qsizetype nameLength = static_cast<unsigned char>(block[pos + 6]);
        // The length byte and the name are padded together: a name of 3 takes 4 bytes, a name of 4
        // takes 6.
        const qsizetype sizeAt = pos + 6 + ((nameLength + 2) & ~qsizetype(1));
        if (sizeAt + 4 > block.size())
            return false;
        const qsizetype size = qFromBigEndian<quint32>(block.constData() + sizeAt);
        const qsizetype dataAt = sizeAt + 4;
        if (size > block.size() - dataAt)
            return false;
        // The first resource of each id wins; later ones are still walked, so damage after them
        // makes the block fail.
        if (id == iptcResource && !iptc)
            iptc = Resource{dataAt, size};
        else if (id == digestResource && !digest)
            digest = Resource{dataAt, size};
        pos = dataAt + ((size + 1) & ~qsizetype(1));
    }
    return true;
}

// The digest set to the MD5 of the data, when the block holds one.
bool setDigest(QByteArray& resources, QByteArrayView data)
{
    std::optional<Resource> iptc;
    std::optional<Resource> digest;
    if (!findResources(resources, iptc, digest) || !digest || digest->dataSize != 16)
        return false;
    resources.replace(digest->dataOffset, 16, QCryptographicHash::hash(data, QCryptographicHash::Md5));
    return true;
}

} // namespace

bool IptcDigest::refresh(QByteArray& resources)
{
    std::optional<Resource> iptc;
    std::optional<Resource> digest;
    if (!findResources(resources, iptc, digest))
        return false;
    const QByteArray data = iptc ? resources.mid(iptc->dataOffset, iptc->dataSize) : QByteArray();
    return setDigest(resources, data);
}

// Readers join the segments and take the first IPTC record as the file's: every digest is of it.
void IptcDigest::refreshJpeg(QByteArray& jpeg)
{
    std::vector<std::pair<qsizetype, QByteArray>> blocks; // where each segment's resources start
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg.at(pos + 1));
        if (static_cast<unsigned char>(jpeg.at(pos)) != 0xff || marker == 0xff) {
            ++pos;
            continue;
        }
        // After the scan starts, the bytes are image data and no longer a chain of segments.
        if (marker == 0xda || marker == 0xd9)
            break;
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        const qsizetype payload = pos + 4;
        if (marker == 0xed && jpeg.mid(payload, photoshopHeader.size()) == photoshopHeader) {
            const qsizetype blockAt = payload + photoshopHeader.size();
            // The length counts its own two bytes but not the marker, so the segment ends at pos +
            // 2 + length.
            blocks.emplace_back(blockAt, jpeg.mid(blockAt, pos + 2 + length - blockAt));
        }
        pos += 2 + length;
    }
    // Stays empty when no block has an IPTC record; the digests then become the MD5 of nothing.
    QByteArray record;
    for (const auto& [at, block] : blocks) {
        std::optional<Resource> iptc;
        std::optional<Resource> digest;
        if (findResources(block, iptc, digest) && iptc) {
            record = block.mid(iptc->dataOffset, iptc->dataSize);
            break;
        }
    }
    for (auto& [at, block] : blocks) {
        const QByteArray before = block;
        if (setDigest(block, record) && block != before)
            jpeg.replace(at, block.size(), block);
    }
}

} // namespace corvalen
