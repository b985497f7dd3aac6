/*
 * Decodes camera-raw pictures through a RawDecoder. Both full decodes take the same path:
 * openChecked weighs the header against the limits, the decoder then calls back into a target
 * function that supplies the output buffer, and the decoder's outcome becomes a result or an
 * exception. decodeLinear and developLinear build on readLinear and turn its refusals into an
 * empty result, while source stops at the header. One allowance, settled at the start of a decode,
 * bounds both the decoder's buffers and the output buffer.
 */
#include "VintorEngine/Files/RawFiles.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/RawDecoder.hpp"

#include <new>

namespace vintor {

namespace {

// The message carries the file name without its folder. Being noreturn lets readLinear and render
// end in a call to this without a return value.
[[noreturn]] void refuse(ImageFileError::Case kind, const std::filesystem::path& file, const std::string& reason) {
    throw ImageFileError(kind, file.filename().string() + " cannot be read: " + reason + ".");
}

// An allowance of 0 is taken as given; only a negative one asks for the default.
int64_t allowanceOf(const RawFiles::Options& options) {
    return options.allowance < 0 ? RawFiles::defaultAllowance() : options.allowance;
}

// Opens the header and refuses, before anything is unpacked, what the
// decode could not finish within limits: extra is what the road itself
// needs a pixel besides LibRaw's buffers.
void openChecked(RawDecoder& decoder, const std::filesystem::path& file, int64_t allowance, int64_t extraPerPixel) {
    std::string reason;
    if (!decoder.open(file, reason)) refuse(ImageFileError::Case::cannotRead, file, reason);
    const RawDecoder::Facts& f = decoder.facts();
    // Sizes below 1 must go first, because the pixel limit below divides by the height.
    if (f.width < 1 || f.height < 1 || f.rawWidth < 1 || f.rawHeight < 1)
        refuse(ImageFileError::Case::cannotRead, file, "it holds no picture");
    // Dividing the limit instead of multiplying the sides keeps a huge claimed size from
    // overflowing, and makes the product computed further down fit.
    if (f.width > ImageFiles::maxPixels / f.height)
        refuse(ImageFileError::Case::tooBig, file,
               "the picture is too big (" + decimal(f.width) + " x " + decimal(f.height) + " pixels)");
    if (f.samplesEnd > f.fileBytes)
        refuse(ImageFileError::Case::cannotRead, file, "the file ends before its picture does");
    // Both are below 400,000,000 pixels' worth of buffers, so the sum cannot overflow.
    const int64_t needed = f.decoderBytes + f.width * f.height * extraPerPixel;
    if (needed > allowance)
        refuse(ImageFileError::Case::tooBig, file, "it needs more memory than this computer can spare");
    // The decoder gets the same ceiling for the unpacking that follows, since the sum above rests
    // only on what the header says.
    decoder.limitMemory(allowance);
}

// The buffer the decoder fills, refused when its size differs from what the
// header promised by more than the allowance has room for.
template <typename T> T* allocate(std::vector<T>& into, int64_t w, int64_t h, int64_t perPixel, int64_t room) {
    // The order matters: the pixel limit is checked before the product is formed, so the product
    // cannot overflow. For 6000 x 4000 pixels of three 16-bit samples it is 144,000,000 bytes,
    // which must fit in room.
    if (w < 1 || h < 1 || w > ImageFiles::maxPixels / h || w * h * perPixel * int64_t(sizeof(T)) > room)
        return nullptr;
    try {
        const size_t count = size_t(w * h * perPixel);
        // reserve takes the memory without writing to it, so the huge-page advice comes before
        // assign first fills the pages. assign stays within that capacity, so the advised block is
        // the one returned.
        into.reserve(count);
        platform::adviseHugePages(into.data(), count * sizeof(T));
        into.assign(count, T(0));
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a size refusal, by a null pointer, so no
        // exception passes through the decoder that called.
        return nullptr;
    }
    return into.data();
}

} // namespace

const std::set<std::string>& RawFiles::extensions() {
    // The file-type table's record names them.
    static const std::set<std::string> names = [] {
        // Built once, on first use. If the table had no such record the set would be empty and
        // isRaw would answer false for every file.
        const FileTypes::FileType* type = FileTypes::byIdentifier(FileTypes::cameraRaw);
        return type ? std::set<std::string>(type->extensions.begin(), type->extensions.end()) : std::set<std::string>{};
    }();
    return names;
}

bool RawFiles::isRaw(const std::filesystem::path& file) {
    const std::string extension = lowerExtension(file);
    return !extension.empty() && extensions().contains(extension);
}

int64_t RawFiles::defaultAllowance() { return MemoryBudget::allowanceFor(platform::physicalMemory()); }

RawFiles::LinearSamples RawFiles::readLinear(const std::filesystem::path& file, const CancelToken& cancel,
                                             const Options& options) {
    const int64_t allowance = allowanceOf(options);
    RawDecoder decoder;
    decoder.bandPixels = options.bandPixels;
    // Six bytes a pixel: three 16-bit samples.
    openChecked(decoder, file, allowance, 6);
    cancel.check();
    LinearSamples out;
    std::string reason;
    // Not negative, because openChecked has already fitted the decoder's bytes and the output into
    // the allowance.
    const int64_t room = allowance - decoder.facts().decoderBytes;
    // Starts at 1 so that a share worked out before target has set the height does not divide by
    // zero.
    int64_t total = 1;
    // The size kept is the one the decoder asks for here, which allocate checks afresh, and not
    // the one read from the header.
    const auto target = [&](int64_t w, int64_t h) -> uint16_t* {
        out.w = w;
        out.h = h;
        total = h;
        return allocate(out.samples, w, h, 3, room);
    };
    // With 1000 of 4000 rows copied this reports 0.25.
    const auto copied = [&](int64_t rows) {
        if (options.progress) options.progress(double(rows) / double(total));
    };
    switch (decoder.decodeLinear([&cancel] { return cancel.isCancelled(); }, target, reason, copied)) {
    case RawDecoder::Outcome::done: return out;
    case RawDecoder::Outcome::cancelled: throw CancelledError();
    case RawDecoder::Outcome::failed: break;
    }
    // Reached only by a failed decode, with the reason the decoder filled in.
    refuse(ImageFileError::Case::cannotRead, file, reason);
}

std::optional<RawFiles::LinearSamples> RawFiles::decodeLinear(const std::filesystem::path& file,
                                                              const CancelToken& cancel, const Options& options) {
    // A refusal, a cancel and a lack of memory all look alike to the caller, who must ask the
    // token to tell a cancel apart. Other exceptions pass through.
    try {
        return readLinear(file, cancel, options);
    } catch (const ImageFileError&) {
        return std::nullopt;
    } catch (const CancelledError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<DevelopSource> RawFiles::developLinear(const std::filesystem::path& file, const CancelToken& cancel,
                                                     const Options& options) {
    std::optional<LinearSamples> decoded = decodeLinear(file, cancel, options);
    if (!decoded) return std::nullopt;
    // The samples are moved, not copied, so a full-size picture is not held twice.
    return DevelopSource(decoded->w, decoded->h, std::move(decoded->samples));
}

std::shared_ptr<Bitmap32> RawFiles::render(const std::filesystem::path& file, const CancelToken& cancel,
                                           const Options& options) {
    const int64_t allowance = allowanceOf(options);
    RawDecoder decoder;
    decoder.bandPixels = options.bandPixels;
    // LibRaw's 8-bit picture beside our bitmap.
    openChecked(decoder, file, allowance, 3 + 4);
    cancel.check();
    std::shared_ptr<Bitmap32> out;
    std::string reason;
    const int64_t room = allowance - decoder.facts().decoderBytes;
    const auto target = [&](int64_t w, int64_t h) -> uint32_t* {
        // The 7 bytes a pixel cover LibRaw's 3-byte picture as well as the 4-byte bitmap made
        // here, since both exist at once and room leaves out only the decoder's own buffers.
        if (w < 1 || h < 1 || w > ImageFiles::maxPixels / h || w * h * 7 > room) return nullptr;
        try {
            out = std::make_shared<Bitmap32>(w, h);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // The decoder writes through a bare pointer; out keeps the bitmap alive during the call
        // and is what the caller receives.
        return out->px;
    };
    switch (decoder.render([&cancel] { return cancel.isCancelled(); }, target, reason)) {
    case RawDecoder::Outcome::done: return out;
    case RawDecoder::Outcome::cancelled: throw CancelledError();
    case RawDecoder::Outcome::failed: break;
    }
    refuse(ImageFileError::Case::cannotRead, file, reason);
}

std::shared_ptr<PictureSource> RawFiles::source(const std::filesystem::path& file) {
    RawDecoder decoder;
    std::string reason;
    // Only the opening is tried, without openChecked's limits, so a record can be made for a
    // picture that a decode would refuse as too big.
    if (!decoder.open(file, reason)) return nullptr;
    auto source = std::make_shared<PictureSource>();
    source->kind = std::string(FileTypes::cameraRaw);
    source->bits = 16;
    return source;
}

} // namespace vintor
