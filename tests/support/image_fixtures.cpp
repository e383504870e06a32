/*
 * Makes small image files with known pixels and tags, and reads pixels, page counts and scan data
 * back for comparison. makeImage opens the target and has fileBytes build the content by format:
 * JPEG and PNG are encoded by Qt and tagged by Exiv2, TIFF directories are written by hand, and
 * HEIC goes through libheif. All of them draw their pixels from fixturePattern and pass their tags
 * through addTags. On the reading side, the first bytes of a file decide between libheif and
 * QImageReader.
 */
#include "support/image_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace corvalen::test {

namespace {

// For JPEG, 90 is a lossy quality, so decoded pixels only come close to the pattern; PNG stays
// lossless at any value.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 90))
        throw std::runtime_error("the fixture image could not be encoded");
    return bytes;
}

bool isExif(const std::string& key)
{
    return key.rfind("Exif.", 0) == 0;
}

bool isIptc(const std::string& key)
{
    return key.rfind("Iptc.", 0) == 0;
}

// Adds the fixture's tags to what the data already hold (a TIFF's structure tags among them).
void addTags(const ImageFixture& fixture, Exiv2::ExifData& exif, Exiv2::IptcData& iptc, Exiv2::XmpData& xmp)
{
    // The key's prefix picks the container, and whatever is neither Exif nor Iptc is taken as XMP.
    // Assigning through [] replaces a value that is already there, so the last of two equal keys
    // wins.
    for (const auto& [key, value] : fixture.tags) {
        if (isExif(key))
            exif[key] = value;
        else if (isIptc(key))
            iptc[key] = value;
        else
            xmp[key] = value;
    }
    // Set after the tags, so it overrides an orientation given among them. The cast makes Exiv2
    // store it as a 16-bit value.
    if (fixture.orientation)
        exif["Exif.Image.Orientation"] = uint16_t(*fixture.orientation);
    // A HEIC thumbnail is an image item of its own, which heicBytes adds, so none goes into the
    // EXIF data here.
    if (fixture.thumbnail && fixture.format != FixtureFormat::heic) {
        const QByteArray thumbnail = encoded(fixturePattern(QSize(16, 12)), "JPG");
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                                long(thumbnail.size()));
    }
}

QByteArray withTags(const QByteArray& bytes, const ImageFixture& fixture)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    // The existing metadata must be read before tags are added, since writeMetadata() writes what
    // the image object holds; for a TIFF that includes the tags describing its pixels.
    image->readMetadata();
    addTags(fixture, image->exifData(), image->iptcData(), image->xmpData());
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    // Copies the bytes out of the mapping, which must happen before munmap().
    QByteArray result(reinterpret_cast<const char*>(io.mmap()), qsizetype(io.size()));
    io.munmap();
    io.close();
    return result;
}

// Baseline TIFF directories, uncompressed RGB, for pages [first, last) laid out as if the bytes began
// at offset `base` of the file; the next pointer of the last directory is 0 and the returned offset
// is that of the first directory.
std::pair<QByteArray, quint32> tiffDirectories(const ImageFixture& fixture, int first, int last, quint32 base)
{
    QByteArray out;
    const auto put = [&](auto value) {
        const auto little = qToLittleEndian(value);
        out.append(reinterpret_cast<const char*>(&little), sizeof little);
    };
    const auto put16 = [&](quint16 value) { put(value); };
    const auto put32 = [&](quint32 value) { put(value); };
    const int width = fixture.size.width();
    const int height = fixture.size.height();
    quint32 firstDirectory = 0;
    // An index into `out`, unlike the directory offsets, which count from the start of the file
    // and include `base`. It is -1 until a directory has been written.
    qsizetype nextPointer = -1;
    for (int page = first; page < last; ++page) {
        const QImage pixels = fixturePattern(fixture.size, page).convertToFormat(QImage::Format_RGB888);
        const auto stripOffset = quint32(base + out.size());
        // Copied row by row because QImage pads each line to a multiple of 4 bytes, while the
        // strip must hold exactly width * 3 bytes a row.
        for (int y = 0; y < height; ++y)
            out.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(width) * 3);
        const auto bitsOffset = quint32(base + out.size());
        // Three 16-bit sample depths take 6 bytes and don't fit in an entry's 4-byte value field,
        // so the entry holds their offset.
        put16(8), put16(8), put16(8);
        // TIFF directories must begin at an even offset. For a 16x12 page at base 8, the pixels
        // take 576 bytes and the depths 6, so the directory lands at 590 and needs no padding.
        if ((base + out.size()) % 2)
            out.append('\0');
        const auto directory = quint32(base + out.size());
        if (nextPointer < 0)
            firstDirectory = directory;
        else
            qToLittleEndian(directory, out.data() + nextPointer);
        struct Entry { quint16 tag, type; quint32 count, value; };
        // TIFF wants the entries in ascending order of tag. The last one packs two 16-bit numbers
        // into its value: page 1 of 3 becomes 0x00030001, which is stored with the page first.
        const Entry entries[] = {
            {254, 4, 1, fixture.pages > 1 ? 2u : 0u}, {256, 4, 1, quint32(width)}, {257, 4, 1, quint32(height)},
            {258, 3, 3, bitsOffset}, {259, 3, 1, 1}, {262, 3, 1, 2}, {273, 4, 1, stripOffset}, {277, 3, 1, 3},
            {278, 4, 1, quint32(height)}, {279, 4, 1, quint32(width * height * 3)}, {284, 3, 1, 1},
            {297, 3, 2, quint32(page) | (quint32(fixture.pages) << 16)},
        };
        put16(quint16(std::size(entries)));
        for (const Entry& e : entries) {
            put16(e.tag), put16(e.type), put32(e.count);
            // A single 16-bit value takes the first half of the field and is filled up with zeros.
            if (e.type == 3 && e.count == 1)
                put16(quint16(e.value)), put16(0);
            else
                put32(e.value);
        }
        nextPointer = out.size();
        put32(0);
    }
    return {out, firstDirectory};
}

