#pragma once

// Start-up and opening times for the benchmark's scripted runs. Only active
// when VINTOR_TIMING is set in the environment: then the times are printed as
// "launch=<s>" and "open=<s>" lines on standard output.

#include <string>

namespace vintor::StartupTiming {

void markStart();
bool enabled();
// Seconds since markStart.
double sinceStart();
// The file VINTOR_TIMING names to open after launch; empty for none.
std::string fileToOpen();
void report(const std::string& name, double seconds);

} // namespace vintor::StartupTiming
