/*
 * Runs KeyRules::decide over a table of key presses and compares the action it returns with the
 * expected one. Each row pairs a sentence with an Input, and small helpers build that Input so
 * that a row states only what differs from a plain key press. The sentence is used three times: in
 * failure messages, as gtest's printed parameter and, turned into CamelCase, as the test's name.
 * The decision is tested as a plain function, so the rows open no window and send no events.
 */
#include "mainwindow/key_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace corvalen {
namespace {

using KeyRules::Action;
using KeyRules::Input;

// The defaults let a row leave out the field and the number. Members are filled by position, so a
// row that gives a number must write std::nullopt for the field first.
struct KeyCase {
    const char* what;
    Input input;
    Action::Kind kind;
    std::optional<RailField> field = std::nullopt;
    int number = 0;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

// A current pair is set by default because the arrow rows depend on it; "arrows need a print"
// clears it again.
Input key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Input input;
    input.key = code;
    input.modifiers = modifiers;
    input.hasCurrentPair = true;
    return input;
}

// Sets typing and focus together. The last row sets typing alone, for a text field that is not one
// of the rail's.
Input typingIn(int code, RailField field)
{
    Input input = key(code);
    input.typing = true;
    input.focus = field;
    return input;
}

// The input is taken by value, so a change stays within its row. A plain function pointer accepts
// only lambdas that capture nothing.
Input with(Input input, void (*change)(Input&))
{
    change(input);
    return input;
}

// "Return in the search field searches" becomes ReturnInTheSearchFieldSearches.
std::string testName(const char* what)
{
    // gtest wants parameter names that are unique and free of spaces, so two sentences differing
    // only in punctuation would clash.
    std::string name;
    bool upper = true;
    for (const char* c = what; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            upper = true;
            continue;
        }
        name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

class KeyRulesTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRulesTable, TheFirstMatchingRuleActs)
{
    const Action action = KeyRules::decide(GetParam().input);
    EXPECT_EQ(action.kind, GetParam().kind) << GetParam().what;
    // Compared for every row: one that names no field demands an action without a field.
    EXPECT_EQ(action.field, GetParam().field) << GetParam().what;
    if (GetParam().kind == Action::applySavedPlace) {
        EXPECT_EQ(action.number, GetParam().number) << GetParam().what;
    }
}

// Some rows pin the order of the rules: Escape in the caption with a print lifted must put it
// down, not release the focus. The empty-year row sets monthEmpty to show that another field's
// flag does not move the focus.
INSTANTIATE_TEST_SUITE_P(Keys, KeyRulesTable, ::testing::Values(
    KeyCase{"Return in the search field searches", typingIn(Qt::Key_Return, RailField::search), Action::searchPlaces},
    KeyCase{"keypad Enter in the search field searches",
            with(typingIn(Qt::Key_Enter, RailField::search), [](Input& i) { i.modifiers = Qt::KeypadModifier; }),
            Action::searchPlaces},
    KeyCase{"Return in the naming field names the place", typingIn(Qt::Key_Return, RailField::placeName),
            Action::nameThePlace},
    KeyCase{"Return elsewhere goes on to the menu", typingIn(Qt::Key_Return, RailField::year), Action::passOn},
    KeyCase{"Return with nothing focused goes on", key(Qt::Key_Return), Action::passOn},
    KeyCase{"Escape puts a lifted print down first",
            with(typingIn(Qt::Key_Escape, RailField::caption), [](Input& i) { i.sideLifted = true; }), Action::putDown},
    KeyCase{"Escape while typing releases the focus", typingIn(Qt::Key_Escape, RailField::caption), Action::releaseFocus},
    KeyCase{"Escape with nothing to do goes on", key(Qt::Key_Escape), Action::passOn},
    KeyCase{"Delete in an empty month goes to the year",
            with(typingIn(Qt::Key_Backspace, RailField::month), [](Input& i) { i.monthEmpty = true; }),
            Action::moveFocus, RailField::year},
    KeyCase{"Delete in an empty day goes to the month",
            with(typingIn(Qt::Key_Backspace, RailField::day), [](Input& i) { i.dayEmpty = true; }),
            Action::moveFocus, RailField::month},
    KeyCase{"Delete in an empty hour goes to the day",
            with(typingIn(Qt::Key_Backspace, RailField::hour), [](Input& i) { i.hourEmpty = true; }),
            Action::moveFocus, RailField::day},
    KeyCase{"Delete in an empty minute goes to the hour",
            with(typingIn(Qt::Key_Backspace, RailField::minute), [](Input& i) { i.minuteEmpty = true; }),
            Action::moveFocus, RailField::hour},
    KeyCase{"Delete in a month with text edits it", typingIn(Qt::Key_Backspace, RailField::month), Action::passOn},
    KeyCase{"Delete in an empty year edits nothing of ours",
            with(typingIn(Qt::Key_Backspace, RailField::year), [](Input& i) { i.monthEmpty = true; }), Action::passOn},
    KeyCase{"arrows move the caret while typing", typingIn(Qt::Key_Right, RailField::caption), Action::passOn},
    KeyCase{"right arrow goes to the next print", key(Qt::Key_Right, Qt::KeypadModifier), Action::goNext},
    KeyCase{"left arrow goes to the previous print", key(Qt::Key_Left), Action::goPrevious},
    KeyCase{"arrows need a print", with(key(Qt::Key_Right), [](Input& i) { i.hasCurrentPair = false; }), Action::passOn},
    KeyCase{"a digit applies its saved place", key(Qt::Key_3), Action::applySavedPlace, std::nullopt, 3},
    KeyCase{"a keypad digit too", key(Qt::Key_9, Qt::KeypadModifier), Action::applySavedPlace, std::nullopt, 9},
    KeyCase{"zero goes on", key(Qt::Key_0), Action::passOn},
    KeyCase{"a digit with Shift goes on", key(Qt::Key_1, Qt::ShiftModifier), Action::passOn},
    KeyCase{"a digit with Control goes on", key(Qt::Key_1, Qt::ControlModifier), Action::passOn},
    KeyCase{"digits typed into a field stay there", typingIn(Qt::Key_1, RailField::year), Action::passOn},
    KeyCase{"Escape with Alt goes on",
            with(typingIn(Qt::Key_Escape, RailField::year), [](Input& i) { i.modifiers = Qt::AltModifier; }),
            Action::passOn},
    KeyCase{"a text field outside the rail counts as typing",
            with(key(Qt::Key_2), [](Input& i) { i.typing = true; }), Action::passOn}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return testName(info.param.what); });

} // namespace
} // namespace corvalen
