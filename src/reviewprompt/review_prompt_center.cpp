/*
 * Carries a review request from a quiet moment to a recorded answer. quietMoment starts a timer,
 * then check looks at the window and either shows the request, puts it off until the window is
 * activated, or passes it over. A window that was put off comes back through eventFilter, which
 * calls quietMoment again and so waits anew. m_policy decides whether a request is due; this class
 * tracks what is showing or waiting.
 */
#include "reviewprompt/review_prompt_center.h"

#include "reviewprompt/review_prompt_dialog.h"
#include "storage/file_operations.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

namespace corvalen {

// The store must outlive this object, since ReviewPrompt keeps a reference to it.
ReviewPromptCenter::ReviewPromptCenter(ReviewPromptStore& store, QObject* parent,
                                       std::optional<QHash<QString, QString>> environment,
                                       QString websiteHost)
    : QObject(parent)
    , m_policy(store, false, std::move(environment))
    , m_websiteHost(std::move(websiteHost))
{
}

ReviewPromptCenter::~ReviewPromptCenter()
{
    clearDeferred();
}

void ReviewPromptCenter::recordPhoto(const QString& frontFile)
{
    m_policy.recordPhoto(FileOperations::standardizedPath(frontFile));
}

bool ReviewPromptCenter::isDue() const
{
    // Without a web site there is nowhere to write the review.
    return !m_websiteHost.isEmpty() && m_policy.shouldAsk();
}

bool ReviewPromptCenter::holdsCaret() const
{
    return !m_showing && !m_passedOver && isDue();
}

void ReviewPromptCenter::quietMoment(WindowGetter window, QuietTest isQuiet)
{
    if (!isDue())
        return;
    // The timer belongs to this object, so a presenter that is gone by then checks nothing.
    QTimer::singleShot(waitMs, this, [this, window = std::move(window), isQuiet = std::move(isQuiet)] {
        check(window, isQuiet);
    });
}

void ReviewPromptCenter::check(const WindowGetter& window, const QuietTest& isQuiet)
{
    // The window and the due state are looked up afresh, as both may have changed during the wait.
    // Timers are not cancelled: of two quiet moments close together, the later check stops here
    // while the first alert is up.
    QWidget* target = window ? window() : nullptr;
    if (!target || m_showing || !isDue())
        return;
    // A sheet here is a window of its own that takes the activation from the window it belongs to.
    const bool sheet = hasSheet(target);
    // A window that lost the activation to its own sheet counts as ready and is passed over below;
    // one that lost it to another application is put off.
    const bool ready = target->isVisible() && !target->isMinimized() && (target->isActiveWindow() || sheet);
    if (!ready) {
        deferUntilActive(target, isQuiet);
        return;
    }
    // A missing isQuiet counts as not quiet. m_passedOver is read only by holdsCaret, so a later
    // quiet moment can still ask.
    if (sheet || QApplication::activeModalWidget() || !isQuiet || !isQuiet()) {
        m_passedOver = true;
        return;
    }
    clearDeferred();
    present(target);
}

bool ReviewPromptCenter::hasSheet(const QWidget* window)
{
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    return std::any_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    });
}

void ReviewPromptCenter::present(QWidget* window)
{
    m_showing = true;
    QMessageBox* alert = ReviewPromptDialog::makeAlert(m_policy.count(), m_websiteHost, window);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer arrives here. Deletion on close waits for the event
    // loop, which leaves alert valid in this handler.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        m_showing = false;
        switch (ReviewPromptDialog::answer(*alert, alert->clickedButton())) {
        case ReviewPromptDialog::Answer::never:
            m_policy.dontAskAgain();
            break;
        case ReviewPromptDialog::Answer::write: {
            m_policy.wroteReview();
            const QUrl page = ReviewPrompt::websiteURL(ReviewPrompt::appVersion(), ReviewPrompt::Source::prompt, m_websiteHost);
            openPage(page);
            break;
        }
        case ReviewPromptDialog::Answer::later:
            m_policy.remindLater();
            break;
        }
    });
    alert->open();
}

void ReviewPromptCenter::deferUntilActive(QWidget* window, QuietTest isQuiet)
{
    // At most one window waits: the filter on an earlier one is taken off first.
    clearDeferred();
    m_deferredWindow = window;
    m_deferredQuiet = std::move(isQuiet);
    window->installEventFilter(this);
}

void ReviewPromptCenter::clearDeferred()
{
    if (m_deferredWindow)
        m_deferredWindow->removeEventFilter(this);
    m_deferredWindow = nullptr;
    m_deferredQuiet = nullptr;
}

bool ReviewPromptCenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_deferredWindow && watched == m_deferredWindow) {
        // Both are copied first, because clearDeferred empties the members. The QPointer turns
        // null if the window is destroyed during the new wait, and check then stops.
        QPointer<QWidget> window = m_deferredWindow;
        QuietTest isQuiet = m_deferredQuiet;
        clearDeferred();
        quietMoment([window] { return window.data(); }, std::move(isQuiet));
    }
    return QObject::eventFilter(watched, event);
}

void ReviewPromptCenter::openFromMenu(const QString& websiteHost)
{
    openPage(ReviewPrompt::websiteURL(ReviewPrompt::appVersion(), ReviewPrompt::Source::menu, websiteHost));
}

ReviewPromptCenter::PageOpener& ReviewPromptCenter::pageOpener()
{
    // One opener serves the whole process, so the static openFromMenu uses the same one as the
    // alert.
    static PageOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

void ReviewPromptCenter::setPageOpener(PageOpener opener)
{
    pageOpener() = std::move(opener);
}

void ReviewPromptCenter::openPage(const QUrl& url)
{
    // A build that names no web site has no page to open.
    if (!url.isEmpty())
        pageOpener()(url);
}

} // namespace corvalen
