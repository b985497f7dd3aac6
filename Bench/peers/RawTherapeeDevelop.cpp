// Peer: RawTherapee's command-line program developing a 16-bit linear TIFF with the
// tools that match our develop sliders moved, less its run of the same file with a
// neutral profile, so its start-up, TIFF reading, colour conversions and TIFF writing
// cancel out and what is left is the tools' work.
// Usage: peer_rawtherapee <tiff> [--reps N] [--threads T]; prints
// seconds=<median moving - median neutral> moving=<median> neutral=<median>.
//
// Each run is "rawtherapee-cli -o <out> -t -b8 -Y -p <profile> -c <tiff>":
//   -o   the output file, in a folder of our own under /tmp, never beside the input;
//   -t   TIFF output, uncompressed, so no encoder's time is in either run;
//   -b8  8 bits a channel, as our render gives;
//   -Y   overwrite the previous rep's output instead of skipping the file;
//   -p   the profile, laid over RawTherapee's neutral values;
//   -c   the input, which must come last.
// Its preferences and cache live in the same folder (XDG_CONFIG_HOME, XDG_CACHE_HOME),
// so no user's default profile or cached thumbnail enters; OMP_NUM_THREADS gives it the
// runner's threads.

#include "peers/PeerMain.hpp"
#include "peers/Spawn.hpp"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What both profiles share: the TIFF's embedded linear profile read as it is, sRGB
// primaries to work in (ours), sRGB out.
const char* const colourManagement = "[Color Management]\n"
                                     "InputProfile=(embedded)\n"
                                     "WorkingProfile=sRGB\n"
                                     "OutputProfile=RTv4_sRGB\n\n";

// Every tool the moving profile turns on, off; everything else is already neutral.
const char* const neutralTools = "[White Balance]\nEnabled=true\nSetting=Camera\n\n"
                                 "[Shadows & Highlights]\nEnabled=false\n\n"
                                 "[Local Contrast]\nEnabled=false\n\n"
                                 "[Directional Pyramid Equalizer]\nEnabled=false\n\n"
                                 "[Dehaze]\nEnabled=false\n\n"
                                 "[Vibrance]\nEnabled=false\n\n"
                                 "[Sharpening]\nEnabled=false\n\n"
                                 "[Directional Pyramid Denoising]\nEnabled=false\n\n"
                                 "[HSV Equalizer]\nEnabled=false\n\n";

// A flat curve through the eight mixer bands' hue centres, alternately up and down by
// offset around the middle (0.5 is no change).
std::string bandCurve(double offset) {
    const double centres[8] = {0, 30, 60, 120, 180, 240, 270, 300};
    std::string curve = "1;";
    for (int i = 0; i < 8; ++i) {
        const double y = 0.5 + (i % 2 == 0 ? offset : -offset);
        curve += std::to_string(centres[i] / 360) + ";" + std::to_string(y) + ";0.35;0.35;";
    }
    return curve;
}

// The benchmark's settings in RawTherapee's tools (see DevelopRenderBench.cpp for the mapping).
std::string movingTools() {
    return std::string("[Exposure]\n"
                       "Compensation=0.3\n"
                       "Contrast=20\n"
                       "Saturation=10\n"
                       "Black=150\n"
                       "CurveMode=Standard\n"
                       "CurveMode2=Standard\n"
                       "Curve=2;0.25;0.5;0.75;-10;8;-6;5;\n"
                       "Curve2=1;0;0;0.5;0.5;0.9;0.93;1;1;\n\n"
                       "[White Balance]\nEnabled=true\nSetting=Custom\nTemperature=6100\nGreen=0.94\n\n"
                       "[Shadows & Highlights]\nEnabled=true\nHighlights=40\nShadows=35\nRadius=40\n\n"
                       "[Local Contrast]\nEnabled=true\nRadius=80\nAmount=0.25\n\n"
                       "[Directional Pyramid Equalizer]\nEnabled=true\nMult0=1.2\nMult1=1.15\n\n"
                       "[Dehaze]\nEnabled=true\nStrength=15\n\n"
                       "[Vibrance]\nEnabled=true\nPastels=20\nSaturated=20\n\n"
                       "[Sharpening]\nEnabled=true\nMethod=usm\nRadius=1\nAmount=160\nContrast=20\n\n"
                       "[Directional Pyramid Denoising]\nEnabled=true\nLuma=20\nChroma=25\nCMethod=MAN\n\n"
                       "[HSV Equalizer]\nEnabled=true\n") +
           "HCurve=" + bandCurve(0.03) + "\nSCurve=" + bandCurve(-0.05) + "\nVCurve=" + bandCurve(0.04) + "\n\n";
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    return bool(out);
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("usage: peer_rawtherapee <tiff> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    char pattern[] = "/tmp/vintor-rawtherapee-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fputs("no temporary folder\n", stderr);
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path neutral = dir / "neutral.pp3", moving = dir / "moving.pp3";
    int status = 1;
    if (writeText(neutral, std::string(colourManagement) + neutralTools) &&
        writeText(moving, std::string(colourManagement) + movingTools())) {
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        setenv("OMP_NUM_THREADS", std::to_string(options.threads).c_str(), 1);
        auto run = [&](const fs::path& profile) -> double {
            const std::vector<std::string> args = {
                "rawtherapee-cli", "-o", (dir / "out.tif").string(), "-t", "-b8", "-Y", "-p", profile.string(), "-c",
                argv[1]};
            const auto start = std::chrono::steady_clock::now();
            if (!vintor::bench::runProgram(args, nullptr, true)) return -1.0;
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::vector<double> neutralTimes, movingTimes;
        status = 0;
        // The first pair only warms the page cache and RawTherapee's files.
        for (int i = 0; i < options.reps + 1 && status == 0; ++i) {
            const double a = run(neutral), b = run(moving);
            if (a < 0 || b < 0) {
                std::fputs("rawtherapee-cli failed\n", stderr);
                status = 1;
            } else if (i > 0) {
                neutralTimes.push_back(a);
                movingTimes.push_back(b);
            }
        }
        if (status == 0) {
            const double m = median(movingTimes), n = median(neutralTimes);
            std::printf("seconds=%.6g moving=%.6g neutral=%.6g\n", m - n, m, n);
        }
    } else {
        std::fputs("the profiles could not be written\n", stderr);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
