/*
 * Converts file paths between the system's bytes and QString so that bytes which are not
 * well-formed UTF-8 survive. Such a byte is held as a lone low surrogate from U+DC80 to U+DCFF,
 * which valid UTF-8 cannot produce, and encode turns it back. The record text and the opening of
 * files both build on this pair.
 */
#include "values/native_path.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace corvalen::NativePath {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the well-formed UTF-8 sequence at the position, or 0.
int sequenceLength(const uchar* bytes, qsizetype left)
{
    // Continuation bytes, 0xC0, 0xC1 and values above 0xF4 cannot start a sequence and give 0.
    // ASCII would too, so decode deals with it beforehand.
    const uchar lead = bytes[0];
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                       : 0;
    // Must come before the loop, which would otherwise read past the end of a name cut off in
    // mid-sequence.
    if (length == 0 || length > left)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((bytes[k] & 0xC0) != 0x80)
            return 0;
    }
    const uchar second = bytes[1];
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second >= 0x90))
        return 0; // overlong, a surrogate, or beyond U+10FFFF
    return length;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    const QString plain = QString::fromUtf8(bytes);
    // A replacement character may mark a bad byte or be really in the name. The slow path tells
    // them apart: the bytes EF BF BD are a valid sequence and stay U+FFFD.
    if (!plain.contains(QChar::ReplacementCharacter))
        return plain;
    QString decoded;
    decoded.reserve(bytes.size());
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        if (data[i] < 0x80) {
            decoded.append(QChar(data[i++]));
            continue;
        }
        const int length = sequenceLength(data + i, bytes.size() - i);
        if (length == 0) {
            // Only bytes from 0x80 up get here, so the sum stays in the escape range: 0xFF becomes
            // U+DCFF.
            decoded.append(QChar(char16_t(escapeBase + data[i++])));
            continue;
        }
        decoded.append(QString::fromUtf8(bytes.constData() + i, length));
        i += length;
    }
    return decoded;
}

QByteArray encode(const QString& path)
{
    const bool escaped = std::any_of(path.cbegin(), path.cend(), [](QChar c) { return isEscapedByte(c.unicode()); });
    if (!escaped)
        return path.toUtf8();
    QByteArray encoded;
    encoded.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // Real pairs go first, because their low half can lie in the escape range: U+10080 is D800
        // DC80, and its second unit must not be written as the byte 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            encoded.append(path.mid(i, 2).toUtf8());
            ++i;
        } else if (isEscapedByte(unit)) {
            encoded.append(char(unit - escapeBase));
        } else {
            encoded.append(QString(QChar(unit)).toUtf8());
        }
    }
    return encoded;
}

QString toRecordText(const QString& path)
{
    // The slash stays readable, and an escaped byte 0xFF appears as "%FF". The result is pure
    // ASCII, so Latin-1 loses nothing.
    return QString::fromLatin1(encode(path).toPercentEncoding("/"));
}

QString fromRecordText(const QString& text)
{
    return decode(QByteArray::fromPercentEncoding(text.toLatin1()));
}

bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode extra)
{
    // Opened by descriptor because the name must go to the system as the exact bytes from encode.
    // O_CLOEXEC keeps the descriptor from programs started later.
    const int fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace corvalen::NativePath
