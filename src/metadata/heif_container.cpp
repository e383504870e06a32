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

std::vector<HeifContainer::MetadataBlock> HeifContainer::metadataBlocks() const
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(m_primary, nullptr);
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(m_primary, nullptr, ids.data(), count);
    std::vector<MetadataBlock> blocks;
    for (const heif_item_id id : ids) {
        MetadataBlock block;
        block.type = heif_image_handle_get_metadata_type(m_primary, id);
        block.contentType = heif_image_handle_get_metadata_content_type(m_primary, id);
        block.data.resize(qsizetype(heif_image_handle_get_metadata_size(m_primary, id)));
        if (heif_image_handle_get_metadata(m_primary, id, block.data.data()).code == heif_error_Ok)
            blocks.push_back(std::move(block));
    }
    return blocks;
}

bool HeifContainer::isExif(const MetadataBlock& block)
{
    return block.type == "Exif";
}

bool HeifContainer::isXmp(const MetadataBlock& block)
{
    return block.type == "mime" && block.contentType == "application/rdf+xml";
}

QByteArray HeifContainer::exifTiffData(const MetadataBlock& block)
{
    if (block.data.size() < 4)
        return {};
    const auto* d = reinterpret_cast<const uint8_t*>(block.data.constData());
    const quint64 offset = (quint64(d[0]) << 24) | (quint64(d[1]) << 16) | (quint64(d[2]) << 8) | d[3];
    if (offset > quint64(block.data.size() - 4))
        return {};
    return block.data.mid(4 + qsizetype(offset));
}

} // namespace corvalen
