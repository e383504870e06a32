#include "storage/store_file.h"

#include "storage/atomic_file.h"
#include "storage/file_system_error.h"
#include "storage/scratch_lock.h"
#include "storage/file_operations.h"
#include "storage/store_write_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvalen::StoreFile {

namespace {

// Earlier versions wrote through QSaveFile, whose temporary file, where the file system cannot make
// unnamed ones, is the file's name and six random letters and digits. A word of six lower-case letters
// ("places.json.backup") is left alone: random names are almost never one.
void removeOldTemporaryFiles(const QFileInfo& file)
{
    const QRegularExpression temporary(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$")
                                           .arg(QRegularExpression::escape(file.fileName())));
    const QRegularExpression word(QStringLiteral("\\.[a-z]{6}$"));
    const QDir folder = file.dir();
    for (const QString& name : folder.entryList({file.fileName() + QStringLiteral(".*")},
                                                QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch() && !word.match(name).hasMatch())
            ScratchLock::removeIfUnused(folder.filePath(name));
    }
}

} // namespace

void write(const QString& path, const QByteArray& bytes, Folder folder)
{
    const QFileInfo file(AtomicFile::resolved(path));
    try {
        if (folder == Folder::create)
            FileOperations::createFolder(file.absolutePath());
        AtomicFile::removeStaleScratchFiles(file.absolutePath());
        removeOldTemporaryFiles(file);
        AtomicFile::replace(path, bytes);
    } catch (const FileSystemError& error) {
        throw StoreWriteError(path, error.errorNumber());
    }
}

} // namespace corvalen::StoreFile
