/*
 * Maps each WriteMode to its text and back through one constant table, so a text from toRawValue
 * reads back as the same case.
 */
#include "values/write_mode.h"

#include "values/raw_text_table.h"

namespace corvalen {

namespace {

constexpr RawTextTable<WriteMode, 2> rawTexts({{
    {WriteMode::inPlace, u"inPlace"},
    {WriteMode::copyToFolder, u"copyToFolder"},
}});

} // namespace

QString toRawValue(WriteMode value)
{
    return rawTexts.text(value);
}

std::optional<WriteMode> writeModeFromRawValue(const QString& text)
{
    return rawTexts.value(text);
}

} // namespace corvalen
