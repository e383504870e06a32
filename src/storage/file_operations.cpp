#include "storage/file_operations.h"

#include "metadata/file_system_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace corvalen::FileOperations {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path)
{
    return fs::path(path.toStdString());
}

[[noreturn]] void fail(const std::error_code& error, const QString& path)
{
    throw FileSystemError(error.value(), path);
}

} // namespace

void createFolder(const QString& path)
{
    std::error_code error;
    fs::create_directories(native(path), error);
    if (error)
        fail(error, path);
    if (!fs::is_directory(native(path), error))
        throw FileSystemError(ENOTDIR, path);
}

void moveItem(const QString& from, const QString& to)
{
    if (!itemExists(from))
        throw FileSystemError(ENOENT, from);
    if (itemExists(to))
        throw FileSystemError(EEXIST, to);
    std::error_code error;
    fs::rename(native(from), native(to), error);
    if (!error)
        return;
    if (error != std::errc::cross_device_link)
        fail(error, from);
    fs::copy(native(from), native(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        fs::remove_all(native(from), error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(native(to), ignored);
        fail(error, from);
    }
}

void removeItem(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(native(path), ignored);
}

bool itemExists(const QString& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(native(path), error));
}

QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString asidePath(const QString& path, const QString& prefix)
{
    return QFileInfo(path).dir().filePath(prefix + QString::number(QDateTime::currentSecsSinceEpoch())
                                          + QStringLiteral(".json"));
}

} // namespace corvalen::FileOperations
