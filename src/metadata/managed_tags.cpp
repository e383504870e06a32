/*
 * Carries tags between Exiv2's EXIF, IPTC and XMP containers and the program's own snapshot and
 * plan. snapshot() reads and apply() writes, both going through the rows of TagTable::textTags for
 * the texts and handling orientation and GPS apart. Only the containers in memory change; the
 * returned Changes tell which of them were touched. A plan with asRead is a restore: it writes
 * texts in the encoding they were read in and brings back the old character set mark, where a
 * plain save picks the encoding itself.
 */
#include "metadata/managed_tags.h"

#include "metadata/iptc_text.h"
#include "metadata/tag_table.h"

#include <QByteArrayView>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace corvalen {

namespace {

using PhotoMetadata::TagPlan;
using TagTable::XmpForm;

bool isIptcKey(const char* key)
{
    return std::strncmp(key, "Iptc.", 5) == 0;
}

// EXIF texts should be ASCII; in practice they are UTF-8, or Latin-1 in older files.
bool exifIsLatin1(const std::string& bytes)
{
    // ASCII is valid UTF-8 too, so only bytes that break UTF-8 count as Latin-1: a lone E9 is a
    // Latin-1 "é", while C3 A9 is the same letter in UTF-8.
    return !QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

QString exifText(const std::string& bytes)
{
    if (exifIsLatin1(bytes))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(bytes);
}

// A text read as it was stored, and whether its bytes were Latin-1.
struct StoredText {
    QString text;
    // Kept beside the text because the decoded text no longer shows which bytes it came from; a
    // restore needs it to write the same ones.
    bool latin1 = false;
};

std::string storedBytes(const QString& text, bool latin1)
{
    const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// --- Reading ---

std::optional<StoredText> readExif(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return std::nullopt;
    const std::string bytes = it->toString();
    return StoredText{exifText(bytes), exifIsLatin1(bytes)};
}

std::optional<StoredText> readIptc(const Exiv2::IptcData* iptc, const char* key)
{
    // Blocks may come without an IPTC container; every IPTC tag then reads as absent.
    if (!iptc)
        return std::nullopt;
    const auto it = iptc->findKey(Exiv2::IptcKey(key));
    if (it == iptc->end())
        return std::nullopt;
    const std::string bytes = it->toString();
    return StoredText{IptcText::decode(bytes, *iptc), IptcText::readsAsLatin1(bytes, *iptc)};
}

std::optional<QString> readCharacterSet(const Exiv2::IptcData* iptc)
{
    if (!iptc)
        return std::nullopt;
    const auto it = iptc->findKey(Exiv2::IptcKey(TagTable::iptcCharacterSet));
    if (it == iptc->end())
        return std::nullopt;
    // Latin-1 maps each byte to one character, so the escape bytes of a mark are kept and two
    // marks can be compared as texts.
    return QString::fromLatin1(it->toString());
}

// A simple text as it is; a language alternative gives its default (else first) entry, an array its
// first element.
std::optional<QString> readXmp(const Exiv2::XmpData& xmp, const char* key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it == xmp.end())
        return std::nullopt;
    const Exiv2::Value& value = it->value();
    // The plain toString() at the end would put the language qualifier into the text of an
    // alternative, and would join all elements of an array.
    if (const auto* alternatives = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
        if (alternatives->value_.empty())
            return std::nullopt;
        const auto preferred = alternatives->value_.find("x-default");
        const auto& entry = preferred != alternatives->value_.end() ? *preferred : *alternatives->value_.begin();
        return QString::fromStdString(entry.second);
    }
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
        if (array->count() == 0)
            return std::nullopt;
        return QString::fromStdString(array->toString(0));
    }
    return QString::fromStdString(it->toString());
}

// Degrees, minutes and seconds as rationals (any count up to three), in full precision.
std::optional<double> readDegrees(const Exiv2::Exifdatum& datum)
{
    const long count = std::min(datum.count(), 3L);
    if (count < 1)
        return std::nullopt;
    double degrees = 0;
    double scale = 1;
    // The divisor goes 1, 60, 3600: 48/1, 51/1, 2952/100 gives 48 + 0.85 + 0.0082 = 48.8582.
    for (long i = 0; i < count; ++i, scale *= 60) {
        double part;
        // Unsigned rationals are taken from the value itself, since toRational() returns signed
        // 32-bit numbers, which cannot hold the upper half of the unsigned range.
        if (const auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&datum.value())) {
            const auto [numerator, denominator] = unsignedValue->value_[size_t(i)];
            // A zero denominator in any part discards the whole coordinate, not just that part.
            if (denominator == 0)
                return std::nullopt;
            part = double(numerator) / double(denominator);
        } else if (datum.typeId() == Exiv2::signedRational) {
            const auto [numerator, denominator] = datum.toRational(i);
            if (denominator == 0)
                return std::nullopt;
            part = double(numerator) / double(denominator);
        } else {
            return std::nullopt;
        }
        degrees += part / scale;
    }
    return degrees;
}

