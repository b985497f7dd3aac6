/*
 * Measures times on the steady clock, which changes to the system time do not disturb, and prints
 * them. One environment variable, read afresh at each call, both switches timing on and says what
 * to open or whether to quit.
 */
#include "VintorPicture/Shared/App/StartupTiming.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vintor::StartupTiming {

namespace {
std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
}

void markStart() { started = std::chrono::steady_clock::now(); }

bool enabled() { return std::getenv("VINTOR_TIMING") != nullptr; }

double sinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// "1" only turns timing on and "quit" has its own meaning; other values are returned as the path.
std::string fileToOpen() {
    const char* value = std::getenv("VINTOR_TIMING");
    if (!value || std::string(value) == "1" || timingQuit()) return {};
    return value;
}

bool timingQuit() {
    const char* value = std::getenv("VINTOR_TIMING");
    return value && std::string(value) == "quit";
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Adding 0.5 rounds to the nearest microsecond: 1.25 seconds gives 1250000, printed as "1.250000".
// The flush lets a reading script see the line at once.
void report(const std::string& name, double seconds) {
    // Whole microseconds: no locale-dependent formatting.
    const long long micros = (long long)(seconds * 1e6 + 0.5);
    std::printf("%s=%lld.%06lld\n", name.c_str(), micros / 1000000, micros % 1000000);
    std::fflush(stdout);
}

} // namespace vintor::StartupTiming
