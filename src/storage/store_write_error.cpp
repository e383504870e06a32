/*
 * Builds the message from the file's name without its folder; the full path and error number stay
 * readable separately.
 */
#include "storage/store_write_error.h"

#include <QFileInfo>
#include <QtGlobal>

namespace corvalen {

StoreWriteError::StoreWriteError(const QString& filePath, int errorNumber)
    : UserError(QStringLiteral("Couldn't save %1: %2.").arg(QFileInfo(filePath).fileName(), qt_error_string(errorNumber)))
    , m_filePath(filePath)
    , m_errorNumber(errorNumber)
{
}

} // namespace corvalen
