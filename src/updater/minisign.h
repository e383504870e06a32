#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// minisign signatures, checked with libsodium: an Ed25519 signature of the BLAKE2b-512 hash of the
// message (the "ED" form), and the signature of that signature and its trusted comment.
namespace corvalen::Minisign {

struct PublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes
};

struct Signature {
    QByteArray algorithm; // "ED"
    QByteArray keyId;
    QByteArray signature;       // 64 bytes
    QByteArray trustedComment;  // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes
};

// The key from the base64 line of a .pub file, or the whole file; nothing when it is not one.
std::optional<PublicKey> parsePublicKey(const QByteArray& text);
// A .minisig file; nothing when its lines are not in the format.
std::optional<Signature> parseSignature(const QByteArray& text);
// The key id as minisign prints it: 16 upper-case hex digits, last byte first.
QString keyIdText(const QByteArray& keyId);
// Why the signature does not prove the message under the key; nothing when it does.
std::optional<QString> verify(const QByteArray& message, const Signature& signature, const PublicKey& key);
// The same for a file, read in pieces; what is named in a refusal is "the archive".
std::optional<QString> verifyFile(const QString& path, const Signature& signature, const PublicKey& key);

} // namespace corvalen::Minisign
