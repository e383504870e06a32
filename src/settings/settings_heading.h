#pragma once

#include "theme/ink.h"
#include "theme/theme_text.h"

namespace corvalen {

// A block heading of the settings tabs: caption 2, semibold, tracked 1.1.
ThemeText* makeSettingsHeading(const QString& text, Ink ink, QWidget* parent = nullptr);
// A wrapping explanation in the given style, secondary foreground.
ThemeText* makeSettingsNote(const QString& text, Theme::TextStyle style, QWidget* parent = nullptr);

} // namespace corvalen
