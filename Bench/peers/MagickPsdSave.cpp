// Peer: ImageMagick (Magick++) writing a Photoshop file with PackBits (RLE) channels, in
// process: the composite first, then every pixel layer with its name and offset, as its PSD
// writer takes an image list; the bytes go to the file, which is then synced, as our save
// syncs its own.
// The pixels are ours to the byte: the benchmark's document is built with our engine, and
// each layer's rectangle, as our writer crops it, and the composite, as our writer stores it
// (colour over white where it is transparent), are handed to ImageMagick outside the timing.
// ImageMagick writes no groups; our four are records without pixels.
// Usage: peer_magick_psd_save <layered|flat> <file> [--reps N] [--threads T]; prints
// seconds=<median> bytes=<file size> layers=<n>.

#include "PsdSaveDocument.hpp"
#include "peers/PeerMain.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <Magick++.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vintor;

Magick::Image imageOf(const Bitmap32& pixels, bool alpha) {
    Magick::Image image(size_t(pixels.w), size_t(pixels.h), "BGRA", Magick::CharPixel, pixels.px);
    image.matte(alpha);
    image.depth(8);
    image.compressType(Magick::RLECompression);
    return image;
}

// Writes the bytes to file and syncs it.
bool writeSynced(const std::string& file, const Magick::Blob& blob) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* at = static_cast<const char*>(blob.data());
    size_t left = blob.length();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        at += n;
        left -= size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// The composite first, then the layers bottom to top.
std::list<Magick::Image> imagesOf(const Document& doc) {
    std::list<Magick::Image> images;
    const std::shared_ptr<Bitmap32> composite = doc.flatten();
    Bitmap32& flat = *composite;
    bool transparent = false;
    for (int64_t i = 0, n = flat.count(); i < n && !transparent; ++i) transparent = Px::a(flat.px[i]) < 255;
    if (transparent)
        for (int64_t i = 0, n = flat.count(); i < n; ++i) {
            const uint32_t p = flat.px[i];
            const int a = Px::a(p);
            flat.px[i] = Px::pack(a, 255 - a + Px::div255(a * Px::r(p)), 255 - a + Px::div255(a * Px::g(p)),
                                  255 - a + Px::div255(a * Px::b(p)));
        }
    images.push_back(imageOf(flat, transparent));
    images.front().magick("PSD");
    for (const LayerPtr& top : doc.layers)
        for (const LayerPtr& layer : subtree(top)) {
            const auto* raster = layer->as<RasterLayer>();
            if (!raster) continue;
            const RectI rect = raster->pixels->bounds();
            Magick::Image image = imageOf(*raster->pixels->readRect(rect), true);
            image.page(Magick::Geometry(size_t(rect.w), size_t(rect.h), ssize_t(rect.x), ssize_t(rect.y)));
            image.label(layer->name);
            images.push_back(image);
        }
    return images;
}

} // namespace

int main(int argc, char** argv) {
    bench::PeerOptions options;
    const std::string_view which = argc >= 3 ? argv[1] : "";
    if ((which != "layered" && which != "flat") || !bench::parsePeerOptions(argc, argv, 3, options)) {
        std::fputs("usage: peer_magick_psd_save <layered|flat> <file> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::string file = argv[2];
    // Debian's policy would refuse pictures this big or send them to a disk cache; the policy
    // beside this program is read first and keeps them in memory.
    const auto policy = std::filesystem::canonical("/proc/self/exe").parent_path() / "magick-psd";
    setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
    bench::keepFreedMemory();
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));

    std::vector<double> times;
    size_t layers = 0;
    try {
        std::list<Magick::Image> images;
        {
            const std::unique_ptr<Document> doc = bench::psdsave::document(which);
            images = imagesOf(*doc);
        }
        layers = images.size() - 1;
        for (int rep = 0; rep < options.reps + 1; ++rep) {
            // Each run makes a new file, as each of the benchmark's does.
            std::filesystem::remove(file);
            const auto start = std::chrono::steady_clock::now();
            // Into memory, then the file in one go: the same bytes written by ImageMagick straight
            // to the file took longer (it seeks back and reads there as it goes).
            Magick::Blob blob;
            Magick::writeImages(images.begin(), images.end(), &blob, true);
            if (!writeSynced(file, blob)) {
                std::perror(file.c_str());
                return 1;
            }
            const auto stop = std::chrono::steady_clock::now();
            // The first run only warms the heap, as our side's first run does.
            if (rep > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const auto bytes = std::filesystem::file_size(file);
    std::filesystem::remove(file);
    bench::printMedian(times, "bytes=" + std::to_string(bytes) + " layers=" + std::to_string(layers));
    return 0;
}
