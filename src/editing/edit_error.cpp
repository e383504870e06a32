/*
 * Builds the sentence the user reads for each kind of refusal; the constructor hands it to
 * UserError and keeps the kind and path separately, so equality ignores the reason.
 */
#include "editing/edit_error.h"

#include <QFileInfo>

namespace corvalen {

EditError::EditError(Kind kind, const QString& filePath, const QString& reason)
    : UserError(describe(kind, filePath, reason)), m_kind(kind), m_filePath(filePath)
{
}

QString EditError::describe(Kind kind, const QString& filePath, const QString& reason)
{
    switch (kind) {
    case Kind::trashFailed:
        // Shows only the file name: for /a/b.jpg and an empty reason the text is "Couldn't move
        // b.jpg to the Trash."
        return QStringLiteral("Couldn't move ") + QFileInfo(filePath).fileName() + QStringLiteral(" to the Trash")
               + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + u'.';
    case Kind::destinationMissing:
        return QStringLiteral("Choose a folder to write copies into, in Settings.");
    case Kind::destinationIsSourceFolder:
        return QStringLiteral("The copies folder has to be somewhere other than the folder you're working through.");
    case Kind::fileChanged:
        return QFileInfo(filePath).fileName()
               + QStringLiteral(" has changed since it was saved, so it was left as it is.");
    }
    return {};
}

} // namespace corvalen
