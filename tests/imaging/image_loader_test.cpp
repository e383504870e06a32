#include "imaging/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvalen;

namespace {

// Green with a red block at the top left, a quarter of each side, so a turn shows where it went.
QImage cornerMarked(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 160, 0));
    QPainter(&image).fillRect(0, 0, size.width() / 4, size.height() / 4, QColor(220, 0, 0));
    return image;
}

bool isMarkerColour(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) < 80;
}

QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

void setExif(const QString& path, int orientation, const QImage& thumbnail = {})
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    if (orientation != 1)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (!thumbnail.isNull()) {
        const QByteArray bytes = jpegBytes(thumbnail);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    }
    image->setExifData(exif);
    image->writeMetadata();
}

void writeJpeg(const QString& path, const QImage& image, int orientation = 1, const QImage& thumbnail = {})
{
    ASSERT_TRUE(image.save(path, "JPEG", 90));
    if (orientation != 1 || !thumbnail.isNull())
        setExif(path, orientation, thumbnail);
}

void writePng(const QString& path, const QImage& image, int orientation)
{
    ASSERT_TRUE(image.save(path, "PNG"));
    setExif(path, orientation);
}

void writeTiff(const QString& path, const QImage& image, int orientation)
{
    ASSERT_TRUE(image.save(path, "TIFF"));
    setExif(path, orientation);
}

// An HEVC-coded HEIC of the image, with a 96-pixel thumbnail item when asked.
void writeHeic(const QString& path, const QImage& source, bool withThumbnail)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, heif_error_Ok);
    if (withThumbnail) {
        heif_image_handle* thumbnail = nullptr;
        heif_context_encode_thumbnail(context, image, handle, encoder, nullptr, 96, &thumbnail);
        heif_image_handle_release(thumbnail);
    }
    ASSERT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

class ImageLoaderFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// A decoder that counts its calls and can hold them until released.
struct CountingDecoder {
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    QSemaphore released;
    QSemaphore entered;
    QString failing;

    ImageLoader::Decoder decoder()
    {
        return [this](const QString& path, int maxDimension) {
            ++calls;
            entered.release();
            if (hold)
                released.acquire();
            if (path == failing)
                return QImage();
            QImage image(std::min(maxDimension, 8), 4, QImage::Format_RGB32);
            image.fill(Qt::gray);
            return image;
        };
    }
};

ImageLoader countingLoader(CountingDecoder& previews, CountingDecoder& thumbnails)
{
    return ImageLoader(4000, 16, 600, {previews.decoder(), thumbnails.decoder()});
}

} // namespace

TEST_F(ImageLoaderFiles, PreviewIsBoundedToItsLongestSideAndKeepsTheAspectRatio)
{
    struct Case {
        const char* name;
        QSize stored;
        QSize expected;
    } const cases[] = {
        {"small.jpg", {300, 200}, {300, 200}},
        {"wide.jpg", {9000, 600}, {4000, 267}},
        {"tall.jpg", {500, 8200}, {244, 4000}},
    };
    ImageLoader loader;
    for (const Case& c : cases) {
        writeJpeg(path(c.name), cornerMarked(c.stored));
        const QImage preview = loader.preview(path(c.name));
        EXPECT_EQ(preview.size(), c.expected) << c.name;
        EXPECT_TRUE(isMarkerColour(preview.pixel(0, 0))) << c.name;
    }
}

TEST_F(ImageLoaderFiles, PreviewsAndThumbnailsAreUprightByTheFileOrientation)
{
    // Stored landscape with the marker at the top left; orientation 6 shows it turned a quarter clockwise,
    // so the upright image is portrait with the marker at the top right.
    const QImage stored = cornerMarked({600, 400});
    writeJpeg(path("six.jpg"), stored, 6);
    writePng(path("six.png"), stored, 6);
    writeTiff(path("six.tif"), stored, 6);
    ImageLoader loader;
    for (const char* name : {"six.jpg", "six.png", "six.tif"}) {
        const QImage preview = loader.preview(path(name));
        ASSERT_EQ(preview.size(), QSize(400, 600)) << name;
        EXPECT_TRUE(isMarkerColour(preview.pixel(preview.width() - 10, 10))) << name;
        EXPECT_FALSE(isMarkerColour(preview.pixel(10, 10))) << name;
        const QImage thumbnail = loader.thumbnail(path(name));
        ASSERT_EQ(thumbnail.size(), QSize(64, 96)) << name;
        EXPECT_TRUE(isMarkerColour(thumbnail.pixel(thumbnail.width() - 4, 4))) << name;
    }
}

