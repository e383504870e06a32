#pragma once

#include "mainwindow/key_rules.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace corvalen {

// Sees every key press of the application before the menus' shortcuts and the focused widget, and
// consumes the bare keys the main window handles. Keys of other windows pass untouched.
class KeyMonitor : public QObject {
    Q_OBJECT
public:
    using InputReader = std::function<KeyRules::Input(const QKeyEvent&)>;
    using Performer = std::function<void(const KeyRules::Action&)>;

    KeyMonitor(QWidget& window, InputReader read, Performer perform, QObject* parent = nullptr);
    ~KeyMonitor() override;

    // The menus' own shortcuts with a modifier: they reach the menus even from a text field, which
    // would otherwise keep Ctrl+Z or Ctrl+Backspace for its own editing.
    void setMenuShortcuts(QList<QKeySequence> shortcuts) { m_menuShortcuts = std::move(shortcuts); }

    // A text editor of any kind has the keyboard focus.
    static bool isTextEditor(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWindow(QObject* watched) const;

    QPointer<QWidget> m_window;
    InputReader m_read;
    Performer m_perform;
    QList<QKeySequence> m_menuShortcuts;
};

} // namespace corvalen
