/*
 * Builds a saved TIFF from the source's own bytes plus a tail of new directories, and gets the
 * earlier file back from the record in that tail. editedFile reads the directories with Reader,
 * lets Exiv2 apply the plan to the tags it decoded, and compares what collect gives before and
 * after. The tags that differ go into copies of the stored directories, which appended lays out
 * and links by file offset. A layout the code cannot handle is thrown as Unsupported, which both
 * public methods turn into an empty result.
 */
#include "metadata/tiff_directory_editor.h"

#include "metadata/xmp_packet_editor.h"

#include "metadata/exiv2_session.h"
#include "metadata/image_format.h"
#include "metadata/iptc_block.h"
#include "metadata/iptc_digest.h"
#include "metadata/managed_tags.h"
#include "metadata/required_exif_tags.h"
#include "storage/mapped_file.h"

#include <QtEndian>

#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <array>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace corvalen {

namespace {

using PhotoMetadata::TagPlan;

// A layout this editor leaves to the whole rewrite.
struct Unsupported {};

// The record before the new directories: this mark, the header's old pointer, the file's old length.
const QByteArray priorMark("CVLNPRIO", 8);
// Eight bytes of mark, four of old pointer, four of old length. priorVersion steps back this far
// from the first directory, so the record has to lie directly before it.
constexpr qint64 priorRecordSize = 16;

constexpr quint16 exifPointer = 34665;
constexpr quint16 gpsPointer = 34853;
// collect leaves these tags out of the comparison, so a pointer that Exiv2 holds differently does
// not count as a change. The EXIF and GPS pointers change through pointTo; the other two are
// carried over as stored.
constexpr std::array<quint16, 4> keptPointers{exifPointer, gpsPointer, 330, 40965};
// Offsets of image data and their sizes.
constexpr std::array<std::pair<quint16, quint16>, 4> dataTags{{{273, 279}, {324, 325}, {513, 514}, {288, 289}}};

bool isPointer(quint16 tag)
{
    return std::find(keptPointers.begin(), keptPointers.end(), tag) != keptPointers.end();
}

// Both halves of a pair count: strips and tiles stay where they are, so neither their offsets nor
// their sizes may change.
bool isDataTag(quint16 tag)
{
    return std::any_of(dataTags.begin(), dataTags.end(), [&](const auto& pair) { return pair.first == tag || pair.second == tag; });
}

// The index is the TIFF field type: type 3 takes two bytes, type 5 eight. 0 means a type outside
// the table; readDirectory then keeps the field as it stands, and changesIn refuses to write such
// a value.
int typeSize(quint32 type)
{
    static constexpr std::array<int, 14> sizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < sizes.size() ? sizes[type] : 0;
}

// Reads numbers in the file's byte order and throws Unsupported for a read outside the bytes, so
// the parsing code can follow stored offsets without testing them first. It keeps a reference: the
// byte array must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes)
    {
        const QByteArray head = bytes.left(4);
        if (head != QByteArray("II*\0", 4) && head != QByteArray("MM\0*", 4))
            throw Unsupported();
        m_little = bytes.at(0) == 'I';
    }

    bool little() const { return m_little; }
    qint64 size() const { return m_bytes.size(); }

