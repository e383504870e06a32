/*
 * Looks up enumeration cases and their texts in both directions by walking one small array, where
 * the first match wins.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

namespace corvalen {

// The raw texts of an enumeration, one entry per case.
template <typename Enum, std::size_t N>
class RawTextTable {
public:
    constexpr explicit RawTextTable(std::array<std::pair<Enum, QStringView>, N> entries) : m_entries(entries) {}

    QString text(Enum value) const
    {
        for (const auto& [entry, text] : m_entries) {
            if (entry == value)
                return text.toString();
        }
        // A value without an entry gives a null string.
        return QString();
    }

    std::optional<Enum> value(const QString& text) const
    {
        for (const auto& [entry, raw] : m_entries) {
            if (raw == text)
                return entry;
        }
        return std::nullopt;
    }

private:
    // The views do not own their characters, so the texts must outlive the table, as string
    // literals do.
    std::array<std::pair<Enum, QStringView>, N> m_entries;
};

} // namespace corvalen