QByteArray tiffPages(const ImageFixture& fixture, int count)
{
    // The 8-byte header: little-endian mark, then the offset of the first directory, which is
    // patched in once it is known. The base of 8 passed below is the length of this header.
    QByteArray file("II*\0\0\0\0\0", 8);
    const auto [directories, first] = tiffDirectories(fixture, 0, count, 8);
    qToLittleEndian(first, file.data() + 4);
    return file + directories;
}

// Exiv2 keeps only four directories when it writes a TIFF: the tags go into the first page alone,
// and the other pages are appended after.
QByteArray taggedTiff(const ImageFixture& fixture)
{
    QByteArray file = withTags(tiffPages(fixture, 1), fixture);
    if (fixture.pages < 2)
        return file;
    // Exiv2 may have moved or enlarged the directory while writing tags, so its place and entry
    // count are read back from the file.
    const quint32 firstDirectory = qFromLittleEndian<quint32>(file.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(file.constData() + firstDirectory);
    if (file.size() % 2)
        file.append('\0');
    const auto [directories, next] = tiffDirectories(fixture, 1, fixture.pages, quint32(file.size()));
    // The next pointer follows the 2-byte count and the 12-byte entries: a directory at 590 with
    // 14 entries has it at 760.
    qToLittleEndian(next, file.data() + firstDirectory + 2 + 12 * entries);
    return file + directories;
}

// Encodes the pattern as the primary image, attaches thumbnail and metadata to its handle, and
// only then writes the context to memory. Of the tags, EXIF and XMP go into the file; IPTC tags
// are collected by addTags but not written.
QByteArray heicBytes(const ImageFixture& fixture)
{
    static std::once_flag once;
    // The library is set up once for the process, also when several threads make fixtures.
    std::call_once(once, [] { heif_init(nullptr); });
    const auto check = [](heif_error error) {
        if (error.code != heif_error_Ok)
            throw std::runtime_error(error.message);
    };
    const QImage pixels = fixturePattern(fixture.size).convertToFormat(
        fixture.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const heif_chroma chroma = fixture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    heif_image* image = nullptr;
    check(heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB, chroma, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, pixels.width(), pixels.height(), 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // libheif chooses its own stride, so the rows are placed one at a time.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + y * stride, pixels.constScanLine(y), size_t(pixels.bytesPerLine()));
    if (!fixture.iccProfile.isEmpty())
        heif_image_set_raw_color_profile(image, "prof", fixture.iccProfile.constData(), size_t(fixture.iccProfile.size()));

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->save_alpha_channel = fixture.alpha;
    // The orientation is stored as image transformations here and also as an EXIF tag through
    // addTags. Without one, 1 leaves the image upright.
    options->image_orientation = heif_orientation(fixture.orientation.value_or(1));
    heif_image_handle* handle = nullptr;
    check(heif_context_encode_image(context, image, encoder, options, &handle));
    if (fixture.thumbnail) {
        heif_image_handle* thumbnail = nullptr;
        check(heif_context_encode_thumbnail(context, image, handle, encoder, options, 16, &thumbnail));
        // Releases the handle alone; the encoded thumbnail stays in the context.
        heif_image_handle_release(thumbnail);
    }

    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    addTags(fixture, exif, iptc, xmp);
    if (!exif.empty()) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::bigEndian, exif);
        check(heif_context_add_exif_metadata(context, handle, blob.data(), int(blob.size())));
    }
    if (!xmp.empty()) {
        std::string packet;
        Exiv2::XmpParser::encode(packet, xmp);
        check(heif_context_add_XMP_metadata(context, handle, packet.data(), int(packet.size())));
    }

    QByteArray bytes;
    // libheif hands the file to this callback, which appends it to the QByteArray passed as the
    // last argument of heif_context_write().
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                           static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                       }};
    check(heif_context_write(context, &writer, &bytes));
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_image_release(image);
    return bytes;
}

