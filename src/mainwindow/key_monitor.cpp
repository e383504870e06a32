#include "mainwindow/key_monitor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace corvalen {

KeyMonitor::KeyMonitor(QWidget& window, InputReader read, Performer perform, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_read(std::move(read))
    , m_perform(std::move(perform))
{
    qApp->installEventFilter(this);
}

KeyMonitor::~KeyMonitor()
{
    qApp->removeEventFilter(this);
}

bool KeyMonitor::isTextEditor(const QWidget* widget)
{
    if (!widget)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool KeyMonitor::belongsToWindow(QObject* watched) const
{
    // Widgets only: the same key also passes the window's QWindow on its way in.
    const auto* widget = qobject_cast<QWidget*>(watched);
    return m_window && widget && widget->window() == m_window;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !belongsToWindow(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride && m_menuShortcuts.contains(QKeySequence(key->keyCombination()))) {
        event->ignore(); // the focused field never claims it, so the menu's shortcut runs
        return true;
    }
    const KeyRules::Action action = KeyRules::decide(m_read(*key));
    if (!action.consumes())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claims the key from the menus' shortcuts, so it arrives here as a key press.
        event->accept();
        return true;
    }
    m_perform(action);
    return true;
}

} // namespace corvalen
