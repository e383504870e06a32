#pragma once

#include <optional>
#include <utility>

namespace corvalen {

// What to do with one value in a file: write it, leave the tag alone, or remove the tag.
// Default-constructed it leaves the tag.
template <typename T>
class MetadataEdit {
public:
    enum class Kind { set, leave, clear };

    MetadataEdit() = default;

    static MetadataEdit set(T value) { return MetadataEdit(Kind::set, std::move(value)); }
    static MetadataEdit leave() { return MetadataEdit(); }
    static MetadataEdit clear() { return MetadataEdit(Kind::clear, std::nullopt); }

    Kind kind() const { return m_kind; }
    bool isSet() const { return m_kind == Kind::set; }
    bool isLeave() const { return m_kind == Kind::leave; }
    bool isClear() const { return m_kind == Kind::clear; }

    // The value of a set edit; absent for leave and clear.
    const std::optional<T>& value() const { return m_value; }

    // True for set and clear.
    bool touchesFile() const { return m_kind != Kind::leave; }

    friend bool operator==(const MetadataEdit&, const MetadataEdit&) = default;

private:
    MetadataEdit(Kind kind, std::optional<T> value) : m_kind(kind), m_value(std::move(value)) {}

    Kind m_kind = Kind::leave;
    std::optional<T> m_value;
};

} // namespace corvalen
