#pragma once

// The tile compositor: turns a layer list into straight-alpha pixels one
// 256 x 256 tile at a time, and the pool of tile buffers it and the screen
// cache reuse.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor {

struct FxResult;

// Process-wide store of free tile buffers (65,536 pixels or 65,536 mask bytes),
// last in first out. Safe from many threads.
namespace Pool {

// Most buffers of one kind kept free; surplus ones are freed when given back.
constexpr int64_t limit = 96;

// Contents are undefined: the taker clears or overwrites them.
uint32_t* takePixels();
uint8_t* takeMask();
void give(uint32_t* pixels);
void give(uint8_t* mask);

// Free buffers held right now.
int64_t freePixels();
int64_t freeMasks();

} // namespace Pool

namespace Compositor {

using Layers = std::vector<LayerPtr>;

// Thick paint is lit with the relief each call is given; render, renderSmall
// and styled without one take the snapshot in force when they start, so a
// whole render is lit alike.

// The composite of the list (bottom first) over the rectangle, in a new bitmap of its
// size. The list must not change until it returns.
std::shared_ptr<Bitmap32> render(const Layers& layers, const RectI& rect);
std::shared_ptr<Bitmap32> render(const Layers& layers, const RectI& rect, const Impasto::Relief& relief);

// A reduced picture of the canvas (0, 0, width, height) whose longer side is near target.
std::shared_ptr<Bitmap32> renderSmall(const Layers& layers, int64_t width, int64_t height, int64_t target);
std::shared_ptr<Bitmap32> renderSmall(const Layers& layers, int64_t width, int64_t height, int64_t target,
                                      const Impasto::Relief& relief);
// Holds renderSmall's averaging to its path of that many lanes (1, the plain loop; 8 where
// the processor has AVX2; 0, the widest there is); false where this processor can't run it.
bool setSmallLanesForTesting(int lanes);

// Builds the effect caches of every visible raster layer (groups too), on this thread,
// so that parallel tile jobs only read them.
void prepare(const Layers& layers);

// The part of a tile to compose, in pixels of the tile: columns [x0, x1) of rows
// [y0, y1), with 0 <= x0 <= x1 <= 256 and the same for rows. Every pixel is computed
// alone, so a span's pixels equal those of the whole tile; pixels outside it are left
// as they were. The default is the whole tile.
struct Span {
    int x0 = 0;
    int y0 = 0;
    int x1 = 256;
    int y1 = 256;
};

// Composites the list onto a tile buffer holding the backdrop.
void renderList(const Layers& layers, int64_t tx, int64_t ty, uint32_t* buffer, const Impasto::Relief& relief,
                const Span& span = {});

// Clears the buffer, then renderList.
void renderTile(const Layers& layers, int64_t tx, int64_t ty, uint32_t* buffer, const Impasto::Relief& relief,
                const Span& span = {});

// Composites one layer onto the buffer; with clipped set the buffer's alpha is kept.
void draw(Layer& layer, int64_t tx, int64_t ty, uint32_t* buffer, bool clipped, const Impasto::Relief& relief,
          const Span& span = {});

// A raster layer's own tile with relief, inner effects and fill opacity applied.
struct Styled {
    // None when the layer has no tile here.
    const uint32_t* px = nullptr;
    // Set (equal to px) when the buffer came from the pool and must be given back.
    uint32_t* owned = nullptr;
};

Styled styled(RasterLayer& layer, const FxResult* fx, int64_t tx, int64_t ty);
// Only the span's pixels of px are meant; relief still shades the whole tile.
Styled styled(RasterLayer& layer, const FxResult* fx, int64_t tx, int64_t ty, const Impasto::Relief& relief,
              const Span& span = {});

} // namespace Compositor

} // namespace vintor
