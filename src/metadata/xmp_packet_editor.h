#pragma once

#include <QString>

#include <exiv2/xmp_exiv2.hpp>

#include <optional>
#include <string>

namespace corvalen {

// Edits the properties a plan changed inside an XMP packet's own text, so that everything else in it
// keeps its bytes: Exiv2's round trip through the XMP toolkit rewrites what we do not manage (a
// time-only GPS time stamp gets a date, rdf:about becomes an InstanceID, a namespace spelt another way
// takes Exiv2's spelling, empty structures change form, the toolkit's name changes).
class XmpPacketEditor {
public:
    // The packet with the top-level properties that differ between `before` (the packet as Exiv2
    // read it) and `after` (as the plan left it) set as simple texts or removed, in place. Nothing
    // when a change is not one this can make in the text (a structure, an array, a namespace prefix
    // taken by another one, a packet that does not parse); the caller then lets Exiv2 write it.
    static std::optional<std::string> edited(const std::string& packet, const Exiv2::XmpData& before,
                                             const Exiv2::XmpData& after);
};

} // namespace corvalen
