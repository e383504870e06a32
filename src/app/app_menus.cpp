/*
 * Builds the menu bar and keeps its items in step with the model. Triggered items either call the
 * model directly or run one of the callbacks handed in by the application. Model signals lead back
 * to refresh(), which sets enabled states and titles on items kept as members, so the menus must
 * be built before it first runs. The places list is rebuilt on its own signal, the recent folders
 * each time their submenu opens. The lookups by title read the live menus and keep no index.
 */
#include "app/app_menus.h"

#include "model/app_model.h"
#include "places/places_store.h"
#include "reviewprompt/review_prompt.h"
#include "theme/shortcuts.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace corvalen {

namespace {

constexpr int recentLimit = 8;
// Places beyond this number get no menu item: with 12 saved, the menu offers 1 to 9.
constexpr int placeLimit = 9;

} // namespace

AppMenus::AppMenus(AppModel& model, QMenuBar& bar, Commands commands, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_bar(bar)
    , m_commands(std::move(commands))
{
    // Each builder copies its callbacks out of m_commands, so later changes to that struct would
    // not reach items that add() has already connected.
    buildApplicationMenu();
    buildFileMenu();
    buildEditMenu();
    buildPhotoMenu();
    buildPlaceMenu();
    buildWindowMenu();
    buildHelpMenu();

    // Every signal here reports a change to something refresh() reads. A new condition in
    // refresh() needs its signal in this list, or the item goes stale.
    for (auto signal : {&AppModel::folderChanged, &AppModel::queueChanged, &AppModel::indexChanged,
                        &AppModel::isWorkingChanged, &AppModel::confirmingTrashChanged, &AppModel::placeChanged,
                        &AppModel::recentDatesChanged, &AppModel::editHistoryChanged})
        connect(&m_model, signal, this, &AppMenus::refresh);
    // The lists change only with these; moving between prints must not rebuild them.
    connect(&m_model, &AppModel::placesChanged, this, &AppMenus::fillPlaces);
    connect(&m_model, &AppModel::folderChanged, this, &AppMenus::refreshOpenRecent);
    refresh();
    refreshOpenRecent();
}

// Creates an item owned by the menu, with its own copy of the callback. The callback is called
// unchecked, so it must be set by the time the item is triggered. An empty shortcut leaves the
// item without a key.
QAction* AppMenus::add(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> run)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void AppMenus::buildApplicationMenu()
{
    // On Linux the application's own items sit in a first menu named after it; on macOS the roles move
    // them into the application menu.
    QMenu* menu = m_bar.addMenu(QStringLiteral("Corvalen"));
    add(menu, QStringLiteral("About Corvalen"), {}, m_commands.about)->setMenuRole(QAction::AboutRole);
    add(menu, QStringLiteral("Check for Updates\u2026"), {}, m_commands.checkForUpdates)
        ->setMenuRole(QAction::ApplicationSpecificRole);
    m_autoCheck = menu->addAction(QStringLiteral("Automatically Check for Updates"));
    m_autoCheck->setCheckable(true);
    m_autoCheck->setMenuRole(QAction::ApplicationSpecificRole);
    // This also fires when refresh() calls setChecked(). Comparing with the stored setting ends
    // that round: if the setting is already on and refresh() ticks the item, on equals the setting
    // and nothing is written back. A user's click differs from it and is passed on.
    connect(m_autoCheck, &QAction::toggled, this, [this](bool on) {
        if (m_commands.setAutoCheckEnabled && (!m_commands.autoCheckEnabled || m_commands.autoCheckEnabled() != on))
            m_commands.setAutoCheckEnabled(on);
    });
    menu->addSeparator();
    add(menu, QStringLiteral("Settings\u2026"), Shortcuts::settings(), m_commands.openSettings)
        ->setMenuRole(QAction::PreferencesRole);
    menu->addSeparator();
    add(menu, QStringLiteral("Quit Corvalen"), QKeySequence(Qt::CTRL | Qt::Key_Q), m_commands.quit)
        ->setMenuRole(QAction::QuitRole);
}

void AppMenus::buildFileMenu()
{
    QMenu* menu = m_bar.addMenu(QStringLiteral("File"));
    add(menu, QStringLiteral("Choose Folder\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        m_commands.showMain();
        m_model.chooseFolder();
    });
    m_openRecent = menu->addMenu(QStringLiteral("Open Recent"));
    connect(m_openRecent, &QMenu::aboutToShow, this, &AppMenus::fillOpenRecent);
}

void AppMenus::buildEditMenu()
{
    QMenu* menu = m_bar.addMenu(QStringLiteral("Edit"));
    m_undo = add(menu, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { m_model.undo(); });
    m_redo = add(menu, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { m_model.redo(); });
}

void AppMenus::buildPhotoMenu()
{
    QMenu* menu = m_bar.addMenu(QStringLiteral("Photo"));
    m_save = add(menu, QStringLiteral("Save and Next"), QKeySequence(Qt::Key_Return), [this] { m_model.saveAndNext(); });
    // Replaces the single shortcut given to add(), so the main Return key and the keypad's Enter
    // both save.
    m_save->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_skip = add(menu, QStringLiteral("Skip"), {}, [this] { m_model.skipAndNext(); });
    menu->addSeparator();
    m_previous = add(menu, QStringLiteral("Previous Photo"), Shortcuts::previousPhoto(),
                     [this] { m_model.goPrevious(); });
    m_next = add(menu, QStringLiteral("Next Photo"), Shortcuts::nextPhoto(),
                 [this] { m_model.goNext(); });
    menu->addSeparator();
    m_useLastDate = add(menu, QStringLiteral("Use Last Date"), Shortcuts::useLastDate(),
                        [this] { m_model.useLastDate(); });
    m_turnRight = add(menu, QStringLiteral("Turn Right"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { m_model.rotateRight(); });
    m_turnLeft = add(menu, QStringLiteral("Turn Left"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                     [this] { m_model.rotateLeft(); });
    menu->addSeparator();
    // Only raises the confirmation. While it is up, canAct() is false and the photo commands are
    // disabled.
    m_trash = add(menu, QStringLiteral("Move to Trash\u2026"), Shortcuts::moveToTrash(),
                  [this] { m_model.setConfirmingTrash(true); });
}

void AppMenus::buildPlaceMenu()
{
    m_place = m_bar.addMenu(QStringLiteral("Place"));
    // Filling at once also creates the Clear Place item, which refresh() uses without a null
    // check.
    fillPlaces();
}

void AppMenus::buildWindowMenu()
{
    QMenu* menu = m_bar.addMenu(QStringLiteral("Window"));
    add(menu, QStringLiteral("Show Corvalen"), QKeySequence(Qt::CTRL | Qt::Key_0), m_commands.showMain);
}

void AppMenus::buildHelpMenu()
{
    QMenu* menu = m_bar.addMenu(QStringLiteral("Help"));
    // Set once here; refresh() does not look at hasWebsite again.
    add(menu, QStringLiteral("Corvalen Help"), {}, m_commands.openHelp)->setEnabled(m_commands.hasWebsite);
    add(menu, ReviewPrompt::menuItem, {}, m_commands.writeReview)->setEnabled(m_commands.hasWebsite);
}

void AppMenus::fillOpenRecent()
{
    m_openRecent->clear();
    const QStringList folders = m_model.recentFolders().mid(0, recentLimit);
    for (const QString& folder : folders) {
        // The title shows only the last part of the path, so the full path travels in the item's
        // data and in the handler.
        QAction* item = m_openRecent->addAction(QFileInfo(folder).fileName());
        item->setData(folder);
        connect(item, &QAction::triggered, this, [this, folder] {
            m_commands.showMain();
            m_model.open(folder, true);
        });
    }
}

void AppMenus::fillPlaces()
{
    // Clearing deletes the menu's own items, Clear Place among them. m_clearPlace dangles until it
    // is assigned again below, so refresh() must not run in between.
    m_place->clear();
    const QList<SavedPlace>& places = m_model.places().places();
    // Numbers start at 1 while the list starts at 0: item 9 shows places.at(8), and
    // applySavedPlace() is given 9.
    for (int number = 1; number <= std::min<int>(placeLimit, int(places.size())); ++number) {
        QAction* item = m_place->addAction(QStringLiteral("%1  %2").arg(number).arg(places.at(number - 1).name));
        connect(item, &QAction::triggered, this, [this, number] { m_model.applySavedPlace(number); });
    }
    if (places.isEmpty())
        m_place->addAction(QStringLiteral("No Saved Places"))->setEnabled(false);
    m_place->addSeparator();
    m_clearPlace = m_place->addAction(QStringLiteral("Clear Place"));
    connect(m_clearPlace, &QAction::triggered, this, [this] { m_model.clearPlace(); });
    // The new item starts out enabled, and a change of the places list does not run refresh(), so
    // its state is set here too.
    m_clearPlace->setEnabled(m_model.place().has_value());
}

void AppMenus::refreshOpenRecent()
{
    // Listing the recent folders checks each one on disk: once a folder change, not once a move.
    m_openRecent->setEnabled(!m_model.recentFolders().isEmpty());
}

bool AppMenus::canAct() const
{
    return m_model.currentPair().has_value() && !m_model.isWorking() && !m_model.confirmingTrash();
}

void AppMenus::refresh()
{
    const bool act = canAct();
    for (QAction* item : {m_save, m_skip, m_turnRight, m_turnLeft, m_trash})
        item->setEnabled(act);
    // Undo and redo need no current pair, unlike the items above; they wait only for running work.
    m_undo->setEnabled(m_model.canUndo() && !m_model.isWorking());
    m_redo->setEnabled(m_model.canRedo() && !m_model.isWorking());
    m_previous->setEnabled(m_model.count() > 0);
    m_next->setEnabled(m_model.count() > 0);
    const std::optional<PartialDate> last = m_model.lastSavedDate();
    // action() compares current titles, so once a date has been saved this item is no longer found
    // as "Use Last Date".
    m_useLastDate->setText(last ? QStringLiteral("Use ") + last->shortDisplayString() : QStringLiteral("Use Last Date"));
    m_useLastDate->setEnabled(last.has_value());
    m_clearPlace->setEnabled(m_model.place().has_value());
    if (m_commands.autoCheckEnabled)
        m_autoCheck->setChecked(m_commands.autoCheckEnabled());
}

// Looks at the direct items of each top menu, not at submenus. Ctrl+Z is included; plain Return
// and Enter are left out.
QList<QKeySequence> AppMenus::modifiedShortcuts() const
{
    QList<QKeySequence> shortcuts;
    for (QAction* top : m_bar.actions()) {
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            for (const QKeySequence& shortcut : item->shortcuts()) {
                // The empty check comes first because an empty sequence has no first key to read.
                if (!shortcut.isEmpty() && shortcut[0].keyboardModifiers() != Qt::NoModifier)
                    shortcuts.append(shortcut);
            }
        }
    }
    return shortcuts;
}

QMenu* AppMenus::menu(const QString& title) const
{
    for (QAction* top : m_bar.actions()) {
        if (top->menu() && top->text() == title)
            return top->menu();
    }
    return nullptr;
}

// Searches the menus in bar order, one submenu deep, and returns the first exact match, including
// any ellipsis in the title. Recent folders are found only once their submenu has been filled.
QAction* AppMenus::action(const QString& title) const
{
    for (QAction* top : m_bar.actions()) {
        if (!top->menu())
            continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->text() == title)
                return item;
            if (item->menu()) {
                for (QAction* sub : item->menu()->actions())
                    if (sub->text() == title)
                        return sub;
            }
        }
    }
    return nullptr;
}

} // namespace corvalen
