/*
 * Builds the text from fixed phrases around the two suffixes, with an empty back suffix meaning
 * that pairing is off.
 */
#include "stage/pairing_explainer.h"

namespace corvalen {

QString pairingExplainer(const QString& frontSuffix, const QString& backSuffix)
{
    const QString opening = QStringLiteral("One folder at a time, no subfolders. ");
    if (backSuffix.isEmpty())
        return opening + QStringLiteral("Pairing is off, so every scan is reviewed on its own.");
    QString text = opening + QStringLiteral("A scan named photo_0001") + backSuffix
                   + QStringLiteral(".jpg is treated as the back of photo_0001") + frontSuffix
                   + QStringLiteral(".jpg, and the two are dated together.");
    // With an empty front suffix the sentence above already names photo_0001.jpg, so it is not
    // repeated.
    if (!frontSuffix.isEmpty())
        text += QStringLiteral(" A front with no suffix, photo_0001.jpg, is picked up the same way.");
    return text;
}

} // namespace corvalen
