#pragma once

#include "panels/rail_field.h"

#include <Qt>

#include <optional>

namespace corvalen::KeyRules {

// What the main window knows when a key comes in.
struct Input {
    int key = 0;                       // Qt::Key
    Qt::KeyboardModifiers modifiers;   // the keypad flag is ignored
    bool typing = false;               // a rail field or another text field has the focus
    std::optional<RailField> focus;
    bool sideLifted = false;
    bool hasCurrentPair = false;
    bool monthEmpty = false;
    bool dayEmpty = false;
    bool hourEmpty = false;
    bool minuteEmpty = false;
};

struct Action {
    enum Kind {
        passOn, searchPlaces, nameThePlace, putDown, releaseFocus, moveFocus, goNext, goPrevious, applySavedPlace
    };
    Kind kind = passOn;
    std::optional<RailField> field; // moveFocus
    int number = 0;                 // applySavedPlace

    bool consumes() const { return kind != passOn; }
};

// The window's bare keys, tried in order; the first rule that matches acts.
Action decide(const Input& input);

} // namespace corvalen::KeyRules
