#pragma once

// Helpers shared by the metadata tests.

#include "metadata/photo_metadata.h"
#include "support/exiftool.h"
#include "support/heif_items.h"
#include "support/image_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// gtest prints QStrings and JSON objects as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QJsonObject& object, std::ostream* os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace corvalen::test {

// A save that touches every managed tag.
inline MetadataWrite fullSave()
{
    MetadataWrite write;
    write.date = PartialDate::make(1987, 6);
    write.clock = QStringLiteral("00:01:00");
    write.caption = MetadataEdit<QString>::set(QStringLiteral("  Oma & Opa in Köln\n"));
    write.place = MetadataEdit<GeoPoint>::set(GeoPoint(-33.8688197, 151.2092955));
    write.rotation = PhotoRotation::left;
    return write;
}
inline const QString fullSaveCaption = QStringLiteral("Oma & Opa in Köln");

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One IPTC dataset, and a JPEG with an IPTC block of such datasets in a Photoshop segment (APP13)
// right after its start.
inline QByteArray iptcDataSet(int record, int number, const QByteArray& data)
{
    return QByteArray(1, '\x1c') + char(record) + char(number) + char(data.size() >> 8) + char(data.size() & 0xff) + data;
}

inline QByteArray withIptcBlock(QByteArray jpeg, const QByteArray& iptc)
{
    const qsizetype size = iptc.size();
    QByteArray resource = QByteArray("8BIM\x04\x04\0\0", 8) + char(size >> 24) + char(size >> 16) + char(size >> 8)
                          + char(size) + iptc;
    if (resource.size() % 2)
        resource += '\0';
    const QByteArray payload = QByteArray("Photoshop 3.0\0", 14) + resource;
    const qsizetype length = payload.size() + 2;
    jpeg.insert(2, QByteArray("\xff\xed", 2) + char(length >> 8) + char(length & 0xff) + payload);
    return jpeg;
}

inline QStringList scratchFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".corvalen-write-*")}, QDir::Files | QDir::Hidden);
}

// The ExifTool keys of the managed tags, of their XMP counterparts and of Photoshop's digest of the
// IPTC block (kept up to date with it): these may change in a save.
inline bool isManagedKey(const QString& key)
{
    static const QRegularExpression managed(QStringLiteral(
        "^(ExifIFD:(DateTimeOriginal|SubSecTimeOriginal|OffsetTimeOriginal)|IPTC:(DateCreated|TimeCreated|"
        "Caption-Abstract|CodedCharacterSet)|IFD0:(ImageDescription|Orientation)|XMP-photoshop:DateCreated|"
        "XMP-exif:(DateTimeOriginal|SubsecTimeOriginal|OffsetTimeOriginal|GPS.*)|XMP-xmp:CreateDate|"
        "XMP-dc:Description|XMP-tiff:Orientation|GPS:GPS(Latitude|LatitudeRef|Longitude|LongitudeRef|VersionID)|"
        "QuickTime:Rotation|Photoshop:IPTCDigest)$"));
    return managed.match(key).hasMatch();
}

// Keys that say where things lie in the file rather than what they are, HEIF's container facts, and
// the name of the program that wrote the XMP packet.
inline bool isLayoutKey(const QString& key)
{
    static const QRegularExpression layout(
        QStringLiteral("(Offset|Offsets|Start|ByteCounts|^QuickTime:|^Meta:|^XMP-x:XMPToolkit$)"));
    return layout.match(key).hasMatch();
}

// What must read the same before and after a save: every tag but the managed ones and the layout.
inline QJsonObject unmanagedTags(const QJsonObject& tags)
{
    QJsonObject kept = metadataOnly(tags);
    for (const QString& key : kept.keys()) {
        if (isManagedKey(key) || isLayoutKey(key))
            kept.remove(key);
    }
    return kept;
}

// A readable list of the keys whose values differ.
inline std::string differences(const QJsonObject& a, const QJsonObject& b)
{
    std::string out;
    QStringList keys = a.keys() + b.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (a.value(key) != b.value(key))
            out += key.toStdString() + ": " + a.value(key).toVariant().toString().toStdString() + " -> "
                   + b.value(key).toVariant().toString().toStdString() + "\n";
    }
    return out;
}

// ExifTool shows every date as "YYYY:MM:DD HH:MM:SS"; ours are the texts as written.
inline QString exifToolDate(const QString& text)
{
    QString date = text;
    date.replace(u'T', u' ');
    return date.left(10).replace(u'-', u':') + date.mid(10);
}

// The size libvips (a reader we did not write) gives an image, every transform applied; -1 for a
// side it cannot tell.
inline QSize vipsSize(const QString& path)
{
    const auto field = [&](const char* name) {
        QProcess vips;
        vips.start("vipsheader", {"-f", name, path});
        vips.waitForFinished(-1);
        return vips.exitCode() == 0 ? vips.readAllStandardOutput().trimmed().toInt() : -1;
    };
    return QSize(field("width"), field("height"));
}

// Every item of the original HEIF file but its Exif and XMP items is in the rewritten one with the
// same data: coded images, grids, thumbnails, auxiliary images.
inline void expectSameHeifItems(const QByteArray& original, const QByteArray& rewritten)
{
    const std::map<uint32_t, HeifItem> before = heifItems(original);
    const std::map<uint32_t, HeifItem> after = heifItems(rewritten);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    for (const auto& [id, item] : before) {
        if (item.type == "Exif" || item.type == "mime")
            continue;
        ASSERT_TRUE(after.count(id)) << "item " << id << " is gone";
        EXPECT_EQ(after.at(id).type, item.type) << "item " << id;
        EXPECT_TRUE(after.at(id).data == item.data) << "the data of item " << id << " (" << item.type.toStdString()
                                                    << ") changed";
    }
}

} // namespace corvalen::test
