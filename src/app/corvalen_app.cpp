#include "app/corvalen_app.h"

#include "app/after_first_frame.h"
#include "app/app_menus.h"
#include "defaults/defaults.h"
#include "mainwindow/file_dialog_folder_chooser.h"
#include "mainwindow/main_window.h"
#include "model/app_model.h"
#include "reviewprompt/defaults_review_prompt_store.h"
#include "reviewprompt/review_prompt.h"
#include "reviewprompt/review_prompt_center.h"
#include "settings/settings_window.h"
#include "updater/update_sheet.h"
#include "updater/updater_model.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QThreadPool>
#include <QUrl>

#include <utility>

// Resources of a static library are registered by hand, outside any namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace corvalen {

CorvalenApp::CorvalenApp(DefaultsStore& defaults, PlacesStore& places, PlaceSearching& search,
                         std::unique_ptr<UpdaterModel> updater, QObject* parent,
                         std::optional<QString> websiteHost)
    : QObject(parent)
    , m_defaults(defaults)
    , m_websiteHost(websiteHost.value_or(ReviewPrompt::websiteHost()))
    , m_updater(updater ? std::move(updater) : std::make_unique<UpdaterModel>(defaults))
{
    // Qt's painter splits each tall fill over the global thread pool, which would start a thread for each
    // core inside the first frame just to fill its backgrounds and hairlines. One does until it is up.
    QThreadPool* painting = QThreadPool::globalInstance();
    m_paintingThreads = painting->maxThreadCount();
    painting->setMaxThreadCount(1);

    // The last folder is read while the window is built.
    m_model = std::make_unique<AppModel>(defaults, places, nullptr, search, AppModel::Recognizers{},
                                         AppModel::Reopening::inBackground);
    m_reviewCounters = std::make_unique<DefaultsReviewPromptStore>(defaults);
    m_reviewPrompt = std::make_unique<ReviewPromptCenter>(*m_reviewCounters, nullptr, std::nullopt, m_websiteHost);
    connect(m_model.get(), &AppModel::photoSaved, m_reviewPrompt.get(), &ReviewPromptCenter::recordPhoto);

    // The menus first: they need no fonts, which the window's first measure waits for.
    auto* bar = new QMenuBar;
    AppMenus::Commands commands;
    commands.showMain = [this] { showMain(); };
    commands.openSettings = [this] { openSettings(); };
    commands.about = [this] { showAbout(); };
    commands.quit = [this] { m_mainWindow->close(); };
    commands.openHelp = [this] { openHelp(); };
    commands.checkForUpdates = [this] { m_updater->checkManually(); };
    commands.autoCheckEnabled = [this] { return m_updater->autoCheckEnabled(); };
    commands.setAutoCheckEnabled = [this](bool on) { m_updater->setAutoCheckEnabled(on); };
    commands.writeReview = [this] { ReviewPromptCenter::openFromMenu(m_websiteHost); };
    commands.hasWebsite = !m_websiteHost.isEmpty();
    m_menus = new AppMenus(*m_model, *bar, std::move(commands), this);
    m_mainWindow = std::make_unique<MainWindow>(*m_model, *m_reviewPrompt, Defaults::readMapTileURL(defaults));
    m_mainWindow->setMenuBar(bar);
    // The icon loads Qt's SVG icon engine, and Qt SVG with it: that waits until the window is up.
    afterFirstFrame(*m_mainWindow, [this, model = m_model.get(), window = m_mainWindow.get()] {
        restorePaintingThreads();
        initAppResources();
        window->setWindowIcon(QIcon(QStringLiteral(":/corvalen/corvalen.svg")));
        model->startBackgroundWork();
    });
    m_chooser = std::make_unique<FileDialogFolderChooser>(m_mainWindow.get());
    m_model->setFolderChooser(m_chooser.get());
    connect(m_mainWindow.get(), &MainWindow::settingsRequested, this, [this] { openSettings(); });
    // Each showing of the window runs the launch check, which decides itself whether one is due.
    connect(m_mainWindow.get(), &MainWindow::shown, m_updater.get(), &UpdaterModel::autoCheckAtLaunch);
    UpdateSheet::attach(*m_updater, m_mainWindow.get());
    // On Linux the menus live in the window: a process without it could not be reached again.
    connect(m_mainWindow.get(), &MainWindow::closed, this, [this] {
        if (m_settingsWindow)
            m_settingsWindow->close();
        m_quit();
    });

    m_mainWindow->setMenuShortcuts(m_menus->modifiedShortcuts());
    connect(m_updater.get(), &UpdaterModel::autoCheckEnabledChanged, m_menus, &AppMenus::refresh);
    m_model->finishReopening();
}

CorvalenApp::~CorvalenApp()
{
    restorePaintingThreads();
    // The windows bind the model: they go first.
    m_settingsWindow.reset();
    m_mainWindow.reset();
}

void CorvalenApp::restorePaintingThreads()
{
    if (const int threads = std::exchange(m_paintingThreads, 0); threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

SettingsWindow& CorvalenApp::settingsWindow()
{
    if (!m_settingsWindow)
        m_settingsWindow = std::make_unique<SettingsWindow>(*m_model, SettingsTab::pairing, m_mainWindow.get());
    return *m_settingsWindow;
}

void CorvalenApp::showMain()
{
    if (m_mainWindow->isMinimized())
        m_mainWindow->showNormal();
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void CorvalenApp::openSettings()
{
    settingsWindow().present(SettingsTab::pairing);
}

QString CorvalenApp::helpPageAddress() const
{
    if (m_websiteHost.isEmpty())
        return QString();
    return QStringLiteral("https://") + m_websiteHost + QStringLiteral("/corvalen/help/");
}

void CorvalenApp::openHelp()
{
    const QString address = helpPageAddress();
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void CorvalenApp::showAbout()
{
    QMessageBox::about(m_mainWindow.get(), QStringLiteral("About Corvalen"),
                       QStringLiteral("Corvalen %1").arg(QCoreApplication::applicationVersion()));
}

} // namespace corvalen
