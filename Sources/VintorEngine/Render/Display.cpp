#include "VintorEngine/Render/Display.hpp"

#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Sampling.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/mman.h>

namespace vintor {

namespace {

// Shifts by at most 62, so absurd levels cannot shift a 64-bit value out of range.
constexpr int64_t shr(int64_t v, int64_t n) { return v >> (n < 0 ? 0 : n > 62 ? 62 : n); }

// Both sides are raised to at least 1, so an empty document still gets a bitmap that can be
// pointed at.
std::shared_ptr<DisplayBitmap> context(int64_t w, int64_t h) {
    auto bitmap = std::make_shared<DisplayBitmap>(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
#if defined(MADV_HUGEPAGE)
    // A turned view reads a level down its columns, where on small pages each row of a piece
    // (4 KiB) is a page of its own: frames turned near 90 degrees took twice as long as upright
    // ones, and huge pages made the turned frames a tenth faster. Asked for the whole huge
    // pages inside, before the cache writes them; only a hint.
    const uintptr_t huge = uintptr_t(1) << 21;
    // The start is rounded up and the end down to 2 MiB, so the advice stays inside the
    // allocation. A 4 MiB bitmap starting 1 MiB past a boundary gets advice for the 2 MiB in its
    // middle; one with no whole huge page inside gives end <= begin and is left alone.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(bitmap->px) + huge - 1) & ~(huge - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(bitmap->px + bitmap->count()) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    return bitmap;
}

// Each of the four channels of the 2 x 2 block averaged as (sum + 2) >> 2; channels are
// summed in 16-bit lanes, two at a time.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // A lane holds at most 4 x 255 + 2 = 1022, so no sum carries into its neighbour. Channel
    // values 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
    constexpr uint32_t m = 0x00FF00FFu;
    uint32_t lo = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
    uint32_t hi = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
    // The shift by two pushes the low bits of the upper lane into the top of the lower one; the
    // mask after it removes them.
    return ((lo >> 2) & m) | (((hi >> 2) & m) << 8);
}

// The top-left side x side square of a stride-256 tile becomes its half-size average.
void halve(uint32_t* t, int64_t side) {
    // Works in place because the loops run upwards: a result goes to row j, column i, while its
    // sources lie at row 2j, column 2i or beyond, so no pixel is overwritten before it has been
    // read. Running either loop backwards would break this.
    int64_t half = side >> 1;
    for (int64_t j = 0; j < half; ++j) {
        const uint32_t* r0 = t + 2 * j * 256;
        const uint32_t* r1 = r0 + 256;
        uint32_t* out = t + j * 256;
        for (int64_t i = 0; i < half; ++i)
            out[i] = average4(r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]);
    }
}

// One straight-alpha channel laid over white: black at alpha 128 gives 127 + 0 = 127, and alpha 0
// gives 255 whatever the colour.
inline int overWhite(int a, int c) { return (255 - a) + Px::div255(a * c); }

// Bits 1, 2 and 4 of colours choose red, green and blue. All three leave the tile as it is, with
// its transparency; a single one becomes a grey picture of that channel; other sets keep their
// channels and turn the rest to 0. In these views the result is opaque, so it must be made before
// the tile is clipped, or the area beyond the picture would turn opaque too.
void channelView(uint32_t* t, int64_t colours) {
    if (colours == 7) return;
    if (colours == 1 || colours == 2 || colours == 4) {
        int shift = colours == 1 ? 16 : colours == 2 ? 8 : 0;
        for (int64_t j = 0; j < TileBuffer::area; ++j) {
            uint32_t p = t[j];
            int g = overWhite(Px::a(p), int((p >> shift) & 255));
            t[j] = 0xFF000000u | uint32_t(g) * 0x010101u;
        }
        return;
    }
    // With no bit set the mask is 0 and the tile comes out solid black.
    uint32_t m = (colours & 1 ? 0xFF0000u : 0u) | (colours & 2 ? 0x00FF00u : 0u) | (colours & 4 ? 0x0000FFu : 0u);
    for (int64_t j = 0; j < TileBuffer::area; ++j) {
        uint32_t p = t[j];
        int a = Px::a(p);
        uint32_t c = uint32_t(overWhite(a, Px::r(p))) << 16 | uint32_t(overWhite(a, Px::g(p))) << 8 |
                     uint32_t(overWhite(a, Px::b(p)));
        t[j] = 0xFF000000u | (c & m);
    }
}

// Clears what lies beyond the picture and premultiplies the rest.
void clipAndPremultiply(uint32_t* t, int64_t tx, int64_t ty, int64_t width, int64_t height) {
    // How many columns and rows of this tile lie inside the picture: at width 600, tile column 2
    // keeps 600 - 512 = 88 columns, and column 3 clamps to 0.
    int64_t inCols = std::clamp<int64_t>(width - 256 * tx, 0, 256);
    int64_t inRows = std::clamp<int64_t>(height - 256 * ty, 0, 256);
    for (int64_t y = 0; y < 256; ++y) {
        uint32_t* row = t + y * 256;
        if (y >= inRows) {
            std::memset(row, 0, 256 * sizeof(uint32_t));
            continue;
        }
        // Premultiplied before any halving, so that averaging weighs each colour by its alpha and
        // the hidden colour of transparent pixels does not bleed into the smaller levels.
        Px::premultiplyRun(row, inCols);
        if (inCols < 256) std::memset(row + inCols, 0, size_t(256 - inCols) * sizeof(uint32_t));
    }
}

// Copies the top-left side x side square of the tile into the bitmap at (x, y), cut to the bitmap.
void place(const uint32_t* t, int64_t side, DisplayBitmap& dst, int64_t x, int64_t y) {
    // Tiles at the right and bottom edges usually reach past the bitmap, so the copy is cut there.
    // A position outside the bitmap, negative ones included, copies nothing.
    int64_t w = std::min(dst.w - x, side), h = std::min(dst.h - y, side);
    if (w <= 0 || h <= 0 || x < 0 || y < 0) return;
    for (int64_t k = 0; k < h; ++k) std::memcpy(dst.row(y + k) + x, t + k * 256, size_t(w) * sizeof(uint32_t));
}

} // namespace

