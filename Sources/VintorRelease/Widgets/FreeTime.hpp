#pragma once

// When the release module may ask the user something, and how work gets
// back to the main thread. Qt's event loop stands behind both.

#include <functional>

namespace vintor::ReleaseApp {

// The application is active, no modal window runs, no window-modal dialog
// is open and no release dialog is shown.
bool isFree();

// Runs action at once when free; otherwise tries again every freeRetrySeconds
// up to freeRetries times, then drops it. Main thread.
void whenFree(std::function<void()> action, int attempt = 0);
constexpr int freeRetries = 361;
constexpr double freeRetrySeconds = 5;

// Tests shorten the wait between tries; 0 brings back freeRetrySeconds.
void setRetryDelayForTests(double seconds);

// Runs action soon on the main thread, also while a modal loop runs. Any thread.
void onMain(std::function<void()> action);

// A one-shot timer on the main thread. Any thread.
void after(double seconds, std::function<void()> action);

} // namespace vintor::ReleaseApp
