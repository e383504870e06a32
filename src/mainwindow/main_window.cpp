/*
 * Builds the main window and connects the model's signals to its stacked screens, keyboard focus,
 * trash question and review prompt. Keys take another path: KeyMonitor asks readKey() for a
 * snapshot, KeyRules decides, and perform() carries the action out. Three flags carry decisions
 * from one event to a later one: m_screenPending puts off the choice of screen while the window is
 * hidden, m_focusWhenActive puts off the focus until the window is active, and m_focusReleased
 * stops a load from taking the focus back after the user let it go.
 */
#include "mainwindow/main_window.h"

#include "mainwindow/key_monitor.h"
#include "mainwindow/key_rules.h"
#include "mainwindow/side_rail.h"
#include "mainwindow/stage_area.h"
#include "mainwindow/window_fit.h"
#include "model/app_model.h"
#include "panels/place_panel.h"
#include "reviewprompt/review_prompt_center.h"
#include "settings/divider.h"
#include "stage/empty_folder_view.h"
#include "stage/filmstrip.h"
#include "stage/header_bar.h"
#include "stage/print_table.h"
#include "stage/welcome_view.h"
#include "theme/theme.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace corvalen {

namespace {

const QString trashTitle = QStringLiteral("Move this photo to the Trash?");
const QString trashMessage = QStringLiteral("The scan goes to the Trash with its back. Undo puts them both back.");

} // namespace

