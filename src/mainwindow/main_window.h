#pragma once

#include "panels/rail_focus.h"
#include "values/print_side.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <optional>

#include <QMessageBox>
class QStackedWidget;
class QVariantAnimation;

namespace corvalen {

class AppModel;
class KeyMonitor;
class PrintTable;
class ReviewPromptCenter;
class SideRail;
namespace KeyRules { struct Action; struct Input; }

// The main window: the welcome screen while no folder is open, the empty-folder screen while the folder
// holds no photos, and otherwise the review (header, stage, filmstrip and the side rail). It owns the
// rail's focus, the trash confirmation, the bare keys, the lift of a print side, and tells the review
// prompt about quiet moments.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class Screen { welcome, emptyFolder, review };

    MainWindow(AppModel& model, ReviewPromptCenter& reviewPrompt, const QString& tileURL, QWidget* parent = nullptr);
    ~MainWindow() override;

    RailFocus& focus() { return m_focus; }
    Screen screen() const;
    void setVisible(bool visible) override;
    SideRail* rail() const { return m_rail; }
    QMessageBox* trashAlert() const { return m_trashAlert; }

    void releaseFocus();
    void setMenuShortcuts(const QList<QKeySequence>& shortcuts);
    void setLift(std::optional<PrintSide> side);

Q_SIGNALS:
    void settingsRequested();
    // The window came on screen (each time).
    void shown();
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeReview(const QString& tileURL);
    void chooseScreen();
    Screen chosenScreen() const;
    void showChosenScreen();
    void buildScreen(Screen screen);
    void showTitle();
    void showTrashAlert();
    void afterPanelLoad();
    void focusAfterLoad();
    void userReleasesFocus();
    void checkQuietMoment();
    bool isQuiet() const;
    KeyRules::Input readKey(const QKeyEvent& event) const;
    void perform(const KeyRules::Action& action);

    AppModel& m_model;
    ReviewPromptCenter& m_reviewPrompt;
    RailFocus m_focus;
    QStackedWidget* m_screens = nullptr;
    QSet<int> m_built;
    bool m_screenPending = false;
    SideRail* m_rail = nullptr;
    PrintTable* m_printTable = nullptr;
    KeyMonitor* m_keys = nullptr;
    QPointer<QMessageBox> m_trashAlert;
    QVariantAnimation* m_liftAnimation = nullptr;
    // The user let go of the rail's focus (Escape, a click on the background): browsing keeps it so,
    // until an action, a Tab or a field takes it again.
    bool m_focusReleased = false;
    // A panel load came while the window was not active; its focus waits for the activation.
    bool m_focusWhenActive = false;
    bool m_wasQuiet = false;
    bool m_shown = false;
};

} // namespace corvalen