// Mixes the three numbers one after another by xor and multiplication. The right shift brings high
// bits down, since a product's low bits depend only on the low bits of its factors.
size_t Display::KeyHash::operator()(const Key& k) const noexcept {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t v : {k.lv, k.cx, k.cy}) {
        h ^= uint64_t(v);
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    }
    return size_t(h);
}

// Only a pointer to the document is kept, so the document must outlive this object.
Display::Display(Document& doc) : doc(&doc) { rebuild(); }

// The width divided by 2^lv, rounded up so that a partly covered last pixel is kept: 1001 at level
// 3 gives (1001 + 7) >> 3 = 126. A document that isn't empty therefore never shrinks below 1.
int64_t Display::levelWidth(int64_t lv) const {
    return shr(doc->width() + (int64_t(1) << std::min<int64_t>(lv, 62)) - 1, lv);
}
int64_t Display::levelHeight(int64_t lv) const {
    return shr(doc->height() + (int64_t(1) << std::min<int64_t>(lv, 62)) - 1, lv);
}

// Starts the cache afresh for the document's present size. Needed whenever that size changes,
// since the mark arrays are laid out as cols x rows and indexed by ty * cols + tx.
void Display::rebuild() {
    int64_t w = doc->width(), h = doc->height();
    cols = (w + 255) >> 8;
    rows = (h + 255) >> 8;
    // top becomes the first level whose longer side, halved with rounding down, is no more than
    // small. Levels below it are held in chunks; top to top + 3 are held whole.
    top = 0;
    while ((std::max(w, h) >> top) > small) ++top;
    full.clear();
    for (int64_t k = 0; k < fullLevels; ++k) full.push_back(context(levelWidth(top + k), levelHeight(top + k)));
    fullImages.assign(size_t(fullLevels), nullptr);
    // One set of marks serves the four whole levels, because compose writes them all from the same
    // tile.
    fullStale.assign(size_t(cols * rows), 1);
    fullStaleCount = cols * rows;
    // Chunk levels start fully stale although no chunk exists. The rule kept from here on is that
    // a clear mark means a held chunk with current pixels, so tiles that aren't held must stay
    // marked.
    stale.assign(size_t(top), std::vector<uint8_t>(size_t(cols * rows), 1));
    rough.assign(size_t(top + 4), std::vector<uint8_t>(size_t(cols * rows), 0));
    roughCount.assign(size_t(top + 4), 0);
    pieces.clear();
    // A new size or document leaves the stand-in's planes meaningless.
    stand.reset();
}

// Picks the coarsest level that doesn't have to be enlarged while the zoom is at most 1: 0.3 is
// below 1/2 but at least 1/4, so level 1 is drawn at 0.6 of its size. Smaller zooms than the last
// step all use top + 3, and NaN falls back to level 0.
int64_t Display::level(double zoom) const {
    if (std::isnan(zoom)) return 0;
    for (int64_t i = 0; i < top + 3; ++i)
        if (zoom >= std::ldexp(1.0, int(-(i + 1)))) return i;
    return top + 3;
}

// A chunk spans 4 tile widths of its own level, which is 4 << level document tiles. At level 1
// that is 8, so tile (9, 3) belongs to chunk (1, 0).
Display::Key Display::key(int64_t level, int64_t tx, int64_t ty) const {
    int64_t n = int64_t(4) << level;
    return {level, tx / n, ty / n};
}

// Levels past the smallest are shown from the smallest, so they share its sketch marks.
int64_t Display::roughLevel(int64_t level) const { return std::clamp<int64_t>(level, 0, top + 3); }

// Takes back one sketch mark. The early return matters: roughCount must equal the number of set
// marks, and other methods skip whole levels when it is 0.
void Display::smooth(int64_t lv, int64_t index) {
    uint8_t& r = rough[size_t(lv)][size_t(index)];
    if (!r) return;
    r = 0;
    --roughCount[size_t(lv)];
}

void Display::smoothAll(int64_t index) {
    for (int64_t lv = 0; lv <= top + 3; ++lv)
        if (roughCount[size_t(lv)] > 0) smooth(lv, index);
}

// Stale at the level and not sketched there.
bool Display::waits(int64_t lv, int64_t index) const {
    // Below top each level has its own marks; from top on the shared ones count. The rough array
    // covers both ranges, so it is indexed by the level itself.
    const bool isStale = lv < top ? stale[size_t(lv)][size_t(index)] != 0 : fullStale[size_t(index)] != 0;
    return isStale && !rough[size_t(lv)][size_t(index)];
}

int64_t Display::roughTiles(int64_t level) const { return roughCount[size_t(roughLevel(level))]; }

bool Display::isRough(int64_t level, int64_t tx, int64_t ty) const {
    if (tx < 0 || ty < 0 || tx >= cols || ty >= rows) return false;
    return rough[size_t(roughLevel(level))][size_t(ty * cols + tx)] != 0;
}

// Makes one document tile stale at every level. Marks already set are passed over, so neither
// fullStaleCount nor a chunk's pending counts the same tile twice.
void Display::mark(int64_t index, int64_t tx, int64_t ty) {
    // A sketch of what was there no longer shows the picture.
    smoothAll(index);
    if (!fullStale[size_t(index)]) {
        fullStale[size_t(index)] = 1;
        ++fullStaleCount;
    }
    for (int64_t lv = 0; lv < top; ++lv) {
        auto& marks = stale[size_t(lv)];
        if (marks[size_t(index)]) continue;
        marks[size_t(index)] = 1;
        // An unheld chunk has nothing to count; need counts its tiles when it is made.
        auto it = pieces.find(key(lv, tx, ty));
        if (it != pieces.end()) ++it->second->pending;
    }
}

// Takes document pixels. The last pixel inside decides the last tile, so columns 250 up to but not
// including 260 touch tiles 0 and 1, while a rectangle ending exactly at 256 leaves tile 1 alone.
void Display::invalidate(const RectI& rect) {
    RectI r = rect.intersect(doc->canvas());
    if (r.isEmpty()) return;
    for (int64_t ty = r.y >> 8; ty <= (r.bottom() - 1) >> 8; ++ty)
        for (int64_t tx = r.x >> 8; tx <= (r.right() - 1) >> 8; ++tx) mark(ty * cols + tx, tx, ty);
}

