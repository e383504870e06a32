/*
 * Turns each kind of refusal into the sentence the user reads, built once at construction and
 * handed to UserError as its message.
 */
#include "editing/edit_error.h"

#include <QFileInfo>

namespace corvalen {

EditError::EditError(Kind kind, const QString& filePath)
    : UserError(describe(kind, filePath)), m_kind(kind), m_filePath(filePath)
{
}

QString EditError::describe(Kind kind, const QString& filePath)
{
    switch (kind) {
    case Kind::trashFailed:
        return QStringLiteral("Couldn't move ") + QFileInfo(filePath).fileName() + QStringLiteral(" to the Trash.");
    case Kind::destinationMissing:
        return QStringLiteral("Choose a folder to write copies into, in Settings.");
    case Kind::destinationIsSourceFolder:
        return QStringLiteral("The copies folder has to be somewhere other than the folder you're working through.");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about an unhandled kind.
    return {};
}

} // namespace corvalen
