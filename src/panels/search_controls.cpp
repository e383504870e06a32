/*
 * Pushes the model's search state into the four widgets, one way.
 */
#include "panels/search_controls.h"

#include "model/app_model.h"
#include "theme/ink.h"
#include "theme/symbol_button.h"
#include "theme/theme.h"

#include <QLineEdit>

namespace corvalen {

void SearchControls::show(const AppModel& model) const
{
    // setText moves the cursor to the end even when the text is the same, so an equal text is left
    // alone.
    if (field->text() != model.searchText())
        field->setText(model.searchText());
    const bool hasText = !model.searchText().isEmpty();
    search->setEnabled(hasText);
    search->setInk(hasText ? Ink(Theme::accent) : Ink(Theme::Foreground::secondary));
    spinner->setVisible(model.isSearching());
    clear->setVisible(!model.isSearching() && hasText);
}

} // namespace corvalen
