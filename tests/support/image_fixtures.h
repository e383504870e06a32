#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvalen::test {

// Small image files made by the tests, with exactly the metadata they ask for. The tags are written
// with Exiv2 (with libheif for HEIC), never with the code under test.
//
//     ImageFixture fixture;
//     fixture.format = FixtureFormat::tiff;
//     fixture.pages = 3;
//     fixture.orientation = 6;
//     fixture.tags = cameraTags() + gpsTags(48.8584, 2.2945);
//     const QString path = makeImage(dir.filePath("scan.tif"), fixture);

enum class FixtureFormat { jpeg, png, tiff, heic };

// Exiv2 keys and their values in Exiv2's text form: {"Exif.Image.Make", "Canon"},
// {"Iptc.Application2.Caption", "A caption"}, {"Xmp.dc.description", "lang=x-default A caption"}.
using Tags = std::vector<std::pair<std::string, std::string>>;

struct ImageFixture {
    FixtureFormat format = FixtureFormat::jpeg;
    QSize size{64, 48};
    int pages = 1;                  // TIFF only: each page another pattern
    std::optional<int> orientation; // EXIF orientation; in HEIC also the irot/imir boxes
    bool thumbnail = false;         // an EXIF thumbnail; in HEIC a thumbnail image
    bool alpha = false;             // PNG and HEIC
    QByteArray iccProfile;          // HEIC only: the colour profile
    Tags tags;                      // IPTC tags are left out of HEIC, which has no IPTC block
};

// Typical tag sets to combine with `+`.
Tags cameraTags(); // make, model, exposure, a date with sub-seconds and offset
Tags iptcTags();   // caption, date, time, keywords, city
Tags xmpTags();    // dates, a language-alternative description, a rating, a subject
Tags gpsTags(double latitude, double longitude);
Tags operator+(Tags a, const Tags& b);

// Writes the fixture to the path (whatever its extension says) and returns the path.
QString makeImage(const QString& path, const ImageFixture& fixture);

// The pixels drawn into a page: a gradient with coloured corners, so any turn or mirror shows.
QImage fixturePattern(QSize size, int page = 0);

// The stored pixels of a page of an image file, orientation not applied (HEIC decoded with libheif,
// its irot/imir ignored), as RGB32 or ARGB32; a null image when it cannot be decoded (libheif 1.15
// cannot decode a HEIC with both alpha and a rotation without applying the rotation).
QImage storedPixels(const QString& path, int page = 0);
// A HEIC's image as libheif shows it, every transform applied, as RGB32 or ARGB32; null on failure.
QImage shownHeifPixels(const QString& path);
// The number of pages (TIFF directories); 1 for other formats, 0 when it cannot be read.
int pageCount(const QString& path);

// The entropy-coded data of a JPEG: everything from the first start-of-scan marker to the end.
QByteArray jpegScanData(const QByteArray& jpeg);

// The largest difference of any colour channel between two images of one size, and the mean one.
struct PixelDifference {
    int largest = 0;
    double mean = 0;
};
PixelDifference pixelDifference(const QImage& a, const QImage& b);

} // namespace corvalen::test
