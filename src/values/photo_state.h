#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace corvalen {

// Where a print stands in the folder's review; its raw text is kept in the session file.
enum class PhotoState { untouched, dated, skipped };

inline constexpr std::array allPhotoStates{PhotoState::untouched, PhotoState::dated, PhotoState::skipped};

QString toRawValue(PhotoState value);
// Exactly the raw texts, case-sensitively; no value for any other text.
std::optional<PhotoState> photoStateFromRawValue(const QString& text);

inline size_t qHash(PhotoState value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace corvalen
