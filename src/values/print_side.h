#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace corvalen {

// A side of a print.
enum class PrintSide { front, back };

inline constexpr std::array allPrintSides{PrintSide::front, PrintSide::back};

QString toRawValue(PrintSide value);
// Exactly the raw texts, case-sensitively; no value for any other text.
std::optional<PrintSide> printSideFromRawValue(const QString& text);

inline size_t qHash(PrintSide value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace corvalen
