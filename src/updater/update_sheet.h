#pragma once

#include "updater/updater_model.h"

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvalen {

class ThemeText;

// The window-modal sheet that shows the updater's phase, with one layout a phase and the buttons that
// call the model. It keeps no state of its own and cannot be dismissed by Escape or the window's close
// button: it goes when the phase leaves the visible ones.
//
//     UpdateSheet::attach(UpdaterModel::shared(), mainWindow);   // shown while sheetVisible holds
class UpdateSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;

    UpdateSheet(UpdaterModel& updater, QWidget* parentWindow);

    // Opens a sheet on the window whenever the updater's sheetVisible turns true, and closes it when it
    // turns false; opens one at once when it already holds. The connection lives as long as the window.
    static void attach(UpdaterModel& updater, QWidget* window);

    // The download's size lines: "%.1f MB" of the size in mebibytes, and "<done> of <total>".
    static QString sizeText(qint64 bytes);
    static QString progressText(double fraction, qint64 sizeBytes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow(const UpdaterModel::Phase& phase);
    void rebuild(const UpdaterModel::Phase& phase);
    void clear();
    void addHeading(const QString& text);
    ThemeText* addText(const QString& text, bool primary);
    void addNotes(const QString& notes);
    QPushButton* addButton(QHBoxLayout* row, const QString& title, bool isDefault);
    QHBoxLayout* addButtonsRow();
    void fitHeight();

    UpdaterModel& m_updater;
    QVBoxLayout* m_rows;
    UpdaterModel::Phase m_shown;
    QPointer<QProgressBar> m_progress;
    QPointer<ThemeText> m_progressLine;
    bool m_closing = false;
};

} // namespace corvalen
