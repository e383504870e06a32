#pragma once

#include "heif/heif_meta_box.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvalen {

// The top-level boxes of a HEIF file and its meta box, read from a device without its image data,
// and the data of single items on demand.
class HeifFile {
public:
    struct TopBox {
        QByteArray type;
        qint64 offset = 0;
        qint64 size = 0;
        bool toEnd = false; // its size field is 0
    };

    enum class ReadError {
        damaged,     // the boxes do not fill the file, or there is no meta box
        unsupported, // the meta box does not parse: damaged, or of a version HEIF does not define
    };

    // Nothing, and why, when the file cannot be taken apart.
    static std::optional<HeifFile> read(QIODevice& device, ReadError* error = nullptr);

    const std::vector<TopBox>& boxes() const { return m_boxes; }
    const TopBox& metaBox() const { return m_boxes[m_metaIndex]; }
    qint64 size() const { return m_size; }
    HeifMetaBox& meta() { return m_meta; }
    const HeifMetaBox& meta() const { return m_meta; }

    // The first Exif item and the first XMP item (a "mime" item of "application/rdf+xml") in the
    // order of the item list that describe the primary image (a cdsc reference).
    std::optional<uint32_t> exifItem() const;
    std::optional<uint32_t> xmpItem() const;

    // The item's data from the device holding the file; nothing when it lies in another file, is
    // built from other items, runs past the end or is larger than any metadata block could be.
    std::optional<QByteArray> itemData(QIODevice& device, uint32_t item) const;

private:
    HeifFile(std::vector<TopBox> boxes, size_t metaIndex, qint64 size, HeifMetaBox meta)
        : m_boxes(std::move(boxes)), m_metaIndex(metaIndex), m_size(size), m_meta(std::move(meta)) {}
    std::optional<uint32_t> describingItem(const char* type, const char* contentType) const;

    std::vector<TopBox> m_boxes;
    size_t m_metaIndex = 0;
    qint64 m_size = 0;
    HeifMetaBox m_meta;
};

} // namespace corvalen