void Display::invalidateAll() {
    for (int64_t ty = 0; ty < rows; ++ty)
        for (int64_t tx = 0; tx < cols; ++tx) mark(ty * cols + tx, tx, ty);
}

// Returns the chunk, making it if it isn't held. A new one has no picture yet, so all its tiles
// become stale, lose their sketch marks and are counted in pending. The level must be below top,
// where stale has an entry. The reference outlives later insertions because the map holds a
// pointer, but not an eviction of the chunk.
Display::Chunk& Display::need(const Key& k) {
    auto it = pieces.find(k);
    if (it != pieces.end()) return *it->second;
    auto c = std::make_shared<Chunk>();
    // Chunks at the right and bottom edges are only as large as what remains of the level: a level
    // 1500 wide has chunks of 1024 and 476 pixels.
    c->ctx = context(std::min(levelWidth(k.lv) - piece * k.cx, piece), std::min(levelHeight(k.lv) - piece * k.cy, piece));
    c->used = stamp;
    int64_t n = int64_t(4) << k.lv;
    auto& marks = stale[size_t(k.lv)];
    for (int64_t ty = k.cy * n; ty < std::min((k.cy + 1) * n, rows); ++ty)
        for (int64_t tx = k.cx * n; tx < std::min((k.cx + 1) * n, cols); ++tx) {
            marks[size_t(ty * cols + tx)] = 1;
            smooth(k.lv, ty * cols + tx);
            ++c->pending;
        }
    Chunk& ref = *c;
    pieces.emplace(k, std::move(c));
    return ref;
}

// Brings the view up to date and then does up to extra more tiles. It returns whether work is
// left, so a caller can go on in small steps. Waiting tiles in view are composed however many they
// are; extra limits only the others.
bool Display::update(const RectI& view, int64_t level, int64_t extra) {
    // A new stamp per call separates chunks needed now from those of earlier calls, which evict
    // relies on.
    ++stamp;
    level = std::max<int64_t>(level, 0);
    RectI v = view.intersect(doc->canvas());
    std::vector<int64_t> list;
    std::vector<uint8_t> listed(size_t(cols * rows), 0);
    // Tells whether the tile was new to the list, so that a repeated one costs nothing of the
    // extra budget.
    auto add = [&](int64_t index) {
        if (listed[size_t(index)]) return false;
        listed[size_t(index)] = 1;
        list.push_back(index);
        return true;
    };

    if (level < top && !v.isEmpty()) {
        int64_t span = piece << level;
        for (int64_t cy = v.y / span; cy <= (v.bottom() - 1) / span; ++cy)
            for (int64_t cx = v.x / span; cx <= (v.right() - 1) / span; ++cx) {
                // Chunks must exist before tiles are listed: compose and composeStand write only
                // to held ones, and need may set marks that the listing below reads.
                Chunk& c = need({level, cx, cy});
                c.used = stamp;
                c.inView = stamp;
            }
        // A margin of a quarter of the longer side is prepared around the view for panning. Unlike
        // the view's own chunks, new ones here are made only while fewer than maxPieces are held,
        // and their tiles wait for the extra budget.
        int64_t m = (std::max(v.w, v.h) >> 2) + 1;
        RectI near = RectI(v.x - m, v.y - m, v.w + 2 * m, v.h + 2 * m).intersect(doc->canvas());
        for (int64_t cy = near.y / span; cy <= (near.bottom() - 1) / span; ++cy)
            for (int64_t cx = near.x / span; cx <= (near.right() - 1) / span; ++cx) {
                Key k{level, cx, cy};
                auto it = pieces.find(k);
                if (it != pieces.end())
                    it->second->used = stamp;
                else if (int64_t(pieces.size()) < maxPieces)
                    need(k).used = stamp;
            }
        if (stand && stand->level == level) {
            // Nothing else composes meanwhile: the document's tiles wait for the stand-in to go.
            composeStand(v);
            evict();
            return hasDirty();
        }
        // Sketched tiles don't wait, so they are not composed here; they are replaced by the extra
        // budget below.
        for (int64_t ty = v.y >> 8; ty <= (v.bottom() - 1) >> 8; ++ty)
            for (int64_t tx = v.x >> 8; tx <= (v.right() - 1) >> 8; ++tx)
                if (waits(level, ty * cols + tx)) add(ty * cols + tx);
    }
    if (level >= top && !v.isEmpty()) {
        if (stand && stand->level == std::min(level, top + 3)) {
            composeStand(v);
            return hasDirty();
        }
        for (int64_t ty = v.y >> 8; ty <= (v.bottom() - 1) >> 8; ++ty)
            for (int64_t tx = v.x >> 8; tx <= (v.right() - 1) >> 8; ++tx)
                if (waits(roughLevel(level), ty * cols + tx)) add(ty * cols + tx);
    }

    if (extra > 0 && !v.isEmpty() && roughTiles(level) > 0) {
        // The view's sketch is the first to be replaced.
        const auto& marks = rough[size_t(roughLevel(level))];
        for (int64_t ty = v.y >> 8; ty <= (v.bottom() - 1) >> 8 && extra > 0; ++ty)
            for (int64_t tx = v.x >> 8; tx <= (v.right() - 1) >> 8 && extra > 0; ++tx)
                if (marks[size_t(ty * cols + tx)] && add(ty * cols + tx)) --extra;
    }
    // Next come tiles stale in the whole levels, anywhere in the document. Composing one also
    // refreshes every held chunk it touches, so the pass over the chunks afterwards finds only
    // what is stale there alone, such as tiles of a newly made chunk.
    if (extra > 0) {
        for (int64_t i = 0; i < cols * rows && extra > 0; ++i)
            if (fullStale[size_t(i)] && add(i)) --extra;
        for (auto it = pieces.begin(); it != pieces.end() && extra > 0; ++it) {
            const Key& k = it->first;
            // The stand-in's level is composed from the stand-in, in view only.
            if (it->second->pending <= 0 || (stand && k.lv == stand->level)) continue;
            const auto& marks = stale[size_t(k.lv)];
            int64_t n = int64_t(4) << k.lv;
            for (int64_t ty = k.cy * n; ty < std::min((k.cy + 1) * n, rows) && extra > 0; ++ty)
                for (int64_t tx = k.cx * n; tx < std::min((k.cx + 1) * n, cols) && extra > 0; ++tx) {
                    int64_t i = ty * cols + tx;
                    if (marks[size_t(i)] && add(i)) --extra;
                }
        }
    }

    // Eviction has to follow composing, which works with plain pointers to chunks.
    compose(list);
    evict();
    return hasDirty();
}

