/*
 * Builds the message shown for a failed metadata read or write, naming the file without its
 * folder.
 */
#include "metadata/metadata_error.h"

#include <QFileInfo>

namespace corvalen {

// The message is made before the members exist, so text() is static and takes its inputs as
// arguments.
MetadataError::MetadataError(Kind kind, const QString& filePath)
    : UserError(text(kind, filePath)), m_kind(kind), m_filePath(filePath)
{
}

QString MetadataError::text(Kind kind, const QString& filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    switch (kind) {
    case Kind::unreadable: return QStringLiteral("Couldn't read ") + name + QStringLiteral(".");
    case Kind::unsupportedFormat: return name + QStringLiteral(" isn't a format Corvalen can stamp.");
    case Kind::writeFailed: return QStringLiteral("Couldn't write the date into ") + name + QStringLiteral(".");
    }
    return {};
}

} // namespace corvalen
