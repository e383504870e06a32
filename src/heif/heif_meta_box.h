#pragma once

#include "heif/heif_item_locations.h"
#include "values/orientation_transform.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace corvalen {

// The file-level meta box of a HEIF file, with the boxes that name, locate, link and describe its
// items taken apart so that metadata items can be replaced, added and removed and the primary
// image's turn changed. Boxes that no edit touched are written back byte for byte.
class HeifMetaBox {
public:
    struct Item {
        uint32_t id = 0;
        QByteArray type;        // "hvc1", "grid", "Exif", "mime" …
        QByteArray contentType; // of a "mime" item
        QByteArray box;         // the whole item information entry
    };
    struct Reference {
        QByteArray type; // "cdsc", "thmb", "auxl", "dimg" …
        uint32_t from = 0;
        std::vector<uint32_t> to;
    };

    // The payload of a meta box; nothing when a box it needs is missing, damaged or of a version
    // HEIF does not define.
    static std::optional<HeifMetaBox> parse(QByteArrayView payload);
    // The whole meta box.
    QByteArray box() const;

    uint32_t primary() const { return m_primary; }
    const std::vector<Item>& items() const { return m_items; }
    const Item* item(uint32_t id) const;
    const std::vector<Reference>& references() const { return m_references; }
    // The items that refer to `to` with a reference of this type, in the order of the item list.
    std::vector<uint32_t> referring(QByteArrayView type, uint32_t to) const;

    HeifItemLocations& locations() { return m_locations; }
    const HeifItemLocations& locations() const { return m_locations; }
    // The payload of the idat box (empty when there is none).
    const QByteArray& itemData() const { return m_idat; }
    void replaceItemData(qsizetype offset, QByteArrayView bytes);

    // The payload of the item's first property of this type.
    std::optional<QByteArrayView> property(uint32_t item, QByteArrayView type) const;
    // The item's extent (ispe) as stored.
    std::optional<QSize> extent(uint32_t item) const;
    // Gives the item an extent of this size, in the place of its old one.
    void setExtent(uint32_t item, QSize size);

    // The turn and mirror of the item's irot and imir properties, composed in their order of
    // association; nothing when it has neither.
    std::optional<OrientationTransform> transform(uint32_t item) const;
    // An irot or imir property of the item comes before its extent (ispe).
    bool transformPrecedesExtent(uint32_t item) const;
    // Replaces the item's irot and imir by the ones that give the transform, after its other
    // properties; false when the item has no properties.
    bool setTransform(uint32_t item, const std::optional<OrientationTransform>& transform);

    // A new item described by a cdsc reference to the primary image, with no data yet.
    uint32_t addMetadataItem(QByteArrayView type, QByteArrayView contentType = {});
    void removeItem(uint32_t id);
    void locationsChanged() { m_locationsChanged = true; }

private:
    struct Child {
        QByteArray type;
        QByteArray box; // as read
    };
    struct Association {
        bool essential = false;
        uint32_t property = 0; // numbered from 1 in ipco
    };
    struct AssociationBox {
        int version = 0;
        uint32_t flags = 0;
        std::vector<std::pair<uint32_t, std::vector<Association>>> entries;
    };

    bool parseChild(const QByteArray& type, QByteArrayView payload);
    bool parseItemInfo(QByteArrayView payload);
    bool parseReferences(QByteArrayView payload);
    bool parseProperties(QByteArrayView payload);
    std::vector<Association>* associations(uint32_t item);
    const std::vector<Association>* associations(uint32_t item) const;
    QByteArray propertyType(uint32_t property) const;
    uint32_t propertyIndex(const QByteArray& box);
    uint32_t unusedId() const;
    QByteArray itemInfoBox() const;
    QByteArray referenceBox() const;
    std::vector<uint32_t> propertyNumbering() const;
    QByteArray propertiesBox() const;

    int m_version = 0;
    uint32_t m_flags = 0;
    std::vector<Child> m_children;
    uint32_t m_primary = 0;
    int m_itemInfoVersion = 0;
    std::vector<Item> m_items;
    HeifItemLocations m_locations;
    int m_referenceVersion = 0;
    std::vector<Reference> m_references;
    std::vector<QByteArray> m_properties; // whole boxes
    std::vector<AssociationBox> m_associationBoxes;
    std::vector<Child> m_propertyChildren; // ipco, ipma and others, in their order
    std::set<uint32_t> m_released; // properties whose associations an edit removed
    std::vector<uint32_t> m_groupIds;
    QByteArray m_idat;
    bool m_itemsChanged = false;
    bool m_locationsChanged = false;
    bool m_referencesChanged = false;
    bool m_propertiesChanged = false;
    bool m_idatChanged = false;
};

} // namespace corvalen
