/*
 * Turns minisign key and signature text into fixed-size byte fields and checks a message or a file
 * against them. verify and verifyFile differ only in how they get the BLAKE2b-512 hash and in the
 * words of a refusal; both then pass it to verifyHash, which decides. An empty result from them
 * means that the signature holds, and a text is the reason it does not. The parsers check the
 * lengths that the libsodium calls rely on.
 */
#include "updater/minisign.h"

#include "updater/sodium_library.h"

#include <QFile>
#include <QList>

#include <algorithm>

namespace corvalen::Minisign {

namespace {

std::optional<QByteArray> base64(const QByteArray& text)
{
    // Trimming drops the "\r" of a file with Windows line ends; any other character outside the
    // alphabet then fails the decoding instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// libsodium is given no length for the signature or the key and reads 64 and 32 bytes, so both
// must have the sizes the parsers check.
bool signatureHolds(const SodiumLibrary& sodium, const QByteArray& signature, const QByteArray& message,
                    const QByteArray& key)
{
    return sodium.crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData()))
           == 0;
}

QByteArray blake2b512(const SodiumLibrary& sodium, const QByteArray& message)
{
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    sodium.crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()), nullptr, 0);
    return hash;
}

// The checks after the message's hash; what names the message in a refusal.
std::optional<QString> verifyHash(const SodiumLibrary& sodium, const QByteArray& hash, const Signature& signature,
                                  const PublicKey& key, const QString& what)
{
    // Compared first so that a signature from another key is reported with both ids, rather than
    // as a message that does not match.
    if (signature.keyId != key.keyId)
        return QStringLiteral("signed with key %1, not the maker's key %2")
            .arg(keyIdText(signature.keyId), keyIdText(key.keyId));
    if (signature.algorithm != "ED")
        return QStringLiteral("not a prehashed minisign signature");
    if (!signatureHolds(sodium, signature.signature, hash, key.key))
        return QStringLiteral("%1 does not match its signature").arg(what);
    // The signed bytes are the 64 of the first signature followed directly by the comment, which
    // ties the comment to this one message.
    if (!signatureHolds(sodium, signature.globalSignature, signature.signature + signature.trustedComment, key.key))
        return QStringLiteral("the trusted comment does not match its signature");
    return std::nullopt;
}

std::optional<QByteArray> blake2b512OfFile(const SodiumLibrary& sodium, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    crypto_generichash_state state;
    sodium.crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // One buffer is reused, so memory use does not grow with the file: 2.5 MiB takes two full
    // pieces, a half piece and a read of 0 that ends the loop.
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(piece.data(), piece.size());
        // The bytes read before an error would give the hash of a shorter file, so no hash is
        // returned.
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        sodium.crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                         quint64(count));
    }
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    sodium.crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), size_t(hash.size()));
    return hash;
}

} // namespace

std::optional<PublicKey> parsePublicKey(const QByteArray& text)
{
    QList<QByteArray> lines = text.trimmed().split('\n');
    if (lines.size() == 2 && lines[0].startsWith("untrusted comment:"))
        lines.removeFirst();
    if (lines.size() != 1)
        return std::nullopt;
    const std::optional<QByteArray> raw = base64(lines[0]);
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which the offsets 2 and 10 below cut
    // apart.
    if (!raw || raw->size() != 42 || !raw->startsWith("Ed"))
        return std::nullopt;
    return PublicKey{raw->mid(2, 8), raw->mid(10, 32)};
}

std::optional<Signature> parseSignature(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // Only blank lines at the end go; the text is not trimmed as a whole, because spaces ending
    // the trusted comment are part of what was signed.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    static const QByteArray trustedPrefix = "trusted comment: ";
    if (lines.size() != 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith(trustedPrefix))
        return std::nullopt;
    const std::optional<QByteArray> raw = base64(lines[1]);
    const std::optional<QByteArray> global = base64(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The algorithm is not judged
    // here but in verifyHash.
    if (!raw || raw->size() != 74 || !global || global->size() != 64)
        return std::nullopt;
    QByteArray comment = lines[2].mid(trustedPrefix.size());
    if (comment.endsWith('\r'))
        comment.chop(1);
    return Signature{raw->left(2), raw->mid(2, 8), raw->mid(10, 64), comment, *global};
}

QString keyIdText(const QByteArray& keyId)
{
    QByteArray reversed = keyId;
    // The bytes 01 02 03 04 05 06 07 08 become "0807060504030201".
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

std::optional<QString> verify(const QByteArray& message, const Signature& signature, const PublicKey& key)
{
    const SodiumLibrary* sodium = SodiumLibrary::get();
    if (!sodium)
        return QStringLiteral("the signature library could not start");
    return verifyHash(*sodium, blake2b512(*sodium, message), signature, key, QStringLiteral("the manifest"));
}

std::optional<QString> verifyFile(const QString& path, const Signature& signature, const PublicKey& key)
{
    const SodiumLibrary* sodium = SodiumLibrary::get();
    if (!sodium)
        return QStringLiteral("the signature library could not start");
    const std::optional<QByteArray> hash = blake2b512OfFile(*sodium, path);
    if (!hash)
        return QStringLiteral("the archive could not be read");
    return verifyHash(*sodium, *hash, signature, key, QStringLiteral("the archive"));
}

} // namespace corvalen::Minisign
