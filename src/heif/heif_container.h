#pragma once

#include <QByteArray>
#include <QString>

#include <libheif/heif.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvalen {

// A HEIF file opened with libheif, with its primary image.
class HeifContainer {
public:
    // Nothing when libheif cannot read the file or it has no primary image. The bytes must outlive
    // the container.
    static std::unique_ptr<HeifContainer> fromBytes(const QByteArray& bytes);
    static std::unique_ptr<HeifContainer> fromFile(const QString& filePath);

    ~HeifContainer();
    HeifContainer(const HeifContainer&) = delete;
    HeifContainer& operator=(const HeifContainer&) = delete;

    heif_context* context() const { return m_context; }
    const heif_image_handle* primary() const { return m_primary; }
    heif_item_id primaryId() const { return m_primaryId; }

private:
    HeifContainer() = default;
    bool openPrimary();

    heif_context* m_context = nullptr;
    heif_image_handle* m_primary = nullptr;
    heif_item_id m_primaryId = 0;
};

} // namespace corvalen
