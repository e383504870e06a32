/*
 * Asks for one folder in a modal dialog and returns its path, or nothing when the dialog is
 * cancelled.
 */
#include "mainwindow/file_dialog_folder_chooser.h"

#include <QApplication>
#include <QFileDialog>

namespace corvalen {

FileDialogFolderChooser::FileDialogFolderChooser(QWidget* window)
    : m_window(window)
{
}

QWidget* FileDialogFolderChooser::owner() const
{
    // Over any other window it would bury that window behind the one it belongs to.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Null once that window has been deleted, since m_window is a QPointer; the dialog then opens
    // without a parent.
    return m_window;
}

std::optional<QString> FileDialogFolderChooser::chooseFolder(const QString& message)
{
    QFileDialog dialog(owner(), message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    // Blocks in a nested event loop until the dialog is closed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace corvalen