QString readReference(const Exiv2::ExifData& exif, const char* key, const char* fallback)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->typeId() != Exiv2::asciiString)
        return QString::fromLatin1(fallback);
    return exifText(it->toString());
}

std::optional<GeoPoint> readGps(const Exiv2::ExifData& exif)
{
    const auto latitudeTag = exif.findKey(Exiv2::ExifKey(TagTable::gpsLatitude));
    const auto longitudeTag = exif.findKey(Exiv2::ExifKey(TagTable::gpsLongitude));
    // Half a point is no point: both coordinates must be there and readable.
    if (latitudeTag == exif.end() || longitudeTag == exif.end())
        return std::nullopt;
    const std::optional<double> latitude = readDegrees(*latitudeTag);
    const std::optional<double> longitude = readDegrees(*longitudeTag);
    if (!latitude || !longitude)
        return std::nullopt;
    const bool south = readReference(exif, TagTable::gpsLatitudeRef, "N").toUpper() == QLatin1String("S");
    const bool west = readReference(exif, TagTable::gpsLongitudeRef, "E").toUpper() == QLatin1String("W");
    // The sign comes from the reference alone. A file that stores -12.5 together with "S" still
    // gives -12.5, as negating the stored value would not.
    return GeoPoint(south ? -std::abs(*latitude) : std::abs(*latitude),
                    west ? -std::abs(*longitude) : std::abs(*longitude));
}

// Tells a GPS group without a usable point, such as one with only an altitude, from no group at
// all.
bool hasGpsGroup(const Exiv2::ExifData& exif)
{
    return std::any_of(exif.begin(), exif.end(),
                       [](const Exiv2::Exifdatum& datum) { return datum.groupName() == TagTable::gpsGroup; });
}

std::optional<int> readOrientation(const ManagedTags::Blocks& blocks)
{
    // A HEIF orientation that is set wins over the EXIF tag; without one the EXIF tag is read as
    // for other files.
    if (blocks.heifOrientation && *blocks.heifOrientation)
        return (*blocks.heifOrientation)->exif();
    const auto it = blocks.exif.findKey(Exiv2::ExifKey(TagTable::orientation));
    if (it == blocks.exif.end() || it->count() < 1)
        return std::nullopt;
    switch (it->typeId()) {
    case Exiv2::unsignedByte: case Exiv2::unsignedShort: case Exiv2::unsignedLong:
    case Exiv2::signedByte: case Exiv2::signedShort: case Exiv2::signedLong:
        return int(it->toLong(0));
    default:
        return std::nullopt;
    }
}

// --- Writing ---

template <typename Data, typename Key>
bool eraseAll(Data& data, const char* key)
{
    bool erased = false;
    // The key is looked up anew after each erase, because erasing invalidates iterators. The
    // result tells the caller whether the block changed.
    for (auto it = data.findKey(Key(key)); it != data.end(); it = data.findKey(Key(key))) {
        data.erase(it);
        erased = true;
    }
    return erased;
}

