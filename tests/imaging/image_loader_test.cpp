#include "imaging/image_loader.h"

#include "support/image_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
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

// A decoder that counts its calls, notes the order they came in, and can hold them until released.
struct CountingDecoder {
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    QSemaphore released;
    QSemaphore entered;
    QString failing;
    std::mutex mutex;
    QStringList order;

    QStringList decoded()
    {
        const std::lock_guard lock(mutex);
        return order;
    }

    ImageLoader::Decoder decoder()
    {
        return [this](const QString& path, int maxDimension) {
            ++calls;
            {
                const std::lock_guard lock(mutex);
                order.append(path);
            }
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
    const int workers = loader->thumbnailWorkers();
    QStringList busy;
    for (int i = 0; i < workers + 1; ++i)
        busy.append(QString("/busy-%1.jpg").arg(i));
    loader->prefetchThumbnails(busy);
    QFuture<QImage> later = loader->loadThumbnail("/c.jpg");
    thumbnails.entered.acquire(workers); // every worker is decoding; one prefetch and "/c.jpg" wait
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        thumbnails.released.release(1000);
    });
    loader.reset(); // waits for the decodes under way; what starts after that finds the loader gone
    opener.join();
    EXPECT_EQ(thumbnails.calls, workers);
    EXPECT_TRUE(later.isFinished());
    EXPECT_TRUE(later.result().isNull());
}

TEST(ImageLoaderQueue, ThumbnailsDecodeSideBySideInTheOrderAsked)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    const int workers = loader.thumbnailWorkers();
    EXPECT_EQ(workers, std::max(1, QThread::idealThreadCount() / 2));
    thumbnails.hold = true;
    QStringList paths;
    for (int i = 0; i < workers * 3; ++i)
        paths.append(QString("/%1.jpg").arg(i));
    loader.prefetchThumbnails(paths.mid(0, workers * 2));
    QFuture<QImage> last = loader.loadThumbnail(paths.last());
    thumbnails.entered.acquire(workers); // as many at once as there are workers
    EXPECT_EQ(thumbnails.calls, workers);
    // Each later one starts only when a worker is free, one at a time, in the order asked.
    for (int i = workers; i < workers * 2 + 1; ++i) {
        thumbnails.released.release();
        thumbnails.entered.acquire();
    }
    thumbnails.released.release(1000);
    EXPECT_FALSE(last.result().isNull());
    loader.waitForQueuedWork();
    QStringList expected = paths.mid(0, workers * 2);
    expected.append(paths.last());
    QStringList started = thumbnails.decoded();
    // The first `workers` start together, in any order among themselves.
    std::sort(started.begin(), started.begin() + workers);
    std::sort(expected.begin(), expected.begin() + workers);
    EXPECT_EQ(started, expected);
}

TEST(ImageLoaderQueue, AThumbnailNobodyWaitsForAnyMoreIsNotDecoded)
{
    CountingDecoder previews, thumbnails;
    ImageLoader loader = countingLoader(previews, thumbnails);
    const int workers = loader.thumbnailWorkers();
    thumbnails.hold = true;
    QStringList busy;
    for (int i = 0; i < workers; ++i)
        busy.append(QString("/busy-%1.jpg").arg(i));
    loader.prefetchThumbnails(busy);
    thumbnails.entered.acquire(workers); // nothing else starts until released

    // Scrolled past: most cards drop their thumbnail before it starts.
    std::vector<QFuture<QImage>> dropped, kept;
    for (int i = 0; i < 40; ++i) {
        QFuture<QImage> future = loader.loadThumbnail(QString("/card-%1.jpg").arg(i));
        (i % 10 == 0 ? kept : dropped).push_back(future);
    }
    // Still wanted: a card that asked twice and dropped one of them, and one that a prefetch wants.
    QFuture<QImage> twiceDropped = loader.loadThumbnail("/twice.jpg");
    QFuture<QImage> twiceKept = loader.loadThumbnail("/twice.jpg");
    QFuture<QImage> prefetchedDropped = loader.loadThumbnail("/prefetched.jpg");
    loader.prefetchThumbnails({"/prefetched.jpg"});
    for (QFuture<QImage>& future : dropped)
        future.cancel();
    twiceDropped.cancel();
    prefetchedDropped.cancel();

    thumbnails.hold = false;
    thumbnails.released.release(1000);
    loader.waitForQueuedWork();
    for (const QFuture<QImage>& future : kept)
        EXPECT_FALSE(future.result().isNull());
    EXPECT_FALSE(twiceKept.result().isNull());
    for (const QFuture<QImage>& future : dropped)
        EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(thumbnails.calls, workers + int(kept.size()) + 2);
    EXPECT_FALSE(loader.cachedThumbnail("/prefetched.jpg").isNull());
    EXPECT_TRUE(loader.cachedThumbnail("/card-1.jpg").isNull());
    // A dropped one is decoded when asked for again.
    EXPECT_FALSE(loader.loadThumbnail("/card-1.jpg").result().isNull());
}

TEST_F(ImageLoaderFiles, ATiffsThumbnailShowsItsFirstPage)
{
    // Exiv2 offers a multi-page TIFF's second page as an embedded preview. The fixture's pages differ
    // in their blue: none on the first page, 90 on the second and 180 on the third. A single page may
    // carry an EXIF thumbnail (16 pixels wide); after the first page there is no room for one.
    const struct {
        int pages;
        bool thumbnail;
        QSize expected;
    } cases[] = {{1, false, {96, 72}}, {1, true, {16, 12}}, {2, false, {96, 72}}, {3, false, {96, 72}}};
    ImageLoader loader;
    for (const auto& c : cases) {
        ImageFixture fixture;
        fixture.format = FixtureFormat::tiff;
        fixture.size = {320, 240};
        fixture.pages = c.pages;
        fixture.thumbnail = c.thumbnail;
        const QString file = makeImage(path(QString("pages-%1-%2.tif").arg(c.pages).arg(c.thumbnail)), fixture);
        const QImage thumbnail = loader.thumbnail(file);
        EXPECT_EQ(thumbnail.size(), c.expected) << c.pages << " pages";
        EXPECT_LT(qBlue(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)), 20) << c.pages << " pages";
    }
}
