/*
 * Guards a QCache with one mutex, taken for each lookup and change.
 */
#include "imaging/image_cache.h"

namespace corvalen {

ImageCache::ImageCache(int countLimit)
    : m_countLimit(countLimit), m_cache(countLimit)
{
}

QImage ImageCache::object(const QString& path) const
{
    const std::lock_guard lock(m_mutex);
    const QImage* image = m_cache.object(path);
    // Copied while locked, since another thread's insert could evict and delete the entry.
    return image ? *image : QImage();
}

bool ImageCache::contains(const QString& path) const
{
    const std::lock_guard lock(m_mutex);
    return m_cache.contains(path);
}

void ImageCache::insert(const QString& path, const QImage& image)
{
    const std::lock_guard lock(m_mutex);
    // The cache owns this copy; a cost of 1 makes the limit count images, not bytes.
    m_cache.insert(path, new QImage(image), 1);
}

void ImageCache::remove(const QString& path)
{
    const std::lock_guard lock(m_mutex);
    m_cache.remove(path);
}

void ImageCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_cache.clear();
}

} // namespace corvalen
