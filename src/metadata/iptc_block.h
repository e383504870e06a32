#pragma once

#include "metadata/image_format.h"

#include <QByteArray>

#include <exiv2/image.hpp>

#include <optional>
#include <vector>

namespace corvalen {

// A file's IPTC block as stored. Exiv2 reads dates and times into values that it writes back in
// its own form (a DigitalCreationTime "095434" comes back "095434+0000"), and skips bytes that are
// no dataset; both would change tags we do not manage.
class IptcBlock {
public:
    struct DataSet {
        int record;
        int number;
        QByteArray data;
    };

    // The datasets of a block; nothing when the block is damaged (bytes that are no dataset, a
    // dataset running past the end).
    static std::optional<std::vector<DataSet>> parse(const QByteArray& block);

    // Gives every dataset of the image's IPTC that Exiv2 would write back otherwise the bytes it
    // was stored with. False when the stored block is damaged or is not what Exiv2 read: writing
    // it back would not keep it. (A dataset that may not repeat but does keeps only its first copy:
    // Exiv2 holds no more.) JPEG and TIFF files; others are left as Exiv2 read them.
    static bool keepAsStored(const QByteArray& file, ImageFormat format, Exiv2::Image& image);
};

} // namespace corvalen
