/*
 * Changes single properties inside an XMP packet's text without rewriting the rest.
 * changesBetween() compares two Exiv2 readings and lists what to set or remove, descriptionsOf()
 * parses the text and notes where descriptions and properties lie, and Edit gathers replacements
 * against those offsets and makes them all at the end. The parsed text must therefore stay
 * unaltered until Edit::result() has run. A step that cannot do its part returns nothing or false,
 * and edited() then gives up the whole edit instead of returning half of it.
 */
#include "metadata/xmp_packet_editor.h"

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <exiv2/properties.hpp>

#include <algorithm>
#include <vector>

namespace corvalen {

namespace {

// Descriptions are recognised by this namespace and not by their prefix, so a packet may bind it
// to another prefix.
const QString rdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// One top-level property to set (a simple text) or remove.
struct Change {
    QString uri;
    QString prefix; // Exiv2's, for a namespace the packet does not declare
    QString name;
    // Absent means remove; a present but empty string still sets the property, to an empty text.
    std::optional<QString> value;
};

std::optional<QString> simpleText(const Exiv2::Xmpdatum& datum)
{
    const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&datum.value());
    // Exiv2 also uses a text value as the head of a nested structure or array, so passing the cast
    // is not enough: both kinds must be none.
    if (!text || text->xmpStruct() != Exiv2::XmpValue::xsNone || text->xmpArrayType() != Exiv2::XmpValue::xaNone)
        return std::nullopt;
    return QString::fromStdString(text->toString());
}

bool sameDatum(const Exiv2::Xmpdatum& a, const Exiv2::Xmpdatum& b)
{
    // The type counts too: a plain text and a bag with one item can print the same words and still
    // need different XML.
    return a.typeId() == b.typeId() && a.toString() == b.toString();
}

// What differs, by key; nothing when a change is not to a top-level property or not a simple text.
std::optional<std::vector<Change>> changesBetween(const Exiv2::XmpData& before, const Exiv2::XmpData& after)
{
    std::vector<Change> changes;
    const auto change = [&](const Exiv2::Xmpdatum& datum, std::optional<QString> value) {
        const QString name = QString::fromStdString(datum.tagName());
        // Exiv2 flattens nested values into keys with a path, such as
        // DerivedFrom/stRef:instanceID, so a slash or bracket marks something below the top level.
        if (name.contains(u'/') || name.contains(u'['))
            return false;
        const std::string prefix = datum.groupName();
        const QString uri = QString::fromStdString(Exiv2::XmpProperties::ns(prefix));
        if (uri.isEmpty())
            return false;
        changes.push_back({uri, QString::fromStdString(prefix), name, std::move(value)});
        return true;
    };
    for (const Exiv2::Xmpdatum& datum : after) {
        const auto old = before.findKey(Exiv2::XmpKey(datum.key()));
        if (old != before.end() && sameDatum(*old, datum))
            continue;
        const std::optional<QString> text = simpleText(datum);
        if (!text || !change(datum, text))
            return std::nullopt;
    }
    // The second pass finds removals, the keys that `after` lacks. The value's form is not
    // checked, so an array held under one key can be removed although it could not be set.
    for (const Exiv2::Xmpdatum& datum : before) {
        if (after.findKey(Exiv2::XmpKey(datum.key())) == after.end() && !change(datum, std::nullopt))
            return std::nullopt;
    }
    return changes;
}

// Also the white space that a parser would normalise away (XML turns a carriage return into a line
// break, and white space in an attribute into spaces).
QString escaped(const QString& text)
{
    // This step comes first because it escapes ampersands; run later, it would escape those of the
    // character references added below.
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(u'\'', QStringLiteral("&#39;"));
    out.replace(u'\r', QStringLiteral("&#xD;"));
    out.replace(u'\n', QStringLiteral("&#xA;"));
    return out.replace(u'\t', QStringLiteral("&#x9;"));
}

// A child element of a top-level description. The range from `start` to `end` is half open and
// covers both tags; `end` stays 0 until the closing tag is read.
struct Property {
    QString uri;
    QString name;
    QString qualifiedName;
    qsizetype start = 0;
    qsizetype end = 0;
};

struct Description {
    qsizetype start = 0;
    qsizetype startTagEnd = 0;
    bool selfClosing = false;
    QString qualifiedName;
    QMap<QString, QString> scope; // prefix to namespace, the element's own declarations included
    // XMP lets a simple property be written as an attribute of its description, so apply() looks
    // here as well as in `properties`.
    QXmlStreamAttributes attributes;
    std::vector<Property> properties;
};

// The top-level descriptions of the packet with their properties and where each lies in the text.
std::optional<std::vector<Description>> descriptionsOf(const QString& text)
{
    QXmlStreamReader reader(text);
    std::vector<Description> descriptions;
    // One map per open element over an empty one for the root to inherit from; each start tag
    // pushes a copy with its own declarations added, and each end tag pops it.
    std::vector<QMap<QString, QString>> scopes{{}};
    int depth = 0;
    // -1 while outside a description. With a description at depth 3 its properties are the
    // elements at depth 4, and a description nested deeper is part of a property's value, not a
    // new entry.
    int descriptionDepth = -1;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype offset = qsizetype(reader.characterOffset());
        // The reader's offset after text runs one past it, so a start tag is found from its end.
        const auto tagStart = [&] { return text.lastIndexOf(QStringLiteral("<") + reader.qualifiedName().toString(), offset - 1); };
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            QMap<QString, QString> scope = scopes.back();
            for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations())
                scope.insert(declaration.prefix().toString(), declaration.namespaceUri().toString());
            scopes.push_back(scope);
            const bool isDescription = reader.namespaceUri() == rdfNamespace && reader.name() == u"Description";
            if (descriptionDepth < 0 && isDescription) {
                descriptionDepth = depth;
                descriptions.push_back({tagStart(), offset, false, reader.qualifiedName().toString(), scope,
                                        reader.attributes(), {}});
            } else if (descriptionDepth >= 0 && depth == descriptionDepth + 1) {
                descriptions.back().properties.push_back({reader.namespaceUri().toString(), reader.name().toString(),
                                                          reader.qualifiedName().toString(), tagStart(), 0});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // `depth` is still that of the closing element here, since it is lowered only at the
            // end of this branch.
            if (descriptionDepth >= 0 && depth == descriptionDepth + 1)
                descriptions.back().properties.back().end = offset;
            if (depth == descriptionDepth) {
                // For a self-closing tag the reader reports start and end at the same offset; a
                // separate closing tag, even right behind the start tag, ends further on.
                descriptions.back().selfClosing = offset == descriptions.back().startTagEnd;
                descriptionDepth = -1;
            }
            scopes.pop_back();
            --depth;
        }
    }
    // atEnd() is also true after a parse error, so leaving the loop does not prove that the text
    // was well formed.
    if (reader.hasError() || descriptions.empty())
        return std::nullopt;
    for (const Description& description : descriptions) {
        if (description.start < 0 || std::any_of(description.properties.begin(), description.properties.end(),
                                                 [](const Property& p) { return p.start < 0 || p.end <= p.start; }))
            return std::nullopt;
    }
    return descriptions;
}