// Quickly fills the waiting tiles in view at one level by composing sampled layers at that level's
// size instead of full tiles. It returns false, painting nothing, when the view isn't the ordinary
// one, the layers can't be sampled point by point, or fewer than least tiles wait. The tiles stay
// stale, so update still replaces them with the exact result.
bool Display::sketch(const RectI& view, int64_t level, int64_t least) {
    const int64_t lv = roughLevel(level);
    // At level 0 there is nothing to save by sampling, and past level 8 a document tile would be
    // narrower than one pixel (256 >> 9 = 0).
    if (lv < 1 || lv > 8 || stand || viewColours != 7 || forScreen) return false;
    const RectI v = view.intersect(doc->canvas());
    if (v.isEmpty()) return false;
    const std::vector<LayerPtr>& layers = override ? *override : doc->layers;
    const std::shared_ptr<const Impasto::Relief> relief = Impasto::current();
    if (!Sampling::pointwise(layers, *relief)) return false;
    if (showAlpha && showAlpha()) return false;

    const int64_t tx0 = v.x >> 8, ty0 = v.y >> 8, tx1 = (v.right() - 1) >> 8, ty1 = (v.bottom() - 1) >> 8;
    if (lv < top) {
        // The view's chunks are held, as update holds them, so their marks count.
        const int64_t span = piece << lv;
        for (int64_t cy = v.y / span; cy <= (v.bottom() - 1) / span; ++cy)
            for (int64_t cx = v.x / span; cx <= (v.right() - 1) / span; ++cx) {
                Chunk& c = need({lv, cx, cy});
                c.used = stamp;
                c.inView = stamp;
            }
    }
    int64_t waiting = 0;
    for (int64_t ty = ty0; ty <= ty1; ++ty)
        for (int64_t tx = tx0; tx <= tx1; ++tx) waiting += waits(lv, ty * cols + tx) ? 1 : 0;
    if (waiting == 0 || waiting < least) return false;

    // One tile of the level covers n x n tiles of the document, each a square of side b there.
    const int64_t n = int64_t(1) << lv, b = 256 >> lv;
    const int64_t width = doc->width(), height = doc->height();
    const int64_t levelW = levelWidth(lv), levelH = levelHeight(lv);
    struct Job {
        int64_t lx, ly;
        RectI span;
        std::vector<int64_t> tiles;
        // At a chunk level, each tile's held chunk (null where none is).
        std::vector<Chunk*> chunks;
    };
    std::vector<Job> jobs;
    for (int64_t ly = ty0 / n; ly <= ty1 / n; ++ly)
        for (int64_t lx = tx0 / n; lx <= tx1 / n; ++lx) {
            Job job{lx, ly, RectI(), {}, {}};
            for (int64_t ty = std::max(ly * n, ty0); ty <= std::min(ly * n + n - 1, ty1); ++ty)
                for (int64_t tx = std::max(lx * n, tx0); tx <= std::min(lx * n + n - 1, tx1); ++tx) {
                    // Tiles already exact or sketched are left out, which keeps exact pixels from
                    // being overwritten and a rough mark from being counted twice.
                    if (!waits(lv, ty * cols + tx)) continue;
                    job.tiles.push_back(ty * cols + tx);
                    // The span is the bounding box of the waiting squares. It may take in squares
                    // that don't wait; those are computed but not copied.
                    job.span = job.span.unionWith(RectI((tx - lx * n) * b, (ty - ly * n) * b, b, b));
                }
            if (!job.tiles.empty()) jobs.push_back(std::move(job));
        }

    // Chunks are looked up before the parallel loop, so the workers don't touch the map. Each list
    // runs parallel to the job's tiles.
    if (lv < top)
        for (Job& job : jobs)
            for (int64_t index : job.tiles) {
                auto it = pieces.find(key(lv, index % cols, index / cols));
                job.chunks.push_back(it == pieces.end() ? nullptr : it->second.get());
            }
    DisplayBitmap* whole = lv >= top ? full[size_t(lv - top)].get() : nullptr;

    // Jobs cover different level tiles and so write to separate parts of the bitmaps; no lock is
    // needed even where two share a chunk.
    parallelFor(int64_t(jobs.size()), 1, [&](int64_t j) {
        const Job& job = jobs[size_t(j)];
        const std::vector<LayerPtr> sampled = Sampling::tile(layers, lv, job.lx, job.ly, width, height, job.span);
        uint32_t* buf = Pool::takePixels();
        std::memset(buf, 0, size_t(TileBuffer::area) * sizeof(uint32_t));
        const Compositor::Span span{int(job.span.x), int(job.span.y), int(job.span.right()), int(job.span.bottom())};
        Compositor::renderList(sampled, job.lx, job.ly, buf, *relief, span);
        clipAndPremultiply(buf, job.lx, job.ly, levelW, levelH);
        for (size_t k = 0; k < job.tiles.size(); ++k) {
            const int64_t tx = job.tiles[k] % cols, ty = job.tiles[k] / cols;
            // From the document tile's place within the level tile to its place in the buffer,
            // whose rows are 256 pixels apart.
            const uint32_t* from = buf + ((ty - job.ly * n) * b) * 256 + (tx - job.lx * n) * b;
            const int64_t x = (256 * tx) >> lv, y = (256 * ty) >> lv;
            if (whole) place(from, b, *whole, x, y);
            else if (Chunk* c = job.chunks[k]) place(from, b, *c->ctx, x % piece, y % piece);
        }
        Pool::give(buf);
    });

    for (const Job& job : jobs)
        for (size_t k = 0; k < job.tiles.size(); ++k) {
            if (lv < top) {
                Chunk* c = job.chunks[k];
                if (!c) continue;
                // Dropping the image makes images give the chunk a new version number, which is
                // how a changed picture is announced.
                c->image = nullptr;
            }
            rough[size_t(lv)][size_t(job.tiles[k])] = 1;
            ++roughCount[size_t(lv)];
        }
    if (whole) fullImages[size_t(lv - top)] = nullptr;
    return true;
}

