#pragma once

#include <QString>

namespace corvalen {

// The welcome screen's sentence on how fronts and backs pair, in the words of the current suffixes.
QString pairingExplainer(const QString& frontSuffix, const QString& backSuffix);

} // namespace corvalen
