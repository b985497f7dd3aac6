/*
 * Counts how often each level occurs in a picture or layer and turns the counts into the figures a
 * histogram shows. job captures layer copies or a pixel snapshot from the document, count tallies
 * that job into four lists of 256 levels, numbers reduces the lists to the statistics of one
 * channel, and words puts them into text. Large pictures are sampled, so the spacing count returns
 * has to travel on to words. A composite is reduced tile by tile in parallel, each chunk keeping
 * its own tally until the end, and queue offers a single background thread for such work.
 */
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include <QLocale>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor {

namespace HistogramData {

const std::array<uint32_t, 4> fills = {0x96C8CCD4u, 0xAAFF6B6Bu, 0xAA5CC78Fu, 0xAA6F9CF2u};

// The positions are the channel numbers that numbers takes. Luminosity comes last here, yet its
// counts are list 0, while red, green and blue are lists 1 to 3.
const std::vector<std::string> channels = {"RGB", "Red", "Green", "Blue", "Luminosity"};
const std::vector<std::string> sources = {"Entire Image", "Selected Layer"};

std::string words(const Numbers& numbers, int64_t k, const std::optional<std::string>& what) {
    QString text = QString::asprintf("Mean: %.2f     Std Dev: %.2f", numbers.mean, numbers.std);
    text += "\nMedian: " + QString::number(numbers.median);
    text += "     Pixels: " + QLocale().toString(qlonglong(numbers.pixels));
    // k is the spacing along each axis, so k = 4 reads as 1 in 16 pixels. The pixel figure above
    // it is the number of samples, not scaled up.
    if (k >= 2) text += "   (1 in " + QString::number(k * k) + " pixels)";
    if (what) text += "\nShown: " + QString::fromStdString(*what);
    return text.toStdString();
}

Job job(Document& doc, int64_t source) {
    Job out;
    const int64_t w = doc.width(), h = doc.height();
    // Aims at about a million samples. A 6000 x 4000 picture has 24 million pixels, the square
    // root of 24 is 4.9, and the step is 4; anything below 4 million pixels keeps a step of 1.
    out.step = std::max<int64_t>(1, int64_t(std::floor(std::sqrt(double(w) * double(h) / 1'000'000.0))));
    out.canvas = RectI(0, 0, w, h);
    out.selection = doc.selection;
    if (source == 1 && doc.active) {
        if (auto raster = as<RasterLayer>(doc.active)) {
            // A job with own set carries no layers, and count takes that as the sign to read these
            // tiles directly instead of compositing.
            out.own = raster->pixels->snapshot();
            return out;
        }
        if (auto group = as<GroupLayer>(doc.active)) {
            // The changes below are made to the clone, so the document's group keeps its
            // visibility, opacity and clipping.
            LayerPtr copy = group->clone();
            // Counted as it would look shown on its own.
            copy->visible = true;
            copy->opacity = 1;
            copy->clip = false;
            out.layers.push_back(std::move(copy));
            return out;
        }
        if (as<AdjustmentLayer>(doc.active)) {
            // Only the top level of the layer list is searched. An adjustment inside a group is
            // not found and falls through to the whole picture, which the label then says.
            const auto at = std::find(doc.layers.begin(), doc.layers.end(), doc.active);
            if (at != doc.layers.end()) {
                // The end is included: the adjustment itself must be among the layers for its
                // effect to be counted.
                for (auto it = doc.layers.begin(); it <= at; ++it) out.layers.push_back((*it)->clone());
                out.what = "up to this adjustment";
                return out;
            }
        }
    }
    for (const auto& layer : doc.layers) out.layers.push_back(layer->clone());
    if (source == 1) out.what = "the whole picture";
    return out;
}

Numbers numbers(const std::vector<std::vector<int64_t>>& counts, int64_t channel) {
    Numbers out;
    out.hist.assign(256, 0);
    auto add = [&](size_t list) {
        // A list that is absent, or shorter than 256 levels, counts as zeros, so empty counts
        // still give a full histogram of zeros.
        if (list >= counts.size()) return;
        const auto& c = counts[list];
        for (size_t i = 0; i < 256 && i < c.size(); ++i) out.hist[i] += c[i];
    };
    if (channel == 0) {
        add(1);
        add(2);
        add(3);
    } else if (channel >= 1 && channel <= 3) {
        add(size_t(channel));
    } else {
        add(0);
    }
    int64_t n = 0;
    double sum = 0;
    for (size_t i = 0; i < 256; ++i) {
        n += out.hist[i];
        sum += double(i) * double(out.hist[i]);
    }
    // With nothing counted the statistics keep their initial values, which avoids dividing by
    // zero.
    if (n > 0) {
        out.mean = sum / double(n);
        double squares = 0;
        for (size_t i = 0; i < 256; ++i) squares += double(out.hist[i]) * (double(i) - out.mean) * (double(i) - out.mean);
        out.std = std::sqrt(squares / double(n));
        int64_t running = 0;
        out.median = 255;
        for (size_t i = 0; i < 256; ++i) {
            running += out.hist[i];
            // Takes the first level at which half the samples are reached, the lower one on a tie.
            // One sample at 10 and one at 200 give a median of 10, a mean of 105 and a deviation
            // of 95.
            if (running * 2 >= n) {
                out.median = int64_t(i);
                break;
            }
        }
    }
    // The RGB channel adds three lists, so each sample was counted three times. The mean and
    // deviation above rightly use the full n.
    out.pixels = channel == 0 ? n / 3 : n;
    return out;
}

} // namespace HistogramData

namespace HistogramCount {

namespace {

using HistogramTotals = std::array<std::array<int64_t, 256>, 4>;

// Counts spread over four sets taken in turn, so runs of one colour do not make
// each increment wait for the last; summed when read. 32-bit counts keep the sets
// to 16 KiB beside the pixels streaming through the cache; one tally never sees
// 2^32 samples.
struct HistogramTally {
    // Indexed by set, then list, then level. The lists are luminosity, red, green and blue, the
    // order numbers relies on.
    std::array<std::array<std::array<uint32_t, 256>, 4>, 4> sets{};

    void add(uint32_t p, size_t set = 0) {
        // Nearly clear pixels are left out altogether, so they count neither as a colour nor
        // towards the pixel total.
        if (Px::a(p) < 8) return;
        auto& bins = sets[set];
        ++bins[0][size_t(Px::lum(p))];
        ++bins[1][size_t(Px::r(p))];
        ++bins[2][size_t(Px::g(p))];
        ++bins[3][size_t(Px::b(p))];
    }
    void addMany(const uint32_t* px, size_t n) {
        for (size_t i = 0; i < n; ++i) add(px[i], i & 3);
    }
    void addInto(HistogramTotals& total) const {
        // Adds to what total already holds, which lets several tallies be merged into one.
        for (const auto& bins : sets)
            for (size_t list = 0; list < 4; ++list)
                for (size_t level = 0; level < 256; ++level) total[list][level] += bins[list][level];
    }
};

struct HistogramSums {
    // 32 bits are enough for the largest block: 256 x 256 pixels at 255 make 16,711,680.
    uint32_t a, r, g, b;
};

#if defined(__SSE2__)
// The sums of a block W pixels wide (2, 4, 8 or 16) and at most 16 lines high: bytes
// widened to 16-bit lanes, none of which can pass 65,535.
template <int W>
HistogramSums histogramLaneSums(const uint32_t* t, int64_t x0, int64_t y0, int64_t y1) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int64_t y = y0; y < y1; ++y) {
        const uint32_t* line = t + y * 256 + x0;
        if constexpr (W == 2) {
            // Loads exactly two pixels, 8 bytes; a full 16-byte load would take in the
            // neighbouring block, or run past the tile at its right edge.
            acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line)), zero));
        } else {
            for (int x = 0; x < W; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
                acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
            }
        }
    }
    // Each half of acc holds the sums of alternate pixels, and swapping the halves and adding
    // joins them in the low four lanes. The fullest case is 16 x 16 pixels at 255, which makes
    // 65,280 and still fits 16 bits.
    acc = _mm_add_epi16(acc, _mm_shuffle_epi32(acc, 0x4E));
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    // Pixels keep alpha in the top byte, so in memory, and therefore in the lanes, blue comes
    // first and alpha fourth.
    return {lanes[3], lanes[2], lanes[1], lanes[0]};
}
#endif

