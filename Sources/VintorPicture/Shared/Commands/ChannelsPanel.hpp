#pragma once

// The channel view without widgets: which row is picked, what a click, an eye
// or a Ctrl+digit key does to the picked and shown channels, and the rows of
// the Channels tab. The window controller keeps the shown sets and calls in.
//
// Row ids: 100 the composite, 0, 1, 2 red, green, blue, 10 + n alpha channel n.
// Colour masks: 1 red, 2 green, 4 blue, 7 all.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor {

// One row of the Channels tab.
struct ChannelRow {
    int64_t row = 100;
    std::string name;
    std::string keys;
    // Opaque pixels.
    std::shared_ptr<Bitmap32> thumb;
    bool shown = false;
    bool chosen = false;
};

// What one window shows: the colour channels (a mask) and the alpha channels
// by index. Window state, never saved or undone.
struct ChannelViewState {
    int64_t viewColours = 7;
    std::set<int64_t> viewAlphas;
};

namespace ChannelsPanel {

constexpr int64_t composite = 100;
constexpr int64_t alphaBase = 10;

// Whether the id is an alpha id (10 to 99), whether or not the channel exists.
constexpr bool isAlphaRow(int64_t row) { return row >= alphaBase && row < composite; }

// The id of the row drawn as picked.
int64_t pickedRow(const Document& doc);

// Picks the row's channel: an alpha channel is edited and shown alone; the
// composite picks and shows all colours; a colour row picks it alone, or with
// add toggles it in a choice of colours (never dropping the only one). False
// when the row names no channel, and then nothing changes.
bool pick(Document& doc, ChannelViewState& view, int64_t row, bool add);

// Opens or closes the row's eye; something always stays shown.
void toggleEye(ChannelViewState& view, int64_t row);

// The row a Ctrl+digit key picks (2 to 9), or none when the digit picks
// nothing: not a channel key, or an alpha channel that does not exist.
std::optional<int64_t> shortcutRow(const Document& doc, int64_t digit);

// Brings the sets back inside the document's channels; something always shown.
void restore(Document& doc, ChannelViewState& view);

// A text that changes exactly when the view changes.
std::string viewKey(const Document& doc, const ChannelViewState& view);

// The pixels of the shown alpha channel with the lowest index, when it exists.
std::shared_ptr<Tiles> lowestShownAlpha(const Document& doc, const ChannelViewState& view);

// The key text of a row: Ctrl+digit as the rows show it; empty past the fourth alpha channel.
std::string keyText(int64_t row);

// The rows of the Channels tab, built afresh: the composite, the three
// colours, then one per alpha channel, with their thumbnails.
std::vector<ChannelRow> rows(const Document& doc, const ChannelViewState& view);

// The side of the alpha thumbnails' sampling step: a fortieth of the longer side, at least 1.
int64_t thumbStep(int64_t width, int64_t height);

} // namespace ChannelsPanel
} // namespace vintor
