#pragma once

// The canvas's screen cache of one document's composited picture, kept at zoom
// levels 1/2^n: the level at most 2048 pixels on its longer side and the three
// halvings below it whole, larger levels as 1024 x 1024 chunks made where the
// view looks. Pixels are premultiplied 0xAARRGGBB words (bytes B, G, R, A in
// memory), the layout of QImage::Format_ARGB32_Premultiplied and
// CAIRO_FORMAT_ARGB32, so the canvas draws them without conversion.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vintor {

class Document;

// Premultiplied pixels of one level or piece; row 0 is the top row, stride = w.
using DisplayBitmap = Bitmap32;
using DisplayImagePtr = std::shared_ptr<const DisplayBitmap>;

// One image for the canvas: draw the `source` part of `image` scaled into `covers`
// (document pixels). The image is the cache's own memory, not a copy: draw it before
// the next update.
struct DisplayImage {
    DisplayImagePtr image;
    RectI source;
    RectI covers;
    // Changes whenever the pixels behind the image have been composed anew, so
    // a drawer may keep what it made of one version.
    int64_t version = 0;
};

class Display {
public:
    static constexpr int64_t piece = 1024;
    static constexpr int64_t maxPieces = 72;
    static constexpr int64_t small = 2048;
    static constexpr int64_t fullLevels = 4;

    struct Key {
        int64_t lv = 0;
        int64_t cx = 0;
        int64_t cy = 0;
        constexpr bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };

    // One piece of a chunk level.
    struct Chunk {
        std::shared_ptr<DisplayBitmap> ctx;
        // Handed to the canvas; dropped when a tile is composed into the piece.
        DisplayImagePtr image;
        // The version `image` was handed out as.
        int64_t version = 0;
        int64_t used = 0;
        int64_t seen = -100;
        int64_t inView = -100;
        int64_t pending = 0;
    };

    // The cache refers to the document without owning it and must not outlive it.
    explicit Display(Document& doc);
    ~Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // For the document's current size: every tile stale, no chunk held.
    void rebuild();

    int64_t level(double zoom) const;
    void invalidate(const RectI& rect);
    void invalidateAll();
    // Composes the stale tiles of the view at the level plus at most `extra` others;
    // true while stale work remains. Rough tiles of the view (see sketch) are not composed
    // for the view, only as extra work, before any other.
    bool update(const RectI& view, int64_t level, int64_t extra);
    // The displayed level first, after a change to much of the picture: the view's stale
    // tiles at the level (levels past the smallest count as the smallest) are composed at
    // that level alone, each pixel from one sample of every plane (Sampling::sampleAt), so
    // it equals the full composite's pixel there. Those tiles stay stale and become rough
    // at the level: update composes them as extra work, and their full pixels replace the
    // sketch, equal to what update alone makes. Nothing is done, and false given, when
    // fewer than `least` tiles of the view wait, at level 0 or past 8, while a stand-in,
    // a channel, alpha or screen view is in force, or where a sample cannot stand for its
    // square (Sampling::pointwise).
    bool sketch(const RectI& view, int64_t level, int64_t least = 1);
    // Tiles whose pixels at the level come from a sketch and await the full render.
    int64_t roughTiles(int64_t level) const;
    bool isRough(int64_t level, int64_t tx, int64_t ty) const;
    // What to draw for the rectangle at the level, in drawing order. Never composes.
    std::vector<DisplayImage> images(const RectI& rect, int64_t level);
    bool hasDirty() const;
    // The cached premultiplied pixel at that level over the document point, stale or
    // not; none where nothing is held.
    std::optional<uint32_t> pixel(int64_t level, int64_t x, int64_t y) const;
    DisplayImagePtr overview();
    int64_t overviewScale() const { return int64_t(1) << top; }
    int64_t pieceCount() const { return int64_t(pieces.size()); }
    int64_t bytes() const;

    // Read-only views for the canvas and tests.
    int64_t tileColumns() const { return cols; }
    int64_t tileRows() const { return rows; }
    int64_t topLevel() const { return top; }
    int64_t staleTiles() const { return fullStaleCount; }
    const DisplayBitmap& fullLevel(int64_t k) const { return *full[size_t(k)]; }
    // The chunk held under the key, or null.
    const Chunk* chunk(const Key& key) const;

