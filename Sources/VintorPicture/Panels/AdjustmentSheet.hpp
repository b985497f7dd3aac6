#pragma once

// An adjustment's editor in a settings sheet, previewing it on the target
// pixels through a PreviewSession. The editor is the Properties panel's own,
// so the sheet sits with the panels.

#include "VintorEngine/Core/Bitmap.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

class Adjustment;
class PictureWindowModel;
class PreviewSession;

namespace AdjustmentSheet {

// The channel histograms an editor asks for, each counted from the session's
// source the first time it is asked for (channels 0 to 3).
class HistogramCache {
public:
    explicit HistogramCache(std::shared_ptr<const Bitmap32> source) : source(std::move(source)) {}
    std::optional<std::vector<int64_t>> get(int64_t channel);
    // How many channels have been counted so far.
    int64_t counted = 0;

private:
    std::shared_ptr<const Bitmap32> source;
    std::array<std::optional<std::vector<int64_t>>, 4> cache;
};

// Shows the adjustment's editor in a settings sheet on the host's window and
// previews every change through the session. done(true) on OK, done(false) on
// Cancel and each time Preview is turned off. The host's activeSheet and
// activeAdjustment are set while the sheet is open and cleared when it
// closes. Nothing happens when the host has no window.
void run(const std::shared_ptr<Adjustment>& adjustment, const std::shared_ptr<PreviewSession>& session,
         PictureWindowModel* host, std::function<void(bool ok)> done);


} // namespace AdjustmentSheet

} // namespace vintor
