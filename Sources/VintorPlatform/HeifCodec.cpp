// HEIF and AVIF through libheif: reading the largest top-level image, and
// writing HEVC-coded HEIC.

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

// Reading

// libheif's dav1d path prints to stderr and leaks on damaged AV1 data, so
// AV1 goes to the AOM decoder when this libheif has one.
const char* startHeif() {
    // The lambda runs once for the process, so libheif is initialised a single time, before the
    // decoders are listed. Null means that AOM is not among the AV1 decoders found and leaves the
    // choice to libheif.
    static const char* av1 = [] {
        heif_init(nullptr);
        const heif_decoder_descriptor* found[8];
        int n = heif_get_decoder_descriptors(heif_compression_AV1, found, 8);
        for (int i = 0; i < n; ++i)
            if (std::strcmp(heif_decoder_descriptor_get_id_name(found[i]), "aom") == 0) return "aom";
        // The cast gives both returns the type const char*; a bare nullptr would stop the lambda's
        // return type from being deduced.
        return static_cast<const char*>(nullptr);
    }();
    return av1;
}

// Releases whatever was obtained so far on every early return, in reverse order of dependence: the
// context, from which the others come, goes last.
struct HeifHandles {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    heif_decoding_options* options = nullptr;
    ~HeifHandles() {
        if (options) heif_decoding_options_free(options);
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

// The resolution of an EXIF block, if the image has one; its orientation is
// not used, as libheif turns the picture itself. The block starts with the
// offset of its TIFF header.
double heifResolution(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return 0;
    const size_t n = heif_image_handle_get_metadata_size(handle, id);
    // Far more than any EXIF block needs; a larger one is damage.
    if (n < 4 || n > (size_t(1) << 20)) return 0;
    std::vector<uint8_t> block(n);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return 0;
    // The offset is big-endian and counts from the byte after these four. With 00 00 00 06 the
    // TIFF header is read from byte 10 of the block; an offset past the end gives no resolution.
    const size_t skip = size_t(block[0]) << 24 | size_t(block[1]) << 16 | size_t(block[2]) << 8 | block[3];
    if (skip > n - 4) return 0;
    return readExif(block.data() + 4 + skip, n - 4 - skip).dpi;
}

} // namespace

// Chooses the image, fills the header and, when target is null, stops there. Otherwise it decodes
// to interleaved RGBA, asks target for memory and copies the pixels as straight-alpha words. The
// header stays filled when a later step fails, so a caller told tooBig can still read the size.
Status detail::decodeHeif(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                          int64_t& width, int64_t& height) {
    const char* av1Decoder = startHeif();
    HeifHandles k;
    k.context = heif_context_alloc();
    if (!k.context) return Status::unreadable;
    // The context reads straight from the caller's bytes, which must stay in place until k is
    // destroyed at return.
    if (heif_context_read_from_memory_without_copy(k.context, data, size, nullptr).code != heif_error_Ok)
        return Status::unreadable;
    int count = heif_context_get_number_of_top_level_images(k.context);
    Header& hd = header;
    hd.format = Format::heif;
    hd.images = std::max(count, 0);
    if (count < 1) return Status::noPicture;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    // From here count is the number of IDs really written, so the loop reads no unfilled entry.
    count = heif_context_get_list_of_top_level_image_IDs(k.context, ids.data(), count);
    // Starting below zero lets even an image of area 0 be chosen, and the strict comparison keeps
    // the first of equals: areas 100, 400, 400 choose index 1. An image whose handle cannot be had
    // is passed over but still counts in the index.
    int64_t best = -1;
    for (int i = 0; i < count; ++i) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_image_handle(k.context, ids[size_t(i)], &handle).code != heif_error_Ok) continue;
        int64_t area = int64_t(std::max(heif_image_handle_get_width(handle), 0)) *
                       int64_t(std::max(heif_image_handle_get_height(handle), 0));
        if (area > best) {
            best = area;
            hd.chosen = i;
            // k owns only the best handle so far; the one it replaces, or the one that loses, is
            // released here, since the destructor frees just one.
            if (k.handle) heif_image_handle_release(k.handle);
            k.handle = handle;
        } else {
            heif_image_handle_release(handle);
        }
    }
    if (!k.handle) return Status::unreadable;
    // The size is the displayed one: libheif applies rotation and mirroring itself.
    hd.width = heif_image_handle_get_width(k.handle);
    hd.height = heif_image_handle_get_height(k.handle);
    // Depths such as 10 or 12 bits are reported as 16; an unknown depth, which libheif gives as a
    // negative number, counts as 8.
    hd.bits = heif_image_handle_get_luma_bits_per_pixel(k.handle) > 8 ? 16 : 8;
    hd.dpi = heifResolution(k.handle);
    heif_color_profile_type type = heif_image_handle_get_color_profile_type(k.handle);
    hd.hadProfile = type != heif_color_profile_type_not_present;
    if (!target) return hd.width > 0 && hd.height > 0 ? Status::ok : Status::unreadable;
    if (hd.width <= 0 || hd.height <= 0) return Status::unreadable;
    if (tooBig(hd.width, hd.height, maxPixels)) return Status::tooBig;
    {
        // libheif words a decoder that ran out of memory as it words one that met
        // damage, so room for libheif's interleaved copy (4 bytes a pixel, as much
        // as the target takes after it) is made sure of first. Stored through a
        // volatile pointer, the trial block cannot be optimised away.
        void* volatile room = std::malloc(size_t(hd.width) * size_t(hd.height) * 4);
        if (!room) return Status::noMemory;
        std::free(room);
    }

    std::vector<uint8_t> profile;
    // Only ICC profiles are copied out for matching. A profile of another kind still sets
    // hadProfile, but leaves this vector empty and the pixels unmatched.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        size_t n = heif_image_handle_get_raw_color_profile_size(k.handle);
        // A profile above 64 MiB, or one that cannot be read, is dropped and the picture is
        // decoded without it.
        if (n > 0 && n <= (64u << 20)) {
            profile.resize(n);
            if (heif_image_handle_get_raw_color_profile(k.handle, profile.data()).code != heif_error_Ok) profile.clear();
        }
    }
    bool premultiplied = heif_image_handle_is_premultiplied_alpha(k.handle) != 0;
    k.options = heif_decoding_options_alloc();
    if (!k.options) return Status::unreadable;
    // The copy loop below takes one byte a channel, so deeper images are brought down to 8 bits;
    // the check after decoding refuses anything else.
    k.options->convert_hdr_to_8bit = 1;
    // The codec of an image is not told before decoding: an image the AV1
    // decoder cannot take is one of another codec, decoded by libheif's choice.
    k.options->decoder_id = av1Decoder;
    heif_error e = heif_decode_image(k.handle, &k.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, k.options);
    // Only a codec mismatch is worth a second try with libheif's own choice. Damage or lack of
    // memory is reported from the first attempt.
    if (av1Decoder && e.code == heif_error_Unsupported_feature && e.subcode == heif_suberror_Unsupported_codec) {
        k.options->decoder_id = nullptr;
        e = heif_decode_image(k.handle, &k.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, k.options);
    }
    if (e.code == heif_error_Memory_allocation_error) return Status::noMemory;
    if (e.code != heif_error_Ok) return Status::unreadable;
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(k.image, heif_channel_interleaved, &stride);
    // The decoded image's own size rules from here, not the header's: it is checked against the
    // stride and maxPixels again before target is asked for memory.
    int64_t w = heif_image_get_width(k.image, heif_channel_interleaved);
    int64_t h = heif_image_get_height(k.image, heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0 || stride < w * 4 || heif_image_get_bits_per_pixel_range(k.image, heif_channel_interleaved) != 8)
        return Status::unreadable;
    if (tooBig(w, h, maxPixels)) return Status::tooBig;
    uint32_t* px = allocate(*target, w, h);
    if (!px) return Status::unreadable;
    for (int64_t y = 0; y < h; ++y) {
        // Source rows are stride bytes apart and may be padded, while the target's rows are
        // exactly w words.
        const uint8_t* in = plane + y * stride;
        uint32_t* out = px + y * w;
        for (int64_t x = 0; x < w; ++x, in += 4) {
            uint32_t p = word(in[3], in[0], in[1], in[2]);
            // The target holds straight alpha, so premultiplied colours are divided out here,
            // before the profile is applied to them.
            out[x] = premultiplied ? unpremultiplied(p) : p;
        }
    }
    if (!profile.empty()) matchToSRGB(profile, px, w * h);
    // The caller's size is set only once the pixels are complete; on the failures above it keeps
    // what it held.
    width = w;
    height = h;
    return Status::ok;
}

