#pragma once

// What a command needs of the picture before its menu item is enabled, as
// data on the command's record: a set of needs that must all hold. Rules that
// ask more than the picture (the window's last filter, the clipboard) stay
// functions on the record beside it.

#include <cstdint>

namespace vintor {

class Document;

enum class Need : uint32_t {
    // An active layer.
    layer = 1u << 0,
    // Two layers or more, counting those inside groups, collapsed ones too.
    twoLayers = 1u << 1,
    // The active layer is a raster layer of any kind: text, shape and smart
    // object layers too; no group or adjustment layer.
    raster = 1u << 2,
    // The active layer is a raster layer but neither a text nor a shape layer.
    rasterNotVector = 1u << 3,
    // The active layer is no adjustment layer.
    notAdjustment = 1u << 4,
    // The active layer is not the top of its list.
    notTop = 1u << 5,
    // The active layer is not the bottom of its list.
    notBottom = 1u << 6,
    // A selection.
    selection = 1u << 7,
    // The active layer, when there is one, has no mask.
    noMask = 1u << 8,
    // The active layer has a mask.
    mask = 1u << 9,
    // The active layer has layer effects.
    effects = 1u << 10,
    // At least one guide.
    guide = 1u << 11,
    // At least one artboard.
    artboard = 1u << 12,
    // Two picked layers or more.
    twoPicked = 1u << 13,
    // Three picked layers or more.
    threePicked = 1u << 14,
    // Some picked layer is linked.
    pickedLinked = 1u << 15,
    // The active layer is linked.
    activeLinked = 1u << 16,
    // A plane the pixel commands may change: the quick mask, an edited alpha
    // channel, the edited mask, or the pixels of an unlocked plain raster
    // layer (no text, shape or smart object layer, no artboard).
    pixels = 1u << 17,
    // A plane the pixel commands may change, or an active smart object, which
    // filters reach through its smart filters.
    pixelsOrSmart = 1u << 18,
    // The active layer is a plain raster layer: no text, shape or smart object.
    plainRaster = 1u << 19,
    // The active layer is one Rasterize turns into plain pixels: neither a
    // plain raster layer nor an adjustment layer.
    rasterizable = 1u << 20,
    // The active layer holds stored pixels. Cheap for menus: tiles, not their
    // pixels, are looked at, so a layer erased clear may still pass.
    content = 1u << 21,
    // Two top-level layers or more are shown.
    twoShown = 1u << 22,
    // Some top-level layer is not picked (the active layer counts as picked):
    // taking the picked layers away leaves one.
    unpickedTop = 1u << 23,
};

// A set of needs; empty needs nothing.
struct Needs {
    uint32_t bits = 0;
    constexpr Needs() = default;
    constexpr Needs(Need need) : bits(uint32_t(need)) {}
    friend constexpr Needs operator|(Needs a, Needs b) {
        Needs n;
        n.bits = a.bits | b.bits;
        return n;
    }
};

constexpr Needs operator|(Need a, Need b) { return Needs(a) | Needs(b); }

namespace CommandNeeds {

// Whether every need holds for the picture.
bool met(Needs needs, const Document& doc);
// Whether one need holds.
bool holds(Need need, const Document& doc);

} // namespace CommandNeeds

} // namespace vintor
