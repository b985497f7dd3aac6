#pragma once

// A quick picture of a layer style while it is edited live: the picture is
// composed at the view's level from reduced copies of the layers, each style
// drawn at that scale, through the screen cache's stand-in; after each edit
// only the tiles whose effect passes changed are composed again. The
// document's own render takes over when the draft is dropped, so what stays
// on screen is the full render.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Effects.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

class Display;

class StyleDraft {
public:
    // Puts the document's layers, styles as they are now, in the display's
    // stand-in at that level (1 and up). False, with no stand-in of this
    // draft's left, where a reduced copy cannot show the picture truly enough
    // (groups, masks, paint depth and the like): the caller renders in full.
    bool show(const Document& doc, Display& display, int64_t level);
    // Hands the display back to the document's own render; true when a draft stood in.
    bool drop(Display& display);
    bool shown() const { return level >= 0; }
    int64_t shownLevel() const { return level; }

    // The style at 1/2^level of its size: distances, sizes, softening and
    // pattern scale shrink with the picture.
    static LayerEffectsPtr scaled(const LayerEffects& effects, int64_t level);

private:
    // One document layer and its reduced copy, with what the copy was made from.
    struct Copy {
        LayerPtr source;
        LayerPtr layer;
        std::shared_ptr<Tiles> pixels;
        int64_t pixelsVersion = 0;
        // The source style's version the copy's scaled style was made from (-1: none).
        int64_t styleVersion = -1;
        FxResultPtr drawn;
    };
    bool rebuild(const Document& doc, int64_t level);
    bool current(const Document& doc) const;

    std::vector<Copy> copies;
    std::vector<LayerPtr> layers;
    int64_t level = -1;
    RectI canvas;
};

} // namespace vintor
