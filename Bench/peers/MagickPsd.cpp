// Peer: ImageMagick (Magick++) reading a Photoshop file from disk: "layers" reads every image
// in it (the merged picture and each layer, with its mask when it has one), "composite" only
// the merged picture, brought to sRGB as our side's pixels are (a CMYK or Lab picture is
// converted; RGB is left as it is).
// Usage: peer_magick_psd <file> <layers|composite> [--reps N] [--threads T]; prints
// seconds=<median> images=<n>.

#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    const std::string_view what = argc >= 3 ? argv[2] : "";
    if ((what != "layers" && what != "composite") || !vintor::bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("usage: peer_magick_psd <file> <layers|composite> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    const bool composite = what == "composite";
    // Debian's policy would send pictures this big to a disk cache; the policy beside this
    // program is read first and keeps them in memory.
    const auto policy = std::filesystem::canonical("/proc/self/exe").parent_path() / "magick-psd";
    setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
    vintor::bench::keepFreedMemory();
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));

    size_t images = 0;
    std::vector<double> times;
    try {
        for (int rep = 0; rep < options.reps + 1; ++rep) {
            const auto start = std::chrono::steady_clock::now();
            if (composite) {
                Magick::Image image;
                image.read(file + "[0]");
                if (image.colorSpace() != Magick::sRGBColorspace && image.colorSpace() != Magick::RGBColorspace)
                    image.colorSpace(Magick::sRGBColorspace);
                images = image.isValid() ? 1 : 0;
            } else {
                std::list<Magick::Image> list;
                Magick::readImages(&list, file);
                images = list.size();
            }
            const auto stop = std::chrono::steady_clock::now();
            if (images == 0) {
                std::fputs("nothing read\n", stderr);
                return 1;
            }
            // The first run only warms the heap, as our side's first run does.
            if (rep > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times, "images=" + std::to_string(images));
    return 0;
}
