#pragma once

#include <QString>

#include <exiv2/iptc.hpp>

#include <string>

namespace corvalen::IptcText {

// IPTC texts are bytes whose character set the envelope's CharacterSet dataset names; without it
// readers such as ExifTool take them for Latin-1. These keep a block readable as it was.

// The text of a string dataset: UTF-8 when marked so or when the bytes are valid UTF-8, else Latin-1.
QString decode(const std::string& bytes, const Exiv2::IptcData& iptc);
// decode() takes these bytes for Latin-1.
bool readsAsLatin1(const std::string& bytes, const Exiv2::IptcData& iptc);

// The bytes to store for the text in this block. ASCII goes as it is; other text goes as UTF-8 into a
// block marked UTF-8, or into one without a mark whose texts are all ASCII (which then gets the mark);
// in an unmarked block that holds other text, which readers take for Latin-1, the text goes as
// Latin-1 where it can.
std::string encode(const QString& text, Exiv2::IptcData& iptc);

// Drops a UTF-8 mark that is all that is left of the block.
void tidy(Exiv2::IptcData& iptc);

} // namespace corvalen::IptcText
