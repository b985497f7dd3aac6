#pragma once

// What the fuzz targets share: stopping loudly on a broken promise, settings
// read from the input's bytes, and the one file per process that holds the
// current input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vintor::fuzz {

// Aborts, naming the target and what failed, unless ok.
inline void check(bool ok, const char* target, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// Settings as a damaged or hostile file could hold them, one byte each: mostly
// ordinary values in [low, high], sometimes ones that are not finite or are odd.
struct SettingBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // What byte 3 stands for.
    double odd = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    double setting(double low, double high) {
        uint8_t b = next();
        switch (b) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return odd;
        default: return low + (high - low) * double(b - 4) / 251.0;
        }
    }
};

// The input file of this process (the first caller names it), removed at exit.
inline const std::filesystem::path& inputPath(const char* stem, const char* extension) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + extension);
    // Registered after path is made, so it runs before path is destroyed.
    static const int cleanup = std::atexit([] { ::unlink(path.c_str()); });
    (void)cleanup;
    return path;
}

// The input's bytes written to path, replacing what it held.
inline void writeInput(const std::filesystem::path& path, const uint8_t* data, size_t size, const char* target) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, target, "cannot create the input file");
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        check(n > 0, target, "cannot write the input file");
        done += size_t(n);
    }
    ::close(fd);
}

} // namespace vintor::fuzz
