// Decodes any bytes as a flat picture through the one decoding entry (the
// codec libraries, our BMP and ICO reader and the GIF reader): damaged files
// must give an error or a picture read in part, never a crash, a leak or an
// allocation out of proportion; what decodes must be a consistent picture
// that the header alone already described, and what it lost one of the
// reasons the user reads.

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/PictureCodecs.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vintor;

namespace {

// Far below the real limit, so a small file claiming a large picture costs
// little here; the check itself is the same.
constexpr int64_t limit = 4'000'000;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FuzzImageDecode: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageCodecs::Header header;
    ImageCodecs::Status probed = PictureCodecs::probe(data, size, header);
    try {
        DecodedPicture picture = ImageFiles::decode(data, size, "fuzz", limit);
        check(picture.bitmap != nullptr, "a picture without a bitmap");
        const Bitmap32& b = *picture.bitmap;
        check(b.w > 0 && b.h > 0 && b.w * b.h <= limit, "picture size");
        check(!picture.kind.empty(), "a picture of no kind");
        check(picture.images >= 1, "no images");
        // GIF is read by the GIF reader, which the codecs' probe does not know.
        if (PictureCodecs::sniff(data, size) != ImageCodecs::Format::gif) {
            check(probed == ImageCodecs::Status::ok, "decodes but its header does not read");
            // A HEIF image's coded size may differ from the size its boxes declare.
            check(header.format == ImageCodecs::Format::heif || b.w * b.h == header.width * header.height,
                  "size differs from the header's");
        }
        check(picture.dpi == 72 || (picture.dpi > 1 && picture.dpi < 20000), "resolution");
        using ImageCodecs::Damage;
        check(picture.lost.empty() || picture.lost == ImageCodecs::damageReason(Damage::damaged) ||
                  picture.lost == ImageCodecs::damageReason(Damage::endsEarly),
              "a loss in other words");
        // Read every pixel, so a bitmap smaller than its size says shows up.
        uint32_t any = 0;
        for (int64_t i = 0; i < b.count(); ++i) any |= b.px[i];
        (void)any;
    } catch (const ImageFileError& e) {
        check(e.what()[0] != 0, "an error without a message");
    }
    // As a thumbnail's source: a JPEG at a reduced scale, never larger than whole.
    try {
        DecodedPicture small = ImageFiles::decode(data, size, "fuzz", limit, 320);
        check(small.bitmap && small.bitmap->w > 0 && small.bitmap->h > 0 && small.bitmap->w * small.bitmap->h <= limit,
              "reduced picture size");
    } catch (const ImageFileError& e) {
        check(e.what()[0] != 0, "an error without a message");
    }
    // The details a save writes back, the file's comment among them: a damaged
    // block gives none, never a crash.
    if (const auto record = ImageMetadata::read(data, size))
        (void)ImageMetadata::value(*record, ImageMetadata::commentKey);
    (void)ImageMetadata::valueIn(data, size, ImageMetadata::commentKey);
    return 0;
}
