/*
 * Maps each PhotoState to its text and back through one constant table, so a text from toRawValue
 * reads back as the same case.
 */
#include "values/photo_state.h"

#include "values/raw_text_table.h"

namespace corvalen {

namespace {

constexpr RawTextTable<PhotoState, 3> rawTexts({{
    {PhotoState::untouched, u"untouched"},
    {PhotoState::dated, u"dated"},
    {PhotoState::skipped, u"skipped"},
}});

} // namespace

QString toRawValue(PhotoState value)
{
    return rawTexts.text(value);
}

std::optional<PhotoState> photoStateFromRawValue(const QString& text)
{
    return rawTexts.value(text);
}

} // namespace corvalen