// Renders the listed document tiles in full and writes each into every level that holds it, then
// clears their marks. The list must not contain a tile twice, as two workers would write the same
// pixels; update's add sees to that.
void Display::compose(const std::vector<int64_t>& tiles) {
    if (tiles.empty()) return;
    const int64_t width = doc->width(), height = doc->height(), nCols = cols, nTop = top;
    const std::vector<LayerPtr>& layers = override ? *override : doc->layers;
    std::array<DisplayBitmap*, 4> fulls{};
    for (size_t k = 0; k < 4; ++k) fulls[k] = full[k].get();

    // The held chunk of every listed tile at every chunk level; only these receive it.
    const size_t count = tiles.size();
    // One row of nTop entries per tile, null where no chunk is held. The pointers stay good
    // because no chunk is added or removed before the end of this method.
    std::vector<Chunk*> found(count * size_t(nTop), nullptr);
    for (size_t i = 0; i < count; ++i) {
        int64_t tx = tiles[i] % nCols, ty = tiles[i] / nCols;
        for (int64_t lv = 0; lv < nTop; ++lv) {
            auto it = pieces.find(key(lv, tx, ty));
            if (it != pieces.end()) found[i * size_t(nTop) + size_t(lv)] = it->second.get();
        }
    }

    // Has to come before the parallel loop, so that the tile jobs only read the effect caches.
    Compositor::prepare(layers);
    // One light for the whole refresh, so its tiles cannot disagree.
    const std::shared_ptr<const Impasto::Relief> relief = Impasto::current();
    // Asked once here, so all tiles of the refresh show the same plane. When there is one it is
    // shown as opaque grey in place of the layers, with its background value where it has no tile.
    std::shared_ptr<Tiles> alpha = showAlpha ? showAlpha() : nullptr;
    const auto& screen = forScreen;
    const int64_t colours = viewColours;
    const int64_t standLv = stand ? stand->level : -1;

    auto one = [&](int64_t i) {
        const int64_t tx = tiles[size_t(i)] % nCols, ty = tiles[size_t(i)] / nCols;
        uint32_t* buf = Pool::takePixels();
        if (alpha) {
            if (const TileView t = alpha->read(tx, ty)) {
                for (int64_t j = 0; j < TileBuffer::area; ++j) buf[j] = 0xFF000000u | (t->p[j] & 255u) * 0x010101u;
            } else {
                std::fill(buf, buf + TileBuffer::area, 0xFF000000u | (alpha->background() & 255u) * 0x010101u);
            }
        } else {
            // Composed onto full transparency. The screen hook gets straight alpha and runs before
            // the channel view, so the view shows its result.
            std::memset(buf, 0, size_t(TileBuffer::area) * sizeof(uint32_t));
            Compositor::renderList(layers, tx, ty, buf, *relief);
            if (screen) screen(buf, tx, ty);
            channelView(buf, colours);
        }
        clipAndPremultiply(buf, tx, ty, width, height);
        // Each round halves the previous one's square, so a level can't be skipped without
        // halving: 256, 128, 64 and so on, down to 1 at level 8.
        for (int64_t lv = 0; lv <= nTop + 3; ++lv) {
            int64_t side = 256 >> std::min<int64_t>(lv, 9);
            if (lv > 0) {
                if (side == 0) break; // the previous side was 1
                halve(buf, side * 2);
            }
            if (lv == standLv) continue;
            if (lv < nTop) {
                if (Chunk* c = found[size_t(i) * size_t(nTop) + size_t(lv)])
                    place(buf, side, *c->ctx, ((256 * tx) >> lv) % piece, ((256 * ty) >> lv) % piece);
            } else {
                // Tile 5 at level 1 lands at 1280 >> 1 = 640, next to its neighbour that ends
                // there.
                place(buf, side, *fulls[size_t(lv - nTop)], (256 * tx) >> lv, (256 * ty) >> lv);
            }
        }
        Pool::give(buf);
    };
    parallelFor(int64_t(count), 1, one);

    for (size_t i = 0; i < count; ++i) {
        int64_t index = tiles[i];
        // The exact pixels have replaced any sketch of this tile, at every level.
        smoothAll(index);
        if (fullStale[size_t(index)]) {
            fullStale[size_t(index)] = 0;
            --fullStaleCount;
        }
        for (int64_t lv = 0; lv < nTop; ++lv) {
            Chunk* c = found[i * size_t(nTop) + size_t(lv)];
            if (!c || lv == standLv) continue;
            auto& marks = stale[size_t(lv)];
            if (marks[size_t(index)]) {
                marks[size_t(index)] = 0;
                --c->pending;
            }
            c->image = nullptr;
        }
    }
    for (auto& image : fullImages) image = nullptr;
}

// True when the cache shows the document's own layers with nothing in between. The callback comes
// last, so it is asked only if the cheap tests pass.
bool Display::plain() const {
    return !override && !stand && viewColours == 7 && !forScreen && !(showAlpha && showAlpha());
}

