#pragma once

// Start-up, opening and quitting times for the benchmark's scripted runs. Only
// active when VINTOR_TIMING is set in the environment: then the times are
// printed as "launch=<s>" and "open=<s>" lines on standard output. With
// VINTOR_TIMING=quit the pictures named on the command line open, and once
// all are on screen the program prints "quit_at=<s>", the steady clock's
// reading, and quits as Ctrl+Q does; the one that started it times the rest.

#include <string>

namespace vintor::StartupTiming {

void markStart();
bool enabled();
// Seconds since markStart.
double sinceStart();
// The file VINTOR_TIMING names to open after launch; empty for none.
std::string fileToOpen();
// VINTOR_TIMING=quit.
bool timingQuit();
// The steady clock's reading in seconds, the same in every process.
double steadyNow();
void report(const std::string& name, double seconds);

} // namespace vintor::StartupTiming
