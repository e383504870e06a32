#include "imaging/jpeg_band_decode.h"

#include "imaging/area_downscaler.h"
#include "imaging/huge_page_image.h"
#include "imaging/image_bounds.h"
#include "imaging/image_orientation.h"
#include "imaging/row_band_queue.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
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
// From this many decoded pixels on, a decode is split into pieces of rows, each decoded on a thread of
// its own. A piece skips the rows above it, which costs their entropy decoding: for scans saved at a
// high quality, about this share of decoding them (measured). A third piece gains little for its thread.
constexpr qint64 piecewiseDecodePixels = 8'000'000;
constexpr int pieceCount = 2;
constexpr double entropyShare = 0.65;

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
    QImageReader reader(path, "jpeg");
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

// Decodes rows [first, end) straight into the target, which has the decoded size.
bool decodeInPlace(Decompressor& d, uchar* pixels, qsizetype bytesPerLine, int first, int end)
{
    if (first > 0 && !skipRows(d, first))
        return false;
    const int read = readRows(d, pixels + first * bytesPerLine, end - first, bytesPerLine);
    return read == end - first && ended(d);
}

int rowsUpTo(const Decompressor& d, int end)
{
    return std::min(rowsPerBand, end - int(d.info.output_scanline));
}

// Decodes into one band at a time and shrinks it on this thread: for small decodes (thumbnails), where a
// second thread would cost more than it saves.
bool decodeShrinkingHere(Decompressor& d, AreaDownscaler& downscaler, qsizetype stride)
{
    const auto band = std::make_unique_for_overwrite<uchar[]>(size_t(stride) * rowsPerBand);
    while (int(d.info.output_scanline) < downscaler.endSourceRow()) {
        const int read = readRows(d, band.get(), rowsUpTo(d, downscaler.endSourceRow()), stride);
        if (read <= 0 || !d.clean())
            return false;
        downscaler.addRows(band.get(), read, stride);
    }
    return downscaler.finished() && ended(d);
}

// Decodes the downscaler's source rows into bands that a second thread shrinks into the target.
bool decodeShrinking(Decompressor& d, AreaDownscaler& downscaler, int channels)
{
    const int first = downscaler.firstSourceRow(), end = downscaler.endSourceRow();
    const qsizetype stride = qsizetype(d.info.output_width) * channels;
    if (first > 0 && !skipRows(d, first))
        return false;
    if (qint64(d.info.output_width) * (end - first) < smallDecodePixels)
        return decodeShrinkingHere(d, downscaler, stride);
    RowBandQueue queue(bandCount, rowsPerBand, stride);
    std::thread shrinker;
    try {
        shrinker = std::thread([&] {
            while (const auto band = queue.nextBand()) {
                downscaler.addRows(band->rows, band->count, queue.stride());
                queue.release();
            }
        });
    } catch (const std::system_error&) {
        return false; // no thread to be had: Qt's reader takes over
    }
    bool ok = true;
    while (ok && int(d.info.output_scanline) < end) {
        const int read = readRows(d, queue.emptyBand(), rowsUpTo(d, end), stride);
        ok = read > 0 && d.clean();
        if (ok)
            queue.fill(read);
    }
    queue.close(ok);
    shrinker.join();
    return ok && downscaler.finished() && ended(d);
}

// Where piece `k` of `count` begins, as a share of the image's height: each piece but the first skips
// the rows above it, so that the later a piece, the fewer rows it takes to finish with the others.
double pieceStart(int k, int count)
{
    const double unskipped = 1 - entropyShare;
    return (1 - std::pow(unskipped, k)) / (1 - std::pow(unskipped, count));
}

int pieceStartRow(int k, int count, int height)
{
    return int(std::lround(pieceStart(k, count) * height));
}

// Runs `piece` for every k below `count`: the first on this thread with the file's decompressor, each
// other on a thread of its own with a decompressor of its own.
bool decodeInPieces(Decompressor& d, const Settings& settings, int count,
                    const std::function<bool(Decompressor&, int)>& piece)
{
    std::vector<char> decoded(size_t(count), 0);
    std::vector<std::jthread> others; // joined however this returns
    try {
        for (int k = 1; k < count; ++k) {
            others.emplace_back([&, k] {
                try {
                    Decompressor another;
                    decoded[size_t(k)] = startAnother(another, settings) && piece(another, k);
                } catch (const std::exception&) {
                    // out of memory or threads: Qt's reader takes over
                }
            });
        }
    } catch (const std::system_error&) {
        return false;
    }
    decoded[0] = piece(d, 0);
    others.clear();
    return std::all_of(decoded.begin(), decoded.end(), [](char ok) { return ok != 0; });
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
    // A file of several scans is read whole by libjpeg before the first row: a piece would read it again.
    const bool severalScans = jpeg_has_multiple_scans(&d.info);
    if (!start(d))
        return {};
    QImage image = HugePageImage::allocate(target, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int pieces = severalScans || qint64(decoded.width()) * decoded.height() < piecewiseDecodePixels ? 1 : pieceCount;
    uchar* pixels = image.bits(); // taken here, so that the pieces' threads never touch the image
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int channels = grey ? 1 : 3;
    std::vector<std::unique_ptr<AreaDownscaler>> downscalers;
    for (int k = 0; k < pieces && !inPlace; ++k) {
        downscalers.push_back(std::make_unique<AreaDownscaler>(decoded, channels, image,
                                                               pieceStartRow(k, pieces, target.height()),
                                                               pieceStartRow(k + 1, pieces, target.height())));
    }
    const bool decodedClean = decodeInPieces(d, settings, pieces, [&](Decompressor& piece, int k) {
        if (!inPlace)
            return decodeShrinking(piece, *downscalers[size_t(k)], channels);
        return decodeInPlace(piece, pixels, bytesPerLine, pieceStartRow(k, pieces, decoded.height()),
                             pieceStartRow(k + 1, pieces, decoded.height()));
    });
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
    QFile file(path);
    if (maxDimension <= 0 || !file.open(QIODevice::ReadOnly))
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
