#include "metadata/exiv2_rewriter.h"

#include "metadata/exiv2_session.h"
#include "metadata/managed_tags.h"
#include "metadata/iptc_block.h"
#include "metadata/iptc_digest.h"
#include "metadata/jpeg_exif_segment.h"
#include "metadata/jpeg_photoshop_segments.h"
#include "metadata/metadata_error.h"
#include "metadata/png_chunks.h"
#include "metadata/required_exif_tags.h"
#include "metadata/tiff_pages.h"
#include "metadata/xmp_packet_editor.h"

#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/tiffimage.hpp>

#include <utility>

namespace corvalen {

namespace {

// Walks the marker segments to the first start of scan; the image is whole when an end-of-image
// marker follows it (inside the entropy-coded data 0xFF is always followed by 0x00 or a restart).
// Stray bytes between segments are skipped, as decoders and Exiv2 skip them.
bool jpegIsComplete(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        const uint8_t marker = d[pos + 1];
        if (d[pos] != 0xff || marker == 0xff) {
            ++pos;
            continue;
        }
        const qsizetype length = (qsizetype(d[pos + 2]) << 8) | d[pos + 3];
        if (marker == 0xda) {
            for (qsizetype i = pos + 2 + length; i + 1 < size; ++i) {
                if (d[i] == 0xff && d[i + 1] == 0xd9)
                    return true;
            }
            return false;
        }
        pos += 2 + length;
    }
    return false;
}

// Exiv2 writes the new metadata chunks after the header chunk, which must come first: without it the
// old metadata would be dropped and nothing written in its place.
bool pngStartsWithHeader(const QByteArray& bytes)
{
    return bytes.size() >= 16 && bytes.mid(12, 4) == "IHDR";
}

// The EXIF for a PNG's eXIf chunk in the byte order it was read in: the chunk as it was when the plan
// left the EXIF alone, else encoded (in place of the old structure where it still fits).
QByteArray pngExif(const QByteArray& input, Exiv2::Image& image, bool changed)
{
    const std::optional<QByteArray> stored = PngChunks::exif(input);
    if (stored && !changed)
        return *stored;
    if (image.exifData().empty())
        return {};
    const Exiv2::ByteOrder order = image.byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image.byteOrder();
    QByteArray old = stored.value_or(QByteArray());
    Exiv2::Blob blob;
    const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(
        blob, reinterpret_cast<Exiv2::byte*>(old.data()), uint32_t(old.size()), order, image.exifData());
    if (method == Exiv2::wmNonIntrusive && !old.isEmpty())
        return old;
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// A TIFF keeps its Photoshop resources in one tag, which Exiv2 gives the new IPTC block while it
// writes: the digest in it is brought up to date beforehand.
void refreshTiffIptcDigest(Exiv2::Image& image)
{
    Exiv2::ExifData& exif = image.exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageResources"));
    if (it == exif.end() || it->size() == 0)
        return;
    Exiv2::DataBuf stored(long(it->size()));
    it->copy(stored.pData_, Exiv2::invalidByteOrder);
    const Exiv2::DataBuf updated = Exiv2::Photoshop::setIptcIrb(stored.pData_, stored.size_, image.iptcData());
    QByteArray resources(reinterpret_cast<const char*>(updated.pData_), qsizetype(updated.size_));
    if (!IptcDigest::refresh(resources))
        return;
    const Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(resources.constData()), long(resources.size()),
                                 Exiv2::invalidByteOrder, it->typeId());
    it->setValue(&value);
}

// Exiv2 leaves a JPEG's first-directory tags that the EXIF standard does not record for compressed
// images out of what it writes; of these only the ones that hold a value rather than point at image
// data can be kept.
bool hasTagsExiv2DropsFromJpeg(const Exiv2::ExifData& exif)
{
    return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& datum) {
        return datum.key() == "Exif.Image.PhotometricInterpretation" || datum.key() == "Exif.Image.RowsPerStrip";
    });
}

// The JPEG with its EXIF encoded again from the original structure, keeping those tags: as for a
// TIFF file, whose structure tags Exiv2 takes from the original.
std::optional<QByteArray> withJpegStructureTags(const QByteArray& rewritten, const QByteArray& input,
                                                 Exiv2::Image& image)
{
    std::optional<QByteArray> original = JpegExifSegment::tiff(input);
    if (!original)
        return std::nullopt;
    Exiv2::MemIo io;
    const Exiv2::WriteMethod method = Exiv2::TiffParser::encode(
        io, reinterpret_cast<const Exiv2::byte*>(original->data()), uint32_t(original->size()), image.byteOrder(),
        image.exifData(), Exiv2::IptcData(), Exiv2::XmpData());
    const QByteArray tiff = method == Exiv2::wmNonIntrusive
                                ? *original
                                : QByteArray(reinterpret_cast<const char*>(io.mmap()), qsizetype(io.size()));
    return JpegExifSegment::withTiff(rewritten, tiff);
}

// The bytes Exiv2 wrote, without copying them: valid while the image lives.
QByteArray contents(Exiv2::BasicIo& io)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(io.mmap()), qsizetype(io.size()));
}

} // namespace

