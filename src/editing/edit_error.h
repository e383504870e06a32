#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// The edit engine's own refusals; the message is shown to the user as it is.
class EditError : public UserError {
public:
    enum class Kind {
        trashFailed,               // "Couldn't move NAME to the Trash."
        destinationMissing,        // "Choose a folder to write copies into, in Settings."
        destinationIsSourceFolder, // "The copies folder has to be somewhere other than ..."
    };

    // The file path is that of the file that could not be trashed; empty for the other kinds.
    explicit EditError(Kind kind, const QString& filePath = QString());

    Kind kind() const { return m_kind; }
    QString filePath() const { return m_filePath; }

    friend bool operator==(const EditError& a, const EditError& b)
    {
        return a.m_kind == b.m_kind && a.m_filePath == b.m_filePath;
    }

private:
    static QString describe(Kind kind, const QString& filePath);

    Kind m_kind;
    QString m_filePath;
};

} // namespace corvalen