    // The size must be 2 or 4; anything but 2 is read as four bytes. The position is 64 bits wide,
    // so a 32-bit offset plus a place in a table does not wrap before the check.
    quint32 get(qint64 at, int size) const
    {
        if (at < 0 || at + size > m_bytes.size())
            throw Unsupported();
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        if (size == 2)
            return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    QByteArray bytes(qint64 at, qint64 size) const
    {
        if (at < 0 || size < 0 || at + size > m_bytes.size())
            throw Unsupported();
        return m_bytes.mid(at, size);
    }

private:
    const QByteArray& m_bytes;
    bool m_little = true;
};

// The counterpart of Reader::get, with the same two sizes. Size 2 keeps the low 16 bits: 258 in
// little-endian order gives the bytes 02 01.
QByteArray number(bool little, quint32 value, int size)
{
    QByteArray out(size, '\0');
    auto* p = reinterpret_cast<uchar*>(out.data());
    if (size == 2)
        little ? qToLittleEndian(quint16(value), p) : qToBigEndian(quint16(value), p);
    else
        little ? qToLittleEndian(value, p) : qToBigEndian(value, p);
    return out;
}

// The end is the first byte after the range, so 8 to 134 and 134 to 200 touch without overlapping.
struct Range {
    qint64 start, end;
    bool overlaps(const Range& other) const { return start < other.end && other.start < end; }
};

// One entry as stored: its value field's four bytes, and where a longer value lies.
struct Entry {
    // On writing, pointsAt comes first, then data, then field. A stored long value has neither of
    // the first two, so its field goes out unchanged with the old offset in it, and the new
    // directory refers to the value where it already lies.
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray field;     // the four bytes of the value field
    QByteArray data;      // a new value longer than four bytes, to be appended
    qint64 dataOffset = -1; // of a stored value longer than four bytes
    qint64 dataSize = 0;
    int pointsAt = -1;    // a new directory whose offset the field gets
};

struct Directory {
    qint64 offset = 0;
    // The map keeps the entries ascending by tag, the order TIFF requires, so they can be written
    // in map order.
    std::map<quint16, Entry> entries;
    quint32 next = 0;

    // Two bytes of count, twelve per entry and four for the next offset: ten entries at offset 8
    // reach from 8 to 134.
    Range range() const { return {offset, offset + 2 + 12 * qint64(entries.size()) + 4}; }
};

// One entry that cannot be read fails the whole directory, so the result has as many entries as
// the stored count says. Directory::range relies on that.
Directory readDirectory(const Reader& reader, qint64 at)
{
    Directory directory{at, {}, 0};
    const quint32 count = reader.get(at, 2);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 e = at + 2 + 12 * qint64(i);
        Entry entry{quint16(reader.get(e, 2)), quint16(reader.get(e + 2, 2)), reader.get(e + 4, 4),
                    reader.bytes(e + 8, 4), {}, -1, 0, -1};
        const qint64 size = qint64(typeSize(entry.type)) * entry.count;
        // Two shorts take four bytes and sit in the field itself; three take six, so the field
        // then holds the offset of the value.
        if (size > 4) {
            entry.dataOffset = reader.get(e + 8, 4);
            entry.dataSize = size;
            if (entry.dataOffset + size > reader.size())
                throw Unsupported();
        }
        if (!directory.entries.emplace(entry.tag, entry).second) // a tag twice
            throw Unsupported();
    }
    directory.next = reader.get(at + 2 + 12 * qint64(count), 4);
    return directory;
}

std::vector<quint32> numbers(const Reader& reader, const Entry& entry)
{
    const int size = typeSize(entry.type);
    // These types are two or four bytes wide, the sizes Reader::get can read.
    if (entry.type != 3 && entry.type != 4 && entry.type != 13)
        throw Unsupported();
    const qint64 base = entry.dataOffset;
    std::vector<quint32> values;
    for (quint32 i = 0; i < entry.count; ++i) {
        if (base >= 0) {
            values.push_back(reader.get(base + qint64(i) * size, size));
        } else {
            // Inline values start at the field's first byte in either byte order. At most two
            // shorts or one four-byte number get here, so the index stays inside the field.
            const auto* p = reinterpret_cast<const uchar*>(entry.field.constData() + i * size);
            values.push_back(size == 2 ? (reader.little() ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p))
                                       : (reader.little() ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p)));
        }
    }
    return values;
}

// An absent tag gives nothing, which is normal; a pointer that does not hold exactly one offset is
// refused.
std::optional<qint64> subDirectory(const Reader& reader, const Directory& directory, quint16 tag)
{
    const auto it = directory.entries.find(tag);
    if (it == directory.entries.end())
        return std::nullopt;
    const std::vector<quint32> values = numbers(reader, it->second);
    if (values.size() != 1)
        throw Unsupported();
    return values[0];
}