MainWindow::MainWindow(AppModel& model, ReviewPromptCenter& reviewPrompt, const QString& tileURL, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_reviewPrompt(reviewPrompt)
{
    setObjectName("main");
    setMinimumSize(int(Theme::windowMinWidth), int(Theme::windowMinHeight));
    resize(1200, 760);
    WindowFit::fitOnScreen(*this);

    // The welcome and empty-folder screens are built when first chosen: a reopened folder's first
    // frame need not lay out (and load the fonts of) screens it does not show.
    m_screens = new QStackedWidget;
    // Screen values are cast to stack indexes, so the pages must keep the enum's order. The two
    // empty widgets hold their places until buildScreen() swaps them.
    m_screens->addWidget(new QWidget);
    m_screens->addWidget(new QWidget);
    m_screens->addWidget(makeReview(tileURL));
    setCentralWidget(m_screens);

    m_keys = new KeyMonitor(
        *this, [this](const QKeyEvent& event) { return readKey(event); },
        [this](const KeyRules::Action& action) { perform(action); }, this);

    connect(&m_model, &AppModel::folderChanged, this, &MainWindow::chooseScreen);
    connect(&m_model, &AppModel::queueChanged, this, &MainWindow::chooseScreen);
    connect(&m_model, &AppModel::folderChanged, this, &MainWindow::showTitle);
    connect(&m_model, &AppModel::confirmingTrashChanged, this, &MainWindow::showTrashAlert);
    // The model signals a load before it sets the loaded print's values.
    connect(&m_model, &AppModel::panelSerialChanged, this, &MainWindow::afterPanelLoad, Qt::QueuedConnection);
    // Everything but browsing brings the focus back to Year at the next load: an action (which also
    // changes the history or the images), a new folder, or a field taking the focus.
    for (auto signal : {&AppModel::editHistoryChanged, &AppModel::imageSerialChanged, &AppModel::isWorkingChanged})
        connect(&m_model, signal, this, [this] { m_focusReleased = false; });
    // Any change of field settles the focus, so a load still waiting for the window's activation
    // no longer moves it.
    connect(&m_focus, &RailFocus::fieldChanged, this, [this] {
        m_focusWhenActive = false;
        // A cleared field must leave the flag alone, because userReleasesFocus() itself clears the
        // field.
        if (m_focus.field())
            m_focusReleased = false;
    });
    for (auto signal : {&AppModel::folderChanged, &AppModel::queueChanged, &AppModel::sessionChanged,
                        &AppModel::isWorkingChanged})
        connect(&m_model, signal, this, &MainWindow::checkQuietMoment);
    // The window is still hidden here, so this only marks the choice as pending; setVisible()
    // makes it.
    chooseScreen();
    showTitle();
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::makeReview(const QString& tileURL)
{
    // The stage first: most of it measures no text, so it is built while the font database may still
    // be setting up.
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    m_printTable = new PrintTable(m_model);
    connect(m_printTable, &PrintTable::liftRequested, this, &MainWindow::setLift);
    auto* stage = new StageArea(m_printTable);
    connect(stage, &StageArea::backgroundClicked, this, &MainWindow::userReleasesFocus);
    column->addWidget(stage, 1);
    column->addWidget(new Divider);
    column->addWidget(new Filmstrip(m_model));
    body->addLayout(column, 1);
    body->addWidget(new Divider(Qt::Vertical));

    auto* review = new QWidget;
    auto* layout = new QVBoxLayout(review);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new HeaderBar(m_model);
    connect(header, &HeaderBar::settingsRequested, this, &MainWindow::settingsRequested);
    layout->addWidget(header);
    layout->addWidget(new Divider);

    m_rail = new SideRail(m_model, m_focus, tileURL);
    connect(m_rail, &SideRail::backgroundClicked, this, &MainWindow::userReleasesFocus);
    body->addWidget(m_rail);
    // The widgets placed in body get review as their parent here, when body joins a layout that
    // has one.
    layout->addLayout(body, 1);
    return review;
}

MainWindow::Screen MainWindow::screen() const
{
    // While a choice is pending the stack still shows an older page, so the answer comes from the
    // model instead.
    return m_screenPending ? chosenScreen() : Screen(m_screens->currentIndex());
}

MainWindow::Screen MainWindow::chosenScreen() const
{
    return !m_model.folder() ? Screen::welcome : m_model.count() == 0 ? Screen::emptyFolder : Screen::review;
}

void MainWindow::chooseScreen()
{
    // A hidden window chooses when it is shown: a folder opened before then would otherwise build and
    // lay out each screen it passes through (welcome, then empty while the queue is being set).
    m_screenPending = !isVisible();
    if (!m_screenPending)
        showChosenScreen();
}

void MainWindow::showChosenScreen()
{
    const Screen chosen = chosenScreen();
    buildScreen(chosen);
    m_screens->setCurrentIndex(int(chosen));
}

void MainWindow::setVisible(bool visible)
{
    // The page is chosen before the base class shows the window, so the first frame already has
    // the right one. The exchange clears the flag, and a later show without a change in between
    // chooses nothing.
    if (visible && std::exchange(m_screenPending, false))
        showChosenScreen();
    QMainWindow::setVisible(visible);
}

void MainWindow::buildScreen(Screen screen)
{
    const int index = int(screen);
    // The review page is built in the constructor; each of the others is built at most once.
    if (screen == Screen::review || m_built.contains(index))
        return;
    m_built.insert(index);
    QWidget* view = screen == Screen::welcome ? static_cast<QWidget*>(new WelcomeView(m_model))
                                              : new EmptyFolderView(m_model);
    QWidget* placeholder = m_screens->widget(index);
    // Inserting first pushes the placeholder to index + 1, and removing it then moves the later
    // pages back to their own indexes. removeWidget() does not delete the widget, hence the
    // explicit delete.
    m_screens->insertWidget(index, view);
    m_screens->removeWidget(placeholder);
    delete placeholder;
}

void MainWindow::showTitle()
{
    const std::optional<QString>& folder = m_model.folder();
    setWindowTitle(folder ? QFileInfo(*folder).fileName() : QStringLiteral("Corvalen"));
}

void MainWindow::setMenuShortcuts(const QList<QKeySequence>& shortcuts)
{
    m_keys->setMenuShortcuts(shortcuts);
}

void MainWindow::userReleasesFocus()
{
    releaseFocus();
    // Set after the release, so that a signal handled during it cannot turn the flag off again.
    m_focusReleased = true;
}

void MainWindow::releaseFocus()
{
    m_focus.clear();
    // m_focus only knows the rail's fields; this also takes the focus from any other widget of the
    // window.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void MainWindow::setLift(std::optional<PrintSide> side)
{
    if (side == m_model.liftedSide())
        return;
    // The model changes at once and the drawing follows; the animation never decides which side is
    // lifted.
    m_model.setLiftedSide(side);
    if (Theme::reducedMotion()) {
        m_printTable->setLiftProgress(side ? 1.0 : 0.0);
        return;
    }
    // A spring of 0.3 s with a little bounce.
    if (!m_liftAnimation) {
        m_liftAnimation = new QVariantAnimation(this);
        m_liftAnimation->setDuration(300);
        // OutBack passes its end value before settling, so the progress goes briefly above 1 on a
        // lift and below 0 on a put-down.
        QEasingCurve spring(QEasingCurve::OutBack);
        spring.setOvershoot(0.6);
        m_liftAnimation->setEasingCurve(spring);
        connect(m_liftAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { m_printTable->setLiftProgress(value.toReal()); });
    }
    m_liftAnimation->stop();
    // Starts from where the side is now: put down at a progress of 0.4, it runs from 0.4 to 0
    // without a jump.
    m_liftAnimation->setStartValue(m_printTable->liftProgress());
    m_liftAnimation->setEndValue(side ? 1.0 : 0.0);
    m_liftAnimation->start();
}

void MainWindow::showTrashAlert()
{
    if (!m_model.confirmingTrash()) {
        if (m_trashAlert)
            m_trashAlert->close();
        return;
    }
    // A repeated signal while the question is open must not open a second box.
    if (m_trashAlert)
        return;
    auto* alert = new QMessageBox(this);
    alert->setObjectName("trashAlert");
    alert->setIcon(QMessageBox::Warning);
    alert->setText(trashTitle);
    alert->setInformativeText(trashMessage);
    QPushButton* confirm = alert->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    confirm->setObjectName("confirmTrash");
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("cancelTrash");
    // Cancel is both the default and the escape button, so neither Return nor Escape moves the
    // scan by accident.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm] {
        // Read before the model is told, since clearing the flag can lead back into
        // showTrashAlert(), which closes an open box. The flag is cleared for either answer, and
        // before the move begins.
        const bool confirmed = alert->clickedButton() == confirm;
        m_model.setConfirmingTrash(false);
        if (confirmed)
            m_model.moveToTrash();
    });
    m_trashAlert = alert;
    // Returns at once; the answer arrives through finished, and the box deletes itself when
    // closed.
    alert->open();
}

void MainWindow::afterPanelLoad()
{
    // On X11 a window becomes active well after it is shown, and again only after a dialog has gone:
    // the focus then waits for the activation.
    if (!isActiveWindow()) {
        m_focusWhenActive = true;
        return;
    }
    focusAfterLoad();
}

void MainWindow::focusAfterLoad()
{
    m_focusWhenActive = false;
    if (m_model.isFolderFinished() && m_reviewPrompt.holdsCaret()) {
        // Not userReleasesFocus(): the user has not let go, so a later load may still go to Year.
        releaseFocus();
        return;
    }
    // Browsing after the user let go keeps the arrows and the number keys theirs.
    if (m_focusReleased)
        return;
    if (m_model.currentPair())
        m_focus.setField(RailField::year);
    else
        m_focus.clear();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Qt gives the focus back inside the window only after this, so Year is the widget it restores.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusWhenActive)
        focusAfterLoad();
}

