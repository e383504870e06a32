/*
 * Maps each PrintSide to its text and back through one constant table, so the two directions
 * cannot drift apart.
 */
#include "values/print_side.h"

#include "values/raw_text_table.h"

namespace corvalen {

namespace {

constexpr RawTextTable<PrintSide, 2> rawTexts({{
    {PrintSide::front, u"front"},
    {PrintSide::back, u"back"},
}});

} // namespace

QString toRawValue(PrintSide value)
{
    return rawTexts.text(value);
}

std::optional<PrintSide> printSideFromRawValue(const QString& text)
{
    return rawTexts.value(text);
}

} // namespace corvalen
