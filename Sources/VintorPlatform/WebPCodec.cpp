// WebP through libwebp: still pictures (incrementally, so a damaged file keeps
// the rows decoded before the damage) and the first frame of animations.

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

struct WebPIncremental {
    WebPIDecoder* decoder = nullptr;
    ~WebPIncremental() {
        if (decoder) WebPIDelete(decoder);
    }
};

struct WebPDemuxHandle {
    WebPDemuxer* demux = nullptr;
    WebPAnimDecoder* animation = nullptr;
    ~WebPDemuxHandle() {
        if (animation) WebPAnimDecoderDelete(animation);
        if (demux) WebPDemuxDelete(demux);
    }
};

} // namespace

Status detail::decodeWebP(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header,
                          int64_t& width, int64_t& height) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return Status::unreadable;
    Header& hd = header;
    hd.format = Format::webp;
    hd.width = features.width;
    hd.height = features.height;
    hd.images = 1;
    WebPData bytes{data, size};
    WebPDemuxHandle d;
    d.demux = WebPDemux(&bytes);
    std::vector<uint8_t> profile;
    if (d.demux) {
        hd.images = std::max<uint32_t>(1, WebPDemuxGetI(d.demux, WEBP_FF_FRAME_COUNT));
        WebPChunkIterator chunk;
        if ((WebPDemuxGetI(d.demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(d.demux, "ICCP", 1, &chunk)) {
            hd.hadProfile = true;
            if (target) profile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }
    if (!target) return Status::ok;
    if (hd.width <= 0 || hd.height <= 0) return Status::unreadable;
    if (tooBig(hd.width, hd.height, maxPixels)) return Status::tooBig;
    int64_t w = hd.width, h = hd.height;

    if (features.has_animation) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return Status::unreadable;
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        d.animation = WebPAnimDecoderNew(&bytes, &options);
        if (!d.animation) return Status::unreadable;
        WebPAnimInfo info;
        if (!WebPAnimDecoderGetInfo(d.animation, &info) || int64_t(info.canvas_width) != w ||
            int64_t(info.canvas_height) != h)
            return Status::unreadable;
        uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(d.animation, &frame, &timestamp) || !frame) return Status::unreadable;
        uint32_t* px = allocate(*target, w, h);
        if (!px) return Status::unreadable;
        std::memcpy(px, frame, size_t(w * h) * wordBytes);
        if (!profile.empty()) matchToSRGB(profile, px, w * h);
        width = w;
        height = h;
        return Status::ok;
    }

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return Status::unreadable;
    uint32_t* px = allocate(*target, w, h);
    if (!px) return Status::unreadable;
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(px);
    config.output.u.RGBA.stride = int(w * 4);
    config.output.u.RGBA.size = size_t(w * h) * wordBytes;
    // Incremental, so the rows decoded before the data ran out or went bad
    // are known and kept.
    VP8StatusCode status = VP8_STATUS_OUT_OF_MEMORY;
    int rows = 0;
    bool started = false;
    {
        WebPIncremental decoding;
        decoding.decoder = WebPIDecode(data, size, &config);
        if (decoding.decoder) {
            started = true;
            status = WebPIUpdate(decoding.decoder, data, size);
            if (status != VP8_STATUS_OK) WebPIDecGetRGB(decoding.decoder, &rows, nullptr, nullptr, nullptr);
        }
    }
    WebPFreeDecBuffer(&config.output);
    // Only a decoder that started can say it ran out of memory; one that did not may have refused the data.
    if (started && status == VP8_STATUS_OUT_OF_MEMORY) return Status::noMemory;
    if (status != VP8_STATUS_OK) {
        if (rows <= 0 || status == VP8_STATUS_OUT_OF_MEMORY) return Status::unreadable;
        // Waiting for more data is a cut only when the file says it is longer;
        // else a damaged length sent the decoder past the data.
        const uint64_t declared = uint64_t(data[4] | data[5] << 8 | data[6] << 16) | uint64_t(data[7]) << 24;
        note(hd.damage, status == VP8_STATUS_SUSPENDED && declared + 8 > size ? Damage::endsEarly : Damage::damaged);
    }
    if (!profile.empty()) matchToSRGB(profile, px, w * h);
    width = w;
    height = h;
    return Status::ok;
}

} // namespace vintor::ImageCodecs
