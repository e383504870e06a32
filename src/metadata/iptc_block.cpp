#include "metadata/iptc_block.h"

#include <QtEndian>

#include <exiv2/datasets.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/jpgimage.hpp>

#include <algorithm>

namespace corvalen {

namespace {

constexpr char marker = 0x1c;
const QByteArray photoshopHeader("Photoshop 3.0\0", 14);

// The data of every IPTC resource in a block of Photoshop image resources, found as Exiv2 finds
// them (which reads them one after the other).
std::vector<QByteArray> iptcResources(const QByteArray& block)
{
    std::vector<QByteArray> iptc;
    const auto* begin = reinterpret_cast<const Exiv2::byte*>(block.constData());
    const Exiv2::byte* pos = begin;
    const Exiv2::byte* end = begin + block.size();
    const Exiv2::byte* record = nullptr;
    uint32_t headerSize = 0;
    uint32_t dataSize = 0;
    while (pos < end && Exiv2::Photoshop::locateIptcIrb(pos, long(end - pos), &record, &headerSize, &dataSize) == 0) {
        iptc.emplace_back(reinterpret_cast<const char*>(record + headerSize), qsizetype(dataSize));
        pos = record + headerSize + dataSize + (dataSize & 1);
    }
    return iptc;
}

// Exiv2 joins the Photoshop segments (APP13) of a JPEG before it looks for the IPTC resources.
std::optional<std::vector<QByteArray>> jpegBlocks(const QByteArray& jpeg)
{
    QByteArray resources;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const auto type = static_cast<unsigned char>(jpeg.at(pos + 1));
        if (static_cast<unsigned char>(jpeg.at(pos)) != 0xff || type == 0xff) {
            ++pos;
            continue;
        }
        if (type == 0xda || type == 0xd9)
            break;
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        if (type == 0xed && jpeg.mid(pos + 4, photoshopHeader.size()) == photoshopHeader) {
            resources += jpeg.mid(pos + 4 + photoshopHeader.size(), length - 2 - photoshopHeader.size());
            // Exiv2 reads segments until they make up a whole block, and no further.
            if (Exiv2::Photoshop::valid(reinterpret_cast<const Exiv2::byte*>(resources.constData()), long(resources.size())))
                break;
        }
        pos += 2 + length;
    }
    if (resources.isEmpty())
        return std::nullopt;
    return iptcResources(resources);
}

// A TIFF's IPTC tag as bytes, else the IPTC resource of its Photoshop tag. Nothing when the tag is
// of a type whose bytes Exiv2 reorders.
std::optional<std::vector<QByteArray>> tiffBlocks(const Exiv2::ExifData& exif)
{
    for (const char* key : {"Exif.Image.IPTCNAA", "Exif.Image.ImageResources"}) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end())
            continue;
        if (it->typeId() != Exiv2::undefined && it->typeId() != Exiv2::unsignedByte)
            return std::nullopt;
        QByteArray bytes(qsizetype(it->size()), '\0');
        it->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
        return key == std::string("Exif.Image.IPTCNAA") ? std::vector<QByteArray>{bytes} : iptcResources(bytes);
    }
    return std::nullopt;
}

QByteArray copied(const Exiv2::Value& value)
{
    QByteArray bytes(qsizetype(value.size()), '\0');
    value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
    return bytes;
}

} // namespace

std::optional<std::vector<IptcBlock::DataSet>> IptcBlock::parse(const QByteArray& block)
{
    std::vector<DataSet> sets;
    qsizetype pos = 0;
    while (pos < block.size()) {
        if (block.at(pos) != marker) {
            // Padding at the end is no damage.
            if (std::all_of(block.begin() + pos, block.end(), [](char c) { return c == 0; }))
                break;
            return std::nullopt;
        }
        if (pos + 5 > block.size())
            return std::nullopt;
        qsizetype size = qFromBigEndian<quint16>(block.constData() + pos + 3);
        qsizetype dataAt = pos + 5;
        if (size & 0x8000) { // an extended dataset: the size's own length comes first
            const qsizetype sizeLength = size & 0x7fff;
            if (sizeLength > 4 || dataAt + sizeLength > block.size())
                return std::nullopt;
            size = 0;
            for (qsizetype i = 0; i < sizeLength; ++i)
                size = (size << 8) | static_cast<unsigned char>(block.at(dataAt + i));
            dataAt += sizeLength;
        }
        if (size > block.size() - dataAt)
            return std::nullopt;
        sets.push_back({static_cast<unsigned char>(block.at(pos + 1)), static_cast<unsigned char>(block.at(pos + 2)),
                        block.mid(dataAt, size)});
        pos = dataAt + size;
    }
    return sets;
}

bool IptcBlock::keepAsStored(const QByteArray& file, ImageFormat format, Exiv2::Image& image)
{
    Exiv2::IptcData& iptc = image.iptcData();
    std::optional<std::vector<QByteArray>> blocks;
    if (format == ImageFormat::jpeg)
        blocks = jpegBlocks(file);
    else if (format == ImageFormat::tiff)
        blocks = tiffBlocks(image.exifData());
    else
        return true;
    if (!blocks)
        return iptc.empty() || format == ImageFormat::tiff;
    std::vector<DataSet> sets;
    for (const QByteArray& block : *blocks) {
        const std::optional<std::vector<DataSet>> parsed = parse(block);
        if (!parsed)
            return false;
        sets.insert(sets.end(), parsed->begin(), parsed->end());
    }
    // Exiv2 holds a dataset that may not repeat once: it keeps the first of several copies.
    std::vector<const DataSet*> held;
    for (const DataSet& set : sets) {
        const bool repeated = std::any_of(held.begin(), held.end(), [&](const DataSet* other) {
            return other->record == set.record && other->number == set.number;
        });
        if (!repeated || Exiv2::IptcDataSets::dataSetRepeatable(uint16_t(set.number), uint16_t(set.record)))
            held.push_back(&set);
    }
    if (held.size() != size_t(iptc.count()))
        return false;
    auto stored = held.begin();
    for (Exiv2::Iptcdatum& datum : iptc) {
        const DataSet& set = **stored++;
        if (datum.record() != set.record || datum.tag() != set.number)
            return false;
        if (copied(datum.value()) != set.data) {
            const Exiv2::StringValue asStored(set.data.toStdString());
            datum.setValue(&asStored);
        }
    }
    return true;
}

} // namespace corvalen
