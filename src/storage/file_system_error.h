#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// A file-system operation that failed; the message is the system's own description (strerror).
class FileSystemError : public UserError {
public:
    FileSystemError(int errorNumber, const QString& filePath);

    int errorNumber() const { return m_errorNumber; }
    QString filePath() const { return m_filePath; }

private:
    int m_errorNumber;
    QString m_filePath;
};

} // namespace corvalen
