/*
 * Takes the payload of a meta box apart, lets its items, references and properties be edited, and
 * writes the box again. Parsing keeps each child box as raw bytes in m_children beside its decoded
 * form. An edit changes the decoded form and sets a changed flag, and box() then rebuilds the
 * flagged children and copies the others. Property numbers are places in m_properties counted from
 * 1, and they stay fixed while edits go on: a dropped association leaves its number in m_released,
 * and gaps are closed only when iprp is written. Edits made through locations() must be followed
 * by locationsChanged(), or the old iloc bytes are written.
 */
#include "heif/heif_meta_box.h"

#include "heif/heif_box_reader.h"
#include "heif/heif_box_writer.h"

#include <algorithm>
#include <set>

namespace corvalen {

namespace {

// An empty type, which propertyType() gives for a number outside ipco, is no transform;
// transform() relies on this before it indexes m_properties.
bool isTransformType(const QByteArray& type)
{
    return type == "irot" || type == "imir";
}

// The irot quarter turns and imir axis that together give the transform, irot first.
std::pair<int, std::optional<int>> transformProperties(const OrientationTransform& transform)
{
    // Tries up to 12 pairs, those without a mirror first, so that a plain turn is written without
    // an imir.
    for (const std::optional<int> mirror : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        for (int turns = 0; turns < 4; ++turns) {
            OrientationTransform candidate = OrientationTransform::anticlockwise(turns);
            if (mirror)
                candidate = candidate.then(OrientationTransform::mirror(*mirror));
            if (candidate == transform)
                return {turns, mirror};
        }
    }
    // With no match, setTransform() adds neither property.
    return {0, std::nullopt};
}

// The offset is taken from the start of `within`, so this must be the view that the reader of the
// box was given. The copy is deep and outlives the payload.
QByteArray wholeBox(QByteArrayView within, const HeifBoxReader::Box& box)
{
    return within.sliced(box.offset, box.size()).toByteArray();
}

} // namespace

std::optional<HeifMetaBox> HeifMetaBox::parse(QByteArrayView payload)
{
    HeifMetaBox meta;
    HeifBoxReader reader(payload);
    // A full box starts with one byte of version and three of flags; both are written back by
    // box().
    meta.m_version = int(reader.read(1));
    meta.m_flags = uint32_t(reader.read(3));
    std::set<QByteArray> seen;
    while (reader.ok() && !reader.atEnd()) {
        const auto child = reader.box();
        if (!child)
            return std::nullopt;
        // These six fill members that exist once, so a second box of the same type would mix with
        // the first: two iinf boxes would both append to m_items. Other types may repeat.
        const bool edited = child->type == "pitm" || child->type == "iinf" || child->type == "iloc"
                            || child->type == "iref" || child->type == "iprp" || child->type == "idat";
        if ((edited && !seen.insert(child->type).second) || !meta.parseChild(child->type, child->payload))
            return std::nullopt;
        // Kept for the decoded types too: the entry holds the box's place in the order, and its
        // bytes are written if no edit touches it.
        meta.m_children.push_back({child->type, wholeBox(payload, *child)});
    }
    // iref and idat may be absent; an item without references or data in idat needs neither.
    for (const char* needed : {"pitm", "iinf", "iloc", "iprp"}) {
        if (!seen.count(needed))
            return std::nullopt;
    }
    if (!reader.ok())
        return std::nullopt;
    return meta;
}

bool HeifMetaBox::parseChild(const QByteArray& type, QByteArrayView payload)
{
    HeifBoxReader reader(payload);
    if (type == "pitm") {
        const auto version = reader.read(1);
        reader.read(3);
        // The item number takes 2 bytes in version 0 and 4 in later ones.
        m_primary = uint32_t(reader.read(version == 0 ? 2 : 4));
        return reader.ok();
    }
    if (type == "iinf")
        return parseItemInfo(payload);
    if (type == "iloc") {
        auto locations = HeifItemLocations::parse(payload);
        if (!locations)
            return false;
        m_locations = std::move(*locations);
        return true;
    }
    if (type == "iref")
        return parseReferences(payload);
    if (type == "iprp")
        return parseProperties(payload);
    if (type == "idat") {
        m_idat = payload.toByteArray();
        return true;
    }
    if (type == "grpl") {
        // Groups share the numbers of items.
        while (!reader.atEnd()) {
            const auto group = reader.box();
            if (!group)
                return false;
            HeifBoxReader fields(group->payload);
            // Version and flags, which stand before the group's number.
            fields.read(4);
            m_groupIds.push_back(uint32_t(fields.read(4)));
        }
    }
    // Types not decoded here are accepted, and survive as the raw bytes parse() stores.
    return true;
}

bool HeifMetaBox::parseItemInfo(QByteArrayView payload)
{
    HeifBoxReader reader(payload);
    m_itemInfoVersion = int(reader.read(1));
    reader.read(3);
    const uint64_t count = reader.read(m_itemInfoVersion == 0 ? 2 : 4);
    for (uint64_t i = 0; i < count && reader.ok(); ++i) {
        const auto entry = reader.box();
        if (!entry || entry->type != "infe")
            return false;
        HeifBoxReader fields(entry->payload);
        const auto version = fields.read(1);
        fields.read(3);
        Item item;
        // infe has 2-byte item numbers up to version 2 and 4-byte ones from version 3.
        item.id = uint32_t(fields.read(version < 3 ? 2 : 4));
        fields.read(2); // protection index
        // Older entries carry no item type, so type and contentType stay empty for them.
        if (version >= 2) {
            item.type = fields.bytes(4).toByteArray();
            // Not kept, but it has to be read past, as the content type follows it.
            fields.string(); // name
            if (item.type == "mime")
                item.contentType = fields.string();
        }
        if (!fields.ok())
            return false;
        // The entry is kept whole, so that itemInfoBox() can write back the name, protection index
        // and other fields that Item does not hold.
        item.box = wholeBox(payload, *entry);
        m_items.push_back(std::move(item));
    }
    return reader.ok();
}

bool HeifMetaBox::parseReferences(QByteArrayView payload)
{
    HeifBoxReader reader(payload);
    m_referenceVersion = int(reader.read(1));
    reader.read(3);
    // The version sets the width of the item numbers on both sides of each reference in the box;
    // the count of targets is 2 bytes in either case.
    const int idSize = m_referenceVersion == 0 ? 2 : 4;
    while (reader.ok() && !reader.atEnd()) {
        // Each child box is one reference, and its box type is the type of the reference.
        const auto box = reader.box();
        if (!box)
            return false;
        HeifBoxReader fields(box->payload);
        Reference reference;
        reference.type = box->type;
        reference.from = uint32_t(fields.read(idSize));
        const uint64_t count = fields.read(2);
        for (uint64_t i = 0; i < count && fields.ok(); ++i)
            reference.to.push_back(uint32_t(fields.read(idSize)));
        if (!fields.ok())
            return false;
        m_references.push_back(std::move(reference));
    }
    return reader.ok();
}

bool HeifMetaBox::parseProperties(QByteArrayView payload)
{
    HeifBoxReader reader(payload);
    while (reader.ok() && !reader.atEnd()) {
        const auto box = reader.box();
        if (!box)
            return false;
        // For ipco and ipma this entry only marks the place when iprp is rebuilt, as their content
        // then comes from m_properties and m_associationBoxes. Other children are copied from it.
        m_propertyChildren.push_back({box->type, wholeBox(payload, *box)});
        HeifBoxReader fields(box->payload);
        if (box->type == "ipco") {
            // Associations number the properties of one ipco. Appending those of another would
            // give them numbers that continue the first list.
            if (!m_properties.empty())
                return false;
            while (!fields.atEnd()) {
                const auto property = fields.box();
                if (!property)
                    return false;
                // The place in the vector is the property's number less one: the first box is
                // property 1.
                m_properties.push_back(wholeBox(box->payload, *property));
            }
        } else if (box->type == "ipma") {
            AssociationBox ipma;
            ipma.version = int(fields.read(1));
            ipma.flags = uint32_t(fields.read(3));
            const uint64_t entries = fields.read(4);
            for (uint64_t e = 0; e < entries && fields.ok(); ++e) {
                const auto item = uint32_t(fields.read(ipma.version < 1 ? 2 : 4));
                const uint64_t count = fields.read(1);
                std::vector<Association> associated;
                for (uint64_t a = 0; a < count && fields.ok(); ++a) {
                    const bool wide = ipma.flags & 1;
                    const uint64_t value = fields.read(wide ? 2 : 1);
                    // The top bit says whether the property is essential, the rest is its number:
                    // 0x83 in one byte, or 0x8003 in two, is essential property 3.
                    associated.push_back({bool(value >> (wide ? 15 : 7)), uint32_t(value & (wide ? 0x7fff : 0x7f))});
                }
                ipma.entries.emplace_back(item, std::move(associated));
            }
            // A field that ran past the end is caught here, before the partly filled box is
            // stored.
            if (!fields.ok())
                return false;
            m_associationBoxes.push_back(std::move(ipma));
        }
    }
    return reader.ok();
}

// A linear search. The pointer leads into m_items, so adding or removing an item may invalidate
// it.
const HeifMetaBox::Item* HeifMetaBox::item(uint32_t id) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

std::vector<uint32_t> HeifMetaBox::referring(QByteArrayView type, uint32_t to) const
{
    std::vector<uint32_t> from;
    // Going through the items rather than the references gives the order of the item list, names
    // an item once even if several of its references match, and passes over references from
    // numbers that have no item.
    for (const Item& item : m_items) {
        const bool refers = std::any_of(m_references.begin(), m_references.end(), [&](const Reference& reference) {
            return reference.type == type && reference.from == item.id
                   && std::find(reference.to.begin(), reference.to.end(), to) != reference.to.end();
        });
        if (refers)
            from.push_back(item.id);
    }
    return from;
}

// Overwrites as many bytes as it is given, so idat keeps its length and the offsets of other items
// into it stay right. This holds only if the whole range lies inside m_idat.
void HeifMetaBox::replaceItemData(qsizetype offset, QByteArrayView bytes)
{
    m_idat.replace(offset, bytes.size(), bytes.data(), bytes.size());
    m_idatChanged = true;
}

// The first entry for the item in any ipma box; null when there is none, which differs from an
// entry with an empty list. The pointer is valid until entries are removed.
std::vector<HeifMetaBox::Association>* HeifMetaBox::associations(uint32_t item)
{
    for (AssociationBox& ipma : m_associationBoxes) {
        for (auto& [id, associated] : ipma.entries) {
            if (id == item)
                return &associated;
        }
    }
    return nullptr;
}

const std::vector<HeifMetaBox::Association>* HeifMetaBox::associations(uint32_t item) const
{
    // The other overload only searches, and the result is const again on return.
    return const_cast<HeifMetaBox*>(this)->associations(item);
}

QByteArray HeifMetaBox::propertyType(uint32_t property) const
{
    // Number 0 stands for no property, and a box needs 8 bytes to hold its size and type.
    if (property == 0 || property > m_properties.size() || m_properties[property - 1].size() < 8)
        return {};
    // The type follows the 4-byte size.
    return m_properties[property - 1].mid(4, 4);
}

std::optional<OrientationTransform> HeifMetaBox::transform(uint32_t item) const
{
    const auto* associated = associations(item);
    if (!associated)
        return std::nullopt;
    // Stays empty until a transform property is met, so an irot of 0 gives an identity transform
    // while no property at all gives nothing.
    std::optional<OrientationTransform> transform;
    for (const Association& association : *associated) {
        const QByteArray type = propertyType(association.property);
        // An 8-byte header and the one byte of value make 9.
        if (!isTransformType(type) || m_properties[association.property - 1].size() < 9)
            continue;
        const QByteArray& box = m_properties[association.property - 1];
        const int value = uint8_t(box[8]);
        // Only the low two bits of irot and the low bit of imir carry the value; the others are
        // masked off.
        const OrientationTransform step = type == "irot" ? OrientationTransform::anticlockwise(value & 3)
                                                         : OrientationTransform::mirror(value & 1);
        // Each step is applied after those before it. The order matters: a quarter turn and then a
        // mirror is not the same as the mirror and then the turn.
        transform = transform.value_or(OrientationTransform()).then(step);
    }
    return transform;
}

bool HeifMetaBox::transformPrecedesExtent(uint32_t item) const
{
    const auto* associated = associations(item);
    if (!associated)
        return false;
    bool transformSeen = false;
    for (const Association& association : *associated) {
        const QByteArray type = propertyType(association.property);
        transformSeen = transformSeen || isTransformType(type);
        // The first ispe decides: irot, ispe gives true and ispe, irot false. Without an ispe the
        // answer is false.
        if (type == "ispe")
            return transformSeen;
    }
    return false;
}

// The number of a property box identical to this one, added to ipco when there is none.
uint32_t HeifMetaBox::propertyIndex(const QByteArray& box)
{
    // Compares whole boxes byte by byte, so items that need the same value share one property. New
    // ones go at the end, which leaves the existing numbers valid.
    const auto it = std::find(m_properties.begin(), m_properties.end(), box);
    if (it != m_properties.end())
        return uint32_t(it - m_properties.begin() + 1);
    m_properties.push_back(box);
    return uint32_t(m_properties.size());
}

// The view leads into bytes held in m_properties, so it must not outlive this object.
std::optional<QByteArrayView> HeifMetaBox::property(uint32_t item, QByteArrayView type) const
{
    const auto* associated = associations(item);
    if (!associated)
        return std::nullopt;
    for (const Association& association : *associated) {
        if (propertyType(association.property) == type) {
            HeifBoxReader reader(m_properties[association.property - 1]);
            if (const auto box = reader.box())
                return box->payload;
        }
    }
    return std::nullopt;
}

std::optional<QSize> HeifMetaBox::extent(uint32_t item) const
{
    const std::optional<QByteArrayView> ispe = property(item, "ispe");
    if (!ispe)
        return std::nullopt;
    HeifBoxReader reader(*ispe);
    reader.read(4); // version and flags
    const auto width = reader.read(4);
    const auto height = reader.read(4);
    // The fields are unsigned 32-bit numbers, while QSize holds signed ints.
    if (!reader.ok() || width > 0x7fffffff || height > 0x7fffffff)
        return std::nullopt;
    return QSize(int(width), int(height));
}

void HeifMetaBox::setExtent(uint32_t item, QSize size)
{
    auto* associated = associations(item);
    if (!associated)
        return;
    HeifBoxWriter writer;
    writer.beginFull("ispe", 0, 0);
    writer.write(uint64_t(size.width()), 4);
    writer.write(uint64_t(size.height()), 4);
    writer.end();
    // This may add to m_properties but leaves the association lists alone, so `associated` stays
    // valid.
    const uint32_t index = propertyIndex(writer.bytes());
    for (Association& association : *associated) {
        // The number is swapped in place, which keeps ispe's position relative to irot and imir.
        // An association that already has the right number is not released.
        if (propertyType(association.property) == "ispe" && association.property != index) {
            m_released.insert(association.property);
            association.property = index;
        }
    }
    m_propertiesChanged = true;
}

bool HeifMetaBox::setTransform(uint32_t item, const std::optional<OrientationTransform>& transform)
{
    auto* associated = associations(item);
    if (!associated)
        return false;
    // The old numbers are released before the new properties are looked up. If the same box is
    // chosen again, its number is both released and in use, and propertyNumbering() keeps it.
    std::erase_if(*associated, [&](const Association& association) {
        const bool transform = isTransformType(propertyType(association.property));
        if (transform)
            m_released.insert(association.property);
        return transform;
    });
    // No transform and the identity are treated alike: the old properties go and none is added.
    const auto [turns, mirror] = transformProperties(transform.value_or(OrientationTransform()));
    // Essential, as HEIF asks of both; irot before imir, as that is the order they apply in.
    const auto box = [](const char* type, int value) {
        // irot and imir are plain boxes without version and flags, with a single byte of payload.
        HeifBoxWriter writer;
        writer.begin(type);
        writer.write(uint64_t(value), 1);
        writer.end();
        return writer.bytes();
    };
    // Appended after the remaining properties, so transformPrecedesExtent() is false for the item
    // from here on.
    if (turns)
        associated->push_back({true, propertyIndex(box("irot", turns))});
    if (mirror)
        associated->push_back({true, propertyIndex(box("imir", *mirror))});
    m_propertiesChanged = true;
    return true;
}

uint32_t HeifMetaBox::unusedId() const
{
    std::set<uint32_t> used(m_groupIds.begin(), m_groupIds.end());
    for (const Item& item : m_items)
        used.insert(item.id);
    // One above the highest number in use: items 1, 2 and 5 with a group 9 give 10.
    const uint32_t next = used.empty() ? 1 : *used.rbegin() + 1;
    if (next <= 0xffff)
        return next;
    // Past 16 bits the lowest gap is taken instead, which can still fit 2-byte fields: 1, 2 and
    // 70000 in use give 3.
    uint32_t id = 1;
    while (used.count(id))
        ++id;
    return id;
}

uint32_t HeifMetaBox::addMetadataItem(QByteArrayView type, QByteArrayView contentType)
{
    Item item;
    item.id = unusedId();
    item.type = type.toByteArray();
    item.contentType = contentType.toByteArray();
    HeifBoxWriter writer;
    // Version 2 has room for a 2-byte item number; a larger one needs version 3.
    writer.beginFull("infe", item.id > 0xffff ? 3 : 2, 0);
    writer.write(item.id, item.id > 0xffff ? 4 : 2);
    writer.write(0, 2); // protection index
    writer.append(type);
    writer.string(""); // name
    if (!contentType.isEmpty())
        writer.string(contentType);
    writer.end();
    item.box = writer.bytes();
    m_items.push_back(item);

    // The location has no extents yet; the caller adds them through locations().
    HeifItemLocations::Location location;
    location.item = item.id;
    m_locations.locations().push_back(location);
    m_references.push_back({"cdsc", item.id, {m_primary}});
    // box() writes references only where m_children has an iref entry. The one added here can be
    // empty, because the flag set below makes box() build its content.
    const bool hasReferenceBox =
        std::any_of(m_children.begin(), m_children.end(), [](const Child& child) { return child.type == "iref"; });
    if (!hasReferenceBox) {
        // parse() refuses a meta box without iinf, so the search finds one.
        const auto itemInfo = std::find_if(m_children.begin(), m_children.end(),
                                           [](const Child& child) { return child.type == "iinf"; });
        m_children.insert(itemInfo + 1, {"iref", {}});
    }
    m_itemsChanged = m_locationsChanged = m_referencesChanged = true;
    return item.id;
}

// Only the descriptions of the item go; its bytes in idat or elsewhere in the file are left as
// they are.
void HeifMetaBox::removeItem(uint32_t id)
{
    std::erase_if(m_items, [&](const Item& item) { return item.id == id; });
    std::erase_if(m_locations.locations(),
                  [&](const HeifItemLocations::Location& location) { return location.item == id; });
    // Targets are erased first, so that references left with none can go in the next step. If item
    // 3 refers only to item 1, removing either one drops the reference.
    for (Reference& reference : m_references)
        std::erase(reference.to, id);
    std::erase_if(m_references,
                  [&](const Reference& reference) { return reference.from == id || reference.to.empty(); });
    for (AssociationBox& ipma : m_associationBoxes) {
        std::erase_if(ipma.entries, [&](const auto& entry) {
            if (entry.first != id)
                return false;
            // Marks the item's properties as candidates for removal; those that another item still
            // uses stay in ipco.
            for (const Association& association : entry.second)
                m_released.insert(association.property);
            return true;
        });
    }
    m_itemsChanged = m_locationsChanged = m_referencesChanged = m_propertiesChanged = true;
}

QByteArray HeifMetaBox::itemInfoBox() const
{
    // Version 0 counts items in 2 bytes, which is enough for 65535; beyond that the box moves to
    // version 1 with a 4-byte count.
    const int version = m_items.size() > 0xffff ? 1 : m_itemInfoVersion;
    HeifBoxWriter writer;
    writer.beginFull("iinf", version, 0);
    writer.write(m_items.size(), version == 0 ? 2 : 4);
    for (const Item& item : m_items)
        writer.append(item.box);
    writer.end();
    return writer.bytes();
}

QByteArray HeifMetaBox::referenceBox() const
{
    // The width applies to the whole box, so a single number above 0xffff widens all of them. A
    // box read with 4-byte numbers keeps them.
    bool wide = m_referenceVersion != 0;
    for (const Reference& reference : m_references)
        wide = wide || reference.from > 0xffff
               || std::any_of(reference.to.begin(), reference.to.end(), [](uint32_t id) { return id > 0xffff; });
    HeifBoxWriter writer;
    writer.beginFull("iref", wide ? 1 : 0, 0);
    for (const Reference& reference : m_references) {
        writer.begin(reference.type);
        writer.write(reference.from, wide ? 4 : 2);
        writer.write(reference.to.size(), 2);
        for (const uint32_t to : reference.to)
            writer.write(to, wide ? 4 : 2);
        writer.end();
    }
    writer.end();
    return writer.bytes();
}

// The new number of each property (0 for one that goes): a property that an edit left without any
// item goes, since readers such as ExifTool report every rotation in ipco, used or not.
std::vector<uint32_t> HeifMetaBox::propertyNumbering() const
{
    std::set<uint32_t> used;
    for (const AssociationBox& ipma : m_associationBoxes) {
        for (const auto& entry : ipma.entries) {
            for (const Association& association : entry.second)
                used.insert(association.property);
        }
    }
    // Slot 0 stays 0, so an association with no property remains one.
    std::vector<uint32_t> numbering(m_properties.size() + 1, 0);
    uint32_t next = 1;
    for (uint32_t property = 1; property <= m_properties.size(); ++property) {
        // A property that no item used when the file was read was never released, so it stays.
        // With four properties, of which 2 is released and unused, the result is 0, 1, 0, 2, 3.
        if (!m_released.count(property) || used.count(property))
            numbering[property] = next++;
    }
    return numbering;
}

QByteArray HeifMetaBox::propertiesBox() const
{
    const std::vector<uint32_t> numbering = propertyNumbering();
    // A number beyond the end of ipco has no slot and is written as it was read.
    const auto number = [&](uint32_t property) { return property < numbering.size() ? numbering[property] : property; };
    HeifBoxWriter writer;
    writer.begin("iprp");
    size_t nextAssociationBox = 0;
    for (const Child& child : m_propertyChildren) {
        if (child.type == "ipco") {
            writer.begin("ipco");
            for (size_t i = 0; i < m_properties.size(); ++i) {
                if (numbering[i + 1])
                    writer.append(m_properties[i]);
            }
            writer.end();
        } else if (child.type == "ipma") {
            // parseProperties() stored one association box for each ipma child, in the same order,
            // so counting along pairs them up again.
            const AssociationBox& ipma = m_associationBoxes[nextAssociationBox++];
            int version = ipma.version;
            uint32_t flags = ipma.flags;
            // Version and flags come before the entries and hold for all of them, so every entry
            // is looked at before the header is written.
            for (const auto& [item, associated] : ipma.entries) {
                if (item > 0xffff)
                    version = std::max(version, 1);
                for (const Association& association : associated) {
                    // The new number counts, not the old one: 7 bits reach 127, so property 128
                    // moves the box to 2-byte associations.
                    if (number(association.property) > 0x7f)
                        flags |= 1;
                }
            }
            const bool wide = flags & 1;
            writer.beginFull("ipma", version, flags);
            writer.write(ipma.entries.size(), 4);
            for (const auto& [item, associated] : ipma.entries) {
                writer.write(item, version < 1 ? 2 : 4);
                writer.write(associated.size(), 1);
                // The essential bit goes on top of the number: essential property 200, in two
                // bytes, is 0x80c8.
                for (const Association& association : associated)
                    writer.write(uint64_t(association.essential) << (wide ? 15 : 7) | number(association.property),
                                 wide ? 2 : 1);
            }
            writer.end();
        } else {
            writer.append(child.box);
        }
    }
    writer.end();
    return writer.bytes();
}

QByteArray HeifMetaBox::box() const
{
    HeifBoxWriter writer;
    writer.beginFull("meta", m_version, m_flags);
    // Keeps the order in which the children were read.
    for (const Child& child : m_children) {
        if (child.type == "iinf" && m_itemsChanged)
            writer.append(itemInfoBox());
        else if (child.type == "iloc" && m_locationsChanged)
            writer.append(m_locations.box());
        else if (child.type == "iref" && m_referencesChanged) {
            // Once the last reference is removed, iref is left out rather than written empty. Its
            // entry in m_children remains, so a reference added later is written in the same
            // place.
            if (!m_references.empty())
                writer.append(referenceBox());
        }
        else if (child.type == "iprp" && m_propertiesChanged)
            writer.append(propertiesBox());
        else if (child.type == "idat" && m_idatChanged) {
            writer.begin("idat");
            writer.append(m_idat);
            writer.end();
        } else
            writer.append(child.box);
    }
    writer.end();
    return writer.bytes();
}

} // namespace corvalen
