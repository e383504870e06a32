// The check of a release archive's own signature, made before anything in it is unpacked.
#include "updater/minisign.h"
#include "updater/updater_core.h"
#include "updater/updater_error.h"

#include <QFile>

namespace corvalen::UpdaterCore {

namespace {

// The limit is inclusive: a file of exactly 65536 bytes is still read, one byte more is refused.
constexpr qint64 signatureSizeLimit = 64 * 1024;
const QByteArray commentWord = QByteArrayLiteral("corvalen-release");

// Leaves only by throwing, so the code after each guard in verifyRelease can dereference the
// optional that the guard tested.
[[noreturn]] void rejected(const QString& detail)
{
    throw UpdaterError::signatureRejected(detail);
}

// A file that cannot be opened and one over the limit both come back as nullopt, which the caller
// reports with one message. The size is tested before reading, so a huge file is not loaded into
// memory.
std::optional<QByteArray> readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > signatureSizeLimit)
        return std::nullopt;
    return file.read(signatureSizeLimit);
}

} // namespace

void verifyRelease(const QString& archivePath, const QString& offeredVersion, const QString& runningVersion,
                   const QByteArray& publicKey, const QString& identifier)
{
    const std::optional<QByteArray> signatureText = readSmall(archivePath + QStringLiteral(".minisig"));
    if (!signatureText)
        rejected(QStringLiteral("could not read code signature (not signed)"));
    const std::optional<Minisign::Signature> signature = Minisign::parseSignature(*signatureText);
    if (!signature)
        rejected(QStringLiteral("could not read code signature (the signature file is damaged)"));
    const std::optional<Minisign::PublicKey> key = Minisign::parsePublicKey(publicKey);
    // Tested ahead of the parse result, so that a key that was not set gets its own message
    // instead of being reported as malformed.
    if (publicKey.trimmed().isEmpty())
        rejected(QStringLiteral("bad requirement (no maker's public key is set)"));
    if (!key)
        rejected(QStringLiteral("bad requirement (the maker's public key is not a minisign key)"));
    if (identifier.isEmpty())
        rejected(QStringLiteral("bad requirement (no bundle identifier is set)"));
    // A value here is the reason for failure; nullopt means the archive passed. The fields of the
    // trusted comment are compared only after this.
    if (const std::optional<QString> failure = Minisign::verifyFile(archivePath, *signature, *key))
        rejected(QStringLiteral("requirement not satisfied (%1)").arg(*failure));

    // The comment must be the fixed word, the identifier and the version, parted by single spaces.
    // split() keeps empty parts, so a doubled space gives four fields and is rejected.
    const QList<QByteArray> fields = signature->trustedComment.split(' ');
    if (fields.size() != 3 || fields[0] != commentWord)
        rejected(QStringLiteral("requirement not satisfied (the signature names no release)"));
    const QString signedIdentifier = QString::fromUtf8(fields[1]);
    const QString signedVersion = QString::fromUtf8(fields[2]);
    if (signedIdentifier != identifier)
        rejected(QStringLiteral("requirement not satisfied (identifier %1, not %2)").arg(signedIdentifier, identifier));
    // Compared as text, not as version numbers: a signed "2.0" does not match an offered "2.0.0".
    if (signedVersion != offeredVersion)
        rejected(QStringLiteral("requirement not satisfied (the archive is version %1, not the offered %2)")
                     .arg(signedVersion, offeredVersion));
    // A genuine signature on an old release is not enough: with 1.5 running, an archive signed and
    // offered as 1.4 passes the tests above and is stopped here.
    if (!isNewer(signedVersion, runningVersion))
        rejected(QStringLiteral("requirement not satisfied (version %1 is not newer than the running %2)")
                     .arg(signedVersion, runningVersion));
}

} // namespace corvalen::UpdaterCore