// Plain channel sums over columns x0..<x1 and lines y0..<y1 of a 256 x 256 tile.
HistogramSums histogramBlockSums(const uint32_t* t, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
#if defined(__SSE2__)
    // The height needs its own test because a cut-off block can be narrow yet tall. With 32 x 32
    // blocks, a right edge 16 wide is still 32 lines high, and 512 pixels at 255 would overflow a
    // 16-bit lane. Such blocks, and widths not listed, take the plain loop below.
    if (y1 - y0 <= 16) switch (x1 - x0) {
        case 2: return histogramLaneSums<2>(t, x0, y0, y1);
        case 4: return histogramLaneSums<4>(t, x0, y0, y1);
        case 8: return histogramLaneSums<8>(t, x0, y0, y1);
        case 16: return histogramLaneSums<16>(t, x0, y0, y1);
        default: break;
        }
#endif
    HistogramSums out{0, 0, 0, 0};
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            const uint32_t p = t[y * 256 + x];
            out.a += p >> 24;
            out.r += (p >> 16) & 255;
            out.g += (p >> 8) & 255;
            out.b += p & 255;
        }
    return out;
}

// Asks for lines early: a block row's lines each start a fresh run of memory.
void histogramPrefetch(const uint32_t* t, int64_t y0, int64_t y1, int64_t right) {
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = 0; x < right; x += 16) __builtin_prefetch(t + y * 256 + x);
}