// The image data the first directory points at.
std::vector<Range> imageData(const Reader& reader, const Directory& directory)
{
    std::vector<Range> ranges;
    for (const auto& [offsetsTag, sizesTag] : dataTags) {
        const auto offsets = directory.entries.find(offsetsTag);
        const auto sizes = directory.entries.find(sizesTag);
        if (offsets == directory.entries.end())
            continue;
        if (sizes == directory.entries.end())
            throw Unsupported();
        const std::vector<quint32> starts = numbers(reader, offsets->second);
        const std::vector<quint32> lengths = numbers(reader, sizes->second);
        if (starts.size() != lengths.size())
            throw Unsupported();
        // Offsets and sizes belong together by position: an offset of 1000 with a size of 500
        // gives the range 1000 to 1500.
        for (size_t i = 0; i < starts.size(); ++i)
            ranges.push_back({starts[i], qint64(starts[i]) + lengths[i]});
    }
    return ranges;
}

// The directories and stored values the editor replaces must stay clear of the image data.
void checkApart(const std::vector<Range>& image, const std::vector<const Directory*>& directories)
{
    for (const Directory* directory : directories) {
        // Values of four bytes or less lie inside the directory's own range, so just the longer
        // ones add a range of their own.
        std::vector<Range> own{directory->range()};
        for (const auto& [tag, entry] : directory->entries) {
            if (entry.dataOffset >= 0)
                own.push_back({entry.dataOffset, entry.dataOffset + entry.dataSize});
        }
        for (const Range& a : own) {
            for (const Range& b : image) {
                if (a.overlaps(b))
                    throw Unsupported();
            }
        }
    }
}

// Every directory of the page chain can be read and the chain ends.
void checkChain(const Reader& reader, qint64 first)
{
    // Meeting an offset twice means the chain loops. An offset outside the file makes the reader
    // throw.
    std::set<qint64> seen;
    for (qint64 at = first; at != 0;) {
        if (!seen.insert(at).second || seen.size() > 100000)
            throw Unsupported();
        // The count is needed to find the link behind the entries. The entries of later pages are
        // not parsed, so an unusual tag there does not stop a save.
        const quint32 count = reader.get(at, 2);
        at = reader.get(at + 2 + 12 * qint64(count), 4);
    }
}

// A tag's values as Exiv2 would write them, in the file's byte order.
struct Value {
    // The type is part of the comparison: the same number stored first as a short and then as a
    // long is a change.
    quint16 type;
    quint32 count;
    QByteArray bytes;
    friend bool operator==(const Value&, const Value&) = default;
};
using Values = std::map<std::pair<std::string, quint16>, std::vector<Value>>;

const std::array<std::string, 3> editedGroups{"Image", "Photo", "GPSInfo"};

// Exiv2 can hold a tag more than once, hence a list per tag. The calls before and after must use
// the same byte order, because the bytes are compared directly.
Values collect(const Exiv2::ExifData& exif, Exiv2::ByteOrder order)
{
    Values values;
    for (const Exiv2::Exifdatum& datum : exif) {
        const std::string group = datum.groupName();
        if (std::find(editedGroups.begin(), editedGroups.end(), group) == editedGroups.end() || isPointer(datum.tag()))
            continue;
        QByteArray bytes(qsizetype(datum.size()), '\0');
        if (!bytes.isEmpty())
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), order);
        values[{group, datum.tag()}].push_back({quint16(datum.typeId()), quint32(datum.count()), bytes});
    }
    return values;
}

