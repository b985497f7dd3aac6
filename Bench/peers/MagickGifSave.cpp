// Peer: ImageMagick writing an opaque photo-like picture to a GIF file of 256 colours with
// Floyd-Steinberg dithering, as Save for Web writes it.
// Usage: peer_magick_gif_save <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_gif_save", w, h, options)) return 2;
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("vintor-peer-web-" + std::to_string(getpid()) + ".gif");
    std::uintmax_t bytes = 0;
    const int status = vintor::bench::timeOnPhoto(argv[0], options.threads, w, h, options.reps,
                                                  [&](Magick::Image& image) -> double {
        const auto start = std::chrono::steady_clock::now();
        vintor::bench::quantizeForGif(image);
        image.write(target.string());
        const auto stop = std::chrono::steady_clock::now();
        std::error_code ec;
        bytes = std::filesystem::file_size(target, ec);
        if (ec || bytes == 0) {
            std::fputs("nothing written\n", stderr);
            return -1.0;
        }
        return std::chrono::duration<double>(stop - start).count();
    });
    std::error_code ec;
    std::filesystem::remove(target, ec);
    return status;
}