QByteArray fileBytes(const ImageFixture& fixture)
{
    switch (fixture.format) {
    case FixtureFormat::jpeg:
        return withTags(encoded(fixturePattern(fixture.size), "JPG"), fixture);
    case FixtureFormat::png: {
        QImage pixels = fixturePattern(fixture.size);
        // The pattern has translucent pixels, so the alpha channel must be dropped before encoding
        // to get a PNG without one.
        if (!fixture.alpha)
            pixels = pixels.convertToFormat(QImage::Format_RGB32);
        return withTags(encoded(pixels, "PNG"), fixture);
    }
    case FixtureFormat::tiff:
        return taggedTiff(fixture);
    case FixtureFormat::heic:
        return heicBytes(fixture);
    }
    return {};
}

bool isHeif(const QByteArray& head)
{
    // A general brand such as "mif1" leaves libheif unsure.
    const heif_filetype_result type = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

// A HEIF primary image decoded by libheif, its irot/imir applied or not.
QImage heifPixels(const QString& path, bool applyTransforms)
{
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    QImage result;
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->ignore_transformations = !applyTransforms;
    // The chain stops at the first failing step, which leaves `result` null; the clean-up below
    // releases just what was created.
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options).code
               == heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        // The view borrows libheif's memory. The conversion on the next line makes a copy with its
        // own pixels, so the result outlives the release of `image`.
        const QImage view(plane, heif_image_get_primary_width(image), heif_image_get_primary_height(image), stride,
                          QImage::Format_RGBA8888);
        result = view.convertToFormat(heif_image_handle_has_alpha_channel(handle) ? QImage::Format_ARGB32
                                                                                 : QImage::Format_RGB32);
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_decoding_options_free(options);
    heif_context_free(context);
    return result;
}

} // namespace

// The date here has a fraction and a UTC offset in tags of their own. iptcTags and xmpTags carry
// the same date and time, but each set has a different description text, which shows where a read
// value came from.
Tags cameraTags()
{
    return {{"Exif.Image.Make", "Corvalen Test Camera Co."},
            {"Exif.Image.Model", "Fixture 3000"},
            {"Exif.Image.Software", "fixture maker 1.0"},
            {"Exif.Photo.ExposureTime", "1/125"},
            {"Exif.Photo.FNumber", "56/10"},
            {"Exif.Photo.ISOSpeedRatings", "200"},
            {"Exif.Photo.DateTimeOriginal", "2019:03:04 05:06:07"},
            {"Exif.Photo.SubSecTimeOriginal", "123"},
            {"Exif.Photo.OffsetTimeOriginal", "+01:00"},
            {"Exif.Image.ImageDescription", "Camera description"}};
}

Tags iptcTags()
{
    return {{"Iptc.Application2.Caption", "IPTC caption"},
            {"Iptc.Application2.DateCreated", "2019-03-04"},
            {"Iptc.Application2.TimeCreated", "05:06:07+01:00"},
            {"Iptc.Application2.Keywords", "fixture"},
            {"Iptc.Application2.City", "Lisbon"}};
}

Tags xmpTags()
{
    return {{"Xmp.photoshop.DateCreated", "2019-03-04T05:06:07"},
            {"Xmp.exif.DateTimeOriginal", "2019-03-04T05:06:07"},
            {"Xmp.xmp.CreateDate", "2019-03-04T05:06:07"},
            {"Xmp.dc.description", "lang=x-default XMP description"},
            {"Xmp.xmp.Rating", "4"},
            {"Xmp.dc.subject", "holiday"}};
}

