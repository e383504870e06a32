#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvalen {

// The kinds of file the metadata writer can stamp, told from the content, never the extension.
enum class ImageFormat { jpeg, tiff, png, heif };

// The format of a file that begins with these bytes (a few kilobytes are enough), or none.
std::optional<ImageFormat> detectImageFormat(const QByteArray& head);
// The format of the file at the path, or none when it cannot be read or is of another kind.
std::optional<ImageFormat> detectImageFormat(const QString& filePath);

} // namespace corvalen
