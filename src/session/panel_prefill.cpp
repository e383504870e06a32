/*
 * Merges a print's session entry with its file's metadata into the panels' starting values.
 */
#include "session/panel_prefill.h"

namespace corvalen {

PanelPrefill PanelPrefill::resolve(const std::optional<SessionEntry>& entry, const ExistingMetadata& file)
{
    if (!entry)
        return {file.date, std::nullopt, file.caption, file.place};

    // A stored date that does not parse counts as absent, so the file's date shows.
    const auto entryDate = entry->date ? PartialDate::parse(*entry->date) : std::nullopt;
    // A lone coordinate is no place; halves from entry and file are never mixed.
    const bool hasPlace = entry->latitude && entry->longitude;
    // The caption is tested for presence, so an empty one in the entry still hides the file's.
    return {
        entryDate ? entryDate : file.date,
        entry->time ? TimeOfDay::parse(*entry->time) : std::nullopt,
        entry->caption ? entry->caption : file.caption,
        hasPlace ? std::optional(GeoPoint(*entry->latitude, *entry->longitude)) : file.place,
    };
}

} // namespace corvalen