// The tags of one group whose values changed: the new value, or nothing when the tag went.
std::map<quint16, std::optional<Value>> changesIn(const std::string& group, const Values& before, const Values& after)
{
    std::map<quint16, std::optional<Value>> changes;
    std::set<quint16> tags;
    for (const Values* values : {&before, &after}) {
        for (const auto& [key, list] : *values) {
            if (key.first == group)
                tags.insert(key.second);
        }
    }
    for (const quint16 tag : tags) {
        const auto was = before.find({group, tag});
        const auto now = after.find({group, tag});
        const std::vector<Value> old = was == before.end() ? std::vector<Value>() : was->second;
        const std::vector<Value> fresh = now == after.end() ? std::vector<Value>() : now->second;
        // An equal tag is left out of the changes, so its stored entry goes into the new directory
        // untouched.
        if (old == fresh)
            continue;
        // A directory here holds a tag once, and the image data does not move, so neither case can
        // be written.
        if (fresh.size() > 1 || isDataTag(tag))
            throw Unsupported();
        if (fresh.empty()) {
            changes[tag] = std::nullopt;
            continue;
        }
        const Value& value = fresh.front();
        // The byte count must fit type and count, since readers work out the length from those
        // two: three shorts need exactly six bytes.
        if (typeSize(value.type) == 0 || value.type == 13 || qint64(typeSize(value.type)) * value.count != value.bytes.size())
            throw Unsupported();
        changes[tag] = value;
    }
    return changes;
}

// collect skips pointers, so a directory with nothing but pointer tags counts as absent here.
bool hasGroup(const Values& values, const std::string& group)
{
    return std::any_of(values.begin(), values.end(), [&](const auto& item) { return item.first.first == group; });
}

// Exiv2 keeps a TIFF's IPTC in two tags, IPTCNAA and the Photoshop resources, and fills both when
// it writes; so does this, as Exiv2 does, with the resources' IPTC digest brought up to date.
void encodeIptc(Exiv2::ExifData& exif, const Exiv2::IptcData& iptc, Exiv2::ByteOrder order)
{
    Exiv2::ExifKey naaKey("Exif.Image.IPTCNAA");
    bool hadNaa = false;
    if (auto pos = exif.findKey(naaKey); pos != exif.end()) {
        exif.erase(pos);
        hadNaa = true;
    }
    const Exiv2::ExifKey irbKey("Exif.Image.ImageResources");
    const Exiv2::DataBuf raw = Exiv2::IptcParser::encode(iptc);
    // IPTCNAA is written when it was there before, or when there are no resources that could hold
    // the IPTC. A file with just the resources does not gain it, and an empty block leaves it
    // erased.
    if (raw.size_ != 0 && (hadNaa || exif.findKey(irbKey) == exif.end())) {
        QByteArray padded(reinterpret_cast<const char*>(raw.pData_), qsizetype(raw.size_));
        // The value is stored as four-byte numbers, so it is filled up with zeros: 10 bytes become
        // 12, and 12 stay 12.
        padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedLong);
        value->read(reinterpret_cast<const Exiv2::byte*>(padded.constData()), long(padded.size()), order);
        exif[naaKey.key()].setValue(value.get());
    }
    const auto pos = exif.findKey(irbKey);
    if (pos == exif.end())
        return;
    Exiv2::DataBuf stored(long(pos->size()));
    pos->copy(stored.pData_, Exiv2::invalidByteOrder);
    const Exiv2::DataBuf updated = Exiv2::Photoshop::setIptcIrb(stored.pData_, stored.size_, iptc);
    QByteArray resources(reinterpret_cast<const char*>(updated.pData_), qsizetype(updated.size_));
    // The old entry goes before the result is looked at, so resources left empty without the IPTC
    // take their tag with them.
    exif.erase(pos);
    if (resources.isEmpty())
        return;
    IptcDigest::refresh(resources);
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedByte);
    value->read(reinterpret_cast<const Exiv2::byte*>(resources.constData()), long(resources.size()),
                Exiv2::invalidByteOrder);
    exif[irbKey.key()].setValue(value.get());
}

// The packet as the file stores it (Exiv2 decodes a TIFF's XMP without keeping its text).
std::string storedXmp(const Exiv2::ExifData& exif)
{
    const auto pos = exif.findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    // An empty string tells encodeXmp that there is no stored text to edit.
    if (pos == exif.end())
        return {};
    std::string packet(pos->size(), '\0');
    pos->copy(reinterpret_cast<Exiv2::byte*>(packet.data()), Exiv2::invalidByteOrder);
    return packet;
}

