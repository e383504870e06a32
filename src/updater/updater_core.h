#pragma once

#include "updater/update_manifest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The updater's pure rules (versions, the feed record, the offer) and its two file-system steps
// that need no model: the signature check of a bundle folder and the swap of two bundles.
namespace corvalen::UpdaterCore {

// The identifier that a release bundle's MANIFEST must name (a build setting).
QString bundleID();
// The maker's minisign public key, the base64 line of its .pub file (a build setting; may be empty).
QByteArray makerPublicKey();

// The numeric parts of a dotted version: empty pieces dropped, spaces and tabs trimmed, and a piece
// that is not a signed 64-bit decimal counts as 0.
QList<qint64> components(const QString& version);
// -1 when a is older than b, 0 when equal (missing parts count as 0), 1 when a is newer.
int compare(const QString& a, const QString& b);
bool isNewer(const QString& version, const QString& than);

// A feed body as a record; nothing when it does not decode or its version is the empty text.
std::optional<UpdateManifest> decodeManifest(const QByteArray& body);
// True without a minimum (absent or empty) or when current is at least the minimum.
bool osSatisfies(const std::optional<QString>& minSystemVersion, const QString& current);
// Newer than the running version, runnable here, and (for an automatic check) not the skipped one.
bool shouldOffer(const UpdateManifest& manifest, const QString& localVersion,
                 const std::optional<QString>& skippedVersion, const QString& osVersion, bool manual);

// Accepts a bundle folder whose MANIFEST.minisig is a good signature of its MANIFEST by the given
// public key, whose MANIFEST names the identifier and lists every other file of the folder exactly
// (hash and mode; links only to places inside the folder). Throws UpdaterError::signatureRejected.
void verifyTeamSignature(const QString& bundlePath, const QByteArray& publicKey = makerPublicKey(),
                         const QString& identifier = bundleID());

// Accepts a release archive whose detached minisign signature (the archive's path + ".minisig") is good
// under the key and whose trusted comment names the identifier and exactly the offered version, which
// must be newer than the running one. Reads the archive but unpacks nothing. Throws
// UpdaterError::signatureRejected.
void verifyRelease(const QString& archivePath, const QString& offeredVersion, const QString& runningVersion,
                   const QByteArray& publicKey = makerPublicKey(), const QString& identifier = bundleID());

// Puts the staged copy in the running copy's place and the running copy aside as ".<name>.old-<pid>";
// returns the old copy's path. Exchanges the two in one step where the file system can; elsewhere it
// moves twice, and when the second move fails the running copy goes back (a kill in between is mended
// by UpdateInstaller::sweepLeftovers). Throws UpdaterError::swapFailed.
enum class SwapSteps { oneWhereSupported, twoMoves };
QString stagedSwap(const QString& currentApp, const QString& stagedApp, qint64 processId,
                   SwapSteps steps = SwapSteps::oneWhereSupported);

} // namespace corvalen::UpdaterCore
