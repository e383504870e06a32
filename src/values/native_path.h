#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// File names as the file system holds them: bytes, usually UTF-8, but not always (a name made on an
// old system or another locale). Qt's own encoding loses the bytes that are not UTF-8, so a file of
// such a name can be listed but not opened; these keep each such byte as a lone surrogate
// (U+DC80 to U+DCFF) and give it back when the name is used again.
namespace corvalen::NativePath {

QString decode(const QByteArray& bytes);
QByteArray encode(const QString& path);
// A path as plain text for a record of ours (JSON), its native bytes percent-encoded, and back.
QString toRecordText(const QString& path);
QString fromRecordText(const QString& text);
// Opens the file for reading through its native name; false when it cannot be opened.
bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode extra = {});

} // namespace corvalen::NativePath