// Builds the four whole levels for any layer list without touching this cache's marks, chunks or
// bitmaps; adopt later puts the result in. Bitmaps passed in reuse are taken over where they fit,
// which saves allocating them.
std::shared_ptr<Display::Whole> Display::composeWhole(const std::vector<LayerPtr>& layers, int64_t width,
                                                      int64_t height,
                                                      std::vector<std::shared_ptr<DisplayBitmap>> reuse) {
    auto whole = std::make_shared<Whole>();
    whole->width = width, whole->height = height;
    int64_t nTop = 0;
    while ((std::max(width, height) >> nTop) > small) ++nTop;
    whole->top = nTop;
    auto side = [&](int64_t size, int64_t lv) { return shr(size + (int64_t(1) << std::min<int64_t>(lv, 62)) - 1, lv); };
    // Every pixel of a level is written below while its tiles reach it (up to level 8).
    const bool writesAll = nTop + fullLevels - 1 <= 8;
    for (int64_t k = 0; k < fullLevels; ++k) {
        const int64_t w = std::max<int64_t>(side(width, nTop + k), 1), h = std::max<int64_t>(side(height, nTop + k), 1);
        std::shared_ptr<DisplayBitmap> kept = size_t(k) < reuse.size() ? std::move(reuse[size_t(k)]) : nullptr;
        // A kept bitmap still has its old pixels, so it is used only if all of them will be
        // overwritten. A use count of 1 shows that nobody else, such as a holder of an image,
        // would see it change.
        const bool fits = writesAll && kept && kept.use_count() == 1 && kept->w == w && kept->h == h;
        whole->levels.push_back(fits ? std::move(kept) : context(w, h));
    }
    const int64_t nCols = (width + 255) >> 8, nRows = (height + 255) >> 8;
    Compositor::prepare(layers);
    const std::shared_ptr<const Impasto::Relief> relief = Impasto::current();
    // Each tile as compose() makes it, kept only at the levels held whole.
    parallelFor(nCols * nRows, 1, [&](int64_t i) {
        const int64_t tx = i % nCols, ty = i / nCols;
        uint32_t* buf = Pool::takePixels();
        std::memset(buf, 0, size_t(TileBuffer::area) * sizeof(uint32_t));
        Compositor::renderList(layers, tx, ty, buf, *relief);
        clipAndPremultiply(buf, tx, ty, width, height);
        for (int64_t lv = 0; lv <= nTop + 3; ++lv) {
            const int64_t s = 256 >> std::min<int64_t>(lv, 9);
            if (lv > 0) {
                if (s == 0) break;
                halve(buf, s * 2);
            }
            // Finer levels are passed through only to be halved, since chunks are not part of the
            // result.
            if (lv >= nTop) place(buf, s, *whole->levels[size_t(lv - nTop)], (256 * tx) >> lv, (256 * ty) >> lv);
        }
        Pool::give(buf);
    });
    return whole;
}

// Exchanges the whole levels for ones made by composeWhole, if they match the document's size and
// the view is plain. The caller must make sure that they show the current layers, as only sizes
// are compared. Afterwards the argument holds the old bitmaps, which can serve as reuse next time.
bool Display::adopt(Whole& whole) {
    if (!plain() || whole.width != doc->width() || whole.height != doc->height() || whole.top != top ||
        whole.levels.size() != full.size())
        return false;
    for (int64_t ty = 0; ty < rows; ++ty)
        for (int64_t tx = 0; tx < cols; ++tx) {
            const int64_t index = ty * cols + tx;
            // What the chunk levels held is now of another picture.
            mark(index, tx, ty);
            // mark has just set this, but the new bitmaps already show the tile; only the chunk
            // levels remain stale.
            fullStale[size_t(index)] = 0;
        }
    fullStaleCount = 0;
    std::swap(full, whole.levels);
    for (auto& image : fullImages) image = nullptr;
    return true;
}

// Like mark, but for a single chunk level, leaving the whole levels and the sketch marks alone.
void Display::markLevel(int64_t lv, int64_t tx, int64_t ty) {
    auto& marks = stale[size_t(lv)];
    const size_t index = size_t(ty * cols + tx);
    if (marks[index]) return;
    marks[index] = 1;
    auto it = pieces.find(key(lv, tx, ty));
    if (it != pieces.end()) ++it->second->pending;
}

bool Display::standIn(int64_t level, std::vector<LayerPtr> layers) {
    if (level < 0 || viewColours != 7 || forScreen || (showAlpha && showAlpha())) {
        dropStandIn();
        return false;
    }
    level = std::min(level, top + 3);
    if (stand && stand->level != level) dropStandIn();
    if (stand) {
        // With the same level only the layers are exchanged and nothing becomes stale: the caller
        // reports what differs through standInChanged.
        stand->layers = std::move(layers);
        return true;
    }
    stand = Stand{level, std::move(layers), {}, 0};
    // The stand-in replaces what the cache shows; sketches of the document would wait unseen.
    for (int64_t lv = 0; lv <= top + 3; ++lv)
        if (roughCount[size_t(lv)] > 0) {
            std::fill(rough[size_t(lv)].begin(), rough[size_t(lv)].end(), uint8_t(0));
            roughCount[size_t(lv)] = 0;
        }
    if (level >= top) {
        // A whole level gets marks of its own, one per 256-pixel tile of the level, since
        // fullStale is shared by four levels and counts document tiles.
        stand->columns = (levelWidth(level) + 255) >> 8;
        stand->stale.assign(size_t(stand->columns * ((levelHeight(level) + 255) >> 8)), 1);
    } else {
        for (int64_t ty = 0; ty < rows; ++ty)
            for (int64_t tx = 0; tx < cols; ++tx) markLevel(level, tx, ty);
    }
    return true;
}

// Takes document pixels. For a whole level they are scaled to the level first and then to its
// tiles: at level 3, columns 5000 to 6999 become 625 to 874, which are tiles 2 and 3.
void Display::standInChanged(const RectI& rect) {
    if (!stand) return;
    RectI r = rect.intersect(doc->canvas());
    if (r.isEmpty()) return;
    const int64_t lv = stand->level;
    if (lv >= top) {
        const int64_t columns = stand->columns, tiles = int64_t(stand->stale.size());
        for (int64_t ly = (r.y >> lv) >> 8; ly <= ((r.bottom() - 1) >> lv) >> 8; ++ly)
            for (int64_t lx = (r.x >> lv) >> 8; lx <= ((r.right() - 1) >> lv) >> 8; ++lx)
                if (lx < columns && ly * columns + lx < tiles) stand->stale[size_t(ly * columns + lx)] = 1;
        return;
    }
    for (int64_t ty = r.y >> 8; ty <= (r.bottom() - 1) >> 8; ++ty)
        for (int64_t tx = r.x >> 8; tx <= (r.right() - 1) >> 8; ++tx) markLevel(lv, tx, ty);
}

void Display::dropStandIn() {
    if (!stand) return;
    stand.reset();
    invalidateAll();
}

