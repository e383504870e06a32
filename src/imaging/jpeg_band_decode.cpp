#include "imaging/jpeg_band_decode.h"
#include "values/native_path.h"

#include "imaging/area_downscaler.h"
#include "imaging/huge_page_image.h"
#include "imaging/image_bounds.h"
#include "imaging/image_orientation.h"
#include "imaging/row_band_queue.h"
#include "imaging/row_split.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace corvalen::JpegBandDecode {

namespace {

// Rows a band holds, and bands in flight: small enough to stay in the caches between the threads.
constexpr int rowsPerBand = 32;
constexpr int bandCount = 4;
// Below this many decoded pixels the shrinking stays on the decoding thread.
constexpr qint64 smallDecodePixels = 1'000'000;
// From this many decoded pixels on, a decode is split in two pieces of rows, each decoded on a thread of
// its own. (The second skips the rows above it, which costs their entropy decoding, most of decoding a
// scan saved at a high quality: a third piece would gain little for its thread.)
constexpr qint64 twoPieceDecodePixels = 8'000'000;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void quiet(j_common_ptr) {}

// A decompressor that reports errors by a jump back into the guarded call that ran into them: each
// guarded call below sets its own jump point and holds nothing that needs destroying.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};

    Decompressor()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = onError;
        errors.base.output_message = quiet; // warnings are counted, not printed
        jpeg_create_decompress(&info);
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    bool clean() const { return errors.base.num_warnings == 0; }
};

bool readHeader(Decompressor& d, const uchar* data, size_t size)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xffff); // the colour profile
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool outputDimensions(Decompressor& d)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

bool start(Decompressor& d)
{
    if (setjmp(d.errors.jump))
        return false;
    return jpeg_start_decompress(&d.info);
}

// Reads up to `count` rows into consecutive lines `stride` bytes apart; how many were read, or -1.
int readRows(Decompressor& d, uchar* first, int count, qsizetype stride)
{
    if (setjmp(d.errors.jump))
        return -1;
    int read = 0;
    while (read < count && d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[rowsPerBand];
        const int asked = std::min(count - read, rowsPerBand);
        for (int r = 0; r < asked; ++r)
            rows[r] = first + (read + r) * stride;
        const auto got = int(jpeg_read_scanlines(&d.info, rows, JDIMENSION(asked)));
        if (got == 0)
            break;
        read += got;
    }
    return read;
}

bool finish(Decompressor& d)
{
    if (setjmp(d.errors.jump))
        return false;
    return jpeg_finish_decompress(&d.info);
}

// The profile's bytes, which the caller frees; false when there is none.
bool readProfile(Decompressor& d, JOCTET** profile, unsigned int* length)
{
    if (setjmp(d.errors.jump))
        return false;
    return jpeg_read_icc_profile(&d.info, profile, length);
}

QColorSpace colourProfile(Decompressor& d)
{
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (!readProfile(d, &profile, &length))
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(profile), qsizetype(length));
    std::free(profile);
    return QColorSpace::fromIccProfile(bytes);
}

