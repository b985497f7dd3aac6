// Peer: libvips cutting four 1920 x 1080 rectangles out of the photo (extract_area)
// and writing each as an 8-bit RGBA PNG file, at zlib level 2 with adaptive
// filtering as our writer does. The pixels are made before any timing.
// Usage: peer_vips_extract_pngsave <w> <h> [--reps N] [--threads T]; prints seconds=<median> bytes=<n>.

#include "ArtboardsBench.hpp"
#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/VipsPeer.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    int64_t w = 0, h = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_vips_extract_pngsave", w, h, options)) return 2;
    vintor::bench::startVips(argv[0], options.threads);
    const std::vector<uint8_t> rgba = vintor::bench::channelBytes(vintor::bench::photoPicture(w, h, 0), 4);
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("vintor-peer-artboards-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        VipsImage* image = vips_image_new_from_memory(rgba.data(), rgba.size(), int(w), int(h), 4, VIPS_FORMAT_UCHAR);
        if (!image) vips_error_exit(nullptr);
        image->Type = VIPS_INTERPRETATION_sRGB;
        const auto start = std::chrono::steady_clock::now();
        int i = 0;
        for (const auto& corner : vintor::bench::boardCorners) {
            VipsImage* board = nullptr;
            if (vips_extract_area(image, &board, int(corner[0]), int(corner[1]), int(vintor::bench::boardW),
                                  int(vintor::bench::boardH), nullptr))
                vips_error_exit(nullptr);
            const std::string file = (folder / ("board" + std::to_string(++i) + ".png")).string();
            if (vips_pngsave(board, file.c_str(), "compression", 2, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                             "interlace", FALSE, "strip", TRUE, nullptr))
                vips_error_exit(nullptr);
            g_object_unref(board);
        }
        const auto stop = std::chrono::steady_clock::now();
        g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    int64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += int64_t(entry.file_size());
    fs::remove_all(folder);
    vintor::bench::printMedian(times, "bytes=" + std::to_string(bytes));
    return 0;
}