// The stored packet's own text is edited where it can be, so that what we do not manage keeps its bytes.
void encodeXmp(Exiv2::ExifData& exif, const Exiv2::XmpData& xmp, const std::string& stored,
               const Exiv2::XmpData& before)
{
    const Exiv2::ExifKey key("Exif.Image.XMLPacket");
    if (auto pos = exif.findKey(key); pos != exif.end())
        exif.erase(pos);
    // Without a stored packet, or when its text cannot be edited, the packet is built anew from
    // the XMP data. If that is empty too, the tag stays erased.
    std::optional<std::string> edited = stored.empty() ? std::nullopt : XmpPacketEditor::edited(stored, before, xmp);
    std::string packet = edited.value_or(std::string());
    if (!edited && !xmp.empty() && Exiv2::XmpParser::encode(packet, xmp) > 1)
        throw Unsupported();
    if (packet.empty())
        return;
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::unsignedByte);
    value->read(reinterpret_cast<const Exiv2::byte*>(packet.data()), long(packet.size()), Exiv2::invalidByteOrder);
    exif[key.key()].setValue(value.get());
}

// A directory with the changed tags put in; a new directory starts from nothing.
Directory edited(const Directory& stored, const std::map<quint16, std::optional<Value>>& changes)
{
    // The link to the next directory and the unchanged entries come along with the copy.
    Directory directory = stored;
    for (const auto& [tag, value] : changes) {
        if (!value) {
            directory.entries.erase(tag);
            continue;
        }
        Entry entry{tag, value->type, value->count, value->bytes, {}, -1, 0, -1};
        if (value->bytes.size() > 4) {
            entry.data = value->bytes;
            entry.field = QByteArray(4, '\0');
        } else {
            // A short value fills the field from the left in both byte orders: the short 6 in
            // big-endian order becomes 00 06 00 00.
            entry.field = value->bytes.leftJustified(4, '\0');
        }
        directory.entries[tag] = entry;
    }
    return directory;
}

// The target is an index into the new directories, not an offset, because offsets are known only
// once appended has laid them out. Without a target the pointer goes.
void pointTo(Directory& directory, quint16 tag, std::optional<int> target)
{
    if (!target) {
        directory.entries.erase(tag);
        return;
    }
    directory.entries[tag] = Entry{tag, 4, 1, QByteArray(4, '\0'), {}, -1, 0, *target};
}

// Lays the new directories out after the end of the file and gives the bytes to append.
QByteArray appended(std::vector<Directory>& directories, qint64 start, bool little, quint32 priorFirst,
                    qint64 priorLength)
{
    // The offsets are worked out in a pass of their own, as the first directory points at ones
    // after it. With start 1002 and ten entries, the first lies at 1018 and the next at 1144.
    // Afterwards pos is where the long values begin.
    std::vector<qint64> at;
    qint64 pos = start + priorRecordSize;
    for (const Directory& directory : directories) {
        at.push_back(pos);
        pos += 2 + 12 * qint64(directory.entries.size()) + 4;
    }
    QByteArray tail = priorMark + number(little, priorFirst, 4) + number(little, quint32(priorLength), 4);
    QByteArray data;
    for (size_t d = 0; d < directories.size(); ++d) {
        Directory& directory = directories[d];
        tail += number(little, quint32(directory.entries.size()), 2);
        for (auto& [tag, entry] : directory.entries) {
            QByteArray field = entry.field;
            if (entry.pointsAt >= 0) {
                field = number(little, quint32(at[size_t(entry.pointsAt)]), 4);
            } else if (!entry.data.isEmpty()) {
                // TIFF wants values at even offsets. pos is even, since start and the directory
                // sizes are, so an even data length is enough: with pos 1144 and 31 bytes so far,
                // the next value lands at 1176.
                if (data.size() % 2)
                    data.append('\0');
                field = number(little, quint32(pos + data.size()), 4);
                data += entry.data;
            }
            tail += number(little, tag, 2) + number(little, entry.type, 2) + number(little, entry.count, 4) + field;
        }
        // This link keeps the following pages attached to the new first directory; in a newly
        // created directory it is 0.
        tail += number(little, directory.next, 4);
    }
    // TIFF offsets have 32 bits. The full length is known only after the loop, and throwing here
    // discards any offset that was cut short.
    if (pos + data.size() > std::numeric_limits<quint32>::max())
        throw Unsupported();
    return tail + data;
}

