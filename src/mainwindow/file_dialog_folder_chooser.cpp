/*
 * Runs a directory dialog in its own event loop, so the caller waits until the user accepts or
 * cancels; cancelling gives no folder.
 */
#include "mainwindow/file_dialog_folder_chooser.h"

#include <QFileDialog>

namespace corvalen {

FileDialogFolderChooser::FileDialogFolderChooser(QWidget* window)
    : m_window(window)
{
}

std::optional<QString> FileDialogFolderChooser::chooseFolder(const QString& message)
{
    // m_window becomes null when the window is destroyed, and the dialog then opens without a
    // parent.
    QFileDialog dialog(m_window, message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace corvalen
