/*
 * Composes the user-facing sentence for a failed metadata read or write while the base class is
 * being constructed, so the text may depend on nothing but the constructor's arguments.
 */
#include "metadata/metadata_error.h"

#include <QFileInfo>

namespace corvalen {

MetadataError::MetadataError(Kind kind, const QString& filePath, int errorNumber)
    : UserError(text(kind, filePath, errorNumber)), m_kind(kind), m_filePath(filePath)
{
}

QString MetadataError::text(Kind kind, const QString& filePath, int errorNumber)
{
    const QString name = QFileInfo(filePath).fileName();
    const QString reason = errorNumber != 0 ? QStringLiteral(": ") + qt_error_string(errorNumber) : QString();
    switch (kind) {
    case Kind::unreadable: return QStringLiteral("Couldn't read ") + name + reason + QStringLiteral(".");
    // The reason is left out here, even when an error number came with it.
    case Kind::unsupportedFormat: return name + QStringLiteral(" isn't a format Corvalen can stamp.");
    case Kind::writeFailed: return QStringLiteral("Couldn't write the date into ") + name + reason + QStringLiteral(".");
    }
    return {};
}

} // namespace corvalen
