#pragma once

// The Warp Text sheet: the warp style, its orientation and three amounts of
// a text, edited in place on the text's settings and shown live on the layer
// while Preview is on.

#include <functional>

class QWidget;

namespace vintor {

class SettingsSheet;
class TypeTool;
struct TextSpec;

namespace WarpTextSheet {

// Builds the sheet over window and begins it. Every change of a control edits
// spec, then calls preview while Preview is on; Preview on from the start
// previews once. Switching Preview off calls restore (the sheet stays open),
// on again preview; OK calls done(true), Cancel done(false). spec must outlive
// the sheet. Null, opening nothing, without a window.
SettingsSheet* run(TextSpec& spec, TypeTool& tool, QWidget* window, std::function<void()> preview,
                   std::function<void()> restore, std::function<void(bool ok)> done);

} // namespace WarpTextSheet

} // namespace vintor