FilePieces editedFile(const QByteArray& tiff, const QString& sourcePath, const TagPlan& plan)
{
    const Reader reader(tiff);
    const qint64 firstOffset = reader.get(4, 4);
    checkChain(reader, firstOffset);
    const Directory first = readDirectory(reader, firstOffset);
    const std::optional<qint64> exifOffset = subDirectory(reader, first, exifPointer);
    const std::optional<qint64> gpsOffset = subDirectory(reader, first, gpsPointer);
    // A missing directory is stood in for by an empty one, which edited fills if the plan brings
    // tags for it.
    const Directory exifDirectory = exifOffset ? readDirectory(reader, *exifOffset) : Directory();
    const Directory gpsDirectory = gpsOffset ? readDirectory(reader, *gpsOffset) : Directory();
    std::vector<const Directory*> replaced{&first};
    if (exifOffset)
        replaced.push_back(&exifDirectory);
    if (gpsOffset)
        replaced.push_back(&gpsDirectory);
    checkApart(imageData(reader, first), replaced);

    Exiv2Session session;
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(tiff.constData()), long(tiff.size()));
    image->readMetadata();
    if (session.readLossLogged() || !IptcBlock::keepAsStored(tiff, ImageFormat::tiff, *image))
        throw Unsupported();
    const Exiv2::ByteOrder order = reader.little() ? Exiv2::littleEndian : Exiv2::bigEndian;
    if (image->byteOrder() != order)
        throw Unsupported();
    Exiv2::ExifData& exif = image->exifData();
    const Values before = collect(exif, order);
    if (hasGroup(before, "Photo") != exifOffset.has_value() || hasGroup(before, "GPSInfo") != gpsOffset.has_value())
        throw Unsupported(); // Exiv2 read a directory where the editor found none, or the other way round

    // These copies must be taken before the plan is applied, because the tags are then changed in
    // place.
    const RequiredExifTags::Before exifBefore = RequiredExifTags::before(exif);
    const Exiv2::XmpData xmpBefore = image->xmpData();
    const std::string packetBefore = storedXmp(exif);
    const ManagedTags::Changes changes = ManagedTags::apply(plan, {exif, &image->iptcData(), image->xmpData()});
    if (changes.exif && plan.asRead)
        RequiredExifTags::removeFromCreated(exif, {plan.asRead->exifPresent, plan.asRead->exifDirectoryPresent});
    else if (changes.exif)
        RequiredExifTags::addToCreated(exif, exifBefore, ImageFormat::tiff, QSize(image->pixelWidth(), image->pixelHeight()));
    // IPTC and XMP are encoded into Exif tags before the second collect, so they appear as
    // ordinary changes of the first directory. A block that did not change is not encoded again
    // and keeps its stored bytes.
    if (changes.iptc)
        encodeIptc(exif, image->iptcData(), order);
    if (changes.xmp)
        encodeXmp(exif, image->xmpData(), packetBefore, xmpBefore);
    if (session.errorLogged())
        throw Unsupported();
    const Values after = collect(exif, order);

    const auto photoChanges = changesIn("Photo", before, after);
    const auto gpsChanges = changesIn("GPSInfo", before, after);
    // The first directory is written anew even when none of its tags changed, because the header
    // has to point behind the new record. It must stay at index 0.
    std::vector<Directory> directories{edited(first, changesIn("Image", before, after))};
    // Without changes the stored EXIF directory stays in use: the pointer copied with the first
    // directory still leads to it. The GPS directory is handled the same way.
    if (!photoChanges.empty()) {
        const bool kept = hasGroup(after, "Photo");
        if (kept)
            directories.push_back(edited(exifDirectory, photoChanges));
        pointTo(directories[0], exifPointer, kept ? std::optional(int(directories.size() - 1)) : std::nullopt);
    }
    if (!gpsChanges.empty()) {
        const bool kept = hasGroup(after, "GPSInfo");
        if (kept)
            directories.push_back(edited(gpsDirectory, gpsChanges));
        pointTo(directories[0], gpsPointer, kept ? std::optional(int(directories.size() - 1)) : std::nullopt);
    }

    // Directories have to start at even offsets. A file of 1001 bytes gets one zero byte, the
    // record at 1002 and the first directory at 1018.
    const qint64 start = tiff.size() + tiff.size() % 2;
    const QByteArray tail = appended(directories, start, reader.little(), quint32(firstOffset), tiff.size());
    FilePieces pieces(sourcePath);
    // Of the old bytes, only the pointer in bytes 4 to 7 is replaced; everything from byte 8 to
    // the old end comes from the source.
    pieces.append(tiff.left(4) + number(reader.little(), quint32(start + priorRecordSize), 4));
    pieces.appendRange(8, tiff.size() - 8);
    pieces.append(QByteArray(start - tiff.size(), '\0') + tail);
    return pieces;
}

} // namespace

