#pragma once

// A filter kind's settings sheet over a picture window (Window/FilterSheet.cpp),
// shared by filters on pixels and smart filters: the parameter panel, Preview,
// the status line, OK and Cancel. What a preview and an end mean is the caller's.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <QPointer>

#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class PictureWindowController;
class SettingsSheet;

namespace FilterSheet {

// The previews of one sheet: each new one cancels the one before, and a
// result that comes back after a newer preview (or the sheet's end) began is
// dropped. Main thread only.
struct Previews {
    std::shared_ptr<CancelToken> token;
    int64_t generation = 0;

    // Cancels the running preview and begins the next under a new token,
    // which it gives; generation is then the new preview's.
    std::shared_ptr<CancelToken> next() {
        end();
        token = std::make_shared<CancelToken>();
        return token;
    }
    // Cancels the running preview and voids any result still on its way.
    void end() {
        if (token) token->cancel();
        ++generation;
    }
    bool newest(int64_t g) const { return generation == g; }
};

// Milliseconds from the last change (or the opening) to its preview.
inline constexpr int previewDelay = 130;

// Every value change, at once.
using Changed = std::function<void(const std::vector<double>& values)>;
// A preview is due; the sheet gives the status line and whether Preview is on.
using Preview = std::function<void(const QPointer<SettingsSheet>& sheet)>;

// Opens the sheet window-modal on the host's window, as its activeSheet and
// activeFilterPanel; done(true) on OK, done(false) on Cancel and whenever
// Preview is turned off. Nothing happens when the host has no window.
void run(const FilterKindPtr& kind, const std::vector<double>& values, PictureWindowController* host,
         Changed changed, Preview preview, std::function<void(bool ok)> done);

// What the status bar says when a filter's final drawing failed with error
// (none: it was cancelled, nothing to say).
std::string failureText(const std::string& title, std::exception_ptr error);

} // namespace FilterSheet

} // namespace vintor
