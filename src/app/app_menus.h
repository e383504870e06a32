#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace corvalen {

class AppModel;

// Every menu command with its shortcut, its disabled condition and its changing title, following the
// model's state. The commands that open a window go through the given callbacks.
class AppMenus : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> showMain;
        std::function<void()> openSettings;
        std::function<void()> about;
        std::function<void()> quit;
        std::function<void()> checkForUpdates;
        std::function<bool()> autoCheckEnabled;
        std::function<void(bool)> setAutoCheckEnabled;
        std::function<void()> openHelp;
        std::function<void()> writeReview;
        // The help and review pages live on the maker's web site; without one their items are disabled.
        bool hasWebsite = false;
    };

    AppMenus(AppModel& model, QMenuBar& bar, Commands commands, QObject* parent = nullptr);

    // The item of a menu with this title ("Save and Next"), or none.
    QAction* action(const QString& title) const;
    QMenu* menu(const QString& title) const;
    // Brings every item's state and title in line with the model now.
    void refresh();
    // The shortcuts that carry a modifier key.
    QList<QKeySequence> modifiedShortcuts() const;

private:
    QAction* add(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> run);
    void buildApplicationMenu();
    void buildFileMenu();
    void buildEditMenu();
    void buildPhotoMenu();
    void buildPlaceMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    void fillOpenRecent();
    void fillPlaces();
    void refreshOpenRecent();
    bool canAct() const;

    AppModel& m_model;
    QMenuBar& m_bar;
    Commands m_commands;
    QMenu* m_openRecent = nullptr;
    QMenu* m_place = nullptr;
    QAction* m_autoCheck = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_save = nullptr;
    QAction* m_skip = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_useLastDate = nullptr;
    QAction* m_turnRight = nullptr;
    QAction* m_turnLeft = nullptr;
    QAction* m_trash = nullptr;
    QAction* m_clearPlace = nullptr;
};

} // namespace corvalen
