/*
 * Builds the labels for headings and notes in the settings tabs; each call returns a new one,
 * which the caller must place in a layout when parent is null.
 */
#include "settings/settings_heading.h"

namespace corvalen {

ThemeText* makeSettingsHeading(const QString& text, Ink ink, QWidget* parent)
{
    auto* heading = new ThemeText(text, Theme::font(Theme::TextStyle::caption2, QFont::DemiBold), ink, parent);
    heading->setTracking(1.1);
    return heading;
}

ThemeText* makeSettingsNote(const QString& text, Theme::TextStyle style, QWidget* parent)
{
    auto* note = new ThemeText(text, Theme::font(style), Theme::Foreground::secondary, parent);
    note->setWordWrap(true);
    return note;
}

} // namespace corvalen
