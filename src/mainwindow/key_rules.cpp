#include "mainwindow/key_rules.h"

namespace corvalen::KeyRules {

namespace {

bool isBare(Qt::KeyboardModifiers modifiers)
{
    // The keypad flag comes with the arrows and keypad keys and never stops a rule.
    return (modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::NoModifier;
}

// Delete in an empty date or time field steps back to the field before it.
std::optional<RailField> stepBack(const Input& input)
{
    if (input.focus == RailField::month && input.monthEmpty)
        return RailField::year;
    if (input.focus == RailField::day && input.dayEmpty)
        return RailField::month;
    if (input.focus == RailField::minute && input.minuteEmpty)
        return RailField::hour;
    if (input.focus == RailField::hour && input.hourEmpty)
        return RailField::day;
    // A field that still has text keeps Backspace for its own deleting; year has no field before
    // it.
    return std::nullopt;
}

Action act(Action::Kind kind)
{
    Action action;
    action.kind = kind;
    return action;
}

} // namespace

Action decide(const Input& input)
{
    if (!isBare(input.modifiers))
        return {};
    const int key = input.key;
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (isReturn && input.focus == RailField::search)
        return act(Action::searchPlaces);
    // Return names the place, as the naming row's button does; it must not also save the print.
    if (isReturn && input.focus == RailField::placeName)
        return act(Action::nameThePlace);
    if (key == Qt::Key_Escape) {
        if (input.sideLifted)
            return act(Action::putDown);
        return input.typing ? act(Action::releaseFocus) : Action();
    }
    if (input.typing) {
        if (key == Qt::Key_Backspace) {
            if (const std::optional<RailField> previous = stepBack(input)) {
                Action action = act(Action::moveFocus);
                action.field = previous;
                return action;
            }
        }
        return {};
    }
    if (!input.hasCurrentPair)
        return {};
    if (key == Qt::Key_Right)
        return act(Action::goNext);
    if (key == Qt::Key_Left)
        return act(Action::goPrevious);
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        Action action = act(Action::applySavedPlace);
        action.number = key - Qt::Key_0;
        return action;
    }
    return {};
}

} // namespace corvalen::KeyRules
