#pragma once

// The brush preset pop-up at the head of a paint tool's options: the built-in
// and the user's presets, then Brush Settings, Save Brush as Preset and, for
// a preset of the user's, its Delete item.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <functional>
#include <memory>

class QComboBox;

namespace vintor {

// rebuild builds the options bar again for the tool (it holds the bar weakly);
// host is the tool's window. The pop-up keeps the preset list it was made with.
QComboBox* presetPopup(const std::shared_ptr<PaintTool>& tool, std::function<void()> rebuild,
                       std::weak_ptr<ToolHost> host);

} // namespace vintor
