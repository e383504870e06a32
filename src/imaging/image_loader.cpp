#include "imaging/image_loader.h"

#include "imaging/image_cache.h"
#include "imaging/image_decode.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace corvalen {

// One kind of image: its cache, its decoder and its bound.
struct ImageLoaderLane {
    ImageCache& cache;
    const ImageLoader::Decoder& decode;
    int maxDimension;
};

// A thumbnail queued or being decoded, and who waits for it.
struct ThumbnailJob {
    // A prefetch wants it in the cache, whether anyone waits for it or not.
    bool prefetched = false;
    std::vector<std::shared_ptr<QPromise<QImage>>> waiters;

    // Forgets the waiters that cancelled; true when nobody wants the thumbnail any more.
    bool abandoned()
    {
        std::erase_if(waiters, [](const auto& waiter) { return waiter->isCanceled(); });
        return !prefetched && waiters.empty();
    }
};

// What queued work reaches, held only weakly by it, so that work outliving the loader does nothing.
struct ImageLoaderState {
    using Decoder = ImageLoader::Decoder;
    using Decoders = ImageLoader::Decoders;

    ImageLoaderState(int previewMaxDimension, int cacheLimit, int thumbnailCacheLimit, Decoders decoders)
        : previewMaxDimension(previewMaxDimension), previewCache(cacheLimit),
          thumbnailCache(thumbnailCacheLimit), decoders(std::move(decoders))
    {
    }

    const int previewMaxDimension;
    ImageCache previewCache;
    ImageCache thumbnailCache;
    const Decoders decoders;
    // Guards the two in-flight collections and nothing else; never held during a decode.
    std::mutex stateLock;
    QSet<QString> inFlight;
    QHash<QString, std::shared_ptr<ThumbnailJob>> thumbnailsInFlight;

    ImageLoaderLane previews();
    ImageLoaderLane thumbnails();

    // Marks the path as queued; false when it already was.
    bool markInFlight(const QString& path)
    {
        const std::lock_guard lock(stateLock);
        if (inFlight.contains(path))
            return false;
        inFlight.insert(path);
        return true;
    }

    void clearInFlight(const QString& path)
    {
        const std::lock_guard lock(stateLock);
        inFlight.remove(path);
    }
};

ImageLoaderLane ImageLoaderState::previews()
{
    return {previewCache, decoders.preview, previewMaxDimension};
}

ImageLoaderLane ImageLoaderState::thumbnails()
{
    return {thumbnailCache, decoders.thumbnail, ImageLoader::thumbnailMaxDimension};
}

namespace {

using State = ImageLoaderState;
using Weak = std::weak_ptr<State>;

QImage cachedOrDecoded(const ImageLoaderLane& lane, const QString& path)
{
    QImage image = lane.cache.object(path);
    if (!image.isNull())
        return image;
    image = lane.decode(path, lane.maxDimension);
    if (!image.isNull())
        lane.cache.insert(path, image);
    return image;
}

// Queued work holds the state only around its cache and set updates, so a long decode never keeps it
// alive: once the loader is gone, work that starts afterwards does nothing.
void prefetchPreview(const Weak& weak, const QString& path)
{
    ImageLoader::Decoder decode;
    int maxDimension = 0;
    if (const auto state = weak.lock()) {
        decode = state->decoders.preview;
        maxDimension = state->previewMaxDimension;
    } else {
        return;
    }
    const QImage image = decode(path, maxDimension);
    if (const auto state = weak.lock()) {
        if (!image.isNull())
            state->previewCache.insert(path, image);
        state->clearInFlight(path);
    }
}

void resolve(const std::vector<std::shared_ptr<QPromise<QImage>>>& waiters, const QImage& image)
{
    for (const auto& waiter : waiters) {
        waiter->addResult(image);
        waiter->finish();
    }
}

// Takes the job off the in-flight map and gives its waiters the image (null when the loader is gone).
void settle(const Weak& weak, const QString& path, ThumbnailJob& job, const QImage& image)
{
    std::vector<std::shared_ptr<QPromise<QImage>>> waiters;
    if (const auto state = weak.lock()) {
        if (!image.isNull())
            state->thumbnailCache.insert(path, image);
        const std::lock_guard lock(state->stateLock);
        state->thumbnailsInFlight.remove(path);
        waiters.swap(job.waiters);
    } else {
        waiters.swap(job.waiters); // nobody can join the job once the loader is gone
    }
    resolve(waiters, image);
}

// Linux's normal scheduler has no thread priorities, so Qt's low priority changes nothing there: a
// higher niceness does, once for each worker thread.
void lowerThisThreadsPriority()
{
    thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, id_t(gettid()), 10);
        lowered = true;
    }
}

