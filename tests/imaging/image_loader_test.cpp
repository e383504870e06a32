#include "imaging/image_loader.h"

#include "support/image_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvalen;
using namespace corvalen::test;

namespace {

// The fixture pattern has a red block at the top left, green at the top right and blue at the bottom left.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

bool isBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 90 && qGreen(pixel) < 90;
}

QString makeFixture(const QString& path, FixtureFormat format, QSize size, std::optional<int> orientation = {},
                    bool thumbnail = false)
{
    ImageFixture fixture;
    fixture.format = format;
    fixture.size = size;
    fixture.orientation = orientation;
    fixture.thumbnail = thumbnail;
    return makeImage(path, fixture);
}

// Replaces the EXIF thumbnail of a JPEG with a plain blue one of that size, unlike the main image.
void embedBlueThumbnail(const QString& path, QSize size)
{
    QImage thumbnail(size, QImage::Format_RGB32);
    thumbnail.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "JPEG", 90);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), bytes.size());
    image->setExifData(exif);
    image->writeMetadata();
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
        const QImage preview = loader.preview(makeFixture(path(c.name), FixtureFormat::jpeg, c.stored));
        EXPECT_EQ(preview.size(), c.expected) << c.name;
        EXPECT_TRUE(isRed(preview.pixel(2, 2))) << c.name;
    }
}

TEST_F(ImageLoaderFiles, PreviewsAndThumbnailsAreUprightByTheFileOrientation)
{
    // Stored landscape; orientation 6 shows it turned a quarter clockwise, so the upright image is
    // portrait with the stored top left (red) at the top right and the bottom left (blue) at the top left.
    const struct {
        const char* name;
        FixtureFormat format;
    } cases[] = {{"six.jpg", FixtureFormat::jpeg}, {"six.png", FixtureFormat::png},
                 {"six.tif", FixtureFormat::tiff}, {"six.heic", FixtureFormat::heic}};
    ImageLoader loader;
    for (const auto& c : cases) {
        const QString file = makeFixture(path(c.name), c.format, {600, 400}, 6);
        const QImage preview = loader.preview(file);
        ASSERT_EQ(preview.size(), QSize(400, 600)) << c.name;
        EXPECT_TRUE(isRed(preview.pixel(preview.width() - 10, 10))) << c.name;
        EXPECT_TRUE(isBlue(preview.pixel(10, 10))) << c.name;
        const QImage thumbnail = loader.thumbnail(file);
        ASSERT_EQ(thumbnail.size(), QSize(64, 96)) << c.name;
        EXPECT_TRUE(isRed(thumbnail.pixel(thumbnail.width() - 4, 4))) << c.name;
    }
}

TEST_F(ImageLoaderFiles, ThumbnailComesFromTheEmbeddedThumbnailWhenThereIsOne)
{
    const QString embedded = makeFixture(path("embedded.jpg"), FixtureFormat::jpeg, {640, 480});
    embedBlueThumbnail(embedded, {160, 120});
    const QString turned = makeFixture(path("turned.jpg"), FixtureFormat::jpeg, {640, 480}, 6);
    embedBlueThumbnail(turned, {160, 120});
    const QString plain = makeFixture(path("plain.jpg"), FixtureFormat::jpeg, {640, 480});
    ImageLoader loader;

    const QImage fromEmbedded = loader.thumbnail(embedded);
    EXPECT_EQ(fromEmbedded.size(), QSize(96, 72));
    EXPECT_TRUE(isBlue(fromEmbedded.pixel(2, 2)));
    EXPECT_EQ(loader.thumbnail(turned).size(), QSize(72, 96));
    // The preview never uses the embedded picture.
    const QImage preview = loader.preview(embedded);
    EXPECT_EQ(preview.size(), QSize(640, 480));
    EXPECT_TRUE(isRed(preview.pixel(2, 2)));

    const QImage fromFullImage = loader.thumbnail(plain);
    EXPECT_EQ(fromFullImage.size(), QSize(96, 72));
    EXPECT_TRUE(isRed(fromFullImage.pixel(2, 2)));
}

TEST_F(ImageLoaderFiles, HeicDecodesThroughLibheifAndUsesItsThumbnailItem)
{
    const QString plain = makeFixture(path("photo.heic"), FixtureFormat::heic, {320, 240});
    // The fixture's thumbnail item is 16 pixels wide: a thumbnail of that size can only come from it.
    const QString thumbed = makeFixture(path("thumbed.heic"), FixtureFormat::heic, {320, 240}, {}, true);
    ImageLoader loader;
    for (const QString& file : {plain, thumbed}) {
        const QImage preview = loader.preview(file);
        EXPECT_EQ(preview.size(), QSize(320, 240));
        EXPECT_TRUE(isRed(preview.pixel(10, 10)));
    }
    EXPECT_EQ(loader.thumbnail(plain).size(), QSize(96, 72));
    EXPECT_EQ(loader.thumbnail(thumbed).size(), QSize(16, 12));
    EXPECT_EQ(ImageLoader::downsampled(plain, 100).size(), QSize(100, 75));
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
    const QString big = makeFixture(path("big.jpg"), FixtureFormat::jpeg, {5800, 5800});
    EXPECT_EQ(ImageLoader::downsampled(big, 6000).size(), QSize(5800, 5800));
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
