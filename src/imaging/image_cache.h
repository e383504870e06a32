#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <mutex>

namespace corvalen {

// A count-limited cache of decoded images by file path, safe to use from any thread. A missing
// entry only means the image has not been decoded (or was dropped): callers decode again.
class ImageCache {
public:
    explicit ImageCache(int countLimit);

    int countLimit() const { return m_countLimit; }
    // The cached image, or a null image.
    QImage object(const QString& path) const;
    bool contains(const QString& path) const;
    void insert(const QString& path, const QImage& image);
    void remove(const QString& path);
    void clear();

private:
    const int m_countLimit;
    mutable std::mutex m_mutex;
    QCache<QString, QImage> m_cache;
};

} // namespace corvalen