// One 256-pixel tile of the stand-in's level covers 2^level x 2^level document
// tiles; it is composed straight from the stand-in's reduced planes.
void Display::composeStand(const RectI& v) {
    const int64_t lv = stand->level, n = int64_t(1) << lv;
    const int64_t width = levelWidth(lv), height = levelHeight(lv);
    const std::vector<LayerPtr>& layers = stand->layers;
    const std::shared_ptr<const Impasto::Relief> relief = Impasto::current();
    // Renders one tile at the level's own scale, so it needs no halving and is clipped to the
    // level's size, not the document's.
    auto compose = [&](int64_t lx, int64_t ly, DisplayBitmap& into, int64_t x, int64_t y) {
        uint32_t* buf = Pool::takePixels();
        std::memset(buf, 0, size_t(TileBuffer::area) * sizeof(uint32_t));
        Compositor::renderList(layers, lx, ly, buf, *relief);
        clipAndPremultiply(buf, lx, ly, width, height);
        place(buf, 256, into, x, y);
        Pool::give(buf);
    };
    if (lv >= top) {
        // A level held whole keeps its own marks, by its own tiles.
        const int64_t columns = stand->columns, tiles = int64_t(stand->stale.size());
        std::vector<std::pair<int64_t, int64_t>> list;
        for (int64_t ly = (v.y >> lv) >> 8; ly <= ((v.bottom() - 1) >> lv) >> 8; ++ly)
            for (int64_t lx = (v.x >> lv) >> 8; lx <= ((v.right() - 1) >> lv) >> 8; ++lx)
                if (lx < columns && ly * columns + lx < tiles && stand->stale[size_t(ly * columns + lx)])
                    list.emplace_back(lx, ly);
        if (list.empty()) return;
        Compositor::prepare(layers);
        DisplayBitmap& into = *full[size_t(lv - top)];
        parallelFor(int64_t(list.size()), 1, [&](int64_t i) {
            const auto [lx, ly] = list[size_t(i)];
            compose(lx, ly, into, 256 * lx, 256 * ly);
        });
        for (const auto& [lx, ly] : list) stand->stale[size_t(ly * columns + lx)] = 0;
        fullImages[size_t(lv - top)] = nullptr;
        return;
    }
    auto& marks = stale[size_t(lv)];
    std::vector<std::pair<int64_t, int64_t>> list;
    // Marks are kept per document tile but composing goes by level tiles, so one stale mark among
    // the n x n is enough to redo the whole square.
    for (int64_t ly = (v.y >> 8) >> lv; ly <= ((v.bottom() - 1) >> 8) >> lv; ++ly)
        for (int64_t lx = (v.x >> 8) >> lv; lx <= ((v.right() - 1) >> 8) >> lv; ++lx) {
            bool dirty = false;
            for (int64_t ty = ly * n; ty < std::min((ly + 1) * n, rows) && !dirty; ++ty)
                for (int64_t tx = lx * n; tx < std::min((lx + 1) * n, cols) && !dirty; ++tx)
                    dirty = marks[size_t(ty * cols + tx)] != 0;
            if (dirty) list.emplace_back(lx, ly);
        }
    if (list.empty()) return;
    std::vector<Chunk*> found(list.size(), nullptr);
    for (size_t i = 0; i < list.size(); ++i) {
        // The first document tile of the square finds its chunk. A chunk is 4 level tiles wide, so
        // a level tile never straddles two.
        auto it = pieces.find(key(lv, list[i].first * n, list[i].second * n));
        if (it != pieces.end()) found[i] = it->second.get();
    }
    Compositor::prepare(layers);
    parallelFor(int64_t(list.size()), 1, [&](int64_t i) {
        Chunk* c = found[size_t(i)];
        if (!c) return;
        const auto [lx, ly] = list[size_t(i)];
        compose(lx, ly, *c->ctx, (256 * lx) % piece, (256 * ly) % piece);
    });
    for (size_t i = 0; i < list.size(); ++i) {
        Chunk* c = found[i];
        if (!c) continue;
        const auto [lx, ly] = list[i];
        for (int64_t ty = ly * n; ty < std::min((ly + 1) * n, rows); ++ty)
            for (int64_t tx = lx * n; tx < std::min((lx + 1) * n, cols); ++tx) {
                const size_t index = size_t(ty * cols + tx);
                // Only marks that were set are taken off pending, which may be fewer than n x n.
                if (!marks[index]) continue;
                marks[index] = 0;
                --c->pending;
            }
        c->image = nullptr;
    }
}

// Brings the number of chunks down to maxPieces where it can. Chunks in view at this update or
// drawn within the last few frames are kept, so the limit may be exceeded for a while.
void Display::evict() {
    if (int64_t(pieces.size()) <= maxPieces) return;
    struct Candidate {
        Key key;
        bool old;
        int64_t used;
    };
    std::vector<Candidate> candidates;
    for (const auto& [k, c] : pieces)
        if (c->inView < stamp && c->seen < frame - 4) candidates.push_back({k, c->seen < frame - 60, c->used});
    // Chunks not drawn for over 60 frames go first, then the least recently used.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.old != b.old) return a.old;
        return a.used < b.used;
    });
    size_t drop = std::min(candidates.size(), pieces.size() - size_t(maxPieces));
    for (size_t i = 0; i < drop; ++i) {
        const Key& k = candidates[i].key;
        pieces.erase(k);
        // The tiles are no longer held at this level.
        auto& marks = stale[size_t(k.lv)];
        int64_t n = int64_t(4) << k.lv;
        for (int64_t ty = k.cy * n; ty < std::min((k.cy + 1) * n, rows); ++ty)
            for (int64_t tx = k.cx * n; tx < std::min((k.cx + 1) * n, cols); ++tx) {
                // The chunk's pixels are gone, so its tiles must count as stale again; a mark left
                // clear would make waits report them as done when the chunk is next asked for.
                marks[size_t(ty * cols + tx)] = 1;
                smooth(k.lv, ty * cols + tx);
            }
    }
}

// Hands out the live bitmap, not a copy. A cleared entry means its pixels changed, so it gets the
// next version number; numbers come from one counter shared with the chunks and are not repeated
// among them.
DisplayImagePtr Display::fullImage(int64_t k) {
    auto& image = fullImages[size_t(k)];
    if (fullVersions.size() != fullImages.size()) fullVersions.assign(fullImages.size(), 0);
    if (!image) {
        image = full[size_t(k)];
        fullVersions[size_t(k)] = ++versions;
    }
    return image;
}