bool MainWindow::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab show that the user wants the fields again, which ends what
    // userReleasesFocus() began.
    m_focusReleased = false;
    return QMainWindow::focusNextPrevChild(next);
}

bool MainWindow::isQuiet() const
{
    // Stricter than the model's own answer: an open trash question or a text field with the focus
    // also rules the moment out.
    return m_model.isAtReviewPromptMoment() && !m_model.confirmingTrash()
           && !KeyMonitor::isTextEditor(focusWidget());
}

void MainWindow::checkQuietMoment()
{
    // Acts only when the model's answer turns from false to true, so repeated signals during one
    // quiet moment ask once. The trash question and the text focus are left to isQuiet(), which
    // the prompt centre can call for itself.
    const bool quiet = m_model.isAtReviewPromptMoment();
    const bool changed = quiet != m_wasQuiet;
    m_wasQuiet = quiet;
    if (!changed || !quiet || !m_shown)
        return;
    // The callbacks may outlive the window; they then give a null widget and false.
    QPointer<MainWindow> self(this);
    m_reviewPrompt.quietMoment([self] { return static_cast<QWidget*>(self.data()); },
                               [self] { return self && self->isQuiet(); });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and is
    // not announced.
    if (!event->spontaneous())
        Q_EMIT shown();
    if (m_shown)
        return;
    // Must be set before checkQuietMoment() below, which does nothing while it is false.
    m_shown = true;
    // Framed by now, or about to be: the frame counts against the screen too.
    QTimer::singleShot(0, this, [this] { WindowFit::fitOnScreen(*this); });
    // At a quiet moment this stores false, so the check sees false turn to true and asks.
    // Otherwise it stores true, and the check stops at a moment that is not quiet.
    m_wasQuiet = !m_model.isAtReviewPromptMoment(); // the first look counts as a change
    checkQuietMoment();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class handles the event first, so closed() is sent only for a close that was
    // accepted.
    if (event->isAccepted())
        Q_EMIT closed();
}

// Runs for the shortcut override as well as for the key press itself, so it must only read state.
KeyRules::Input MainWindow::readKey(const QKeyEvent& event) const
{
    KeyRules::Input input;
    input.key = event.key();
    input.modifiers = event.modifiers();
    input.focus = m_focus.field();
    input.typing = input.focus.has_value() || KeyMonitor::isTextEditor(focusWidget());
    input.sideLifted = m_model.liftedSide().has_value();
    // False on the other screens even if a pair is set, which leaves the arrows and number keys to
    // others there.
    input.hasCurrentPair = m_model.currentPair().has_value() && screen() == Screen::review;
    input.monthEmpty = m_model.monthText().isEmpty();
    input.dayEmpty = m_model.dayText().isEmpty();
    input.hourEmpty = m_model.hourText().isEmpty();
    input.minuteEmpty = m_model.minuteText().isEmpty();
    return input;
}

void MainWindow::perform(const KeyRules::Action& action)
{
    // KeyMonitor performs only actions that consume the key, so passOn is listed just to cover the
    // enum. The field is set for moveFocus, and the number, 1 to 9, for applySavedPlace.
    switch (action.kind) {
    case KeyRules::Action::passOn: break;
    case KeyRules::Action::searchPlaces: m_rail->placePanel()->submitSearch(); break;
    case KeyRules::Action::nameThePlace: m_rail->placePanel()->commitNewPlace(); break;
    case KeyRules::Action::putDown: setLift(std::nullopt); break;
    case KeyRules::Action::releaseFocus: userReleasesFocus(); break;
    case KeyRules::Action::moveFocus: m_focus.setField(action.field); break;
    case KeyRules::Action::goNext: m_model.goNext(); break;
    case KeyRules::Action::goPrevious: m_model.goPrevious(); break;
    case KeyRules::Action::applySavedPlace: m_model.applySavedPlace(action.number); break;
    }
}

} // namespace corvalen
