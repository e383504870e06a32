// Stamps a date, caption, place and rotation in place into full-size scans (6000 × 4000) of every
// format, and does the same on fresh copies with ExifTool (one process per file, and one process for
// a batch of files, alone and followed by a `sync` of what it wrote, since we flush every file and it
// does not), against copying the same bytes with `dd conv=fsync`. Prints per-file medians and ratios.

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

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvalen;

namespace {

// Each file gives one sample, and with an odd count the median is a time that was really measured.
constexpr int fileCount = 5;
// ExifTool's start-up (200–320 ms) would be half of its per-file figure over five files.
constexpr int batchCount = 20;
// Three bytes a pixel make 6000 × 4000 × 3 = 72 MB before encoding.
constexpr int width = 6000;
constexpr int height = 4000;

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

// Writes copies of the bytes into a fresh folder and returns their paths.
QStringList copies(const QString& folder, const QByteArray& bytes, const char* extension, int count = fileCount)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/scan-%2.%3").arg(folder).arg(i).arg(extension);
        QFile file(path);
        // A short write is fatal too: a truncated scan would be measured as if it were whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("could not write %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

// Milliseconds per file. The first three are medians of files timed one by one; the batch figures
// are the time of a whole batch divided by its count, so a single slow file does weigh on them.
struct Result {
    double ours, dd, exifToolEach, exifToolBatch, exifToolBatchSynced;
};

// ExifTool in one process over a batch of fresh copies, per file; with `synced` the written files are
// flushed after it, as ours are.
double exifToolBatch(const QString& folder, const QByteArray& bytes, const char* extension, const QStringList& options,
                     bool synced)
{
    const QStringList batch = copies(folder, bytes, extension, batchCount);
    // Flushes the new copies before the clock starts, so that writing them back does not fall into
    // the measured time.
    run("sync", {});
    QElapsedTimer timer;
    timer.start();
    run("exiftool", options + exifToolStamp() + batch);
    // Inside the timed span on purpose. Given paths, sync flushes those files rather than
    // everything.
    if (synced)
        run("sync", batch);
    // For example, 4000 ms for the 20 files is 200 ms each.
    const double perFile = milliseconds(timer) / batchCount;
    QDir(folder).removeRecursively();
    return perFile;
}

Result measure(const QString& root, const QByteArray& bytes, const char* extension)
{
    // Each contender gets its own copies, since stamping changes the files. All of them are
    // written and flushed before the first timer starts.
    const QStringList ours = copies(root + "/ours", bytes, extension);
    const QStringList sources = copies(root + "/source", bytes, extension);
    const QStringList each = copies(root + "/exiftool-each", bytes, extension);
    QDir().mkpath(root + "/dd");
    run("sync", {});

    std::vector<double> oursTimes, ddTimes, eachTimes;
    QElapsedTimer timer;
    for (const QString& path : ours) {
        timer.start();
        try {
            PhotoMetadata::writeInPlace(stamp(), path);
        } catch (const std::exception& error) {
            // One failed stamp ends the whole run, because a median over the remaining files would
            // not be comparable.
            qFatal("stamping %s failed: %s", qPrintable(path), error.what());
        }
        oursTimes.push_back(milliseconds(timer));
    }
    for (int i = 0; i < fileCount; ++i) {
        timer.start();
        // With conv=fsync dd returns only once the data is flushed, so its time covers the disk
        // and not just the page cache. It also includes starting the process.
        run("dd", {"if=" + sources[i], QString("of=%1/dd/scan-%2.%3").arg(root).arg(i).arg(extension), "bs=4M",
                   "conv=fsync", "status=none"});
        ddTimes.push_back(milliseconds(timer));
    }
    // One process per file, so every sample carries ExifTool's start-up.
    for (const QString& path : each) {
        timer.start();
        run("exiftool", exifToolStamp() << path);
        eachTimes.push_back(milliseconds(timer));
    }
    const double batch = exifToolBatch(root + "/exiftool-batch", bytes, extension, {}, false);
    const double synced = exifToolBatch(root + "/exiftool-batch-sync", bytes, extension, {}, true);
    return {median(oursTimes), median(ddTimes), median(eachTimes), batch, synced};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QImageWriter::supportedImageFormats(); // loads the image plugins before timing
    QTemporaryDir root(QDir::tempPath() + "/corvalen-bench-stamp-XXXXXX");
    if (!root.isValid())
        qFatal("no temporary folder");

    std::printf("Stamping %d scans of %d x %d per format in place (medians per file)\n", fileCount, width, height);
    const QImage picture = scan();
    struct Format {
        const char* name;
        const char* extension;
        QByteArray bytes;
        // Asks for one more ExifTool batch with -fast. That figure is printed for comparison and
        // has no part in the goal.
        bool fastAnchor;
    };
    // Each picture is encoded once here, ahead of all measurements.
    const Format formats[] = {
        {"JPEG", "jpg", encoded(picture, "jpeg", 90), false},
        {"TIFF", "tif", encoded(picture, "tiff", 100), false},
        {"PNG", "png", encoded(picture, "png", 80), true},
        {"HEIC", "heic", heic(picture), false},
    };
    // Exiv2 and its XMP toolkit start once, not in the first measurement.
    PhotoMetadata::writeInPlace(stamp(), copies(root.filePath("warm"), encoded(picture.copy(0, 0, 64, 64), "jpeg", 90),
                                                "jpg").first());

    std::printf("%-5s %8s %10s %10s %14s %16s %16s %12s %17s\n", "", "size MB", "Corvalen", "dd fsync",
                "ExifTool each", "ExifTool batch", "batch + sync", "Corvalen/dd", "Corvalen/ExifTool");
    std::printf("%-5s %8s %10s %10s %14s %10d files %10d files\n", "", "", "", "", "", batchCount, batchCount);
    bool met = true;
    for (const Format& format : formats) {
        const Result r = measure(root.filePath(format.name), format.bytes, format.extension);
        const double againstDd = r.ours / r.dd;
        // Against the batch that also flushes its files, as ours does.
        const double againstBatch = r.ours / r.exifToolBatchSynced;
        std::printf("%-5s %8.1f %7.0f ms %7.0f ms %11.0f ms %13.0f ms %13.0f ms %12.2f %11.2f synced\n", format.name,
                    double(format.bytes.size()) / 1e6, r.ours, r.dd, r.exifToolEach, r.exifToolBatch,
                    r.exifToolBatchSynced, againstDd, againstBatch);
        if (format.fastAnchor) {
            // ExifTool's CRC work in Perl dominates its default for PNG.
            const double fast = exifToolBatch(root.filePath(format.name) + "/exiftool-fast", format.bytes,
                                              format.extension, {"-fast"}, false);
            std::printf("      ExifTool -fast batch: %.0f ms a file (Corvalen/that %.2f)\n", fast, r.ours / fast);
        }
        // Both conditions must hold. With 90 ms against 50 ms for dd and 200 ms for the synced
        // batch, the ratio is 1.8 and the goal is met; with 40 ms for dd it is 2.25 and missed.
        const bool ok = againstDd <= 2.0 && r.ours < r.exifToolBatchSynced;
        met = met && ok;
        std::printf("      goal (at most 2 x dd, faster than ExifTool batch + sync): %s\n", ok ? "met" : "MISSED");
        // Shows each format's rows as soon as they are known, even when the output goes to a pipe
        // and is buffered.
        std::fflush(stdout);
        // Frees the space before the next format, so the copies of only one format lie on the disk
        // at a time.
        QDir(root.filePath(format.name)).removeRecursively();
    }
    std::printf("%s\n", met ? "All goals met." : "Some goals missed.");
    // A missed goal shows only in the printed text; the exit status stays 0.
    return 0;
}