Tags gpsTags(double latitude, double longitude)
{
    // EXIF stores an angle as three unsigned fractions, with the sign moved to the Ref tag. For
    // -9.1393: 9 degrees, 0.1393 * 60 = 8.358 gives 8 minutes, and 0.358 * 60 = 21.48 seconds, so
    // "9/1 8/1 214800/10000" with "W".
    const auto dms = [](double degrees) {
        const double a = std::abs(degrees);
        const int d = int(a);
        const int m = int((a - d) * 60);
        const auto s = qint64(std::llround(((a - d) * 60 - m) * 60 * 10000));
        return std::to_string(d) + "/1 " + std::to_string(m) + "/1 " + std::to_string(s) + "/10000";
    };
    return {{"Exif.GPSInfo.GPSVersionID", "2 2 0 0"},
            {"Exif.GPSInfo.GPSLatitudeRef", latitude < 0 ? "S" : "N"},
            {"Exif.GPSInfo.GPSLatitude", dms(latitude)},
            {"Exif.GPSInfo.GPSLongitudeRef", longitude < 0 ? "W" : "E"},
            {"Exif.GPSInfo.GPSLongitude", dms(longitude)},
            {"Exif.GPSInfo.GPSAltitude", "120/1"},
            {"Exif.GPSInfo.GPSMapDatum", "WGS-84"}};
}

// Keeps duplicates, with those of `b` last; addTags then lets the later value win.
Tags operator+(Tags a, const Tags& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that can't be opened or written is reported as a test failure and the path is still
// returned; an encoding error is thrown instead. The flush brings out write errors while they can
// still be reported.
QString makeImage(const QString& path, const ImageFixture& fixture)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes(fixture)) < 0 || !file.flush())
        ADD_FAILURE() << "could not write the fixture " << path.toStdString();
    return path;
}

QImage fixturePattern(QSize size, int page)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Red grows to the right and green downwards, while blue tells the pages apart: 0, 90,
        // 180, then 14 for page 3. Alpha starts at 128 on the left and stays below 255.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba(x * 255 / size.width(), y * 255 / size.height(), (page * 90) % 256,
                            128 + x * 127 / size.width());
    }
    QPainter painter(&image);
    const int w = std::max(2, size.width() / 4);
    const int h = std::max(2, size.height() / 4);
    // Three opaque corners of different colours, with the bottom right left as gradient, make
    // every rotation and mirroring look different. At 16x12 each block is 4x3 pixels.
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(size.width() - w, 0, w, h, Qt::green);
    painter.fillRect(0, size.height() - h, w, h, Qt::blue);
    return image;
}

// Returns the pixels as the file holds them, with no orientation applied. A page that doesn't
// exist or can't be read gives a null image, as does any page but 0 of a HEIF file.
QImage storedPixels(const QString& path, int page)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && isHeif(file.read(64)))
        return page == 0 ? heifPixels(path, false) : QImage();
    QImageReader reader(path);
    reader.setAutoTransform(false);
    // Page 0 is read without a jump, since formats with a single image may not support jumping.
    if (page > 0 && !reader.jumpToImage(page))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage shownHeifPixels(const QString& path)
{
    return heifPixels(path, true);
}

int pageCount(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && isHeif(file.read(64)))
        return 1;
    QImageReader reader(path);
    // An image format that can't count its images may report 0, so a readable file counts as at
    // least one page and 0 is kept for unreadable ones.
    return reader.canRead() ? std::max(1, reader.imageCount()) : 0;
}

// Returns everything from the start-of-scan marker to the end of the file, so two files that
// differ in their metadata segments alone give equal results. Empty when the chain of segments
// breaks before a scan is found.
QByteArray jpegScanData(const QByteArray& jpeg)
{
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xff) {
        const auto marker = uint8_t(jpeg[pos + 1]);
        if (marker == 0xda)
            return jpeg.mid(pos);
        // The big-endian length counts its own 2 bytes but not the marker: a segment at 2 with
        // length 16 puts the next one at 20.
        pos += 2 + ((qsizetype(uint8_t(jpeg[pos + 2])) << 8) | uint8_t(jpeg[pos + 3]));
    }
    return {};
}

PixelDifference pixelDifference(const QImage& a, const QImage& b)
{
    PixelDifference difference;
    // Images that can't be compared, two null ones included, get the greatest possible difference
    // instead of passing as equal.
    if (a.size() != b.size() || a.isNull()) {
        difference.largest = 255;
        difference.mean = 255;
        return difference;
    }
    // One common format lets the rows be read as QRgb; an image without alpha counts as fully
    // opaque.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (const int d : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                                qBlue(p[col]) - qBlue(q[col]), qAlpha(p[col]) - qAlpha(q[col])}) {
                difference.largest = std::max(difference.largest, std::abs(d));
                sum += std::abs(d);
            }
        }
    }
    // The mean is taken over all four channels: in a 2x2 image with one channel off by 8,
    // `largest` is 8 and `mean` is 8 / 16 = 0.5.
    difference.mean = sum / (4.0 * x.width() * x.height());
    return difference;
}

} // namespace corvalen::test
