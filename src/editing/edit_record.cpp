/*
 * Gives each kind of record a fixed text name, independent of the enumerators' numeric order.
 */
#include "editing/edit_record.h"

namespace corvalen {

QString toRawValue(EditRecord::Kind kind)
{
    switch (kind) {
    case EditRecord::Kind::save: return QStringLiteral("save");
    case EditRecord::Kind::skip: return QStringLiteral("skip");
    case EditRecord::Kind::trash: return QStringLiteral("trash");
    }
    return {};
}

} // namespace corvalen