void Exiv2Rewriter::rewrite(const QByteArray& bytes, ImageFormat format, const PhotoMetadata::TagPlan& plan,
                            const QString& origin, const std::function<void(const QByteArray&)>& save)
{
    const bool damaged = (format == ImageFormat::jpeg && !jpegIsComplete(bytes))
                         || (format == ImageFormat::png && !pngStartsWithHeader(bytes));
    if (damaged)
        throw MetadataError(MetadataError::Kind::unreadable, origin);
    // Exiv2 would drop the pages of a TIFF after its fourth: it gets the first page alone.
    const bool morePages = format == ImageFormat::tiff && TiffPages::hasFollowingPages(bytes);
    // Exiv2 edits only a JPEG's first block of Photoshop resources and may move the others: it gets
    // the one with the IPTC record alone, the others are set aside as they are.
    const std::optional<JpegPhotoshopSegments::Split> photoshop =
        format == ImageFormat::jpeg ? JpegPhotoshopSegments::withIptcBlockAlone(bytes) : std::nullopt;
    QByteArray input = morePages ? TiffPages::firstPageOnly(bytes) : photoshop ? photoshop->jpeg : bytes;
    const bool hiddenRecords = format == ImageFormat::jpeg && JpegPhotoshopSegments::hideLaterIptcRecords(input);

    Exiv2Session session;
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(input.constData()), long(input.size()));
        image->readMetadata();
    } catch (const Exiv2::AnyError&) {
        throw MetadataError(MetadataError::Kind::unreadable, origin);
    }
    // Exiv2 only logs what it could not read (an XMP packet that does not parse, say) and would write
    // the file back without it.
    if (session.readLossLogged() || !IptcBlock::keepAsStored(input, format, *image))
        throw MetadataError(MetadataError::Kind::unreadable, origin);

    QByteArray rewritten;
    try {
        const RequiredExifTags::Before exifBefore = RequiredExifTags::before(image->exifData());
        const Exiv2::XmpData xmpBefore = image->xmpData();
        // As stored: the accessor that may change it would serialise the XMP data instead.
        const std::string packetBefore = std::as_const(*image).xmpPacket();
        const ManagedTags::Changes changes =
            ManagedTags::apply(plan, {image->exifData(), &image->iptcData(), image->xmpData()});
        if (changes.exif && plan.asRead)
            RequiredExifTags::removeFromCreated(image->exifData(),
                                                {plan.asRead->exifPresent, plan.asRead->exifDirectoryPresent});
        else if (changes.exif)
            RequiredExifTags::addToCreated(image->exifData(), exifBefore, format,
                                           QSize(image->pixelWidth(), image->pixelHeight()));
        // An untouched packet goes back byte for byte rather than re-serialised, and so does the rest
        // of one whose managed properties changed, where they can be edited in its text.
        std::optional<std::string> edited;
        if (changes.xmp && !packetBefore.empty())
            edited = XmpPacketEditor::edited(packetBefore, xmpBefore, image->xmpData());
        image->writeXmpFromPacket(!changes.xmp || edited);
        if (edited) {
            // A TIFF takes its packet from the XMP data, the other formats from the image.
            image->xmpData().setPacket(*edited);
            image->xmpData().usePacket(true);
            image->xmpPacket() = std::move(*edited);
        }
        session.clear();
        // Exiv2 would write a PNG's EXIF as a text chunk: it goes into an eXIf chunk afterwards.
        if (changes.iptc && format == ImageFormat::tiff)
            refreshTiffIptcDigest(*image);
        const QByteArray exif = format == ImageFormat::png ? pngExif(input, *image, changes.exif) : QByteArray();
        if (format == ImageFormat::png)
            image->exifData().clear();
        image->writeMetadata();
        if (session.errorLogged())
            throw MetadataError(MetadataError::Kind::writeFailed, origin);
        rewritten = contents(image->io());
        if (format == ImageFormat::jpeg && hasTagsExiv2DropsFromJpeg(image->exifData())) {
            const std::optional<QByteArray> kept = withJpegStructureTags(rewritten, input, *image);
            if (!kept || session.errorLogged())
                throw MetadataError(MetadataError::Kind::writeFailed, origin);
            rewritten = *kept;
        }
        if (hiddenRecords) {
            rewritten.detach();
            JpegPhotoshopSegments::showHiddenIptcRecords(rewritten);
        }
        if (photoshop)
            rewritten = JpegPhotoshopSegments::withSegmentsBack(rewritten, *photoshop);
        if (changes.iptc && format == ImageFormat::jpeg)
            IptcDigest::refreshJpeg(rewritten);
        if (format == ImageFormat::png) {
            const std::optional<QByteArray> withExif = PngChunks::withExif(rewritten, exif);
            if (!withExif)
                throw MetadataError(MetadataError::Kind::writeFailed, origin);
            rewritten = *withExif;
        }
        if (morePages) {
            const std::optional<QByteArray> whole = TiffPages::withFollowingPages(rewritten, bytes);
            if (!whole)
                throw MetadataError(MetadataError::Kind::writeFailed, origin);
            rewritten = *whole;
        }
    } catch (const Exiv2::AnyError&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    } catch (const std::bad_alloc&) {
        throw MetadataError(MetadataError::Kind::writeFailed, origin);
    }
    // Exiv2 no longer touches the bytes: others may use it while they go to disk.
    const Exiv2Session::Pause pause(session);
    save(rewritten);
}

} // namespace corvalen
