#pragma once

// Camera-raw files through LibRaw: the header's facts without unpacking
// anything, demosaiced linear 16-bit RGB for developing, and LibRaw's own
// rendering for opening a raw file as an ordinary picture. The file is read
// through a stream of ours over pread, never mapped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vintor {

class RawDecoder {
public:
    // What the header says, before any sample is unpacked.
    struct Facts {
        // The picture as it comes out, already turned upright.
        int64_t width = 0;
        int64_t height = 0;
        // The stored mosaic (or colour samples) and the colours each site holds.
        int64_t rawWidth = 0;
        int64_t rawHeight = 0;
        int64_t rawColours = 1;
        // LibRaw's turn of the picture: 0, 3 (half turn), 5 (quarter left) or 6 (quarter right).
        int flip = 0;
        // Bytes of the file, and the least of them the stored samples (and
        // the table of tiles, for a tiled picture) need; past the file when
        // they start before it.
        int64_t fileBytes = 0;
        int64_t samplesEnd = 0;
        // The tiles the picture is stored in; 0 when it is not tiled.
        int64_t tiles = 0;
        // The most memory LibRaw itself takes to unpack and develop the picture.
        int64_t decoderBytes = 0;
        std::string camera;
    };

    enum class Outcome { done, cancelled, failed };
    // Asked often while decoding; true stops the decode.
    using Cancelled = std::function<bool()>;
    // Given the upright size, the place for its width x height x 3 values, or
    // null to refuse it.
    using Target16 = std::function<uint16_t*(int64_t width, int64_t height)>;
    using Target32 = std::function<uint32_t*(int64_t width, int64_t height)>;

    RawDecoder();
    ~RawDecoder();
    RawDecoder(const RawDecoder&) = delete;
    RawDecoder& operator=(const RawDecoder&) = delete;

    // Opens the file and reads its header only; false with the reason in
    // plain words (lower case, no full stop) when LibRaw does not take it.
    bool open(const std::filesystem::path& file, std::string& reason);
    const Facts& facts() const { return known; }

    // Tells LibRaw the most memory one of its buffers may take.
    void limitMemory(int64_t bytes);

    // Demosaiced linear RGB with the camera's white balance in linear sRGB,
    // no tone curve, brightening or noise reduction (AHD), copied upright in
    // bands of about four million pixels with cancel asked before each band.
    // done(rows) is told after each band how many upright rows are copied.
    Outcome decodeLinear(const Cancelled& cancelled, const Target16& target, std::string& reason,
                         const std::function<void(int64_t rows)>& done = {});

    // LibRaw's own picture: camera white balance, sRGB curve, automatic
    // brightness, 8 bits, upright, as opaque 0xAARRGGBB.
    Outcome render(const Cancelled& cancelled, const Target32& target, std::string& reason);

    // Pixels a band copies at most (tests take fewer).
    int64_t bandPixels = 4'000'000;
    // LibRaw's own serial passes throughout, for tests to hold ours to them.
    bool libRawLoops = false;
    // Rows of a band of at most pixels for a picture width pixels wide and
    // height tall: at least 16, so a wide picture still moves on.
    static int64_t bandRows(int64_t width, int64_t height, int64_t pixels = 4'000'000);

private:
    struct State;
    std::unique_ptr<State> state;
    Facts known;
};

} // namespace vintor
