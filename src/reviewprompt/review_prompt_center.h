#pragma once

#include "reviewprompt/review_prompt.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalen {

class ReviewPromptStore;

// The one presenter of the review request. It counts each saved photo, and at a quiet moment of the
// main window, when a request is due, waits a second and asks on that window if it is on screen and
// active with nothing else up; an inactive window is asked once it becomes active again. A build without
// a web site never asks. GUI thread.
class ReviewPromptCenter final : public QObject {
    Q_OBJECT
public:
    using WindowGetter = std::function<QWidget*()>;
    using QuietTest = std::function<bool()>;

    static constexpr int waitMs = 1000;

    // The environment is the process's and the web site this build's unless given.
    explicit ReviewPromptCenter(ReviewPromptStore& store, QObject* parent = nullptr,
                                std::optional<QHash<QString, QString>> environment = std::nullopt,
                                QString websiteHost = ReviewPrompt::websiteHost());
    ~ReviewPromptCenter() override;

    ReviewPrompt& policy() { return m_policy; }

    // The front file of a saved print.
    void recordPhoto(const QString& frontFile);
    // A request is due and this launch has neither shown it nor let a moment pass.
    bool holdsCaret() const;
    void quietMoment(WindowGetter window, QuietTest isQuiet);
    bool isShowing() const { return m_showing; }

    // Opens the review page from the Help menu; no counter changes.
    static void openFromMenu(const QString& websiteHost = ReviewPrompt::websiteHost());

    // How a page is opened: in the browser unless replaced (tests record it instead).
    using PageOpener = std::function<void(const QUrl&)>;
    static void setPageOpener(PageOpener opener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isDue() const;
    void check(const WindowGetter& window, const QuietTest& isQuiet);
    void present(QWidget* window);
    void deferUntilActive(QWidget* window, QuietTest isQuiet);
    void clearDeferred();
    static bool hasSheet(const QWidget* window);
    static void openPage(const QUrl& url);
    static PageOpener& pageOpener();

    ReviewPrompt m_policy;
    QString m_websiteHost;
    QPointer<QWidget> m_deferredWindow;
    QuietTest m_deferredQuiet;
    bool m_showing = false;
    bool m_passedOver = false;
};

} // namespace corvalen
