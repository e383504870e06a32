#pragma once

#include <QString>

#include <optional>

namespace corvalen::CoordinateText {

// The number a coordinate field's text reads as, by the C library's strtod in the C locale: decimal or
// hexadecimal with optional sign and exponent, or inf, infinity and nan in any case. The text must be
// the number and nothing else (no blank before or after); a value that overflows, or underflows to
// zero, does not read.
std::optional<double> read(const QString& text);

// Trims the blanks (tab and the Unicode space separators, not line breaks) from both ends.
QString trimBlanks(const QString& text);

} // namespace corvalen::CoordinateText