// Replaces the half-open range by `text`: an empty range inserts, an empty text removes. Positions
// count in the text as parsed, not in a partly edited one.
struct Splice {
    qsizetype start;
    qsizetype end;
    QString text;
};

// The white space before a position, so that a removed element takes its line with it.
qsizetype withLeadingSpace(const QString& text, qsizetype position)
{
    // With two spaces at 1 and 2 and the element at 3, position 3 moves back to 1; at the start of
    // the text it stops at 0.
    while (position > 0 && text[position - 1].isSpace())
        --position;
    return position;
}

QRegularExpression attributePattern(const QString& qualifiedName)
{
    // Group 1 keeps the white space before the name so that a replacement can put it back. That
    // space in front and the equals sign behind keep the name from matching as part of a longer
    // one.
    return QRegularExpression(QStringLiteral("(\\s+)") + QRegularExpression::escape(qualifiedName)
                              + QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
}

class Edit {
public:
    // `text` is kept by reference and must outlive this object. The sizes of m_tags and m_added
    // are read from m_descriptions, which works because it is declared before them.
    Edit(const QString& text, std::vector<Description> descriptions)
        : m_text(text), m_descriptions(std::move(descriptions)), m_tags(m_descriptions.size()),
          m_added(m_descriptions.size())
    {
        for (size_t i = 0; i < m_descriptions.size(); ++i) {
            const Description& d = m_descriptions[i];
            m_tags[i] = text.mid(d.start, d.startTagEnd - d.start);
        }
    }

    bool apply(const Change& change)
    {
        bool found = false;
        for (size_t i = 0; i < m_descriptions.size(); ++i) {
            Description& description = m_descriptions[i];
            for (const QXmlStreamAttribute& attribute : description.attributes) {
                if (attribute.namespaceUri() != change.uri || attribute.name() != change.name)
                    continue;
                const QRegularExpression pattern = attributePattern(attribute.qualifiedName().toString());
                const QRegularExpressionMatch match = pattern.match(m_tags[i]);
                if (!match.hasMatch())
                    return false;
                // The first occurrence takes the new value under the name the packet already uses;
                // a removal, or a second occurrence, leaves nothing, not even the space before it.
                const QString replacement = change.value && !found
                                                ? match.captured(1) + attribute.qualifiedName().toString()
                                                      + QStringLiteral("=\"") + escaped(*change.value) + u'"'
                                                : QString();
                m_tags[i].replace(match.capturedStart(), match.capturedLength(), replacement);
                found = true;
            }
            for (const Property& property : description.properties) {
                if (property.uri != change.uri || property.name != change.name)
                    continue;
                if (change.value && !found)
                    m_splices.push_back({property.start, property.end, element(property.qualifiedName, *change.value)});
                else
                    m_splices.push_back({withLeadingSpace(m_text, property.start), property.end, {}});
                found = true;
            }
        }
        // Removing a property that does not occur in the text counts as done; only a value that
        // found no place goes on to add().
        if (found || !change.value)
            return true;
        return add(change);
    }

    QString result()
    {
        // Finishing appends to m_splices, so this is to be called once, after the last change.
        for (size_t i = 0; i < m_descriptions.size(); ++i)
            finishDescription(i);
        // From the back to the front, so that a replacement of another length does not shift the
        // positions still to come.
        std::sort(m_splices.begin(), m_splices.end(), [](const Splice& a, const Splice& b) { return a.start > b.start; });
        QString out = m_text;
        for (const Splice& splice : m_splices)
            out.replace(splice.start, splice.end - splice.start, splice.text);
        return out;
    }

private:
    static QString element(const QString& qualifiedName, const QString& value)
    {
        return u'<' + qualifiedName + u'>' + escaped(value) + QStringLiteral("</") + qualifiedName + u'>';
    }

    // Into the first description that uses the namespace, else the first one.
    bool add(const Change& change)
    {
        size_t target = 0;
        for (size_t i = 0; i < m_descriptions.size(); ++i) {
            if (std::find(m_descriptions[i].scope.cbegin(), m_descriptions[i].scope.cend(), change.uri)
                != m_descriptions[i].scope.cend()) {
                target = i;
                break;
            }
        }
        Description& description = m_descriptions[target];
        QString prefix;
        for (auto it = description.scope.cbegin(); it != description.scope.cend(); ++it) {
            // An empty prefix is the default namespace, which is passed over because the new
            // element is written with a prefix.
            if (it.value() == change.uri && !it.key().isEmpty())
                prefix = it.key();
        }
        if (prefix.isEmpty()) {
            prefix = change.prefix;
            // The prefix already stands for another namespace here, and declaring it again would
            // change the meaning of the names that use it.
            if (description.scope.contains(prefix))
                return false;
            // Recorded so that the next new property of this namespace finds the prefix instead of
            // declaring it twice.
            description.scope.insert(prefix, change.uri);
            const qsizetype close = m_tags[target].endsWith(QLatin1String("/>")) ? m_tags[target].size() - 2
                                                                                  : m_tags[target].size() - 1;
            m_tags[target].insert(close, QStringLiteral(" xmlns:") + prefix + QStringLiteral("=\"") + change.uri + u'"');
        }
        m_added[target] += indent(description) + element(prefix + u':' + change.name, *change.value);
        return true;
    }

    QString indent(const Description& description) const
    {
        if (!description.properties.empty()) {
            const Property& first = description.properties.front();
            const qsizetype from = withLeadingSpace(m_text, first.start);
            if (from < first.start)
                return m_text.mid(from, first.start - from);
        }
        return QStringLiteral("\n   ");
    }

    void finishDescription(size_t i)
    {
        const Description& description = m_descriptions[i];
        QString tag = m_tags[i];
        if (!m_added[i].isEmpty()) {
            // A self-closing description has no inside to insert into: the slash goes, the new
            // elements follow, and a closing tag is written, all as part of the start tag's
            // replacement.
            if (description.selfClosing) {
                tag.chop(2);
                tag += u'>' + m_added[i] + QStringLiteral("\n  </") + description.qualifiedName + u'>';
            } else {
                // This is the last property's old end even when that property is being removed:
                // the insertion starts later, so it is made first and stays outside the removed
                // range.
                const qsizetype at = description.properties.empty() ? description.startTagEnd
                                                                     : description.properties.back().end;
                m_splices.push_back({at, at, m_added[i]});
            }
        }
        if (tag != m_text.mid(description.start, description.startTagEnd - description.start))
            m_splices.push_back({description.start, description.startTagEnd, tag});
    }

    const QString& m_text;
    std::vector<Description> m_descriptions;
    std::vector<QString> m_tags;  // each description's start tag as edited
    std::vector<QString> m_added; // the new properties of each description
    std::vector<Splice> m_splices;
};

// The packet kept at its old size where its padding (the white space before the closing processing
// instruction, there for in-place edits) allows, so that it still fits where it was.
std::string withPaddingFor(std::string packet, size_t size)
{
    const size_t trailer = packet.rfind("<?xpacket end");
    if (trailer == std::string::npos)
        return packet;
    size_t padding = trailer;
    while (padding > 0 && (packet[padding - 1] == ' ' || packet[padding - 1] == '\n'))
        --padding;
    // One line break stays between the packet's last element and the trailer.
    const size_t available = trailer - padding > 0 ? trailer - padding - 1 : 0;
    if (packet.size() > size) {
        // With 10 bytes too many and 100 of padding, 10 are cut. With only 5 of padding 4 are cut,
        // and the packet ends up 6 bytes larger than before.
        const size_t cut = std::min(packet.size() - size, available);
        packet.erase(trailer - cut, cut);
    } else if (packet.size() < size && trailer > padding) {
        // Spaces go in before the last padding character, so a line break in front of the trailer
        // stays there. Without padding the packet stays shorter.
        packet.insert(trailer - 1, size - packet.size(), ' ');
    }
    return packet;
}

} // namespace

std::optional<std::string> XmpPacketEditor::edited(const std::string& packet, const Exiv2::XmpData& before,
                                                   const Exiv2::XmpData& after)
{
    // With nothing left to say, the packet goes rather than stay as an empty description.
    if (after.empty())
        return std::nullopt;
    const std::optional<std::vector<Change>> changes = changesBetween(before, after);
    if (!changes)
        return std::nullopt;
    const QString text = QString::fromStdString(packet);
    // Bytes that are not valid UTF-8 are replaced in the conversion and would be lost on writing,
    // so a packet that does not survive the round trip is left alone.
    if (text.toStdString() != packet)
        return std::nullopt;
    std::optional<std::vector<Description>> descriptions = descriptionsOf(text);
    if (!descriptions)
        return std::nullopt;
    Edit edit(text, std::move(*descriptions));
    for (const Change& change : *changes) {
        if (!edit.apply(change))
            return std::nullopt;
    }
    return withPaddingFor(edit.result().toStdString(), packet.size());
}

} // namespace corvalen
