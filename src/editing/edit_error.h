#pragma once

#include "values/user_error.h"

#include <QString>

namespace corvalen {

// The edit engine's own refusals; the message is shown to the user as it is.
class EditError : public UserError {
public:
    enum class Kind {
        trashFailed,               // "Couldn't move NAME to the Trash." (": REASON." with a reason)
        destinationMissing,        // "Choose a folder to write copies into, in Settings."
        destinationIsSourceFolder, // "The copies folder has to be somewhere other than ..."
        fileChanged,               // "NAME has changed since it was saved, so it was left as it is."
    };

    // The file path is that of the file that could not be trashed or has changed; empty for the others.
    // A reason (the system's description) is added to the message of a failed trash.
    explicit EditError(Kind kind, const QString& filePath = QString(), const QString& reason = QString());

    Kind kind() const { return m_kind; }
    QString filePath() const { return m_filePath; }

    friend bool operator==(const EditError& a, const EditError& b)
    {
        return a.m_kind == b.m_kind && a.m_filePath == b.m_filePath;
    }

private:
    static QString describe(Kind kind, const QString& filePath, const QString& reason);

    Kind m_kind;
    QString m_filePath;
};

} // namespace corvalen
