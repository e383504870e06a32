#pragma once

#include "model/folder_chooser.h"

#include <QPointer>
#include <QWidget>

namespace corvalen {

// The application's folder chooser: a modal directory dialog, with the accept button labelled "Choose"
// and the caller's message shown in the dialog. It belongs to the window it was asked from (the
// settings window for the copies folder), and to the given window when none of ours is active.
class FileDialogFolderChooser final : public FolderChooser {
public:
    explicit FileDialogFolderChooser(QWidget* window = nullptr);

    std::optional<QString> chooseFolder(const QString& message) override;

    // The window the next dialog belongs to.
    QWidget* owner() const;

private:
    QPointer<QWidget> m_window;
};

} // namespace corvalen
