// Stamps a date, caption, place and rotation in place into full-size scans (6000 × 4000) of every
// format, a 500 MB TIFF and a PNG of more than 6,000 image data chunks, against the floor of copying
// the same bytes with `dd conv=fsync` and against the peers with the same durability: exiv2 (one
// process a file) and ExifTool (one process for a batch), each followed by a `sync` of what it wrote,
// since we flush every file and they do not. Every side is timed the same number of turns, in turns,
// each on fresh copies; the figures are medians per file (ExifTool's per file of its batch). Each format's peak resident memory during
// one save is measured in a process of its own. Exits 1 when a goal is missed.

#include "metadata/photo_metadata.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace corvalen;

namespace {

constexpr int turns = 7;
constexpr int width = 6000;
constexpr int height = 4000;
// What a save may hold in memory beside the metadata, whatever the file's size.
constexpr double memoryGoalMb = 64;

// A scan-like picture: smooth shading with grain, so that JPEG lands between 5 and 10 MB.
QImage scan()
{
    QImage image(width, height, QImage::Format_RGB888);
    // A fixed seed draws the same grain on every run, so sizes and times stay comparable between
    // runs.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The unsigned 32-bit product wraps by definition, which this kind of generator relies
            // on; a signed type would overflow here.
            seed = seed * 1664525u + 1013904223u;
            // The top five bits are 0 to 31, so the grain runs from -16 to 15.
            const int grain = int(seed >> 27) - 16;
            // Without the clamp the grain would wrap at the bright edge: x = 5999 gives 254, and
            // 254 + 15 = 269 would be stored as 13.
            line[3 * x] = uchar(std::clamp(x * 255 / width + grain, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(y * 255 / height + grain, 0, 255));
            // Twice the grain around 128 stays within 96 to 158, so this channel is nearly flat
            // noise with no gradient.
            line[3 * x + 2] = uchar(std::clamp(128 + grain * 2, 0, 255));
        }
    }
    return image;
}

// Encodes in memory, so that every copy written later holds identical bytes. A failed encoding
// ends the program, since there would be nothing to measure.
QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("could not encode the %s scan: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// An uncompressed RGB TIFF of about `megabytes`, strips first and the directory after them, as
// scanner software writes them: the archivists' large scans.
QByteArray largeTiff(int megabytes)
{
    const quint32 side = quint32(std::sqrt(megabytes * 1e6 / 3));
    const quint32 rowsPerStrip = 64;
    const quint32 strips = (side + rowsPerStrip - 1) / rowsPerStrip;
    QByteArray bytes("II*\0\0\0\0\0", 8);
    bytes.reserve(qsizetype(side) * side * 3 + 65536);
    std::vector<quint32> offsets, counts;
    quint32 seed = 99;
    QByteArray row(qsizetype(side) * 3, '\0');
    for (quint32 y = 0; y < side; ++y) {
        if (y % rowsPerStrip == 0) {
            offsets.push_back(quint32(bytes.size()));
            counts.push_back(std::min(rowsPerStrip, side - y) * side * 3);
        }
        for (qsizetype x = 0; x < row.size(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = char(((x / 3) * 255 / side + (seed >> 28)) & 0xff);
        }
        bytes += row;
    }
    const auto u16 = [](QByteArray& out, quint32 v) { out += char(v & 0xff); out += char(v >> 8); };
    const auto u32 = [](QByteArray& out, quint32 v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff); };
    const quint32 offsetsAt = quint32(bytes.size());
    for (quint32 v : offsets) u32(bytes, v);
    const quint32 countsAt = quint32(bytes.size());
    for (quint32 v : counts) u32(bytes, v);
    const quint32 bitsAt = quint32(bytes.size());
    u16(bytes, 8); u16(bytes, 8); u16(bytes, 8);
    const quint32 resolutionAt = quint32(bytes.size());
    u32(bytes, 300); u32(bytes, 1);
    const quint32 directory = quint32(bytes.size());
    struct E { quint16 tag, type; quint32 count, value; };
    const E entries[] = {{256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 3, bitsAt}, {259, 3, 1, 1}, {262, 3, 1, 2},
                         {273, 4, strips, offsetsAt}, {277, 3, 1, 3}, {278, 4, 1, rowsPerStrip},
                         {279, 4, strips, countsAt}, {282, 5, 1, resolutionAt}, {283, 5, 1, resolutionAt},
                         {284, 3, 1, 1}, {296, 3, 1, 2}};
    u16(bytes, quint32(std::size(entries)));
    for (const E& e : entries) {
        u16(bytes, e.tag); u16(bytes, e.type); u32(bytes, e.count);
        if (e.type == 3 && e.count == 1) { u16(bytes, e.value); u16(bytes, 0); } else u32(bytes, e.value);
    }
    u32(bytes, 0);
    qToLittleEndian(directory, bytes.data() + 4);
    return bytes;
}

// Copies the picture into a libheif image, encodes that into a context and has the context write
// its file into a byte array. The image, encoder and context are plain C handles, so each is
// released by hand at the end.
QByteArray heic(const QImage& image)
{
    heif_init(nullptr);
    heif_image* pixels = nullptr;
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &pixels);
    heif_image_add_plane(pixels, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(pixels, heif_channel_interleaved, &stride);
    // Row by row, because libheif chooses its own stride, which may be wider than the 3 bytes a
    // pixel that are copied.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + y * stride, image.constScanLine(y), size_t(image.width()) * 3);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 85);
    // Trades size for speed. The encoding happens before any timer starts, so it only shortens the
    // set-up.
    heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    heif_context_encode_image(context, pixels, encoder, nullptr, nullptr);
    QByteArray bytes;
    // The lambda captures nothing, so it converts to the C function pointer libheif expects; the
    // target array comes back through the last argument. Appending keeps the result right even if
    // the data arrives in several pieces.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                           static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                       }};
    heif_context_write(context, &writer, &bytes);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_image_release(pixels);
    return bytes;
}

int pngImageDataChunks(const QByteArray& png)
{
    int count = 0;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        count += png.mid(pos + 4, 4) == "IDAT";
        pos += 12 + qsizetype(qFromBigEndian<quint32>(png.constData() + pos));
    }
    return count;
}

