#include "metadata_test_support.h"

#include "storage/file_system_error.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvalen::test {
namespace {

using Kind = MetadataError::Kind;

// Every way a write can fail leaves the user's file as it was and no scratch file behind.
class WriteFailure : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString jpeg(const QString& name)
    {
        ImageFixture fixture;
        fixture.tags = cameraTags() + xmpTags();
        return makeImage(path(name), fixture);
    }

    QString withBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // Runs the write and expects exactly this failure, naming `origin` (the written file unless
    // given), the written file unchanged and no scratch file.
    void expectFailure(const std::function<void()>& write, const QString& file, Kind kind, const QString& message,
                       const QString& origin = {})
    {
        const bool existed = QFile::exists(file);
        const QByteArray bytes = fileBytes(file);
        try {
            write();
            ADD_FAILURE() << "no error for " << file.toStdString();
        } catch (const MetadataError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.message(), message);
            EXPECT_EQ(error.filePath(), origin.isEmpty() ? file : origin);
        }
        EXPECT_EQ(QFile::exists(file), existed);
        EXPECT_EQ(fileBytes(file), bytes);
        EXPECT_TRUE(scratchFiles(QFileInfo(file).absolutePath()).isEmpty());
    }

    void expectInPlaceFailure(const QString& file, Kind kind, const QString& message)
    {
        expectFailure([&] { PhotoMetadata::writeInPlace(fullSave(), file); }, file, kind, message);
        MetadataSnapshot snapshot;
        snapshot.xmpDescription = QStringLiteral("undo");
        expectFailure([&] { PhotoMetadata::restore(snapshot, file); }, file, kind, message);
    }

    QTemporaryDir m_dir;
};

TEST_F(WriteFailure, BytesThatAreNoImageAreNotAFormatWeCanStamp)
{
    expectInPlaceFailure(withBytes("notes.jpg", "Dear diary, today I scanned photos.\n"), Kind::unsupportedFormat,
                         "notes.jpg isn't a format Corvalen can stamp.");
    expectInPlaceFailure(withBytes("empty.png", ""), Kind::unsupportedFormat, "empty.png isn't a format Corvalen can stamp.");
    // A GIF is an image, but not one we stamp.
    expectInPlaceFailure(withBytes("anim.heic", QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14)), Kind::unsupportedFormat,
                         "anim.heic isn't a format Corvalen can stamp.");
}

TEST_F(WriteFailure, ATruncatedJpegCannotBeRead)
{
    const QByteArray whole = fileBytes(jpeg("whole.jpg"));
    const QByteArray scan = jpegScanData(whole);
    // Cut inside the compressed image, and inside the metadata.
    expectInPlaceFailure(withBytes("cut.jpg", whole.left(whole.size() - scan.size() / 2)), Kind::unreadable,
                         "Couldn't read cut.jpg.");
    expectInPlaceFailure(withBytes("head.jpg", whole.left(200)), Kind::unreadable, "Couldn't read head.jpg.");
}

// Exiv2 puts the new metadata after the header chunk: without one, the old metadata would go and
// none take its place.
TEST_F(WriteFailure, APngWithoutItsHeaderChunkCannotBeRead)
{
    ImageFixture fixture;
    fixture.format = FixtureFormat::png;
    fixture.tags = cameraTags() + iptcTags() + xmpTags();
    QByteArray bytes = fileBytes(makeImage(path("whole.png"), fixture));
    ASSERT_EQ(bytes.mid(12, 4), "IHDR");
    bytes[13] = 'X';
    expectInPlaceFailure(withBytes("headless.png", bytes), Kind::unreadable, "Couldn't read headless.png.");
}

// A JPEG's EXIF lives in one segment of at most 64 KB. When a save would outgrow it, Exiv2 leaves the
// embedded thumbnail out and only warns: the save must fail instead, and the file keep its thumbnail.
// An XMP packet that Exiv2 cannot parse would be written back without the properties it holds.
TEST_F(WriteFailure, AJpegWhoseXmpDoesNotParseCannotBeRead)
{
    const auto withPacket = [&](const QString& name, const QByteArray& rdf) {
        const QByteArray packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                                  "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf="
                                  "'http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                                  "xmlns:dc='http://purl.org/dc/elements/1.1/' "
                                  "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>"
                                  + rdf + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
        const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/", 29) + packet;
        const qsizetype length = payload.size() + 2;
        QByteArray bytes = fileBytes(jpeg(name + ".source.jpg"));
        bytes.insert(2, QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload);
        return withBytes(name, bytes);
    };
    const QByteArray creator = "<dc:creator><rdf:Seq><rdf:li>Ana Costa</rdf:li></rdf:Seq></dc:creator>";
    const QString duplicated =
        withPacket("duplicated.jpg", creator + "<photoshop:City>Porto</photoshop:City><photoshop:City>Braga</photoshop:City>");
    const QString malformed = withPacket("malformed.jpg", creator + "<photoshop:City>Porto</photoshop:Cty>");
    EXPECT_EQ(PhotoMetadata::snapshot(duplicated).xmpDescription, std::nullopt);
    expectInPlaceFailure(duplicated, Kind::unreadable, "Couldn't read duplicated.jpg.");
    expectInPlaceFailure(malformed, Kind::unreadable, "Couldn't read malformed.jpg.");
    expectFailure([&] { PhotoMetadata::write(fullSave(), malformed, path("copy.jpg")); }, path("copy.jpg"),
                  Kind::unreadable, "Couldn't read malformed.jpg.", malformed);
}

