/*
 * Builds small XMP packets from text and checks that XmpPacketEditor::edited carries a property
 * change into that text without disturbing the rest. Each case gives the contents of one
 * rdf:Description and a function that changes the decoded properties. The test decodes the packet,
 * copies the result, applies the change to the copy and passes both sets to the editor. It then
 * decodes the edited text again and compares the values by key, along with the bytes and the
 * length that must not move.
 */
#include "metadata/exiv2_session.h"
#include "metadata/xmp_packet_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace corvalen {
namespace {

const std::string head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                         " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n";
// At least 200 spaces stand before the closing xpacket line, so that a longer property has room to
// grow into.
const std::string tail = " </rdf:RDF>\n</x:xmpmeta>\n" + std::string(200, ' ') +
                         "                                                  \n<?xpacket end='w'?>";
// Unmanaged properties whose bytes must stay: Exiv2 would turn both into other forms.
const std::string untouched = "exif:GPSTimeStamp='14:58:24Z' rdf:about='uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b'";

// With no elements the tag closes itself; otherwise the elements become its body. Only exif, dc
// and xmp are declared here, which the tiff and photoshop cases rely on.
std::string description(const std::string& attributes, const std::string& elements)
{
    const std::string open = "  <rdf:Description " + untouched
                             + "\n    xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'"
                             + " xmlns:xmp='http://ns.adobe.com/xap/1.0/'\n    " + attributes;
    return elements.empty() ? open + "/>\n" : open + ">\n" + elements + "  </rdf:Description>\n";
}

// Exiv2 reads a simple-text dc:description as a language alternative: the text is what counts.
std::map<std::string, std::string> byKey(const Exiv2::XmpData& xmp)
{
    const std::string alternative = "lang=\"x-default\" ";
    std::map<std::string, std::string> values;
    for (const Exiv2::Xmpdatum& datum : xmp) {
        std::string text = datum.toString();
        // Searching backwards from position 0 can only match at the start, so 'lang="x-default"
        // Old' becomes "Old" and a later occurrence stays.
        if (text.rfind(alternative, 0) == 0)
            text.erase(0, alternative.size());
        values[datum.key()] = text;
    }
    return values;
}

struct PacketCase {
    const char* name;
    std::string attributes;
    std::string elements;
    std::function<void(Exiv2::XmpData&)> change;
    // False means that edited() has to return nullopt for this change.
    bool editable = true;
};

void setText(Exiv2::XmpData& xmp, const char* key, const char* text)
{
    const Exiv2::XmpTextValue value(text);
    xmp[key].setValue(&value);
}

void erase(Exiv2::XmpData& xmp, const char* key)
{
    // The key has to be present: findKey returns end() for a missing one, and that cannot be
    // erased.
    xmp.erase(xmp.findKey(Exiv2::XmpKey(key)));
}

const PacketCase packetCases[] = {
    {"AttributeSet", "xmp:CreateDate='2001-02-03'", "",
     [](Exiv2::XmpData& xmp) { setText(xmp, "Xmp.xmp.CreateDate", "1987-06-15T00:01:00"); }},
    {"AttributeRemoved", "exif:GPSLatitude='48,51.5N' xmp:Rating='3'", "",
     [](Exiv2::XmpData& xmp) { erase(xmp, "Xmp.exif.GPSLatitude"); }},
    {"AlternativeBecomesText", "",
     "   <dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Old</rdf:li></rdf:Alt></dc:description>\n",
     [](Exiv2::XmpData& xmp) {
         erase(xmp, "Xmp.dc.description");
         // Markup characters, a CR LF pair and a two-byte UTF-8 letter in one value. An XML reader
         // turns a bare CR LF into LF, so the text only reads back equal if the CR is written as a
         // character reference.
         setText(xmp, "Xmp.dc.description", "Oma & Opa\r\n\"in\" <K\xc3\xb6ln>");
     }},
    {"ElementRemoved", "", "   <dc:description>Old</dc:description>\n   <exif:GPSVersionID>2.2.0.0</exif:GPSVersionID>\n",
     [](Exiv2::XmpData& xmp) { erase(xmp, "Xmp.dc.description"); }},
    {"NewPropertyInANamespaceNotDeclared", "xmp:Rating='3'", "",
     [](Exiv2::XmpData& xmp) { setText(xmp, "Xmp.tiff.Orientation", "8"); }},
    {"NewPropertyBesideElements", "", "   <xmp:Rating>3</xmp:Rating>\n",
     [](Exiv2::XmpData& xmp) { setText(xmp, "Xmp.photoshop.DateCreated", "1987-06"); }},
    {"StructureIsLeftToExiv2", "", "",
     [](Exiv2::XmpData& xmp) {
         const Exiv2::XmpTextValue value("x");
         xmp["Xmp.xmpMM.DerivedFrom/stRef:instanceID"].setValue(&value);
     },
     false},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of PacketCase.
void PrintTo(const PacketCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacketEdit : public ::testing::TestWithParam<PacketCase> {};

// The edited packet reads as the changed XMP does, and every other byte of it stays.
TEST_P(PacketEdit, ChangesOnlyTheChangedProperties)
{
    const PacketCase& c = GetParam();
    const std::string packet = head + description(c.attributes, c.elements) + tail;
    const Exiv2Session session;
    Exiv2::XmpData before;
    ASSERT_EQ(Exiv2::XmpParser::decode(before, packet), 0);
    Exiv2::XmpData after = before;
    c.change(after);

    const std::optional<std::string> edited = XmpPacketEditor::edited(packet, before, after);
    ASSERT_EQ(edited.has_value(), c.editable);
    if (!edited)
        return;
    Exiv2::XmpData reread;
    ASSERT_EQ(Exiv2::XmpParser::decode(reread, *edited), 0) << *edited;
    EXPECT_EQ(byKey(reread), byKey(after)) << *edited;
    EXPECT_NE(edited->find(untouched), std::string::npos) << *edited;
    EXPECT_EQ(edited->substr(0, head.size()), head);
    // A property that grows takes its extra bytes from the padding, and one that shrinks or goes
    // gives them back.
    EXPECT_EQ(edited->size(), packet.size()) << "the padding takes up the difference";
}

// The case name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PacketEdit, ::testing::ValuesIn(packetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvalen
