#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// A file of the application's own (settings, places, a folder's session) that could not be written;
// the old file is still whole. The message names the file and gives the system's reason.
class StoreWriteError : public UserError {
public:
    StoreWriteError(const QString& filePath, int errorNumber);

    const QString& filePath() const { return m_filePath; }
    int errorNumber() const { return m_errorNumber; }

private:
    QString m_filePath;
    int m_errorNumber;
};

} // namespace corvalen
