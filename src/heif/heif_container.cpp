/*
 * Opens HEIF data through the libheif functions that HeifLibrary provides and ties the context and
 * primary image handle to the life of one object. Both factories allocate a context, read into it
 * and then call openPrimary, which needs a context already read.
 */
#include "heif/heif_container.h"
#include "values/native_path.h"

#include "heif/heif_library.h"

#include <QFile>

namespace corvalen {

std::unique_ptr<HeifContainer> HeifContainer::fromBytes(const QByteArray& bytes)
{
    const HeifLibrary* heif = HeifLibrary::get();
    if (!heif)
        return nullptr;
    std::unique_ptr<HeifContainer> container(new HeifContainer);
    // The container owns the context from here on, so each failing return below frees it through
    // the destructor.
    container->m_context = heif->heif_context_alloc();
    if (heif->heif_context_read_from_memory_without_copy(container->m_context, bytes.constData(),
                                                         size_t(bytes.size()), nullptr).code != heif_error_Ok
        || !container->openPrimary())
        return nullptr;
    return container;
}

std::unique_ptr<HeifContainer> HeifContainer::fromFile(const QString& filePath)
{
    const HeifLibrary* heif = HeifLibrary::get();
    if (!heif)
        return nullptr;
    std::unique_ptr<HeifContainer> container(new HeifContainer);
    container->m_context = heif->heif_context_alloc();
    if (heif->heif_context_read_from_file(container->m_context, NativePath::encode(filePath).constData(), nullptr).code
            != heif_error_Ok
        || !container->openPrimary())
        return nullptr;
    return container;
}

HeifContainer::~HeifContainer()
{
    // A container exists only once the library is open.
    const HeifLibrary* heif = HeifLibrary::get();
    // Either pointer can still be null when opening failed halfway. The handle goes before the
    // context it came from.
    if (m_primary)
        heif->heif_image_handle_release(m_primary);
    if (m_context)
        heif->heif_context_free(m_context);
}

bool HeifContainer::openPrimary()
{
    const HeifLibrary* heif = HeifLibrary::get();
    // The ID is stored first, and the handle is asked for only if that succeeded.
    return heif->heif_context_get_primary_image_ID(m_context, &m_primaryId).code == heif_error_Ok
           && heif->heif_context_get_primary_image_handle(m_context, &m_primary).code == heif_error_Ok;
}

} // namespace corvalen