// The edit under test. exifToolStamp() spells out the same values by hand, so a change to one has
// to be made in the other, or the two sides no longer do equal work.
MetadataWrite stamp()
{
    MetadataWrite write;
    // Year and month only; the ExifTool arguments write this date as the 15th, the middle of the
    // month.
    write.date = PartialDate::make(1987, 6);
    write.clock = QStringLiteral("00:01:00");
    write.caption = MetadataEdit<QString>::set(QStringLiteral("Oma und Opa in Köln"));
    write.place = MetadataEdit<GeoPoint>::set(GeoPoint(50.9413, 6.9583));
    write.rotation = PhotoRotation::right;
    return write;
}

// The same tags as the stamp, in ExifTool's terms.
QStringList exifToolStamp()
{
    // An empty value after the equals sign deletes a tag. The # writes the raw number, where 6 is
    // the Exif orientation for a quarter turn clockwise, the counterpart of PhotoRotation::right.
    // With -overwrite_original no backup copies are left beside the files.
    return {"-overwrite_original", "-q", "-q", "-m",
            "-ExifIFD:DateTimeOriginal=1987:06:15 00:01:00", "-ExifIFD:SubSecTimeOriginal=",
            "-ExifIFD:OffsetTimeOriginal=", "-IPTC:DateCreated=1987:06:15", "-IPTC:TimeCreated=",
            "-XMP-photoshop:DateCreated=1987-06-15T00:01:00", "-XMP-exif:DateTimeOriginal=1987-06-15T00:01:00",
            "-XMP-xmp:CreateDate=1987-06-15T00:01:00", "-IFD0:ImageDescription=Oma und Opa in Köln",
            "-IPTC:Caption-Abstract=Oma und Opa in Köln", "-XMP-dc:Description=Oma und Opa in Köln",
            "-GPS:GPSLatitude=50.9413", "-GPS:GPSLatitudeRef=N", "-GPS:GPSLongitude=6.9583",
            "-GPS:GPSLongitudeRef=E", "-IFD0:Orientation#=6", "-XMP-tiff:Orientation#=6"};
}

// And in exiv2's.
QStringList exiv2Stamp()
{
    QStringList arguments;
    for (const char* command :
         {"set Exif.Photo.DateTimeOriginal 1987:06:15 00:01:00", "del Exif.Photo.SubSecTimeOriginal",
          "del Exif.Photo.OffsetTimeOriginal", "set Iptc.Application2.DateCreated 1987-06-15",
          "del Iptc.Application2.TimeCreated", "set Xmp.photoshop.DateCreated 1987-06-15T00:01:00",
          "set Xmp.exif.DateTimeOriginal 1987-06-15T00:01:00", "set Xmp.xmp.CreateDate 1987-06-15T00:01:00",
          "set Exif.Image.ImageDescription Oma und Opa in Köln", "set Iptc.Application2.Caption Oma und Opa in Köln",
          "set Xmp.dc.description Oma und Opa in Köln", "set Exif.GPSInfo.GPSVersionID 2 3 0 0",
          "set Exif.GPSInfo.GPSLatitude 50/1 56/1 2868/100", "set Exif.GPSInfo.GPSLatitudeRef N",
          "set Exif.GPSInfo.GPSLongitude 6/1 57/1 2988/100", "set Exif.GPSInfo.GPSLongitudeRef E",
          "set Exif.Image.Orientation 6", "set Xmp.tiff.Orientation 6"})
        arguments << "-M" << QString::fromUtf8(command);
    return arguments << "mo";
}

