// Peer: scikit-image's SLIC on the same 1280-pixel working image our side makes from the
// photo-like picture (its L*a*b* cells, written once outside the timing), about 48 cells a
// region, compactness 12, 6 iterations, with its connectivity pass. Only its SLIC is timed,
// inside Python, so the interpreter's start-up is not counted against it.
// Usage: peer_skimage_slic <width> <height> [--reps N] [--threads T]; prints seconds=<median> regions=<n>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"
#include "VintorEngine/Segment/Segment.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_skimage_slic", width, height, options)) return 2;
    const vintor::Bitmap32 photo(width, height, vintor::bench::photoPicture(width, height, 1));
    vintor::CancelToken cancel;
    const auto small = vintor::Segment::reduce(photo, 1280, cancel);

    // The three colour lanes of each cell, row by row, as the script reads them.
    std::vector<float> lab;
    lab.reserve(size_t(small->w * small->h * 3));
    for (int64_t i = 0; i < small->w * small->h; ++i)
        for (int lane = 0; lane < 3; ++lane) lab.push_back(small->lab->p[i][size_t(lane)]);
    char path[] = "/tmp/peer_skimage_slic.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    const auto bytes = ssize_t(lab.size() * sizeof(float));
    const bool written = write(fd, lab.data(), size_t(bytes)) == bytes;
    close(fd);
    const std::filesystem::path script =
        std::filesystem::canonical("/proc/self/exe").parent_path() / "skimage_slic.py";
    // Debian's own Python carries python3-skimage, whatever else is first in PATH.
    const bool ran = written && vintor::bench::runProgram(
                                    {"/usr/bin/python3", script.string(), path, std::to_string(small->w),
                                     std::to_string(small->h), std::to_string(small->w * small->h / 48),
                                     std::to_string(options.reps)},
                                    nullptr, false);
    std::remove(path);
    return ran ? 0 : 1;
}
