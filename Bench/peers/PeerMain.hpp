#pragma once

// What every peer program shares: reading its numbers and options, and
// printing the median of its timings as "seconds=<median>".

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <string>
#include <vector>

namespace vintor::bench {

// Has freed big blocks kept for reuse, as our side does, so a peer's repeated runs are
// not timed for the page faults of fresh memory from the system.
inline void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 128 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// A whole argument as a number, read without the locale.
template <class T>
bool parseNumber(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

struct PeerOptions {
    int reps = 5;
    int threads = 1;
};

// Reads "--reps N" and "--threads T" from argv[first...]; false on anything else.
inline bool parsePeerOptions(int argc, char** argv, int first, PeerOptions& options) {
    for (int i = first; i < argc; i += 2) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc) return false;
        bool ok = (flag == "--reps" && parseNumber(argv[i + 1], options.reps)) ||
                  (flag == "--threads" && parseNumber(argv[i + 1], options.threads));
        if (!ok) return false;
    }
    options.reps = std::max(options.reps, 1);
    options.threads = std::max(options.threads, 1);
    return true;
}

// Prints the usage line of the program called name, which takes a size, then the
// numbers named extra and extra2 (when given), then the options.
inline void printSizeUsage(const char* name, const char* extra = nullptr, const char* extra2 = nullptr) {
    std::fprintf(stderr, "usage: %s <width> <height>", name);
    for (const char* more : {extra, extra2})
        if (more) std::fprintf(stderr, " <%s>", more);
    std::fputs(" [--reps N] [--threads T]\n", stderr);
}

// Reads "<width> <height> [--reps N] [--threads T]" into the three; on anything else prints
// the usage line of the program called name and gives false.
inline bool parseSizeArgs(int argc, char** argv, const char* name, int64_t& width, int64_t& height,
                          PeerOptions& options) {
    if (argc >= 3 && parseNumber(argv[1], width) && parseNumber(argv[2], height) && width > 0 && height > 0 &&
        parsePeerOptions(argc, argv, 3, options))
        return true;
    printSizeUsage(name);
    return false;
}

// The same with one more number after the size, named extra in the usage line
// ("radius", "sigma"); it must not be negative.
template <class T>
bool parseSizeArgs(int argc, char** argv, const char* name, const char* extra, int64_t& width, int64_t& height,
                   T& value, PeerOptions& options) {
    if (argc >= 4 && parseNumber(argv[1], width) && parseNumber(argv[2], height) && parseNumber(argv[3], value) &&
        width > 0 && height > 0 && value >= 0 && parsePeerOptions(argc, argv, 4, options))
        return true;
    printSizeUsage(name, extra);
    return false;
}

// The same with two more numbers after the size ("radius", "cores"); neither may be negative.
template <class T, class U>
bool parseSizeArgs(int argc, char** argv, const char* name, const char* extra, const char* extra2, int64_t& width,
                   int64_t& height, T& value, U& value2, PeerOptions& options) {
    if (argc >= 5 && parseNumber(argv[1], width) && parseNumber(argv[2], height) && parseNumber(argv[3], value) &&
        parseNumber(argv[4], value2) && width > 0 && height > 0 && value >= 0 && value2 >= 0 &&
        parsePeerOptions(argc, argv, 5, options))
        return true;
    printSizeUsage(name, extra, extra2);
    return false;
}

// The threads a peer runs on when the runner offers threads and the benchmark caps
// them at cap; a cap of 0 leaves them as offered.
inline int cappedThreads(int64_t cap, int threads) {
    return cap > 0 ? int(std::min<int64_t>(cap, threads)) : threads;
}

// more: further key=value pairs for the same line, such as "bytes=1234".
inline void printMedian(std::vector<double> times, const std::string& more = "") {
    std::sort(times.begin(), times.end());
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, times.empty() ? 0.0 : times[times.size() / 2]);
    std::printf("seconds=%.*s%s%s\n", int(end - text), text, more.empty() ? "" : " ", more.c_str());
}

// Runs rep reps + 1 times and prints the median of all but the first, which only warms
// the heap as our side's first run does. rep gives its seconds, or a negative number
// once it has said what went wrong (the program then fails).
template <class Rep>
int timeReps(int reps, Rep&& rep) {
    std::vector<double> times;
    for (int i = 0; i < reps + 1; ++i) {
        const double seconds = rep();
        if (seconds < 0) return 1;
        if (i > 0) times.push_back(seconds);
    }
    printMedian(times);
    return 0;
}

// Like timeReps for a run of a few milliseconds, which one timing leaves to the
// noise: each rep calls rep until its runs add up to minSeconds and gives their
// mean, as the benchmark library times our side (its 0.5 s a repetition).
template <class Rep>
int timeRepsFor(int reps, double minSeconds, Rep&& rep) {
    return timeReps(reps, [&]() -> double {
        double total = 0;
        int runs = 0;
        do {
            const double seconds = rep();
            if (seconds < 0) return seconds;
            total += seconds;
            ++runs;
        } while (total < minSeconds);
        return total / runs;
    });
}

} // namespace vintor::bench