// Exiv2 skips bytes that are no dataset and would store what it made of them as a valid block.
TEST_F(WriteFailure, AJpegWhoseIptcBlockIsDamagedCannotBeRead)
{
    const QByteArray credit = iptcDataSet(2, 110, "Family archive");
    const QByteArray plain = fileBytes(jpeg("plain.jpg"));
    const QString junk = withBytes("junk.jpg", withIptcBlock(plain, credit + "\x01\x02garbage" + iptcDataSet(2, 25, "Oma")));
    const QString cut = withBytes("cut.jpg", withIptcBlock(plain, credit + iptcDataSet(2, 25, "Oma").left(6)));
    expectInPlaceFailure(junk, Kind::unreadable, "Couldn't read junk.jpg.");
    expectInPlaceFailure(cut, Kind::unreadable, "Couldn't read cut.jpg.");
    // Padding after the last dataset is no damage.
    const QString padded = withBytes("padded.jpg", withIptcBlock(plain, credit + QByteArray(3, '\0')));
    PhotoMetadata::writeInPlace(fullSave(), padded);
    EXPECT_EQ(exifTool(padded)["IPTC:Credit"].toString(), "Family archive");
}

TEST_F(WriteFailure, ASaveThatWouldDropTheThumbnailFails)
{
    const QString file = jpeg("full-segment.jpg");
    {
        QImage noise(240, 180, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate() | 0xff000000);
        }
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && noise.save(&buffer, "JPG", 90));
        ASSERT_GT(thumbnail.size(), 32 * 1024); // the size from which Exiv2 drops a thumbnail

        const auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                                long(thumbnail.size()));
        // A comment fills the segment to just below its limit.
        const auto encodedSize = [&] {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, nullptr, 0, image->byteOrder(), exif);
            return long(blob.size());
        };
        constexpr long limit = 65527;
        exif["Exif.Photo.UserComment"] = std::string("charset=Ascii ");
        exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(size_t(limit - 40 - encodedSize()), 'x');
        ASSERT_LE(encodedSize(), limit);
        image->writeMetadata();
    }
    ASSERT_GT(exifTool(file)["IFD1:ThumbnailLength"].toInt(), 32 * 1024);
    expectFailure([&] { PhotoMetadata::writeInPlace(fullSave(), file); }, file, Kind::writeFailed,
                  "Couldn't write the date into full-segment.jpg.");
}

TEST_F(WriteFailure, AMissingFileCannotBeRead)
{
    expectInPlaceFailure(path("gone.jpg"), Kind::unreadable, "Couldn't read gone.jpg.");
    expectFailure([&] { PhotoMetadata::write(fullSave(), path("gone.jpg"), path("copy.jpg")); }, path("copy.jpg"),
                  Kind::unreadable, "Couldn't read gone.jpg.", path("gone.jpg"));
}

// Tests run as root, which may write anything: the writer checks the mode bits itself.
TEST_F(WriteFailure, AReadOnlyFileIsNotWritten)
{
    const QString file = jpeg("locked.jpg");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    expectInPlaceFailure(file, Kind::writeFailed, "Couldn't write the date into locked.jpg: Permission denied.");
}

TEST_F(WriteFailure, AReadOnlyFolderIsNotWritten)
{
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = jpeg("locked/scan.jpg");
    const QString source = jpeg("source.jpg");
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    expectInPlaceFailure(file, Kind::writeFailed, "Couldn't write the date into scan.jpg: Permission denied.");
    // A copy into it names the source.
    expectFailure([&] { PhotoMetadata::write(fullSave(), source, folder + "/copy.jpg"); }, folder + "/copy.jpg",
                  Kind::writeFailed, "Couldn't write the date into source.jpg: Permission denied.", source);
    QFile::setPermissions(folder, readOnly | QFileDevice::WriteOwner);
}

// A full disk, as a child process that may not write files larger than a kilobyte; a TIFF and a PNG
// are written partly by the kernel's copy of their image data.
TEST_F(WriteFailure, AFullDiskFailsTheWrite)
{
    for (const auto& [format, name] : {std::pair(FixtureFormat::jpeg, "full.jpg"), std::pair(FixtureFormat::tiff, "full.tif"),
                                       std::pair(FixtureFormat::png, "full.png")}) {
        SCOPED_TRACE(name);
        ImageFixture fixture;
        fixture.format = format;
        fixture.tags = cameraTags() + xmpTags();
        const QString file = makeImage(path(name), fixture);
        const QByteArray bytes = fileBytes(file);
        ASSERT_GT(bytes.size(), 1024);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            int code = 1;
            try {
                PhotoMetadata::writeInPlace(fullSave(), file);
            } catch (const MetadataError& error) {
                code = error.kind() == Kind::writeFailed ? 0 : 2;
            } catch (...) {
                code = 3;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another error, 3: not a MetadataError";
        EXPECT_EQ(fileBytes(file), bytes);
        EXPECT_TRUE(scratchFiles(m_dir.path()).isEmpty());
    }
}

TEST_F(WriteFailure, NothingToWriteDoesNotLookAtTheFile)
{
    const QString notes = withBytes("notes.jpg", "not an image");
    EXPECT_NO_THROW(PhotoMetadata::writeInPlace(MetadataWrite(), notes));
    EXPECT_NO_THROW(PhotoMetadata::writeInPlace(MetadataWrite(), path("gone.jpg")));
    // A copy still has to be of an image.
    expectFailure([&] { PhotoMetadata::write(MetadataWrite(), notes, path("copy.jpg")); }, path("copy.jpg"),
                  Kind::unsupportedFormat, "notes.jpg isn't a format Corvalen can stamp.", notes);
}

} // namespace
} // namespace corvalen::test