bool histogramCovered(const Selection* selection, int64_t x, int64_t y) {
    // A partly selected pixel counts fully once its coverage reaches 128 of 255, and not at all
    // below that.
    return !selection || selection->at(x, y) >= 128;
}

// The composite's counts: one sample per k x k pixels, each the alpha-weighted
// mean of its f x f block exactly as Compositor::renderSmall makes it, but
// counted tile by tile as the tiles are composited (or read straight from a
// plain layer), without the reduced picture, and with plain sums for opaque
// blocks. Gives k.
int64_t histogramComposite(const HistogramData::Job& job, HistogramTotals& total) {
    const int64_t w = job.canvas.w, h = job.canvas.h;
    const Selection* selection = job.selection.get();
    const int64_t m = std::max(w, h);
    constexpr int64_t target = 1000;
    const auto relief = Impasto::current();
    const RasterLayer* plain = plainLayer(job.layers, *relief);
    // Smaller pictures are counted pixel by pixel, giving a spacing of 1. This branch reads the
    // one layer's tiles in place; the next one has to composite the whole canvas first.
    if ((job.step <= 1 || m / 2 < target) && plain) {
        HistogramTally tally;
        // Missing tiles are transparent and faint pixels are not counted, so only the
        // layer's tiles need reading.
        const Tiles& tiles = *plain->pixels;
        for (int64_t y = 0; y < h; ++y) {
            const int64_t ty = y >> Tiles::shift;
            const int64_t inY = (y & Tiles::low) << Tiles::shift;
            for (int64_t x0 = 0; x0 < w; x0 += 256) {
                const TileBuffer* tile = tiles.stored(x0 >> Tiles::shift, ty);
                if (!tile) continue;
                uint32_t spread[Tiles::size];
                const uint32_t* line = tile->p ? tile->p + inY : spread;
                // A stored tile may have no plain pixel pointer; its line is then written out into
                // spread and read from there.
                if (!tile->p) tile->copyRow(inY >> Tiles::shift, 0, Tiles::size, spread);
                const int64_t x1 = std::min<int64_t>(x0 + 256, w);
                for (int64_t x = x0; x < x1; ++x)
                    if (histogramCovered(selection, x, y)) tally.add(line[x - x0], size_t(x & 3));
            }
        }
        tally.addInto(total);
        return 1;
    }
    if (job.step <= 1 || m / 2 < target) {
        HistogramTally tally;
        const auto bitmap = Compositor::render(job.layers, RectI(0, 0, w, h), *relief);
        for (int64_t y = 0; y < bitmap->h; ++y) {
            const uint32_t* line = bitmap->row(y);
            for (int64_t x = 0; x < bitmap->w; ++x)
                if (histogramCovered(selection, x, y)) tally.add(line[x], size_t(x & 3));
        }
        tally.addInto(total);
        return 1;
    }
    // Picks the smallest power of two that brings half the reduced longer side under 1000. For
    // 6000 pixels, 2 gives 1500 and 4 gives 750, so f is 4. Every possible f divides 256, so
    // blocks start on tile boundaries and no block spans two tiles.
    int64_t f = 256;
    for (int64_t step = 2; step <= 128; step *= 2)
        if (m / (2 * step) < target) {
            f = step;
            break;
        }
    const int64_t outW = (w + f - 1) / f;
    // The spacing is measured back from the reduced width: 6000 pixels in blocks of 4 make 1500
    // columns, and k is 4. It sets where the selection is sampled and is what the caller is told.
    const int64_t k = std::max<int64_t>(1, std::llround(double(w) / double(outW)));
    const int64_t half = k / 2;
    const int64_t cols = (w + 255) / 256, rows = (h + 255) / 256;
    if (!plain) Compositor::prepare(job.layers);

    const auto chunks = parallelChunkBounds(cols * rows, 1);
    // One tally, and below one buffer, for each chunk: the workers never write to the same
    // counters, so the counting needs no lock.
    std::vector<HistogramTally> tallies(chunks.size());
    std::vector<uint32_t*> buffers;
    // Reserved first so that adding a buffer cannot fail after the pool has handed it over, which
    // would lose it.
    buffers.reserve(chunks.size());
    // Gives the buffers back on every way out, exceptions included. It is declared after the list,
    // so it is destroyed while the list still exists.
    struct Giving {
        std::vector<uint32_t*>& list;
        ~Giving() {
            for (uint32_t* b : list) Pool::give(b);
        }
    } giving{buffers};
    if (!plain)
        for (size_t c = 0; c < chunks.size(); ++c) buffers.push_back(Pool::takePixels());

    parallelFor(int64_t(chunks.size()), 1, [&](int64_t c) {
        uint32_t* buffer = plain ? nullptr : buffers[size_t(c)];
        HistogramTally& mine = tallies[size_t(c)];
        const uint32_t full = uint32_t(f * f);
        // Becomes the base-two logarithm of a full block's pixel count: f = 4 gives 16 pixels and
        // a shift of 4.
        int fullShift = 0;
        while ((uint32_t(1) << fullShift) < full) ++fullShift;
        for (int64_t index = chunks[size_t(c)].first; index < chunks[size_t(c)].second; ++index) {
            const int64_t tx = index % cols, ty = index / cols;
            const uint32_t* t = buffer;
            const uint32_t* next = nullptr;
            // Declared outside the branch because t points into this view until the whole tile has
            // been counted.
            TileView ownView;
            if (plain) {
                // A missing tile is transparent: nothing in it is counted.
                ownView = plain->pixels->read(tx, ty);
                if (!ownView) continue;
                t = ownView.p;
                // Looks ahead only within this worker's own chunk. The pointer may be null, for a
                // missing tile or one without plain pixels, and then nothing is fetched early.
                if (index + 1 < chunks[size_t(c)].second)
                    if (const TileBuffer* after = plain->pixels->stored((index + 1) % cols, (index + 1) / cols))
                        next = after->p;
            } else {
                Compositor::renderTile(job.layers, tx, ty, buffer, *relief);
            }
            // Tiles on the right and bottom edges are cut to the canvas. At a width of 6000, tile
            // column 23 starts at 5888 and keeps 112 pixels, so transparent space outside the
            // picture does not thin the edge blocks.
            const int64_t right = std::min<int64_t>(256, w - tx * 256), bottom = std::min<int64_t>(256, h - ty * 256);
            for (int64_t y0 = 0; y0 < bottom; y0 += f) {
                const int64_t y1 = std::min(y0 + f, bottom);
                // Two block rows ahead, running on into the next tile; a composited
                // tile is already in the cache.
                if (plain)
                    for (int64_t y = y0 + 2 * f; y < y0 + 3 * f; ++y) {
                        if (y < bottom) histogramPrefetch(t, y, y + 1, right);
                        else if (next && y - bottom < 256) histogramPrefetch(next, y - bottom, y - bottom + 1, 256);
                    }
                const int64_t ry = (ty * 256 + y0) / f;
                const int64_t sy = std::min(half + k * ry, h - 1);
                uint32_t samples[256];
                size_t taken = 0;
                for (int64_t x0 = 0; x0 < right; x0 += f) {
                    const int64_t rx = (tx * 256 + x0) / f;
                    // Tested before the block is summed, so unselected blocks cost almost nothing.
                    if (selection && !histogramCovered(selection, std::min(half + k * rx, w - 1), sy)) continue;
                    const int64_t x1 = std::min(x0 + f, right);
                    // The pixels really present, fewer than f x f in a cut-off block, so edge
                    // means are divided by the right number.
                    const uint32_t n = uint32_t((x1 - x0) * (y1 - y0));
                    const HistogramSums sums = histogramBlockSums(t, x0, x1, y0, y1);
                    // The mean alpha below 8 is not counted.
                    if (sums.a < 8 * n) continue;
                    uint32_t pixel = 0;
                    if (sums.a == 255 * n) {
                        // Opaque: the alpha-weighted mean is the plain one, and a whole
                        // block (f x f, a power of two) divides by shifting.
                        pixel = n == full ? Px::pack(255, int(sums.r >> fullShift), int(sums.g >> fullShift),
                                                     int(sums.b >> fullShift))
                                          : Px::pack(255, int(sums.r / n), int(sums.g / n), int(sums.b / n));
                    } else {
                        // Weighting by alpha keeps clear pixels from darkening the colour. Two
                        // opaque pixels with red 200 beside two clear ones sum to an alpha of 510,
                        // giving alpha 127 and red 200, where a plain mean with zeros would give
                        // 100.
                        uint64_t sr = 0, sg = 0, sb = 0;
                        for (int64_t py = y0; py < y1; ++py)
                            for (int64_t px = x0; px < x1; ++px) {
                                const uint32_t p = t[py * 256 + px];
                                const uint32_t a = p >> 24;
                                sr += ((p >> 16) & 255) * a;
                                sg += ((p >> 8) & 255) * a;
                                sb += (p & 255) * a;
                            }
                        // Cannot be zero, as blocks below 8 x n have been skipped. The mean alpha
                        // packed here is therefore at least 8, and the tally will not drop the
                        // sample.
                        const uint64_t sa = sums.a;
                        pixel = Px::pack(int(sa / n), int(sr / sa), int(sg / sa), int(sb / sa));
                    }
                    samples[taken++] = pixel;
                }
                mine.addMany(samples, taken);
            }
        }
    });
    // Merged only once parallelFor has finished, on the calling thread.
    for (const HistogramTally& part : tallies) part.addInto(total);
    return k;
}

} // namespace

