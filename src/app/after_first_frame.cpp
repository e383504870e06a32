/*
 * Puts an event filter on a window that waits for its first paint event, then hands the action to
 * a zero timer, so it runs from the event loop once that paint is over.
 */
#include "app/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace corvalen {

namespace {

// A child of the window, so it goes with it. The exchange empties the action, so later paints find
// nothing to run.
class FirstFrameAction : public QObject {
public:
    FirstFrameAction(QWidget& window, std::function<void()> action)
        : QObject(&window)
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_action) {
            // After this paint has finished and gone to the screen.
            QTimer::singleShot(0, this, std::exchange(m_action, nullptr));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

void afterFirstFrame(QWidget& window, std::function<void()> action)
{
    window.installEventFilter(new FirstFrameAction(window, std::move(action)));
}

} // namespace corvalen
