/*
 * Turns the bytes of a picture file into a Bitmap32 and a Bitmap32 into PNG bytes, leaving the
 * pixel work to the platform's codecs. Decoding hands the codec a callback that allocates the
 * bitmap, then turns the codec's status into a DecodedPicture or an ImageFileError. Encoding
 * checks the type and the bitmap before it calls the PNG writer, and turns that writer's
 * exceptions into ImageFileError too.
 */
#include "VintorEngine/ImageFiles.hpp"

#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

namespace vintor {

namespace {

// A resolution the file names is kept to two decimals; none, or one outside
// 1...20,000 (exclusive), is 72.
double dpiOf(double dpi) {
    // Rounded first, so that 1.001 or 19,999.999 cannot round onto the excluded ends.
    double kept = std::round(dpi * 100) / 100;
    // Written as a negated test so that NaN, which fails both comparisons, also gives 72.
    if (!(kept > 1 && kept < 20000)) return 72;
    return kept;
}

} // namespace

DecodedPicture ImageFiles::decode(const uint8_t* data, size_t size, const std::string& name, int64_t limit) {
    using ImageCodecs::Status;
    std::shared_ptr<Bitmap32> bitmap;
    // The codecs write straight into the bitmap's own memory.
    ImageCodecs::Target target = [&bitmap](int64_t w, int64_t h) -> uint32_t* {
        // The capture by reference keeps the bitmap owned here after the codec has only been given
        // its raw pixel pointer.
        bitmap = std::make_shared<Bitmap32>(w, h);
        return bitmap->px;
    };
    ImageCodecs::Header header;
    int64_t w = 0, h = 0;
    Status status = ImageCodecs::decodeInto(data, size, limit, header, target, w, h);
    switch (status) {
    case Status::ok:
        // An ok status counts only when the callback ran and the bitmap has the reported size;
        // otherwise control leaves the switch for the unreadable message at the end.
        if (bitmap && bitmap->w == w && bitmap->h == h) {
            DecodedPicture picture{std::move(bitmap), dpiOf(header.dpi)};
            // A header that counts no images still gives 1, since one was just decoded.
            picture.images = std::max<int64_t>(header.images, 1);
            picture.bits = header.bits;
            picture.cmyk = header.cmyk;
            picture.hadProfile = header.hadProfile;
            return picture;
        }
        break;
    case Status::noPicture:
        throw ImageFileError(ImageFileError::Case::cannotRead, name + " holds no picture.");
    case Status::tooBig:
        throw ImageFileError(ImageFileError::Case::tooBig, name + " is too big (" + decimal(header.width) + " x " +
                                                               decimal(header.height) + " pixels).");
    case Status::unreadable:
        break;
    }
    throw ImageFileError(ImageFileError::Case::cannotRead, name + " cannot be read as a picture.");
}

std::vector<uint8_t> ImageFiles::encodeWith(const Bitmap32& bitmap, const std::string& type, double dpi,
                                            int64_t, uint32_t, const void*) {
    if (type != pngType)
        throw ImageFileError(ImageFileError::Case::cannotWrite, "This computer cannot write " + type + " files.");
    if (!bitmap.px || bitmap.w < 1 || bitmap.h < 1)
        throw ImageFileError(ImageFileError::Case::cannotWrite, "The picture could not be prepared for saving.");
    try {
        // Running out of memory here also ends as cannotWrite, because std::bad_alloc derives from
        // std::exception.
        return ImageCodecs::encodePng(bitmap.px, bitmap.w, bitmap.h, dpi);
    } catch (const std::exception&) {
        throw ImageFileError(ImageFileError::Case::cannotWrite, "The picture could not be written.");
    }
}

} // namespace vintor
