/*
 * Turns version texts into lists of numbers and decides from them whether a feed record is worth
 * offering. components() feeds compare(), on which isNewer(), osSatisfies() and shouldOffer() all
 * rest, so a change in how a piece is read shifts each of those answers. The functions keep no
 * state and take the versions they judge as arguments.
 */
#include "updater/updater_core.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace corvalen::UpdaterCore {

namespace {

bool isTrimmable(QChar c)
{
    // Separator_Space also covers characters such as the no-break space, but not line breaks: a
    // piece "2\n" keeps its break and counts as 0.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView piece)
{
    while (!piece.isEmpty() && isTrimmable(piece.front()))
        piece = piece.mid(1);
    while (!piece.isEmpty() && isTrimmable(piece.back()))
        piece.chop(1);
    return piece;
}

// Only ASCII digits after an optional sign; anything else, or an overflow, is 0.
qint64 number(QStringView piece)
{
    bool ok = false;
    // The digits are checked first because toLongLong() by itself accepts surrounding white space.
    // A lone sign passes this test, but its conversion fails and gives 0.
    const bool onlyDigits = std::all_of(piece.begin() + ((piece.startsWith(u'+') || piece.startsWith(u'-')) ? 1 : 0),
                                        piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (piece.isEmpty() || !onlyDigits)
        return 0;
    const qint64 value = (piece.startsWith(u'+') ? piece.mid(1) : piece).toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString bundleID()
{
    return QStringLiteral(CORVALEN_BUNDLE_ID);
}

QByteArray makerPublicKey()
{
    return QByteArrayLiteral(CORVALEN_UPDATE_PUBLIC_KEY);
}

QList<qint64> components(const QString& version)
{
    // "1..2" gives {1, 2}, "v1.2" gives {0, 2} and "1.2-beta" gives {1, 0}.
    QList<qint64> parts;
    for (QStringView piece : QStringView(version).split(u'.', Qt::SkipEmptyParts))
        parts.append(number(trimmed(piece)));
    return parts;
}

int compare(const QString& a, const QString& b)
{
    const QList<qint64> left = components(a);
    const QList<qint64> right = components(b);
    // Runs over the longer list, so "1.2" equals "1.2.0", while "1.10" is newer than "1.9" because
    // 10 > 9.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString& version, const QString& than)
{
    return compare(version, than) == 1;
}

std::optional<UpdateManifest> decodeManifest(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // An empty version is refused here, since compare() would quietly treat it as 0.
    std::optional<UpdateManifest> manifest = UpdateManifest::fromJson(document.object());
    if (!manifest || manifest->version.isEmpty())
        return std::nullopt;
    return manifest;
}

bool osSatisfies(const std::optional<QString>& minSystemVersion, const QString& current)
{
    if (!minSystemVersion || minSystemVersion->isEmpty())
        return true;
    return compare(current, *minSystemVersion) >= 0;
}

bool shouldOffer(const UpdateManifest& manifest, const QString& localVersion,
                 const std::optional<QString>& skippedVersion, const QString& osVersion, bool manual)
{
    if (!isNewer(manifest.version, localVersion))
        return false;
    if (!osSatisfies(manifest.minSystemVersion, osVersion))
        return false;
    // A manual check passes over a skipped version, but not over the two tests above.
    if (manual)
        return true;
    // The skipped version is compared by its numbers: skipping "2.0" also silences "2.0.0", while
    // "2.0.1" is offered again.
    return !(skippedVersion && compare(manifest.version, *skippedVersion) == 0);
}

} // namespace corvalen::UpdaterCore
