#include "imaging/jpeg_band_decode.h"

#include "imaging/area_downscaler.h"
#include "imaging/huge_page_image.h"
#include "imaging/image_bounds.h"
#include "imaging/image_orientation.h"
#include "imaging/row_band_queue.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

// Decodes straight into the target, which has the decoded size.
bool decodeInPlace(Decompressor& d, QImage& target)
{
    const int read = readRows(d, target.bits(), target.height(), target.bytesPerLine());
    return read == target.height() && d.clean();
}

// Decodes into one band at a time and shrinks it on this thread: for small decodes (thumbnails), where a
// second thread would cost more than it saves.
bool decodeShrinkingHere(Decompressor& d, QImage& target, int channels)
{
    const QSize decoded(int(d.info.output_width), int(d.info.output_height));
    const qsizetype stride = qsizetype(decoded.width()) * channels;
    std::vector<uchar> band(size_t(stride) * rowsPerBand);
    AreaDownscaler downscaler(decoded, channels, target);
    while (d.info.output_scanline < d.info.output_height) {
        const int read = readRows(d, band.data(), rowsPerBand, stride);
        if (read <= 0 || !d.clean())
            return false;
        downscaler.addRows(band.data(), read, stride);
    }
    return downscaler.finished();
}

// Decodes into bands that a second thread shrinks into the target.
bool decodeShrinking(Decompressor& d, QImage& target, int channels)
{
    const QSize decoded(int(d.info.output_width), int(d.info.output_height));
    if (qint64(decoded.width()) * decoded.height() < smallDecodePixels)
        return decodeShrinkingHere(d, target, channels);
    RowBandQueue queue(bandCount, rowsPerBand, qsizetype(decoded.width()) * channels);
    AreaDownscaler downscaler(decoded, channels, target);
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
    while (ok && d.info.output_scanline < d.info.output_height) {
        const int read = readRows(d, queue.emptyBand(), rowsPerBand, queue.stride());
        ok = read > 0 && d.clean();
        if (ok)
            queue.fill(read);
    }
    queue.close(ok);
    shrinker.join();
    return ok && downscaler.finished();
}

QImage decode(Decompressor& d, const QString& path, int maxDimension)
{
    const bool grey = d.info.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && d.info.jpeg_color_space != JCS_YCbCr && d.info.jpeg_color_space != JCS_RGB)
        return {}; // CMYK and YCCK: left to Qt's reader
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    const int divisor = ImageBounds::reducedDecodeDivisor(stored, maxDimension);
    d.info.scale_num = 1;
    d.info.scale_denom = unsigned(divisor);
    d.info.dct_method = JDCT_ISLOW;
    if (!outputDimensions(d))
        return {};
    const QSize decoded(int(d.info.output_width), int(d.info.output_height));
    const QSize target = ImageBounds::fitted(ImageBounds::reduced(stored, divisor), maxDimension);
    if (target.width() > decoded.width() || target.height() > decoded.height())
        return {};
    // Straight into the image as BGRX, which in memory is Qt's RGB32; shrunk from three bytes a pixel,
    // which libjpeg writes faster and the downscaler sums in fewer steps.
    const bool inPlace = target == decoded;
    d.info.out_color_space = grey ? JCS_GRAYSCALE : inPlace ? JCS_EXT_BGRX : JCS_EXT_BGR;
    const QColorSpace profile = colourProfile(d); // the saved markers go with the decode's end
    if (!start(d))
        return {};
    QImage image = HugePageImage::allocate(target, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const bool decodedClean = inPlace ? decodeInPlace(d, image) : decodeShrinking(d, image, grey ? 1 : 3);
    if (!decodedClean || !finish(d) || !d.clean())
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
    return decode(decompressor, path, maxDimension);
}

} // namespace corvalen::JpegBandDecode