bool detail::isSupportedHeif(const uint8_t* data, size_t size) {
    // libheif takes the length as an int, so longer data is capped rather than wrapped to a
    // negative number.
    return heif_check_filetype(data, int(std::min<size_t>(size, INT_MAX))) == heif_filetype_yes_supported;
}

// Goes by the MIME type libheif reads from the start of the file. Still pictures and sequences
// count alike, and any other type, or null data, is other.
HeifBrand heifBrand(const uint8_t* data, size_t size) {
    if (!data) return HeifBrand::other;
    const std::string mime = heif_get_file_mime_type(data, int(std::min<size_t>(size, INT_MAX)));
    if (mime == "image/heic" || mime == "image/heic-sequence") return HeifBrand::heic;
    if (mime == "image/avif" || mime == "image/avif-sequence") return HeifBrand::avif;
    return HeifBrand::other;
}

// Writing

namespace {

// libheif calls this with each piece of the finished file; user is the output vector. An exception
// must not pass through the C interface, so a failed insert becomes an error code, which makes
// heif_context_write fail and encodeHeic throw.
heif_error heifAppend(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    try {
        out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        return heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Frees the encoder's objects also when encodeHeic leaves by throwing EncodeError.
struct HeifWriteHandles {
    heif_context* context = nullptr;
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    ~HeifWriteHandles() {
        if (handle) heif_image_handle_release(handle);
        if (image) heif_image_release(image);
        if (encoder) heif_encoder_release(encoder);
        if (context) heif_context_free(context);
    }
};

// HEIF has no resolution field of its own: it travels in a small EXIF block,
// little-endian TIFF with X and Y resolution in inches.
std::vector<uint8_t> resolutionExif(double dpi) {
    // The resolution is stored as a fraction over 100: 72.5 becomes 7250/100. Clamping before the
    // cast keeps the value within 32 bits and above zero.
    const uint32_t hundredths = uint32_t(std::clamp(std::round(dpi * 100), 1.0, 4294967295.0));
    // Header, three directory entries, the next-directory offset, then the two fractions.
    constexpr size_t values = 8 + 2 + 3 * 12 + 4;
    // values comes to 50, so the fractions, 8 bytes each, start at 50 and 58 and the block is 66
    // bytes long.
    std::vector<uint8_t> b(values + 16, 0);
    size_t at = 0;
    auto u16 = [&](uint32_t v) {
        b[at++] = uint8_t(v);
        b[at++] = uint8_t(v >> 8);
    };
    // Low half first, to keep the little-endian order the header announces.
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16('I' | 'I' << 8);
    u16(42);
    u32(8);
    u16(3);
    // TIFF wants directory entries in ascending tag order. A fraction does not fit an entry's
    // four-byte value field, so each entry holds its offset instead, 50 or 58.
    for (uint32_t tag : {0x011Au, 0x011Bu}) {
        u16(tag);
        u16(5);
        u32(1);
        u32(uint32_t(tag == 0x011A ? values : values + 8));
    }
    u16(0x0128);
    u16(3);
    u32(1);
    // This value is 16 bits wide in a four-byte field; written little-endian, it lands in the
    // first two bytes, where readers look for it.
    u32(2);
    u32(0);
    for (int i = 0; i < 2; ++i) {
        u32(hundredths);
        u32(100);
    }
    return b;
}

} // namespace

bool canEncodeHeic() {
    startHeif();
    const heif_encoder_descriptor* found[1];
    // Room for one descriptor is enough, as only whether there is any matters.
    return heif_get_encoder_descriptors(heif_compression_HEVC, nullptr, found, 1) > 0;
}

// Copies the colours into an RGB image of libheif's, encodes it, attaches the resolution and
// writes the file to memory. The rows of pixels are width words each, without padding.
std::vector<uint8_t> encodeHeic(const uint32_t* pixels, int64_t width, int64_t height, int64_t quality, double dpi) {
    startHeif();
    // libheif takes sizes as int, so larger ones are refused before the casts below.
    if (!pixels || width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
        throw EncodeError("HEIC cannot hold a picture of this size");
    HeifWriteHandles k;
    k.context = heif_context_alloc();
    if (!k.context) throw EncodeError("libheif could not start");
    if (heif_context_get_encoder_for_format(k.context, heif_compression_HEVC, &k.encoder).code != heif_error_Ok ||
        !k.encoder)
        throw EncodeError("no HEVC encoder");
    heif_encoder_set_lossy_quality(k.encoder, int(clampQuality(quality)));
    if (heif_image_create(int(width), int(height), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &k.image).code !=
            heif_error_Ok ||
        heif_image_add_plane(k.image, heif_channel_interleaved, int(width), int(height), 8).code != heif_error_Ok)
        throw EncodeError("libheif could not make the picture");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(k.image, heif_channel_interleaved, &stride);
    if (!plane || stride < width * 3) throw EncodeError("libheif could not make the picture");
    for (int64_t y = 0; y < height; ++y) {
        const uint32_t* in = pixels + y * width;
        uint8_t* o = plane + y * stride;
        for (int64_t x = 0; x < width; ++x, o += 3) {
            // The word 0x80FF2010 gives the bytes FF, 20, 10; its alpha is dropped.
            o[0] = uint8_t(in[x] >> 16);
            o[1] = uint8_t(in[x] >> 8);
            o[2] = uint8_t(in[x]);
        }
    }
    if (heif_context_encode_image(k.context, k.image, k.encoder, nullptr, &k.handle).code != heif_error_Ok)
        throw EncodeError("the HEVC encoder failed");
    // The metadata is attached to the encoded image's handle, so this comes after encoding and
    // before writing. A zero, negative or non-finite dpi leaves the file without a resolution.
    if (dpi > 0 && std::isfinite(dpi)) {
        const std::vector<uint8_t> exif = resolutionExif(dpi);
        if (heif_context_add_exif_metadata(k.context, k.handle, exif.data(), int(exif.size())).code != heif_error_Ok)
            throw EncodeError("libheif could not add the resolution");
    }
    std::vector<uint8_t> out;
    // The 1 is the version of libheif's writer structure; &out below reaches heifAppend as its
    // user pointer.
    heif_writer writer{1, heifAppend};
    if (heif_context_write(k.context, &writer, &out).code != heif_error_Ok) throw EncodeError("libheif could not write");
    return out;
}

} // namespace vintor::ImageCodecs
