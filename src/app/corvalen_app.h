#pragma once

#include "updater/updater_model.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvalen {

class AppMenus;
class AppModel;
class DefaultsStore;
class DefaultsReviewPromptStore;
class FileDialogFolderChooser;
class MainWindow;
class PlaceSearching;
class PlacesStore;
class ReviewPromptCenter;
class SettingsWindow;



// The application: one model, one review prompt, the main window with its menus and the settings
// window, for the whole run. Closing the main window ends the application.
class CorvalenApp : public QObject {
    Q_OBJECT
public:
    // The stores and the searcher must outlive the application; the updater's configuration and the
    // maker's web site are the build's own unless given (an empty host: no help or review pages).
    CorvalenApp(DefaultsStore& defaults, PlacesStore& places, PlaceSearching& search,
                std::unique_ptr<UpdaterModel> updater = nullptr, QObject* parent = nullptr,
                std::optional<QString> websiteHost = std::nullopt);
    ~CorvalenApp() override;

    AppModel& model() { return *m_model; }
    MainWindow& mainWindow() { return *m_mainWindow; }
    SettingsWindow& settingsWindow();
    AppMenus& menus() { return *m_menus; }
    ReviewPromptCenter& reviewPrompt() { return *m_reviewPrompt; }
    UpdaterModel& updater() { return *m_updater; }

    // Shows the main window, or brings it to the front.
    void showMain();
    void openSettings();

    // What closing the main window does: quits the application unless replaced (tests record it).
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

    // The help page on the maker's web site; empty when there is none.
    QString helpPageAddress() const;

private:
    void restorePaintingThreads();
    void openHelp();
    void showAbout();

    DefaultsStore& m_defaults;
    QString m_websiteHost;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<UpdaterModel> m_updater;
    std::unique_ptr<DefaultsReviewPromptStore> m_reviewCounters;
    std::unique_ptr<ReviewPromptCenter> m_reviewPrompt;
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<FileDialogFolderChooser> m_chooser;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    AppMenus* m_menus = nullptr;
    std::function<void()> m_quit = [] { QCoreApplication::quit(); };
    int m_paintingThreads = 0;
};

} // namespace corvalen