TEST_F(ImageLoaderFiles, ThumbnailComesFromTheEmbeddedThumbnailWhenThereIsOne)
{
    QImage embedded(160, 120, QImage::Format_RGB32);
    embedded.fill(QColor(0, 0, 255));
    writeJpeg(path("embedded.jpg"), cornerMarked({640, 480}), 1, embedded);
    writeJpeg(path("turned.jpg"), cornerMarked({640, 480}), 6, embedded);
    writeJpeg(path("plain.jpg"), cornerMarked({640, 480}));
    ImageLoader loader;

    const QImage fromEmbedded = loader.thumbnail(path("embedded.jpg"));
    EXPECT_EQ(fromEmbedded.size(), QSize(96, 72));
    EXPECT_GT(qBlue(fromEmbedded.pixel(48, 36)), 200);
    EXPECT_EQ(loader.thumbnail(path("turned.jpg")).size(), QSize(72, 96));
    // The preview never uses the embedded picture.
    EXPECT_EQ(loader.preview(path("embedded.jpg")).size(), QSize(640, 480));
    EXPECT_LT(qBlue(loader.preview(path("embedded.jpg")).pixel(600, 400)), 100);

    const QImage fromFullImage = loader.thumbnail(path("plain.jpg"));
    EXPECT_EQ(fromFullImage.size(), QSize(96, 72));
    EXPECT_TRUE(isMarkerColour(fromFullImage.pixel(2, 2)));
}

TEST_F(ImageLoaderFiles, HeicDecodesThroughLibheif)
{
    writeHeic(path("photo.heic"), cornerMarked({320, 240}), false);
    writeHeic(path("thumbed.heic"), cornerMarked({320, 240}), true);
    ImageLoader loader;
    for (const char* name : {"photo.heic", "thumbed.heic"}) {
        const QImage preview = loader.preview(path(name));
        EXPECT_EQ(preview.size(), QSize(320, 240)) << name;
        EXPECT_TRUE(isMarkerColour(preview.pixel(10, 10))) << name;
        EXPECT_EQ(loader.thumbnail(path(name)).size(), QSize(96, 72)) << name;
    }
    EXPECT_EQ(ImageLoader::downsampled(path("photo.heic"), 100).size(), QSize(100, 75));
}

TEST_F(ImageLoaderFiles, AFileThatIsNoImageGivesNothingAnywhere)
{
    QFile text(path("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all\n");
    text.close();
    ImageLoader loader;
    for (const QString& file : {path("notes.jpg"), path("missing.jpg")}) {
        EXPECT_TRUE(loader.preview(file).isNull());
        EXPECT_TRUE(loader.thumbnail(file).isNull());
        EXPECT_TRUE(loader.loadThumbnail(file).result().isNull());
        loader.prefetch({file});
        loader.prefetchThumbnails({file});
        loader.waitForQueuedWork();
        EXPECT_TRUE(loader.cachedThumbnail(file).isNull());
        EXPECT_TRUE(ImageLoader::downsampled(file, 2000).isNull());
    }
}

TEST_F(ImageLoaderFiles, AScanAboveQtsDefaultAllocationLimitStillDecodes)
{
    // 5800 × 5800 decodes in full (it is within the bound) to about 135 MB, above Qt's default of 128 MB.
    QImage big(5800, 5800, QImage::Format_RGB32);
    big.fill(QColor(120, 90, 60));
    writeJpeg(path("big.jpg"), big);
    big = QImage();
    EXPECT_EQ(ImageLoader::downsampled(path("big.jpg"), 6000).size(), QSize(5800, 5800));
}

TEST(ImageLoaderQueue, PrefetchingTheSameFilesTwiceQueuesEachDecodeOnce)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    previews.hold = true;
    thumbnails.hold = true;
    const QStringList paths{"/a.jpg", "/b.jpg", "/c.jpg"};
    loader.prefetch(paths);
    loader.prefetch(paths);
    loader.prefetchThumbnails(paths);
    loader.prefetchThumbnails(paths);
    previews.released.release(100);
    thumbnails.released.release(100);
    loader.waitForQueuedWork();
    EXPECT_EQ(previews.calls, 3);
    EXPECT_EQ(thumbnails.calls, 3);

    // Now cached: nothing is queued, and the previews come from the cache.
    loader.prefetch(paths);
    loader.prefetchThumbnails(paths);
    loader.waitForQueuedWork();
    EXPECT_FALSE(loader.preview("/b.jpg").isNull());
    EXPECT_FALSE(loader.cachedThumbnail("/b.jpg").isNull());
    EXPECT_EQ(previews.calls, 3);
    EXPECT_EQ(thumbnails.calls, 3);
}

