#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvalen::test {

// ExifTool as an independent reader of what we write. Runs `exiftool -j -G1 -n` and returns the
// tags of each file keyed "Group:Tag" ("IFD0:Orientation", "ExifIFD:DateTimeOriginal",
// "IPTC:Caption-Abstract", "XMP-dc:Description", "GPS:GPSLatitude" …), numbers as numbers (-n).
// A failing run is reported with ADD_FAILURE and gives empty objects.
//
//     const QJsonObject tags = exifTool(path);
//     EXPECT_EQ(tags["IFD0:Orientation"].toInt(), 6);

QJsonObject exifTool(const QString& filePath, const QStringList& extraArguments = {});

// One ExifTool process for all the files (much faster than one each); the objects in the order of
// the paths.
QList<QJsonObject> exifTool(const QStringList& filePaths, const QStringList& extraArguments = {});

// The object without the groups that describe the file rather than its metadata (ExifTool, System,
// File, Composite) and without SourceFile: what must stay the same when only tags change.
QJsonObject metadataOnly(const QJsonObject& tags);

} // namespace corvalen::test
