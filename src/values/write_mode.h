#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace corvalen {

// Whether a save rewrites the scans themselves or writes dated copies into another folder.
enum class WriteMode { inPlace, copyToFolder };

inline constexpr std::array allWriteModes{WriteMode::inPlace, WriteMode::copyToFolder};

QString toRawValue(WriteMode value);
// Exactly the raw texts, case-sensitively; no value for any other text.
std::optional<WriteMode> writeModeFromRawValue(const QString& text);

inline size_t qHash(WriteMode value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace corvalen
