/*
 * Builds the full message from the kind and the detail before the base class is constructed, and
 * keeps both parts for callers that need to tell failures apart.
 */
#include "updater/updater_error.h"

namespace corvalen {

UpdaterError::UpdaterError(Kind kind, const QString& detail)
    : UserError(describe(kind, detail))
    , m_kind(kind)
    , m_detail(detail)
{
}

// Static, because it runs in the base initialiser, before the members exist.
QString UpdaterError::describe(Kind kind, const QString& detail)
{
    switch (kind) {
    case Kind::downloadFailed: return QStringLiteral("The download failed: ") + detail;
    case Kind::mountFailed: return QStringLiteral("The update's disk image could not be opened: ") + detail;
    case Kind::signatureRejected: return QStringLiteral("The downloaded app failed signature verification: ") + detail;
    case Kind::swapFailed: return QStringLiteral("The new version could not be moved into place: ") + detail;
    // This message and the next take no detail.
    case Kind::badAppcast: return QStringLiteral("The update feed could not be read.");
    case Kind::appNotFoundInDMG: return QStringLiteral("The downloaded disk image did not contain the app.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace corvalen
