#pragma once

#include "model/folder_chooser.h"

#include <QPointer>
#include <QWidget>

namespace corvalen {

// The application's folder chooser: a modal directory dialog over the given window, with the accept
// button labelled "Choose" and the caller's message shown in the dialog.
class FileDialogFolderChooser final : public FolderChooser {
public:
    explicit FileDialogFolderChooser(QWidget* window = nullptr);

    std::optional<QString> chooseFolder(const QString& message) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace corvalen
