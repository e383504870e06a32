/*
 * Converts IPTC text to and from its stored bytes, choosing between UTF-8 and Latin-1 by the
 * block's character set and by the bytes themselves. decode leaves the choice to readsAsLatin1;
 * encode may also write the UTF-8 mark into the block it is given, and tidy removes a mark that
 * has become the only dataset.
 */
#include "metadata/iptc_text.h"

#include "metadata/tag_table.h"

#include <QByteArrayView>

#include <algorithm>

namespace corvalen::IptcText {

namespace {

// ESC % G, the ISO 2022 sequence that announces UTF-8.
const std::string utf8Mark = "\x1b%G";

std::optional<std::string> characterSet(const Exiv2::IptcData& iptc)
{
    const auto it = iptc.findKey(Exiv2::IptcKey(TagTable::iptcCharacterSet));
    if (it == iptc.end())
        return std::nullopt;
    return it->toString();
}

bool isValidUtf8(const std::string& bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
}

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool fitsLatin1(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
}

bool allTextIsAscii(const Exiv2::IptcData& iptc)
{
    return std::all_of(iptc.begin(), iptc.end(), [](const Exiv2::Iptcdatum& datum) {
        // Values that are not strings count as empty, so a date or number does not keep a block
        // from being marked.
        const std::string bytes = datum.typeId() == Exiv2::string ? datum.toString() : std::string();
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
}

} // namespace

QString decode(const std::string& bytes, const Exiv2::IptcData& iptc)
{
    if (readsAsLatin1(bytes, iptc))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return QString::fromStdString(bytes);
}

bool readsAsLatin1(const std::string& bytes, const Exiv2::IptcData& iptc)
{
    // Without the mark the bytes decide: a lone E9 is not valid UTF-8 and reads as Latin-1 "é",
    // while C3 A9 reads as UTF-8 "é".
    return characterSet(iptc) != utf8Mark && !isValidUtf8(bytes);
}

std::string encode(const QString& text, Exiv2::IptcData& iptc)
{
    if (isAscii(text))
        return text.toStdString();
    const std::optional<std::string> mark = characterSet(iptc);
    if (mark == utf8Mark)
        return text.toStdString();
    // Marking a block whose other texts are not ASCII would change how readers that go by the mark
    // read them.
    if (!mark && allTextIsAscii(iptc)) {
        iptc[TagTable::iptcCharacterSet] = utf8Mark;
        return text.toStdString();
    }
    // Reached when the block names another character set or holds other text that is not ASCII;
    // "é" is then stored as E9.
    if (fitsLatin1(text)) {
        const QByteArray latin1 = text.toLatin1();
        return std::string(latin1.constData(), size_t(latin1.size()));
    }
    // Text beyond Latin-1 is stored as UTF-8 without a mark; decode still recognises it because
    // the bytes are valid UTF-8.
    return text.toStdString();
}

void tidy(Exiv2::IptcData& iptc)
{
    if (iptc.count() == 1 && characterSet(iptc) == utf8Mark)
        iptc.clear();
}

} // namespace corvalen::IptcText