double milliseconds(const QElapsedTimer& timer)
{
    // Going through nanoseconds keeps fractions of a millisecond, which whole milliseconds from
    // the timer would drop.
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the values by copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5. There must be at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Waits without a time limit. The result is true only if the program started, ended normally and
// returned 0.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList copies(const QString& folder, const QByteArray& bytes, const char* extension, const QString& stem, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/%2-%3.%4").arg(folder, stem).arg(i).arg(extension);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("could not write %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

struct Format {
    const char* name;
    const char* extension;
    QByteArray bytes;
    bool streamed; // TIFF and PNG: the goals against dd, exiv2 and memory
    // ExifTool's files a turn: its start-up (200–320 ms) is spread over a batch, held short where
    // its own work per file is long (a PNG's checksums in Perl take seconds).
    int exifToolBatch;
};

struct Result {
    double ours, dd;
    std::optional<double> exiv2, exifTool; // each with a sync; none when the tool cannot write the format
    double peakMb;
};

// Per file, one turn: the time of one side on fresh copies.
using Side = std::function<std::optional<double>(const QString& folder, int turn)>;

Result measure(const QString& root, const Format& format)
{
    const int batch = format.exifToolBatch;
    const auto fresh = [&](const QString& folder, const char* stem, int count) {
        const QStringList paths = copies(folder, format.bytes, format.extension, stem, count);
        run("sync", {});
        return paths;
    };
    const Side ours = [&](const QString& folder, int) -> std::optional<double> {
        const QString path = fresh(folder, "ours", 1).first();
        QElapsedTimer timer;
        timer.start();
        try {
            PhotoMetadata::writeInPlace(stamp(), path);
        } catch (const std::exception& error) {
            qFatal("stamping %s failed: %s", qPrintable(path), error.what());
        }
        return milliseconds(timer);
    };
    const Side dd = [&](const QString& folder, int) -> std::optional<double> {
        const QString path = fresh(folder, "dd", 1).first();
        QElapsedTimer timer;
        timer.start();
        run("dd", {"if=" + path, "of=" + path + ".copy", "bs=4M", "conv=fsync", "status=none"});
        return milliseconds(timer);
    };
    const Side exiv2 = [&](const QString& folder, int) -> std::optional<double> {
        const QString path = fresh(folder, "exiv2", 1).first();
        QElapsedTimer timer;
        timer.start();
        if (!run("exiv2", exiv2Stamp() << path) || !run("sync", {path}))
            return std::nullopt;
        return milliseconds(timer);
    };
    const Side exifTool = [&](const QString& folder, int) -> std::optional<double> {
        const QStringList paths = fresh(folder, "exiftool", batch);
        QElapsedTimer timer;
        timer.start();
        if (!run("exiftool", exifToolStamp() + paths) || !run("sync", paths))
            return std::nullopt;
        return milliseconds(timer) / batch;
    };
    const std::vector<const Side*> sides{&ours, &dd, &exiv2, &exifTool};
    std::vector<std::vector<double>> times(sides.size());
    std::vector<bool> failed(sides.size(), false);
    for (int turn = 0; turn < turns; ++turn) {
        // Each turn starts with another side, so that none always follows the same one.
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t side = (k + size_t(turn)) % sides.size();
            const QString folder = QString("%1/turn-%2-%3").arg(root).arg(turn).arg(side);
            if (const std::optional<double> ms = (*sides[side])(folder, turn))
                times[side].push_back(*ms);
            else
                failed[side] = true;
            QDir(folder).removeRecursively();
        }
    }
    // BENCH_SAMPLES=1 prints every turn's figure of each side: ours, dd, exiv2, ExifTool.
    if (qEnvironmentVariableIsSet("BENCH_SAMPLES")) {
        for (size_t side = 0; side < sides.size(); ++side) {
            std::printf("  side %zu:", side);
            for (double t : times[side]) std::printf(" %.0f", t);
            std::printf("\n");
        }
    }
    const auto figure = [&](size_t side) { return failed[side] ? std::nullopt : std::optional(median(times[side])); };

    // One save in a process of its own, for its peak resident memory.
    const QString path = copies(root + "/memory", format.bytes, format.extension, "scan", 1).first();
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {"--save-once", path});
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    const double peakMb = output.startsWith("peak-kb ") ? output.mid(8).trimmed().toDouble() / 1024 : -1;
    QDir(root).removeRecursively();
    return {*figure(0), *figure(1), figure(2), figure(3), peakMb};
}

