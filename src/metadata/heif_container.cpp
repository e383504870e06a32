/*
 * Opens a HEIF file through libheif, from memory or from disk, and keeps the context together with
 * the handle of the primary image. Both factories fill a new container step by step and return
 * nullptr when reading or opening the primary image fails; the destructor then releases whatever
 * had been obtained.
 */
#include "metadata/heif_container.h"

#include <QFile>

#include <mutex>

namespace corvalen {

namespace {

heif_context* newContext()
{
    // Registers the codecs; counted by libheif, and never undone.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
    return heif_context_alloc();
}

} // namespace

// The context reads straight from `bytes`, so that buffer must stay alive and unchanged for as
// long as the container is used.
std::unique_ptr<HeifContainer> HeifContainer::fromBytes(const QByteArray& bytes)
{
    std::unique_ptr<HeifContainer> container(new HeifContainer);
    container->m_context = newContext();
    if (heif_context_read_from_memory_without_copy(container->m_context, bytes.constData(), size_t(bytes.size()),
                                                   nullptr).code != heif_error_Ok
        || !container->openPrimary())
        return nullptr;
    return container;
}

std::unique_ptr<HeifContainer> HeifContainer::fromFile(const QString& filePath)
{
    std::unique_ptr<HeifContainer> container(new HeifContainer);
    container->m_context = newContext();
    if (heif_context_read_from_file(container->m_context, QFile::encodeName(filePath).constData(), nullptr).code
            != heif_error_Ok
        || !container->openPrimary())
        return nullptr;
    return container;
}

HeifContainer::~HeifContainer()
{
    // Either pointer may be null here, as a factory can give up before the handle exists.
    if (m_primary)
        heif_image_handle_release(m_primary);
    if (m_context)
        heif_context_free(m_context);
}

bool HeifContainer::openPrimary()
{
    return heif_context_get_primary_image_ID(m_context, &m_primaryId).code == heif_error_Ok
           && heif_context_get_primary_image_handle(m_context, &m_primary).code == heif_error_Ok;
}

} // namespace corvalen