std::optional<FilePieces> TiffDirectoryEditor::edit(const QByteArray& tiff, const QString& sourcePath,
                                                    const TagPlan& plan)
{
    // Unsupported is not a std::exception, so it needs a handler of its own.
    try {
        return editedFile(tiff, sourcePath, plan);
    } catch (const Unsupported&) {
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) { // what Exiv2 lets through from below, such as bad_alloc
    }
    return std::nullopt;
}

std::optional<FilePieces> TiffDirectoryEditor::priorVersion(MappedFile& file, const QString& filePath,
                                                            const MetadataSnapshot& expected)
{
    try {
        const QByteArray bytes = file.bytes();
        const Reader reader(bytes);
        const qint64 first = reader.get(4, 4);
        // There must be room for the eight-byte header and the record before the directory.
        // Without the mark, the first directory was not written by this editor.
        if (first < 8 + priorRecordSize || reader.bytes(first - priorRecordSize, 8) != priorMark)
            return std::nullopt;
        const quint32 priorFirst = reader.get(first - 8, 4);
        const qint64 priorLength = reader.get(first - 4, 4);
        const qint64 recordAt = first - priorRecordSize;
        // The earlier file must end right at the record or one fill byte before it: length 1001
        // with the record at 1002 passes, length 1000 does not. Its first directory must start
        // within that length.
        if (priorLength < 16 || priorLength > recordAt || recordAt - priorLength > 1 || priorFirst + 2 > priorLength)
            return std::nullopt;

        const QByteArray header = bytes.left(4) + number(reader.little(), priorFirst, 4);
        std::memcpy(file.data(), header.constData(), 8); // the private copy now reads as the earlier file
        const Exiv2Session session;
        // Exiv2 is given the earlier length alone, so it reads the tags without the appended tail.
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.data()), long(priorLength));
        image->readMetadata();
        // An earlier version with other tags than expected is not the state the caller wants back,
        // so it is not offered.
        if (ManagedTags::snapshot({image->exifData(), &image->iptcData(), image->xmpData()}) != expected)
            return std::nullopt;
        // The old header and the source up to the old length make up the earlier file; the fill
        // byte, record and new directories drop off. If that file came from such a save too, its
        // own record is still in place, so a further step back is possible.
        FilePieces pieces(filePath);
        pieces.append(header);
        pieces.appendRange(8, priorLength - 8);
        return pieces;
    } catch (const Unsupported&) {
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace corvalen
