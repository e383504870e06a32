/*
 * Turns an error number into the user's message, keeping number and path alongside.
 */
#include "storage/file_system_error.h"

#include <QtGlobal>

namespace corvalen {

FileSystemError::FileSystemError(int errorNumber, const QString& filePath)
    : UserError(qt_error_string(errorNumber)), m_errorNumber(errorNumber), m_filePath(filePath)
{
}

} // namespace corvalen