void runThumbnailJob(const Weak& weak, const QString& path, const std::shared_ptr<ThumbnailJob>& job)
{
    lowerThisThreadsPriority();
    ImageLoader::Decoder decode;
    QImage image;
    if (const auto state = weak.lock()) {
        {
            const std::lock_guard lock(state->stateLock);
            if (job->abandoned()) {
                state->thumbnailsInFlight.remove(path);
                return;
            }
        }
        image = state->thumbnailCache.object(path);
        decode = state->decoders.thumbnail;
    }
    if (image.isNull() && decode)
        image = decode(path, ImageLoader::thumbnailMaxDimension);
    settle(weak, path, *job, image);
}

} // namespace

ImageLoader::ImageLoader(int previewMaxDimension, int cacheLimit, int thumbnailCacheLimit)
    : ImageLoader(previewMaxDimension, cacheLimit, thumbnailCacheLimit,
                  Decoders{&ImageDecode::fromFullImage, &ImageDecode::preferringEmbedded})
{
}

ImageLoader::ImageLoader(int previewMaxDimension, int cacheLimit, int thumbnailCacheLimit, Decoders decoders)
    : m_state(std::make_shared<State>(previewMaxDimension, cacheLimit, thumbnailCacheLimit, std::move(decoders)))
{
    m_loadPool.setObjectName(QStringLiteral("com.veltrane.corvalen.imageloader"));
    m_thumbnailPool.setObjectName(QStringLiteral("com.veltrane.corvalen.imageloader.thumbnails"));
    m_thumbnailPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    m_thumbnailPool.setThreadPriority(QThread::LowPriority);
}

ImageLoader::~ImageLoader()
{
    m_state.reset();
    m_loadPool.waitForDone();
    m_thumbnailPool.waitForDone();
}

int ImageLoader::previewMaxDimension() const
{
    return m_state->previewMaxDimension;
}

int ImageLoader::thumbnailCacheLimit() const
{
    return m_state->thumbnailCache.countLimit();
}

int ImageLoader::thumbnailWorkers() const
{
    return m_thumbnailPool.maxThreadCount();
}

QImage ImageLoader::preview(const QString& path)
{
    return cachedOrDecoded(m_state->previews(), path);
}

QImage ImageLoader::thumbnail(const QString& path)
{
    return cachedOrDecoded(m_state->thumbnails(), path);
}

QImage ImageLoader::cachedThumbnail(const QString& path) const
{
    return m_state->thumbnailCache.object(path);
}

void ImageLoader::prefetch(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (m_state->previewCache.contains(path) || !m_state->markInFlight(path))
            continue;
        m_loadPool.start([weak = Weak(m_state), path] { prefetchPreview(weak, path); });
    }
}

void ImageLoader::prefetchThumbnails(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (!m_state->thumbnailCache.contains(path))
            queueThumbnail(path, nullptr);
    }
}

QFuture<QImage> ImageLoader::loadThumbnail(const QString& path)
{
    if (QImage cached = m_state->thumbnailCache.object(path); !cached.isNull())
        return QtFuture::makeReadyFuture(cached);
    // A plain task, not QtConcurrent's: a caller blocking on the future would otherwise take it off the
    // queue and run it at once, ahead of the thumbnails asked for before it.
    auto waiter = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = waiter->future();
    waiter->start();
    queueThumbnail(path, waiter);
    return future;
}

// Joins the job already queued or under way for the path, else queues one. The job looks in the cache
// again when it runs, so a thumbnail that an earlier job decoded is not decoded twice.
void ImageLoader::queueThumbnail(const QString& path, const std::shared_ptr<QPromise<QImage>>& waiter)
{
    std::shared_ptr<ThumbnailJob> job;
    {
        const std::lock_guard lock(m_state->stateLock);
        auto& queued = m_state->thumbnailsInFlight[path];
        const bool joined = queued != nullptr;
        if (!joined)
            queued = std::make_shared<ThumbnailJob>();
        if (waiter)
            queued->waiters.push_back(waiter);
        else
            queued->prefetched = true;
        if (joined)
            return;
        job = queued;
    }
    m_thumbnailPool.start([weak = Weak(m_state), path, job] { runThumbnailJob(weak, path, job); });
}

void ImageLoader::invalidate(const QString& path)
{
    m_state->previewCache.remove(path);
    m_state->thumbnailCache.remove(path);
}

void ImageLoader::invalidateAll()
{
    m_state->previewCache.clear();
    m_state->thumbnailCache.clear();
}

void ImageLoader::waitForQueuedWork()
{
    m_loadPool.waitForDone();
    m_thumbnailPool.waitForDone();
}

QImage ImageLoader::downsampled(const QString& path, int maxDimension)
{
    return ImageDecode::fromFullImage(path, maxDimension);
}

} // namespace corvalen
