#pragma once

#include "metadata/image_format.h"

#include <QSize>

#include <exiv2/exif.hpp>

namespace corvalen {

// The tags the EXIF standard requires of the directories a save creates, as ExifTool adds them:
// ExifVersion, FlashpixVersion and ColorSpace (uncalibrated) in the EXIF directory, and for a JPEG
// its ComponentsConfiguration and pixel size; XResolution, YResolution and ResolutionUnit in the
// first directory, and for a JPEG its YCbCrPositioning; in a TIFF's GPS directory the processing
// method, "MANUAL" for a place the user chose. Only tags a file lacks are added.
class RequiredExifTags {
public:
    // What of the EXIF existed before a plan was carried out.
    struct Before {
        bool anyExif = false;
        bool exifDirectory = false;
        bool gpsDirectory = false;
    };
    static Before before(const Exiv2::ExifData& exif);

    // Adds the required tags of each directory that the plan created.
    static void addToCreated(Exiv2::ExifData& exif, const Before& before, ImageFormat format, QSize pixels);

    // An undo: removes from each directory the file did not have what addToCreated() would add there,
    // when nothing else is left beside it, so that no trace of the save remains.
    static void removeFromCreated(Exiv2::ExifData& exif, const Before& restored);
};

} // namespace corvalen
