#pragma once

#include <QFuture>
#include <QPromise>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace corvalen {

struct ImageLoaderState;

// Decoded, downsampled and upright images of the scans: large previews (print view, orientation
// classifier) and small thumbnails (filmstrip), each in a count-limited cache by file path. Previews of
// the prints that come next decode on a concurrent pool, thumbnails on their own pool of low-priority
// workers (up to half the cores), started in the order they were asked for; a file is never decoded
// twice at once for thumbnails. Every operation gives a null image for a file that cannot be decoded,
// and caches nothing for it. All members may be called from any thread.
class ImageLoader {
public:
    // Decodes one file at a bound on its longest side; a null image on failure. Tests count decodes.
    using Decoder = std::function<QImage(const QString& path, int maxDimension)>;
    struct Decoders {
        Decoder preview;   // from the full image
        Decoder thumbnail; // from an embedded thumbnail when there is one
    };

    static constexpr int thumbnailMaxDimension = 96;

    explicit ImageLoader(int previewMaxDimension = 4000, int cacheLimit = 16, int thumbnailCacheLimit = 600);
    ImageLoader(int previewMaxDimension, int cacheLimit, int thumbnailCacheLimit, Decoders decoders);
    // Waits for decodes under way; queued ones that start later find the loader gone and do nothing.
    ~ImageLoader();

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    int previewMaxDimension() const;
    int thumbnailCacheLimit() const;
    // How many thumbnails may decode at once.
    int thumbnailWorkers() const;

    // The cached preview, else one decoded now on the calling thread (a prefetch under way is not waited for).
    QImage preview(const QString& path);
    // Queues a preview decode for each file neither cached nor already queued; returns at once.
    void prefetch(const QStringList& paths);

    // The cached thumbnail, else one decoded now on the calling thread.
    QImage thumbnail(const QString& path);
    // The cached thumbnail or a null image; never decodes.
    QImage cachedThumbnail(const QString& path) const;
    // The cached thumbnail at once, else one decoded on the thumbnail pool (or the one a prefetch is
    // already decoding). Cancelling the future says nobody waits for it any more: a decode that has
    // not started by then is skipped unless a prefetch or another caller still wants it.
    QFuture<QImage> loadThumbnail(const QString& path);
    // Queues a thumbnail decode for each file neither cached nor already queued; returns at once.
    void prefetchThumbnails(const QStringList& paths);

    // Drop cached images (after a file's contents changed); work under way is not cancelled.
    void invalidate(const QString& path);
    void invalidateAll();

    // Blocks until all queued work has run.
    void waitForQueuedWork();

    // Decodes like a preview at any bound and caches nothing.
    static QImage downsampled(const QString& path, int maxDimension);

private:
    void queueThumbnail(const QString& path, const std::shared_ptr<QPromise<QImage>>& waiter);

    // Declared before the state so that it is released first and queued work then finds it gone.
    QThreadPool m_loadPool;
    QThreadPool m_thumbnailPool;
    std::shared_ptr<ImageLoaderState> m_state;
};

} // namespace corvalen
