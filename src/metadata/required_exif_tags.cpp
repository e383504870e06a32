/*
 * Fills in default tags once a save has created EXIF directories, and takes them out again on an
 * undo. before() must be called ahead of the change, since addToCreated() learns which directories
 * are new by comparing that snapshot with the tags afterwards. removeFromCreated() gets the state
 * being restored instead. Adding and removing read the same two tables, so changing a default
 * there also changes what an undo recognises.
 */
#include "metadata/required_exif_tags.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvalen {

namespace {

constexpr const char* exifGroup = "Photo";
constexpr const char* gpsGroup = "GPSInfo";
constexpr const char* gpsProcessingMethod = "Exif.GPSInfo.GPSProcessingMethod";
constexpr const char* firstGroup = "Image";

struct Default {
    const char* key;
    const char* value; // in Exiv2's text form
    Exiv2::TypeId type;
    bool jpegOnly;
};

const Default exifDefaults[] = {
    {"Exif.Photo.ExifVersion", "48 50 51 50", Exiv2::undefined, false}, // "0232"
    {"Exif.Photo.FlashpixVersion", "48 49 48 48", Exiv2::undefined, false}, // "0100"
    {"Exif.Photo.ColorSpace", "65535", Exiv2::unsignedShort, false},
    {"Exif.Photo.ComponentsConfiguration", "1 2 3 0", Exiv2::undefined, true},
};

const Default firstDefaults[] = {
    {"Exif.Image.XResolution", "72/1", Exiv2::unsignedRational, false},
    {"Exif.Image.YResolution", "72/1", Exiv2::unsignedRational, false},
    {"Exif.Image.ResolutionUnit", "2", Exiv2::unsignedShort, false},
    {"Exif.Image.YCbCrPositioning", "1", Exiv2::unsignedShort, true},
};

constexpr const char* pixelWidth = "Exif.Photo.PixelXDimension";
constexpr const char* pixelHeight = "Exif.Photo.PixelYDimension";
constexpr const char* exifPointer = "Exif.Image.ExifTag";

bool hasGroup(const Exiv2::ExifData& exif, const char* group)
{
    return std::any_of(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) { return datum.groupName() == group; });
}

bool has(const Exiv2::ExifData& exif, const char* key)
{
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

// Indexing by key adds the datum when it is absent and otherwise overwrites it, so callers check
// has() first. setValue() stores its own copy, and `v` can go at the end of the scope.
void set(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const std::string& value)
{
    const Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
    v->read(value);
    exif[key].setValue(v.get());
}

template <size_t n>
void addMissing(Exiv2::ExifData& exif, const Default (&defaults)[n], bool jpeg)
{
    for (const Default& tag : defaults) {
        if ((jpeg || !tag.jpegOnly) && !has(exif, tag.key))
            set(exif, tag.key, tag.type, tag.value);
    }
}

// Passes the table's text through an Exiv2 value, so that isDefault() compares two strings
// formatted by the same code.
std::string textOf(const Default& tag)
{
    const Exiv2::Value::AutoPtr v = Exiv2::Value::create(tag.type);
    v->read(tag.value);
    return v->toString();
}

// A datum that holds just what addToCreated() would have put there.
bool isDefault(const Exiv2::Exifdatum& datum)
{
    // These match whatever their value: the pixel size differs from image to image, and the
    // pointer is only an offset to the directory.
    if (datum.key() == pixelWidth || datum.key() == pixelHeight || datum.key() == exifPointer)
        return true;
    for (const auto* defaults : {&exifDefaults, &firstDefaults}) {
        for (const Default& tag : *defaults) {
            if (datum.key() == tag.key)
                return datum.typeId() == tag.type && datum.toString() == textOf(tag);
        }
    }
    return false;
}

template <typename Predicate>
void eraseIf(Exiv2::ExifData& exif, Predicate matches)
{
    for (auto it = exif.begin(); it != exif.end();)
        it = matches(*it) ? exif.erase(it) : std::next(it);
}

} // namespace

RequiredExifTags::Before RequiredExifTags::before(const Exiv2::ExifData& exif)
{
    return {!exif.empty(), hasGroup(exif, exifGroup), hasGroup(exif, gpsGroup)};
}

void RequiredExifTags::addToCreated(Exiv2::ExifData& exif, const Before& before, ImageFormat format, QSize pixels)
{
    const bool jpeg = format == ImageFormat::jpeg;
    // A directory counts as created only if it was absent before and has tags now. A plan that
    // adds just GPS tags to a file without EXIF makes createdFirst true and createdExif false: the
    // resolution tags are added, ExifVersion is not.
    const bool createdExif = !before.exifDirectory && hasGroup(exif, exifGroup);
    const bool createdFirst = !before.anyExif && !exif.empty();
    if (createdExif) {
        addMissing(exif, exifDefaults, jpeg);
        // Width and height are written as a pair, only when neither is present and the size is
        // positive; a default QSize is -1 by -1 and is skipped.
        if (jpeg && pixels.width() > 0 && pixels.height() > 0 && !has(exif, pixelWidth) && !has(exif, pixelHeight)) {
            set(exif, pixelWidth, Exiv2::unsignedLong, std::to_string(pixels.width()));
            set(exif, pixelHeight, Exiv2::unsignedLong, std::to_string(pixels.height()));
        }
    }
    if (createdExif || createdFirst) {
        // One resolution without the other takes its value rather than the default's.
        const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        if (x != exif.end() && y == exif.end())
            exif["Exif.Image.YResolution"].setValue(&x->value());
        else if (y != exif.end() && x == exif.end())
            exif["Exif.Image.XResolution"].setValue(&y->value());
        // Must follow the matching above: a lone XResolution of 300/1 has by now given YResolution
        // 300/1, where filling defaults first would have paired it with 72/1.
        addMissing(exif, firstDefaults, jpeg);
    }
    // The charset prefix is Exiv2's notation for the character code stored ahead of a comment's
    // text.
    if (format == ImageFormat::tiff && !before.gpsDirectory && hasGroup(exif, gpsGroup) && !has(exif, gpsProcessingMethod))
        set(exif, gpsProcessingMethod, Exiv2::comment, "charset=Ascii MANUAL");
}

void RequiredExifTags::removeFromCreated(Exiv2::ExifData& exif, const Before& restored)
{
    if (restored.exifDirectory)
        return;
    // The pointer belongs to the Image group but only serves the EXIF directory, so it is judged
    // and erased with it.
    const auto inExif = [](const Exiv2::Exifdatum& datum) {
        return datum.groupName() == exifGroup || datum.key() == exifPointer;
    };
    // Tags outside the directory are passed over here. One EXIF tag that is not a default, such as
    // a capture date, leaves the whole directory in place, because the defaults are still required
    // beside it.
    const bool onlyDefaults = std::all_of(exif.begin(), exif.end(), [&](const Exiv2::Exifdatum& datum) {
        return !inExif(datum) || isDefault(datum);
    });
    if (!onlyDefaults)
        return;
    eraseIf(exif, inExif);
    // Runs after the erase, so it judges only what remains. If the restored file had no EXIF and
    // just defaults such as 72/1 are left, everything goes; one other tag keeps them all.
    if (!restored.anyExif && std::all_of(exif.begin(), exif.end(), isDefault))
        exif.clear();
}

} // namespace corvalen
