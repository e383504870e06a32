#pragma once

#include <QString>

#include <optional>

namespace corvalen {

// Asks the user for one existing folder. The application shows a directory dialog; tests answer
// with a fixed folder or none.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;

    // The chosen folder's absolute path, or none when the user cancelled. `message` says what the
    // folder is for.
    virtual std::optional<QString> chooseFolder(const QString& message) = 0;
};

} // namespace corvalen
