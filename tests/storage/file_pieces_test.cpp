/*
 * Checks that a file put together from new bytes and ranges of a source is written correctly, and
 * that the write is refused once the source is no longer the file the ranges were worked out from.
 */
#include "storage/atomic_file.h"
#include "storage/file_pieces.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace corvalen {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives empty bytes, which match none of the texts expected here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pieces worked out from a file that another program then changed or replaced are not copied from:
// the write fails and the target keeps its bytes.
TEST(FilePieces, ASourceChangedAfterItsOffsetsWereReadIsNotCopiedFrom)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("scan.tif"), target = dir.filePath("copy.tif");
    writeFile(source, "header|image data");
    writeFile(target, "the copy as it was");

    FilePieces unchanged(source);
    unchanged.append("HEADER|");
    // Offset 7 is the first byte after "header|", and 10 is the length of "image data".
    unchanged.appendRange(7, 10);
    AtomicFile::write(target, unchanged);
    EXPECT_EQ(contents(target), "HEADER|image data");

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"rewritten in place", [&] { writeFile(source, "header|other data, longer"); }},
        {"replaced by another file", [&] {
             // The new file has the same bytes and length as the first source, so comparing sizes
             // or contents would not tell them apart.
             writeFile(dir.filePath("other"), "header|image data");
             ASSERT_TRUE(QFile::remove(source) && QFile::rename(dir.filePath("other"), source));
         }},
    };
    for (const auto& change : changes) {
        // Built afresh before each change, so each case starts from the source as the previous one
        // left it.
        FilePieces pieces(source);
        pieces.append("HEADER|");
        pieces.appendRange(7, 10);
        change.change();
        EXPECT_ANY_THROW(AtomicFile::write(target, pieces)) << change.name;
        EXPECT_EQ(contents(target), "HEADER|image data") << change.name;
    }
}

} // namespace
} // namespace corvalen
