#pragma once

#include <QString>

#include <optional>

namespace corvalen {

// Why a coded value could not be read back. Decoders of this folder return std::optional and, when
// handed a DecodeError, fill it on failure; they never throw.
struct DecodeError {
    QString key;         // the member that failed, e.g. "date"
    QString description; // e.g. "not a date"

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// Records why decoding failed, when asked, and gives the failed result.
template <typename T>
std::optional<T> decodeFailure(DecodeError* error, const QString& key, const QString& description)
{
    if (error)
        *error = {key, description};
    return std::nullopt;
}

} // namespace corvalen