TEST(ImageLoaderQueue, AFailedPrefetchCachesNothingAndClearsItsMark)
{
    CountingDecoder previews, thumbnails;
    previews.failing = "/bad.jpg";
    ImageLoader loader = countingLoader(previews, thumbnails);
    loader.prefetch({"/bad.jpg"});
    loader.waitForQueuedWork();
    loader.prefetch({"/bad.jpg"});
    loader.waitForQueuedWork();
    EXPECT_EQ(previews.calls, 2);
    EXPECT_TRUE(loader.preview("/bad.jpg").isNull());
    EXPECT_EQ(previews.calls, 3);
}

TEST(ImageLoaderQueue, InvalidationMakesTheNextRequestDecodeAgain)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    loader.preview("/a.jpg");
    loader.preview("/a.jpg");
    loader.thumbnail("/a.jpg");
    loader.preview("/b.jpg");
    EXPECT_EQ(previews.calls, 2);
    EXPECT_EQ(thumbnails.calls, 1);

    loader.invalidate("/a.jpg");
    EXPECT_TRUE(loader.cachedThumbnail("/a.jpg").isNull());
    loader.preview("/a.jpg");
    loader.preview("/b.jpg");
    EXPECT_EQ(previews.calls, 3);

    loader.invalidateAll();
    loader.preview("/b.jpg");
    EXPECT_EQ(previews.calls, 4);
}

TEST(ImageLoaderQueue, CachedThumbnailNeverDecodes)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    EXPECT_TRUE(loader.cachedThumbnail("/a.jpg").isNull());
    loader.waitForQueuedWork();
    EXPECT_EQ(thumbnails.calls, 0);
    EXPECT_EQ(loader.thumbnailCacheLimit(), 600);
}

TEST(ImageLoaderQueue, LoadThumbnailFindsWhatAnEarlierPrefetchDecoded)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    thumbnails.hold = true;
    loader.prefetchThumbnails({"/a.jpg"});
    QFuture<QImage> pending = loader.loadThumbnail("/a.jpg");
    thumbnails.released.release(100);
    EXPECT_FALSE(pending.result().isNull());
    EXPECT_EQ(thumbnails.calls, 1);
    // A cached thumbnail comes back ready, without going through the pool.
    QFuture<QImage> ready = loader.loadThumbnail("/a.jpg");
    EXPECT_TRUE(ready.isFinished());
    EXPECT_EQ(thumbnails.calls, 1);
}

TEST(ImageLoaderQueue, QueuedWorkThatOutlivesTheLoaderDoesNothing)
{
    CountingDecoder previews, thumbnails;
    auto loader = std::make_unique<ImageLoader>(4000, 16, 600,
                                                ImageLoader::Decoders{previews.decoder(), thumbnails.decoder()});
    thumbnails.hold = true;
    loader->prefetchThumbnails({"/a.jpg", "/b.jpg"});
    QFuture<QImage> later = loader->loadThumbnail("/c.jpg");
    thumbnails.entered.acquire(); // "/a.jpg" is being decoded, the rest waits on the one-thread pool
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        thumbnails.released.release(100);
    });
    loader.reset(); // waits for "/a.jpg"; what starts after that finds the loader gone
    opener.join();
    EXPECT_EQ(thumbnails.calls, 1);
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(later.result().isNull());
}