template <typename Data, typename Predicate>
bool eraseIf(Data& data, Predicate matches)
{
    bool erased = false;
    for (auto it = data.begin(); it != data.end();) {
        if (matches(*it)) {
            // erase() returns the entry after the erased one, so the loop must not advance as
            // well.
            it = data.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

void setXmpText(Exiv2::XmpData& xmp, const char* key, const QString& text)
{
    // A simple text, also for dc:description (plain assignment would make it a language alternative).
    const Exiv2::XmpTextValue value(text.toStdString());
    xmp[key].setValue(&value);
}

void setExifBytes(Exiv2::ExifData& exif, const char* key, const std::string& bytes)
{
    // read() adds the terminating NUL that EXIF texts need; the constructor does not.
    Exiv2::AsciiValue value;
    value.read(bytes);
    exif[key].setValue(&value);
}

// Dates and times in their binary forms when they are such; anything else as the text read. A
// restore writes a date or time that was stored in a form of its own (read as text) as it was.
void setIptcBytes(Exiv2::IptcData& iptc, const char* key, const std::string& bytes, bool asRead)
{
    const Exiv2::TypeId type = Exiv2::IptcDataSets::dataSetType(Exiv2::IptcKey(key).tag(), Exiv2::IptcKey(key).record());
    const Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
    // Three cases are stored as text: a dataset of string type, a value its type cannot parse, and
    // on a restore a value that would print differently. A time read as "095434" would gain a
    // zone, so it goes back as text, while a date that prints back unchanged keeps its binary
    // form.
    if (type == Exiv2::string || value->read(bytes) != 0 || (asRead && value->toString() != bytes)) {
        const Exiv2::StringValue text(bytes);
        iptc[key].setValue(&text);
    } else {
        iptc[key].setValue(value.get());
    }
}

// "2024:05:06 07:08:09" becomes "2024-05-06T07:08:09" and "20240506" becomes "2024-05-06". What
// follows the time's separator is copied unchecked, so fractions and zones survive. A text that
// does not match its pattern, or a form without one, comes back unchanged.
QString inXmpForm(XmpForm form, const QString& text)
{
    static const QRegularExpression exifDateTime(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})[ T](.*)$"));
    static const QRegularExpression iptcDate(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    const QRegularExpression* pattern = form == XmpForm::exifDateTime ? &exifDateTime
                                        : form == XmpForm::iptcDate   ? &iptcDate
                                                                      : nullptr;
    const QRegularExpressionMatch match = pattern ? pattern->match(text) : QRegularExpressionMatch();
    if (!match.hasMatch())
        return text;
    const QString date = match.captured(1) + u'-' + match.captured(2) + u'-' + match.captured(3);
    return form == XmpForm::exifDateTime ? date + u'T' + match.captured(4) : date;
}

// One coordinate as degrees, minutes and seconds in millionths, which keeps well past seven
// decimals of a degree, and as the XMP coordinate text "DDD,MM.mmmmmmmmR".
struct Coordinate {
    Exiv2::URationalValue rationals;
    QString xmp;
};

Coordinate coordinate(double degrees, char positive, char negative)
{
    constexpr qint64 perSecond = 1'000'000;
    // Rounding once, before the split, lets a carry reach the degrees: 9.99999999999 becomes 10,
    // 0, 0 and not 9, 59, 60. For 48.8582 the total is 175889520000, which splits into 48 degrees,
    // 51 minutes and 29520000 millionths of a second.
    const qint64 total = std::llround(std::abs(degrees) * 3600.0 * perSecond);
    const qint64 wholeDegrees = total / (3600 * perSecond);
    const qint64 rest = total % (3600 * perSecond);
    const qint64 minutes = rest / (60 * perSecond);
    const qint64 seconds = rest % (60 * perSecond);
    Coordinate c;
    c.rationals.value_ = {{uint32_t(wholeDegrees), 1}, {uint32_t(minutes), 1}, {uint32_t(seconds), uint32_t(perSecond)}};
    const char reference = degrees < 0 ? negative : positive;
    // The minutes here include the seconds: in the same example the rest is 3089520000, giving
    // "48,51.4920000000N".
    c.xmp = QString::asprintf("%lld,%.10f%c", wholeDegrees, double(rest) / double(60 * perSecond), reference);
    return c;
}

void setGps(const GeoPoint& point, const ManagedTags::Blocks& blocks)
{
    const Coordinate latitude = coordinate(point.latitude(), 'N', 'S');
    const Coordinate longitude = coordinate(point.longitude(), 'E', 'W');
    Exiv2::ExifData& exif = blocks.exif;
    exif[TagTable::gpsVersion] = std::string("2 3 0 0");
    exif[TagTable::gpsLatitude].setValue(&latitude.rationals);
    // The EXIF coordinates hold no sign, so the reference must be written with them. It uses the
    // same test as coordinate(), which keeps EXIF and XMP in the same hemisphere; zero counts as N
    // and E.
    exif[TagTable::gpsLatitudeRef] = std::string(point.latitude() < 0 ? "S" : "N");
    exif[TagTable::gpsLongitude].setValue(&longitude.rationals);
    exif[TagTable::gpsLongitudeRef] = std::string(point.longitude() < 0 ? "W" : "E");
    // XMP folds the references into the coordinates.
    setXmpText(blocks.xmp, TagTable::xmpGpsLatitude, latitude.xmp);
    setXmpText(blocks.xmp, TagTable::xmpGpsLongitude, longitude.xmp);
    // A leftover reference could contradict the letter now in the coordinate, for example when a
    // point moves from north to south.
    eraseAll<Exiv2::XmpData, Exiv2::XmpKey>(blocks.xmp, TagTable::xmpGpsLatitudeRef);
    eraseAll<Exiv2::XmpData, Exiv2::XmpKey>(blocks.xmp, TagTable::xmpGpsLongitudeRef);
}

// Removes the position only; other GPS tags, such as the altitude and the version, stay.
void clearGpsPoint(const ManagedTags::Blocks& blocks, ManagedTags::Changes& changes)
{
    for (const char* key : {TagTable::gpsLatitude, TagTable::gpsLatitudeRef, TagTable::gpsLongitude,
                            TagTable::gpsLongitudeRef})
        changes.exif |= eraseAll<Exiv2::ExifData, Exiv2::ExifKey>(blocks.exif, key);
    for (const char* key : {TagTable::xmpGpsLatitude, TagTable::xmpGpsLatitudeRef, TagTable::xmpGpsLongitude,
                            TagTable::xmpGpsLongitudeRef})
        changes.xmp |= eraseAll<Exiv2::XmpData, Exiv2::XmpKey>(blocks.xmp, key);
}

void removeGpsGroup(const ManagedTags::Blocks& blocks, ManagedTags::Changes& changes)
{
    changes.exif |= eraseIf(blocks.exif, [](const Exiv2::Exifdatum& datum) {
        // The pointer to the group lies outside it, so the group name alone would miss it.
        return datum.groupName() == TagTable::gpsGroup || datum.key() == TagTable::gpsPointer;
    });
    changes.xmp |= eraseIf(blocks.xmp, [](const Exiv2::Xmpdatum& datum) {
        // Searching backwards from position 0 can match only there, which makes this a test for
        // the prefix.
        return datum.key().rfind(TagTable::xmpGpsPrefix, 0) == 0;
    });
}

// A set replaces every entry under the key, so no stale duplicate survives.
template <typename Data, typename Key, typename Setter>
bool edit(Data& data, const char* key, const MetadataEdit<QString>& edit, Setter set)
{
    // The erase runs for whatever edit is passed, so a caller must filter out a leave first, as
    // applyText() does; it would otherwise act as a clear. A set counts as a change even when the
    // value was the same before.
    const bool erased = eraseAll<Data, Key>(data, key);
    if (edit.isSet())
        set(data, key, *edit.value());
    return erased || edit.isSet();
}

void applyText(size_t row, const MetadataEdit<QString>& textEdit, const std::optional<TagPlan::AsRead>& asRead,
               const ManagedTags::Blocks& blocks, ManagedTags::Changes& changes)
{
    if (textEdit.isLeave())
        return;
    const TagTable::TextTag& tag = TagTable::textTags[row];
    // A save writes UTF-8, marking an IPTC block where that keeps it readable; a restore writes the
    // bytes that were read.
    const bool latin1 = asRead && asRead->latin1Texts.test(row);
    const auto setExif = [&](Exiv2::ExifData& exif, const char* key, const QString& text) {
        setExifBytes(exif, key, storedBytes(text, latin1));
    };
    // edit() has already erased the old entries when this runs, so encode() judges the block by
    // its remaining texts and not by the value being replaced.
    const auto setIptc = [&](Exiv2::IptcData& iptc, const char* key, const QString& text) {
        setIptcBytes(iptc, key, asRead ? storedBytes(text, latin1) : IptcText::encode(text, iptc), asRead.has_value());
    };
    if (tag.nativeKey && isIptcKey(tag.nativeKey)) {
        // Without an IPTC container the native tag is skipped, but the XMP copy below is still
        // written.
        if (blocks.iptc)
            changes.iptc |= edit<Exiv2::IptcData, Exiv2::IptcKey>(*blocks.iptc, tag.nativeKey, textEdit, setIptc);
    } else if (tag.nativeKey) {
        changes.exif |= edit<Exiv2::ExifData, Exiv2::ExifKey>(blocks.exif, tag.nativeKey, textEdit, setExif);
    }
    if (tag.xmpKey) {
        // Only a set has a text to convert; a clear is passed on as it is.
        const MetadataEdit<QString> xmpEdit =
            textEdit.isSet() ? MetadataEdit<QString>::set(inXmpForm(tag.xmpForm, *textEdit.value())) : textEdit;
        changes.xmp |= edit<Exiv2::XmpData, Exiv2::XmpKey>(blocks.xmp, tag.xmpKey, xmpEdit, setXmpText);
    }
}

void restoreCharacterSet(const std::optional<QString>& mark, Exiv2::IptcData& iptc, ManagedTags::Changes& changes)
{
    // An equal mark, or none on both sides, leaves the block untouched and unflagged. If a save
    // had marked a block that had no mark, the restore takes the mark away here.
    if (readCharacterSet(&iptc) == mark)
        return;
    eraseAll<Exiv2::IptcData, Exiv2::IptcKey>(iptc, TagTable::iptcCharacterSet);
    if (mark)
        iptc[TagTable::iptcCharacterSet] = mark->toStdString();
    changes.iptc = true;
}

void applyOrientation(const MetadataEdit<int>& edit, const ManagedTags::Blocks& blocks, ManagedTags::Changes& changes)
{
    if (edit.isSet()) {
        // The tag holds 16 bits; without the clamp 65537 would wrap round to 1, a valid
        // orientation.
        const Exiv2::UShortValue value(uint16_t(std::clamp(*edit.value(), 0, 0xffff)));
        blocks.exif[TagTable::orientation].setValue(&value);
        setXmpText(blocks.xmp, TagTable::xmpOrientation, QString::number(*edit.value()));
        changes.exif = changes.xmp = true;
    } else if (edit.isClear()) {
        changes.exif |= eraseAll<Exiv2::ExifData, Exiv2::ExifKey>(blocks.exif, TagTable::orientation);
        changes.xmp |= eraseAll<Exiv2::XmpData, Exiv2::XmpKey>(blocks.xmp, TagTable::xmpOrientation);
    }
    if (blocks.heifOrientation && edit.touchesFile()) {
        // Stays empty for a clear. A set to a number that fromExif() does not know gives a default
        // transform instead of none.
        std::optional<OrientationTransform> transform;
        if (edit.isSet())
            transform = OrientationTransform::fromExif(*edit.value()).value_or(OrientationTransform());
        // The comparison must come before the assignment, which overwrites the old value. Unlike
        // the EXIF flag, this one is raised only by a real difference.
        changes.heifOrientation = transform != *blocks.heifOrientation;
        *blocks.heifOrientation = transform;
    }
}

} // namespace

MetadataSnapshot ManagedTags::snapshot(const Blocks& blocks)
{
    MetadataSnapshot snapshot;
    for (size_t row = 0; row < TagTable::textTags.size(); ++row) {
        const TagTable::TextTag& tag = TagTable::textTags[row];
        // XMP is read only for rows without a native key. Where a native key exists but the tag is
        // missing, the text stays unset even if XMP holds a copy.
        if (!tag.nativeKey) {
            snapshot.*tag.snapshot = readXmp(blocks.xmp, tag.xmpKey);
            continue;
        }
        const std::optional<StoredText> stored =
            isIptcKey(tag.nativeKey) ? readIptc(blocks.iptc, tag.nativeKey) : readExif(blocks.exif, tag.nativeKey);
        if (stored) {
            snapshot.*tag.snapshot = stored->text;
            snapshot.latin1Texts.set(row, stored->latin1);
        }
    }
    snapshot.iptcCharacterSet = readCharacterSet(blocks.iptc);
    snapshot.exifPresent = !blocks.exif.empty();
    // "Photo" is Exiv2's name for the Exif sub-directory, which can be missing although the main
    // directory has tags.
    snapshot.exifDirectoryPresent = std::any_of(blocks.exif.begin(), blocks.exif.end(),
                                                [](const Exiv2::Exifdatum& datum) { return datum.groupName() == "Photo"; });
    snapshot.xmpPresent = !blocks.xmp.empty();
    snapshot.gps = readGps(blocks.exif);
    snapshot.gpsDictionaryPresent = hasGpsGroup(blocks.exif);
    snapshot.orientation = readOrientation(blocks);
    return snapshot;
}

ManagedTags::Changes ManagedTags::apply(const TagPlan& plan, const Blocks& blocks)
{
    Changes changes;
    for (size_t row = 0; row < TagTable::textTags.size(); ++row)
        applyText(row, plan.*TagTable::textTags[row].plan, plan.asRead, blocks, changes);
    // The marks are compared after all text rows are written, so the block ends with the mark it
    // was read with.
    if (plan.asRead && blocks.iptc)
        restoreCharacterSet(plan.asRead->iptcCharacterSet, *blocks.iptc, changes);
    applyOrientation(plan.orientation, blocks, changes);
    // Removing the whole group takes precedence: a point in the same plan is then neither set nor
    // cleared.
    if (plan.removeGPSDictionary) {
        removeGpsGroup(blocks, changes);
    } else if (plan.gps.isSet()) {
        setGps(*plan.gps.value(), blocks);
        changes.exif = changes.xmp = true;
    } else if (plan.gps.isClear()) {
        clearGpsPoint(blocks, changes);
    }
    // Only a save that changed the IPTC tidies it. On a restore the mark must stay as it was read,
    // even if nothing else is left in the block.
    if (changes.iptc && blocks.iptc && !plan.asRead)
        IptcText::tidy(*blocks.iptc);
    // A restore of a file that had no XMP: the copies of native tags the save put there go too.
    if (plan.asRead && !plan.asRead->xmpPresent && !blocks.xmp.empty()) {
        // This has to come last, since the text rows, the orientation and the GPS point above may
        // each have written XMP again.
        blocks.xmp.clear();
        changes.xmp = true;
    }
    return changes;
}

} // namespace corvalen