const RasterLayer* plainLayer(const std::vector<LayerPtr>& layers, const Impasto::Relief& relief) {
    // Finds the single visible layer whose stored pixels already equal the composite. Each test
    // below rules out something that would alter them, because a layer wrongly accepted here would
    // be counted with the wrong colours.
    const Layer* shown = nullptr;
    for (const LayerPtr& layer : layers) {
        if (!layer->visible) continue;
        if (shown) return nullptr;
        shown = layer.get();
    }
    // Text, shape and smart-object layers draw their pixels as plain raster layers do.
    const auto* raster = as<RasterLayer>(shown);
    if (!raster || !raster->pixels) return nullptr;
    // Over a clear tile, normal blending at full strength leaves each pixel as it is
    // (fully clear ones cleared, which counting never sees).
    if (raster->blend != BlendMode::normal || raster->opacity255() != 255 || raster->fill255() != 255) return nullptr;
    // A clipped layer is cut to, or hidden with, a base below it.
    if (raster->clip) return nullptr;
    // A mask that is switched off does not rule the layer out.
    if (raster->mask && raster->maskEnabled) return nullptr;
    if (raster->effects && raster->effects->any()) return nullptr;
    if (raster->blendIf && !raster->blendIf->isOpen()) return nullptr;
    // Relief lighting changes the colours when the layer is drawn, so the stored pixels would not
    // match what is shown.
    if (Impasto::lit(raster->depth, relief)) return nullptr;
    return raster;
}