    // The levels held whole of a picture composed in full away from any cache, as
    // update() would compose them from the same layers: for a cache to take at once.
    struct Whole {
        int64_t width = 0;
        int64_t height = 0;
        int64_t top = 0;
        std::vector<std::shared_ptr<DisplayBitmap>> levels;
    };
    // On any thread: reads only the layers, which the caller keeps from changing. Levels
    // of reuse that nobody else holds and that have the right size are written over.
    static std::shared_ptr<Whole> composeWhole(const std::vector<LayerPtr>& layers, int64_t width, int64_t height,
                                               std::vector<std::shared_ptr<DisplayBitmap>> reuse = {});
    // Whether composeWhole gives what this cache composes now: the full colour picture of
    // the document's layers, no stand-in, channel, alpha or screen view.
    bool plain() const;
    // Takes the picture's levels held whole as composed and fresh, leaving the chunk levels
    // stale, and gives whole the levels it held before; false (nothing done) when it is of
    // another size or the cache is not plain.
    bool adopt(Whole& whole);

    // When set, tiles are composed from this list instead of the document's layers.
    std::optional<std::vector<LayerPtr>> override;

    // A stand-in picture for one level while a tool previews a change it has not
    // made yet: that level's tiles in view are composed from these layers, whose
    // planes hold one pixel per 2^level document pixels, and the document's own tiles
    // stop reaching that level. Levels past the smallest held count as the smallest.
    // False (and nothing set) while a channel, alpha or screen view is in force,
    // which it would skip.
    bool standIn(int64_t level, std::vector<LayerPtr> layers);
    // The stand-in's layers changed over the document rectangle.
    void standInChanged(const RectI& rect);
    // Back to the document's own tiles, every one stale.
    void dropStandIn();
    // The stand-in's level, or -1.
    int64_t standInLevel() const { return stand ? stand->level : -1; }
    // Bit 1 red, bit 2 green, bit 4 blue; 7 shows the full colour picture.
    int64_t viewColours = 7;
    // When it gives a plane, that plane shows as opaque grey instead of the picture.
    std::function<std::shared_ptr<Tiles>()> showAlpha;
    // Run on every composed tile (straight alpha) before the channel view; from many threads.
    std::function<void(uint32_t* pixels, int64_t tx, int64_t ty)> forScreen;

private:
    void mark(int64_t index, int64_t tx, int64_t ty);
    Chunk& need(const Key& key);
    void compose(const std::vector<int64_t>& tiles);
    void evict();
    Key key(int64_t level, int64_t tx, int64_t ty) const;
    DisplayImagePtr fullImage(int64_t k);
    int64_t levelWidth(int64_t lv) const;
    int64_t levelHeight(int64_t lv) const;
    void markLevel(int64_t lv, int64_t tx, int64_t ty);
    void composeStand(const RectI& view);
    int64_t roughLevel(int64_t level) const;
    void smooth(int64_t lv, int64_t index);
    void smoothAll(int64_t index);
    bool waits(int64_t lv, int64_t index) const;

    struct Stand {
        int64_t level = 0;
        std::vector<LayerPtr> layers;
        // For a level held whole: which of its 256-pixel tiles are stale, by rows.
        std::vector<uint8_t> stale;
        int64_t columns = 0;
    };
    std::optional<Stand> stand;

    Document* doc;
    int64_t cols = 0;
    int64_t rows = 0;
    int64_t top = 0;
    std::vector<std::shared_ptr<DisplayBitmap>> full;
    std::vector<DisplayImagePtr> fullImages;
    std::vector<int64_t> fullVersions;
    // The last version handed out.
    int64_t versions = 0;
    std::vector<uint8_t> fullStale;
    int64_t fullStaleCount = 0;
    std::vector<std::vector<uint8_t>> stale;
    // By level 0 ... top + 3: tiles of that level showing a sketch, and how many.
    std::vector<std::vector<uint8_t>> rough;
    std::vector<int64_t> roughCount;
    std::unordered_map<Key, std::shared_ptr<Chunk>, KeyHash> pieces;
    int64_t stamp = 0;
    int64_t frame = 0;
};

} // namespace vintor