// The EXIF orientation number of Qt's view of the file's transformation, which is what Qt's reader
// applies, so that both roads turn a file the same way.
int orientationOf(const QString& path)
{
    QFile file;
    if (!NativePath::openForReading(file, path))
        return 1;
    QImageReader reader(&file, "jpeg");
    // Told the format, the reader would still load every image plugin listed before the JPEG one.
    reader.setAutoDetectImageFormat(false);
    switch (reader.transformation()) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

// What every decompressor of one file is set to, so that all of them give the same rows.
struct Settings {
    const uchar* data;
    size_t size;
    unsigned divisor;
    J_COLOR_SPACE colours;
};

void configure(Decompressor& d, const Settings& settings)
{
    d.info.scale_num = 1;
    d.info.scale_denom = settings.divisor;
    d.info.dct_method = JDCT_ISLOW;
    d.info.out_color_space = settings.colours;
}

// Another decompressor of the same file, set and started as the first one.
bool startAnother(Decompressor& d, const Settings& settings)
{
    if (!readHeader(d, settings.data, settings.size))
        return false;
    configure(d, settings);
    return start(d);
}

bool skipRows(Decompressor& d, int rows)
{
    if (setjmp(d.errors.jump))
        return false;
    return jpeg_skip_scanlines(&d.info, JDIMENSION(rows)) == JDIMENSION(rows);
}

// Once its rows are read: the decompressor of the last rows reads on to the file's end, where libjpeg
// tells of damage after the image data.
bool ended(Decompressor& d)
{
    if (d.info.output_scanline == d.info.output_height && !finish(d))
        return false;
    return d.clean();
}

// How many of the next `wanted` rows from `row` on a decoder is to read; 0 once it has read its own.
using RowLimit = std::function<int(int row, int wanted)>;

RowLimit toTheEnd(const Decompressor& d)
{
    return [height = int(d.info.output_height)](int row, int wanted) { return std::min(wanted, height - row); };
}

// Where one decoder's rows go: straight into the image, which has the decoded size, or through a
// downscaler of its own.
struct RowSink {
    uchar* pixels;
    qsizetype bytesPerLine;
    AreaDownscaler* downscaler;
    int channels;
};

bool decodeInPlace(Decompressor& d, const RowSink& sink, const RowLimit& limit)
{
    for (int row = int(d.info.output_scanline), wanted; (wanted = limit(row, rowsPerBand)) > 0; row += wanted) {
        if (readRows(d, sink.pixels + row * sink.bytesPerLine, wanted, sink.bytesPerLine) != wanted || !d.clean())
            return false;
    }
    return ended(d);
}

// Decodes into one band at a time and shrinks it on this thread: for small decodes (thumbnails), where a
// second thread would cost more than it saves.
bool decodeShrinkingHere(Decompressor& d, const RowSink& sink, const RowLimit& limit, qsizetype stride)
{
    const auto band = std::make_unique_for_overwrite<uchar[]>(size_t(stride) * rowsPerBand);
    for (int row = int(d.info.output_scanline), wanted; (wanted = limit(row, rowsPerBand)) > 0; row += wanted) {
        if (readRows(d, band.get(), wanted, stride) != wanted || !d.clean())
            return false;
        sink.downscaler->addRows(band.get(), wanted, stride);
    }
    return ended(d);
}

// Decodes into bands that a second thread shrinks.
bool decodeShrinking(Decompressor& d, const RowSink& sink, const RowLimit& limit)
{
    const qsizetype stride = qsizetype(d.info.output_width) * sink.channels;
    const int rows = sink.downscaler->endSourceRow() - sink.downscaler->firstSourceRow();
    if (qint64(d.info.output_width) * rows < smallDecodePixels)
        return decodeShrinkingHere(d, sink, limit, stride);
    RowBandQueue queue(bandCount, rowsPerBand, stride);
    std::thread shrinker;
    try {
        shrinker = std::thread([&] {
            while (const auto band = queue.nextBand()) {
                sink.downscaler->addRows(band->rows, band->count, queue.stride());
                queue.release();
            }
        });
    } catch (const std::system_error&) {
        return false; // no thread to be had: Qt's reader takes over
    }
    bool ok = true;
    for (int row = int(d.info.output_scanline), wanted; ok && (wanted = limit(row, rowsPerBand)) > 0; row += wanted) {
        ok = readRows(d, queue.emptyBand(), wanted, stride) == wanted && d.clean();
        if (ok)
            queue.fill(wanted);
    }
    queue.close(ok);
    shrinker.join();
    return ok && ended(d);
}

bool decodeRows(Decompressor& d, const RowSink& sink, const RowLimit& limit)
{
    return sink.downscaler ? decodeShrinking(d, sink, limit) : decodeInPlace(d, sink, limit);
}

bool decodeWhole(Decompressor& d, const RowSink& sink)
{
    return decodeRows(d, sink, toTheEnd(d)) && (!sink.downscaler || sink.downscaler->finished());
}

// The second of two decoders skips until the split says it takes over, each time as far as the first
// leaves it then: few calls, as each ends in decoding a row of MCUs; from the start of one, as libjpeg
// skips exactly only from there.
RowSplit::Offer skipUntilTakingOver(Decompressor& d, RowSplit& split)
{
    const int mcuRows = std::max(1, d.info.max_v_samp_factor * d.info.min_DCT_scaled_size);
    const int height = int(d.info.output_height);
    for (;;) {
        const int row = int(d.info.output_scanline);
        const RowSplit::Offer offer = split.offer(row);
        if (offer.answer != RowSplit::Offer::Answer::skipOn)
            return offer;
        const int next = std::max(row + mcuRows, offer.sourceRow / mcuRows * mcuRows);
        if (next >= height || !skipRows(d, next - row))
            return {RowSplit::Offer::Answer::giveUp}; // the first decoder then takes every row
    }
}

// Skips to where it takes over, then decodes the rest; true when the first decoder takes every row.
bool decodeSecond(Decompressor& d, const RowSink& sink, RowSplit& split, int targetHeight)
{
    const RowSplit::Offer offer = skipUntilTakingOver(d, split);
    if (offer.answer != RowSplit::Offer::Answer::takeOver)
        return true;
    if (!skipRows(d, offer.sourceRow - int(d.info.output_scanline)))
        return false;
    if (sink.downscaler)
        sink.downscaler->setTargetRows(offer.targetRow, targetHeight);
    return decodeWhole(d, sink);
}

// Decodes in two pieces of rows at once: the first from the top on this thread, the second on a thread
// of its own with a decompressor of its own, split where both end together. Without a second thread,
// or should it not take over, the first decodes every row.
bool decodeInTwo(Decompressor& d, const Settings& settings, const RowSink& first, const RowSink& second,
                 int targetHeight)
{
    RowSplit split(int(d.info.output_height), targetHeight);
    bool secondDecoded = false;
    std::jthread other; // joined however this returns
    try {
        other = std::jthread([&] {
            try {
                Decompressor another;
                secondDecoded = startAnother(another, settings) && decodeSecond(another, second, split, targetHeight);
            } catch (const std::exception&) {
                // out of memory or threads
            }
        });
    } catch (const std::system_error&) {
        secondDecoded = true; // no thread to be had: this one takes every row
    }
    const bool firstDecoded = decodeRows(d, first, [&](int row, int wanted) { return split.claim(row, wanted); }) &&
                              int(d.info.output_scanline) == split.firstEnd();
    if (other.joinable())
        other.join();
    return firstDecoded && secondDecoded;
}

QImage decode(Decompressor& d, const uchar* data, size_t size, const QString& path, int maxDimension)
{
    const bool grey = d.info.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && d.info.jpeg_color_space != JCS_YCbCr && d.info.jpeg_color_space != JCS_RGB)
        return {}; // CMYK and YCCK: left to Qt's reader
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    const int divisor = ImageBounds::reducedDecodeDivisor(stored, maxDimension);
    Settings settings{data, size, unsigned(divisor), grey ? JCS_GRAYSCALE : JCS_EXT_BGR};
    configure(d, settings);
    if (!outputDimensions(d))
        return {};
    const QSize decoded(int(d.info.output_width), int(d.info.output_height));
    const QSize target = ImageBounds::fitted(ImageBounds::reduced(stored, divisor), maxDimension);
    if (target.width() > decoded.width() || target.height() > decoded.height())
        return {};
    // Straight into the image as BGRX, which in memory is Qt's RGB32; shrunk from three bytes a pixel,
    // which libjpeg writes faster and the downscaler sums in fewer steps.
    const bool inPlace = target == decoded;
    if (inPlace && !grey)
        settings.colours = JCS_EXT_BGRX;
    configure(d, settings);
    const QColorSpace profile = colourProfile(d); // the saved markers go with the decode's end
    // A file of several scans is read whole by libjpeg before the first row: a second decoder would
    // read it all again.
    const bool inTwo = !jpeg_has_multiple_scans(&d.info) && qint64(decoded.width()) * decoded.height() >= twoPieceDecodePixels;
    if (!start(d))
        return {};
    QImage image = HugePageImage::allocate(target, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int channels = grey ? 1 : 3;
    // Made here, so that the decoders' threads never touch the image itself.
    std::optional<AreaDownscaler> firstDownscaler, secondDownscaler;
    if (!inPlace) {
        firstDownscaler.emplace(decoded, channels, image);
        secondDownscaler.emplace(decoded, channels, image);
    }
    const auto sink = [&](std::optional<AreaDownscaler>& downscaler) {
        return RowSink{image.bits(), image.bytesPerLine(), downscaler ? &*downscaler : nullptr, channels};
    };
    const RowSink first = sink(firstDownscaler), second = sink(secondDownscaler);
    const bool decodedClean =
        inTwo ? decodeInTwo(d, settings, first, second, target.height()) : decodeWhole(d, first);
    if (!decodedClean)
        return {};
    image.setColorSpace(profile);
    return ImageOrientation::applied(image, orientationOf(path));
}

bool looksLikeJpeg(const uchar* data, qint64 size)
{
    return size > 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

} // namespace

QImage fitted(const QString& path, int maxDimension)
{
    // Read rather than mapped: a file cut short by another program while mapped would crash the reader.
    QFile file;
    if (maxDimension <= 0 || !NativePath::openForReading(file, path))
        return {};
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (!looksLikeJpeg(data, bytes.size()))
        return {};
    Decompressor decompressor;
    if (!readHeader(decompressor, data, size_t(bytes.size())))
        return {};
    return decode(decompressor, data, size_t(bytes.size()), path, maxDimension);
}

} // namespace corvalen::JpegBandDecode
