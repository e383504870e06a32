#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// A metadata read or write that failed for one of the user's files (never a scratch file); the
// message names the file.
class MetadataError : public UserError {
public:
    enum class Kind {
        unreadable,        // "Couldn't read NAME."
        unsupportedFormat, // "NAME isn't a format Corvalen can stamp."
        writeFailed,       // "Couldn't write the date into NAME."
    };

    // A failure of the system's gives its error number: the message then ends with its description
    // ("Couldn't write the date into NAME: No space left on device.").
    MetadataError(Kind kind, const QString& filePath, int errorNumber = 0);

    Kind kind() const { return m_kind; }
    // The absolute path of the user's file.
    QString filePath() const { return m_filePath; }

    friend bool operator==(const MetadataError& a, const MetadataError& b)
    {
        return a.m_kind == b.m_kind && a.m_filePath == b.m_filePath;
    }

private:
    static QString text(Kind kind, const QString& filePath, int errorNumber);

    Kind m_kind;
    QString m_filePath;
};

} // namespace corvalen
