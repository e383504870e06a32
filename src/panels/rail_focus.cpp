/*
 * Keeps one optional field value and the keyboard focus of the tied editors in step, in both
 * directions. setField() pushes the value out to the editors, and the event filter feeds Qt's
 * focus changes back through setField(). The new value is stored before any editor is touched, so
 * the FocusIn this causes finds an equal value and emits no second signal.
 */
#include "panels/rail_focus.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace corvalen {

RailFocus::RailFocus(QObject* parent) : QObject(parent) {}

void RailFocus::setField(std::optional<RailField> field)
{
    // An equal value is still applied, which brings the keyboard focus back to an editor that lost
    // it.
    if (field == m_field) {
        applyToEditors();
        return;
    }
    m_field = field;
    applyToEditors();
    Q_EMIT fieldChanged();
}

void RailFocus::tie(QWidget* editor, RailField field)
{
    m_cases.insert(editor, field);
    editor->installEventFilter(this);
    // The hash holds raw pointers, so a destroyed editor must leave it before the next walk over
    // the editors.
    connect(editor, &QObject::destroyed, this, [this, editor] { m_cases.remove(editor); });
    if (m_field == field)
        editor->setFocus(Qt::OtherFocusReason);
}

QWidget* RailFocus::editor(RailField field) const
{
    for (auto it = m_cases.cbegin(); it != m_cases.cend(); ++it)
        if (it.value() == field)
            return it.key();
    return nullptr;
}

void RailFocus::applyToEditors()
{
    for (auto it = m_cases.cbegin(); it != m_cases.cend(); ++it) {
        QWidget* editor = it.key();
        if (it.value() == m_field)
            editor->setFocus(Qt::OtherFocusReason);
        else if (editor->hasFocus() || QApplication::focusWidget() == editor)
            editor->clearFocus();
    }
}

bool RailFocus::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(watched);
    const auto tied = editor ? m_cases.constFind(editor) : m_cases.cend();
    if (tied == m_cases.cend())
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Whatever gave the field the keyboard focus (a click, Tab, the window's first focus), the value
        // follows, so the two never disagree.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            setField(tied.value());
    } else if (event->type() == QEvent::FocusOut) {
        // Tabbing or clicking out to a widget that is no rail field leaves no rail field focused.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool movedByUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                                 reason == Qt::BacktabFocusReason;
        // Qt has already moved focusWidget() when FocusOut arrives. If the next widget is tied
        // too, the value is left for that widget's own FocusIn.
        QWidget* next = QApplication::focusWidget();
        if (movedByUser && editor->isVisible() && m_field == tied.value() && next && !m_cases.contains(next))
            setField(std::nullopt);
    } else if (event->type() == QEvent::MouseButtonPress && m_field != tied.value()) {
        // A press on an editor that already has the keyboard focus causes no FocusIn, so the press
        // sets the value.
        setField(tied.value());
    }
    return false;
}

} // namespace corvalen