DisplayImagePtr Display::overview() { return fullImage(0); }

// Lists what to draw for the rectangle, as pairs of a source part in the bitmap and a target in
// document pixels. The order is the drawing order, later entries on top. It composes nothing;
// update or sketch must have run for current pixels.
std::vector<DisplayImage> Display::images(const RectI& rect, int64_t level) {
    ++frame;
    level = std::max<int64_t>(level, 0);
    std::vector<DisplayImage> out;
    RectI r = rect.intersect(doc->canvas());
    if (r.isEmpty()) return out;

    if (level >= top) {
        // The source part is widened to whole level pixels: at level 3, columns 10 to 29 read
        // pixels 1 to 3 and fill document columns 8 to 31. The target can therefore reach past the
        // rectangle.
        int64_t k = std::min<int64_t>(level - top, 3), L = top + k, s = int64_t(1) << L;
        DisplayImagePtr image = fullImage(k);
        int64_t x0 = r.x >> L, y0 = r.y >> L;
        int64_t x1 = std::min((r.right() + s - 1) >> L, image->w), y1 = std::min((r.bottom() + s - 1) >> L, image->h);
        if (x0 < x1 && y0 < y1)
            out.push_back({image, RectI(x0, y0, x1 - x0, y1 - y0), RectI(x0 << L, y0 << L, (x1 - x0) << L, (y1 - y0) << L),
                           fullVersions[size_t(k)]});
        return out;
    }

    int64_t span = piece << level, os = int64_t(1) << top;
    // The overview goes beneath a chunk still being composed, unless a sketch covers the
    // chunk's part of the rectangle while the overview there is older than the sketch.
    auto overviewBeneath = [&](int64_t cx, int64_t cy) {
        if (roughCount[size_t(level)] == 0) return true;
        const RectI p = RectI(cx * span, cy * span, span, span).intersect(r);
        bool older = false;
        for (int64_t ty = p.y >> 8; ty <= (p.bottom() - 1) >> 8; ++ty)
            for (int64_t tx = p.x >> 8; tx <= (p.right() - 1) >> 8; ++tx) {
                // This tile has neither current pixels nor a sketch, so the overview is needed
                // even if it is older in places.
                if (waits(level, ty * cols + tx)) return true;
                older = older || fullStale[size_t(ty * cols + tx)] != 0;
            }
        return !older;
    };
    for (int64_t cy = r.y / span; cy <= (r.bottom() - 1) / span; ++cy)
        for (int64_t cx = r.x / span; cx <= (r.right() - 1) / span; ++cx) {
            auto it = pieces.find({level, cx, cy});
            Chunk* c = it == pieces.end() ? nullptr : it->second.get();
            // A stand-in composes only what is in view: the document beneath would show through.
            if ((!c || (c->pending != 0 && overviewBeneath(cx, cy))) && standInLevel() != level) {
                // Not held or still being composed: the coarser overview shows beneath.
                DisplayImagePtr ov = fullImage(0);
                RectI p = RectI(cx * span, cy * span, span, span).intersect(doc->canvas());
                int64_t sx = p.x >> top, sy = p.y >> top;
                int64_t ex = std::min((p.right() + os - 1) >> top, ov->w), ey = std::min((p.bottom() + os - 1) >> top, ov->h);
                if (sx < ex && sy < ey)
                    out.push_back({ov, RectI(sx, sy, ex - sx, ey - sy),
                                   RectI(sx << top, sy << top, (ex - sx) << top, (ey - sy) << top), fullVersions[0]});
            }
            if (!c) continue;
            // Protects the chunk from eviction for the next frames, as it may be on screen though
            // no update has it in view.
            c->seen = frame;
            // An unfinished chunk is not renewed by being drawn, so it goes sooner when room is
            // short.
            if (c->pending == 0) c->used = stamp;
            if (!c->image) {
                c->image = c->ctx;
                c->version = ++versions;
            }
            out.push_back({c->image, RectI(0, 0, c->image->w, c->image->h),
                           RectI(cx * span, cy * span, c->image->w << level, c->image->h << level), c->version});
        }
    return out;
}

bool Display::hasDirty() const {
    if (fullStaleCount > 0) return true;
    for (const auto& [k, c] : pieces)
        if (c->pending > 0 && !(stand && k.lv == stand->level)) return true;
    return false;
}

// Reads the stored, premultiplied pixel that shows document pixel (x, y), stale or not; nothing is
// returned outside the document or where no chunk is held. At level 2, x = 5000 is level column
// 1250, column 226 of chunk 1.
std::optional<uint32_t> Display::pixel(int64_t level, int64_t x, int64_t y) const {
    level = std::max<int64_t>(level, 0);
    if (x < 0 || y < 0 || x >= doc->width() || y >= doc->height()) return std::nullopt;
    if (level < top) {
        auto it = pieces.find(key(level, x >> 8, y >> 8));
        if (it == pieces.end()) return std::nullopt;
        const DisplayBitmap& ctx = *it->second->ctx;
        int64_t px = (x >> level) % piece, py = (y >> level) % piece;
        if (px >= ctx.w || py >= ctx.h) return std::nullopt;
        return ctx(px, py);
    }
    // Levels past the smallest show the smallest, so they read it at its own scale.
    int64_t k = std::min<int64_t>(level - top, 3), L = top + k;
    const DisplayBitmap& b = *full[size_t(k)];
    int64_t px = x >> L, py = y >> L;
    if (px >= b.w || py >= b.h) return std::nullopt;
    return b(px, py);
}

const Display::Chunk* Display::chunk(const Key& k) const {
    auto it = pieces.find(k);
    return it == pieces.end() ? nullptr : it->second.get();
}

int64_t Display::bytes() const {
    int64_t sum = 0;
    for (const auto& b : full) sum += b->w * 4 * b->h;
    for (const auto& entry : pieces) sum += entry.second->ctx->w * 4 * entry.second->ctx->h;
    return sum;
}

} // namespace vintor