Result count(const HistogramData::Job& job) {
    HistogramTotals total{};
    Result out;
    const int64_t w = job.canvas.w, h = job.canvas.h;
    const Selection* selection = job.selection.get();
    if (job.own) {
        HistogramTally tally;
        const Tiles& tiles = *job.own;
        // Takes one pixel at each step without averaging, unlike the composite's block means. The
        // lower limit of 1 keeps the loops moving if the job holds a step of 0.
        const int64_t step = std::max<int64_t>(1, job.step);
        const uint32_t background = tiles.background();
        for (int64_t y = 0; y < h; y += step) {
            const int64_t ty = y >> Tiles::shift;
            const int64_t inY = (y & Tiles::low) << Tiles::shift;
            // No real column has this value, so the first covered pixel of each line looks its
            // tile up; after that the lookup is repeated only when the column changes.
            int64_t tileColumn = INT64_MIN;
            const TileBuffer* tile = nullptr;
            for (int64_t x = 0; x < w; x += step) {
                if (!histogramCovered(selection, x, y)) continue;
                const int64_t tx = x >> Tiles::shift;
                if (tx != tileColumn) {
                    tileColumn = tx;
                    tile = tiles.stored(tx, ty);
                }
                // Where no tile is stored the layer shows its background, which is counted like
                // any other pixel when its alpha is high enough.
                tally.add(tile ? tile->at(x & Tiles::low, inY >> Tiles::shift) : background, size_t(x & 3));
            }
        }
        tally.addInto(total);
        out.k = step;
    } else {
        out.k = histogramComposite(job, total);
    }
    out.counts.reserve(4);
    // The totals started at zero, so there are four lists of 256 levels even when no pixel was
    // counted.
    for (const auto& list : total) out.counts.emplace_back(list.begin(), list.end());
    return out;
}

QThreadPool& queue() {
    // Made on first use and never deleted, so no destructor waits for a running count when the
    // program's statics are torn down.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        // One thread makes queued counts run one after another; each count may still spread its
        // tiles through parallelFor.
        made->setMaxThreadCount(1);
        made->setObjectName(QString::fromStdString(VintorFile::appName + " histogram"));
        return made;
    }();
    return *pool;
}

} // namespace HistogramCount

} // namespace vintor
