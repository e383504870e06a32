#pragma once

class QLineEdit;
class QWidget;

namespace corvalen {

class AppModel;
class SymbolButton;

// The place search field with its search button, spinner and clear button, shown as the model's
// search stands: the typed text, the button live only with text, the spinner while searching.
struct SearchControls {
    QLineEdit* field;
    SymbolButton* search;
    QWidget* spinner;
    QWidget* clear;

    void show(const AppModel& model) const;
};

} // namespace corvalen
