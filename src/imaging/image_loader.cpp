#include "imaging/image_loader.h"

#include "imaging/image_cache.h"
#include "imaging/image_decode.h"

#include <QSet>
#include <QPromise>

#include <mutex>

namespace corvalen {

// One kind of image: its cache, its in-flight set, its decoder and its bound.
struct ImageLoaderLane {
    ImageCache& cache;
    QSet<QString>& inFlight;
    const ImageLoader::Decoder& decode;
    int maxDimension;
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
    // Guards the two in-flight sets and nothing else; never held during a decode.
    std::mutex stateLock;
    QSet<QString> inFlight;
    QSet<QString> thumbnailsInFlight;

    ImageLoaderLane previews();
    ImageLoaderLane thumbnails();

    // Marks the path as queued; false when it already was.
    bool markInFlight(QSet<QString>& set, const QString& path)
    {
        const std::lock_guard lock(stateLock);
        if (set.contains(path))
            return false;
        set.insert(path);
        return true;
    }

    void clearInFlight(QSet<QString>& set, const QString& path)
    {
        const std::lock_guard lock(stateLock);
        set.remove(path);
    }
};

ImageLoaderLane ImageLoaderState::previews()
{
    return {previewCache, inFlight, decoders.preview, previewMaxDimension};
}

ImageLoaderLane ImageLoaderState::thumbnails()
{
    return {thumbnailCache, thumbnailsInFlight, decoders.thumbnail, ImageLoader::thumbnailMaxDimension};
}

namespace {

using State = ImageLoaderState;
using Weak = std::weak_ptr<State>;
using LaneOf = ImageLoaderLane (State::*)();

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
QImage decodeQueued(const Weak& weak, LaneOf laneOf, const QString& path, bool prefetched)
{
    ImageLoader::Decoder decode;
    int maxDimension = 0;
    if (const auto state = weak.lock()) {
        const ImageLoaderLane lane = (state.get()->*laneOf)();
        if (QImage cached = lane.cache.object(path); !cached.isNull() && !prefetched)
            return cached;
        decode = lane.decode;
        maxDimension = lane.maxDimension;
    } else {
        return {};
    }
    const QImage image = decode(path, maxDimension);
    if (const auto state = weak.lock()) {
        const ImageLoaderLane lane = (state.get()->*laneOf)();
        if (!image.isNull())
            lane.cache.insert(path, image);
        if (prefetched)
            state->clearInFlight(lane.inFlight, path);
    }
    return image;
}

// Queues a decode for each path that is neither cached nor already queued.
void enqueue(const std::shared_ptr<State>& state, QThreadPool& pool, LaneOf laneOf, const QStringList& paths)
{
    const ImageLoaderLane lane = (state.get()->*laneOf)();
    for (const QString& path : paths) {
        if (lane.cache.contains(path) || !state->markInFlight(lane.inFlight, path))
            continue;
        pool.start([weak = Weak(state), laneOf, path] { decodeQueued(weak, laneOf, path, true); });
    }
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
    m_thumbnailPool.setMaxThreadCount(1);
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
    enqueue(m_state, m_loadPool, &State::previews, paths);
}

void ImageLoader::prefetchThumbnails(const QStringList& paths)
{
    enqueue(m_state, m_thumbnailPool, &State::thumbnails, paths);
}

QFuture<QImage> ImageLoader::loadThumbnail(const QString& path)
{
    if (QImage cached = m_state->thumbnailCache.object(path); !cached.isNull())
        return QtFuture::makeReadyFuture(cached);
    // Looks in the cache again when it runs: a prefetch queued earlier on the same one-thread pool may
    // have filled it. A plain task, not QtConcurrent's: a caller blocking on the future would otherwise
    // take it off the queue and run it at once, beside the decode under way.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    m_thumbnailPool.start([weak = Weak(m_state), path, promise] {
        promise->addResult(decodeQueued(weak, &State::thumbnails, path, false));
        promise->finish();
    });
    return future;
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