QString ratioText(std::optional<double> ratio)
{
    return ratio ? QString::number(*ratio, 'f', 2) : QStringLiteral("n/a");
}

QString msText(std::optional<double> ms)
{
    return ms ? QString::number(*ms, 'f', 0) + " ms" : QStringLiteral("n/a");
}

int saveOnce(const QString& path)
{
    try {
        PhotoMetadata::writeInPlace(stamp(), path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "stamping %s failed: %s\n", qPrintable(path), error.what());
        return 1;
    }
    // The high-water mark of this program's own memory: getrusage would count what the parent held
    // when it started this process.
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            std::printf("peak-kb %s\n", line.mid(6).trimmed().split(' ').first().constData());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--save-once")
        return saveOnce(QString::fromLocal8Bit(argv[2]));
    for (const char* tool : {"dd", "exiv2", "exiftool", "sync"}) {
        if (!run("sh", {"-c", QString("command -v %1 >/dev/null").arg(tool)})) {
            std::fprintf(stderr, "%s is missing: run scripts/install-deps\n", tool);
            return 1;
        }
    }
    QImageWriter::supportedImageFormats(); // loads the image plugins before timing
    QTemporaryDir root(QDir::tempPath() + "/corvalen-bench-stamp-XXXXXX");
    if (!root.isValid())
        qFatal("no temporary folder");

    std::printf("Stamping scans in place, %d turns a side, interleaved (medians per file; exiv2 and ExifTool each "
                "followed by a sync of what they wrote)\n", turns);
    std::fflush(stdout);
    std::vector<Format> formats;
    {
        const QImage picture = scan();
        formats.push_back({"JPEG", "jpg", encoded(picture, "jpeg", 90), false, 20});
        formats.push_back({"HEIC", "heic", heic(picture), false, 20});
        formats.push_back({"TIFF", "tif", encoded(picture, "tiff", 100), true, 8});
        // Stored without compression: some 8,800 image data chunks of 8 KB.
        formats.push_back({"PNG", "png", encoded(picture, "png", 100), true, 2});
    }
    formats.push_back({"TIFF 500", "tif", largeTiff(500), true, 2});
    const int chunks = pngImageDataChunks(formats[3].bytes);
    std::printf("The PNG holds %d image data chunks.\n", chunks);
    // Exiv2 and its XMP toolkit start once, not in the first measurement.
    PhotoMetadata::writeInPlace(stamp(), copies(root.filePath("warm"), encoded(QImage(64, 64, QImage::Format_RGB888), "jpeg", 90),
                                                "jpg", "warm", 1).first());

    std::printf("%-9s %8s %10s %10s %12s %15s %12s %10s %14s %9s\n", "", "size MB", "Corvalen", "dd fsync",
                "exiv2+sync", "ExifTool+sync", "Corvalen/dd", "peer/dd", "Corvalen/peer", "peak MB");
    bool met = chunks >= 6000;
    for (const Format& format : formats) {
        const Result r = measure(root.filePath(format.name), format);
        std::optional<double> peer;
        for (const std::optional<double>& anchor : {r.exiv2, r.exifTool}) {
            if (anchor && (!peer || *anchor < *peer))
                peer = anchor;
        }
        const double againstDd = r.ours / r.dd;
        const std::optional<double> againstPeer = peer ? std::optional(r.ours / *peer) : std::nullopt;
        std::printf("%-9s %8.1f %10s %10s %12s %15s %12.2f %10s %14s %9.0f\n", format.name,
                    double(format.bytes.size()) / 1e6, qPrintable(msText(r.ours)), qPrintable(msText(r.dd)),
                    qPrintable(msText(r.exiv2)), qPrintable(msText(r.exifTool)), againstDd,
                    qPrintable(ratioText(peer ? std::optional(*peer / r.dd) : std::nullopt)),
                    qPrintable(ratioText(againstPeer)), r.peakMb);
        bool ok;
        if (format.streamed) {
            ok = againstDd <= 1.2 && r.exiv2 && r.ours < *r.exiv2 && r.peakMb > 0 && r.peakMb < memoryGoalMb;
            std::printf("          goal (at most 1.2 x dd, faster than exiv2 + sync, under %.0f MB): %s\n",
                        memoryGoalMb, ok ? "met" : "MISSED");
        } else {
            ok = againstDd <= 2.0 && againstPeer && *againstPeer < 1.0;
            std::printf("          goal (at most 2 x dd, faster than every peer + sync): %s\n", ok ? "met" : "MISSED");
        }
        met = met && ok;
        std::fflush(stdout);
    }
    std::printf("%s\n", met ? "All goals met." : "Some goals MISSED.");
    return met ? 0 : 1;
}
