/*
 * Brings the MD5 that a block of Photoshop resources stores for its IPTC data up to date.
 * findResources notes where the data of both resources lies, refresh hashes the one and overwrites
 * the other, and refreshJpeg does this for each Photoshop segment ahead of the image data. A
 * digest is 16 bytes before and after, so no length field has to change.
 */
#include "metadata/iptc_digest.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <optional>

namespace corvalen {

namespace {

constexpr quint16 iptcResource = 0x0404;
constexpr quint16 digestResource = 0x0425;
// The explicit length keeps the closing zero byte, which belongs to the identifier.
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
    // Twelve bytes are the smallest resource: signature 4, id 2, empty name 2, size 4. A shorter
    // rest at the end is ignored.
    while (pos + 12 <= block.size()) {
        if (block.mid(pos, 4) != "8BIM")
            return false;
        const quint16 id = qFromBigEndian<quint16>(block.constData() + pos + 4);
        const qsizetype nameLength = static_cast<unsigned char>(block[pos + 6]);
        // The padding covers the length byte and the name together: a name of 0 characters takes 2
        // bytes, 3 take 4, and 4 take 6.
        const qsizetype sizeAt = pos + 6 + ((nameLength + 2) & ~qsizetype(1));
        if (sizeAt + 4 > block.size())
            return false;
        const qsizetype size = qFromBigEndian<quint32>(block.constData() + sizeAt);
        const qsizetype dataAt = sizeAt + 4;
        if (size > block.size() - dataAt)
            return false;
        // The first resource of each kind counts; later ones are passed over.
        if (id == iptcResource && !iptc)
            iptc = Resource{dataAt, size};
        else if (id == digestResource && !digest)
            digest = Resource{dataAt, size};
        pos = dataAt + ((size + 1) & ~qsizetype(1));
    }
    return true;
}

} // namespace

bool IptcDigest::refresh(QByteArray& resources)
{
    std::optional<Resource> iptc;
    std::optional<Resource> digest;
    if (!findResources(resources, iptc, digest) || !digest || digest->dataSize != 16)
        return false;
    const QByteArray md5 = QCryptographicHash::hash(
        iptc ? QByteArrayView(resources.constData() + iptc->dataOffset, iptc->dataSize) : QByteArrayView(),
        QCryptographicHash::Md5);
    resources.replace(digest->dataOffset, 16, md5);
    return true;
}

void IptcDigest::refreshJpeg(QByteArray& jpeg)
{
    // Read through a const view: the bytes are copied only when a digest changes.
    const QByteArray& bytes = jpeg;
    qsizetype pos = 2;
    while (pos + 4 <= bytes.size()) {
        const auto marker = static_cast<unsigned char>(bytes.at(pos + 1));
        // A 0xff followed by another is fill before a marker, so the search moves on by one byte.
        if (static_cast<unsigned char>(bytes.at(pos)) != 0xff || marker == 0xff) {
            ++pos;
            continue;
        }
        // After the start of scan comes compressed data, which cannot be walked by segment
        // lengths.
        if (marker == 0xda || marker == 0xd9)
            return;
        const qsizetype length = qFromBigEndian<quint16>(bytes.constData() + pos + 2);
        const qsizetype payload = pos + 4;
        if (marker == 0xed && bytes.mid(payload, photoshopHeader.size()) == photoshopHeader) {
            const qsizetype blockAt = payload + photoshopHeader.size();
            // The segment length counts its own two bytes but not the marker, so the segment ends
            // at pos + 2 + length.
            QByteArray block = bytes.mid(blockAt, pos + 2 + length - blockAt);
            const QByteArray before = block;
            // The replacement is as long as the old block, so pos and length still hold for the
            // step to the next segment.
            if (refresh(block) && block != before)
                jpeg.replace(blockAt, block.size(), block);
        }
        pos += 2 + length;
    }
}

} // namespace corvalen
