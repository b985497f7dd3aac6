// Peer, where RawTherapee is not installed: ImageMagick's nearest tone pipeline on the
// same 16-bit linear TIFF, in memory (the file is read once, outside the timing):
// white balance and exposure as channel gains, sigmoidal contrast, levels for whites and
// blacks, a wide blur laid back in soft light for clarity, an unsharp mask for sharpening, a blur blended
// in for noise reduction and modulate for saturation and hue. It has no shadows and
// highlights, dehaze, vibrance, tone-curve regions or colour mixer.
// Usage: peer_magick <tiff> [--reps N] [--threads T]; prints seconds=<median>.

#include "peers/MagickPeer.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
    vintor::bench::keepFreedMemory();
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("usage: peer_magick <tiff> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    // Debian's policy would send a picture this big to a disk cache; the PSD peers' policy
    // beside this program is read first and keeps it in memory.
    const auto policy = std::filesystem::canonical("/proc/self/exe").parent_path() / "magick-psd";
    setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
    vintor::bench::startMagick(argv[0], options.threads, 6000 * 4000, 16, 64);
    using MagickCore::Quantum; // QuantumRange names it
    const double range = QuantumRange;
    std::vector<double> times;
    try {
        const Magick::Image source(argv[1]);
        for (int rep = 0; rep < options.reps; ++rep) {
            Magick::Image image = source;
            const auto start = std::chrono::steady_clock::now();
            image.quantumOperator(Magick::RedChannel, MagickCore::MultiplyEvaluateOperator, 1.30);
            image.quantumOperator(Magick::GreenChannel, MagickCore::MultiplyEvaluateOperator, 1.23);
            image.quantumOperator(Magick::BlueChannel, MagickCore::MultiplyEvaluateOperator, 1.15);
            image.sigmoidalContrast(true, 3.0, 0.5 * range);
            image.level(0.02 * range, 0.95 * range);
            // Clarity: a wide, separable blur laid back over the picture as local contrast.
            Magick::Image wide = image;
            wide.blur(0.0, 20.0);
            wide.negate();
            image.composite(wide, 0, 0, Magick::SoftLightCompositeOp);
            Magick::Image smooth = image;
            smooth.gaussianBlur(0.0, 1.0);
            image.composite(smooth, 0, 0, Magick::BlendCompositeOp);
            image.unsharpmask(0.0, 1.0, 0.8, 0.02);
            image.modulate(100.0, 110.0, 102.0);
            image.pixelColor(0, 0);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times);
    return 0;
}
