#pragma once

#include <QString>

namespace corvalen {

// Why a coded value could not be read back. Decoders of this folder return std::optional and, when
// handed a DecodeError, fill it on failure; they never throw.
struct DecodeError {
    QString key;         // the member that failed, e.g. "date"
    QString description; // e.g. "not a date"

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

} // namespace corvalen
