/*
 * Turns one-click requests into picture-sized selections. The object, sky and focus entry points
 * differ only in the prior they make: a per-cell guess, on a reduced working image, of how likely
 * each cell is to be wanted. fromPrior does the rest: it clips, reduces, asks the maker for the
 * prior, cuts the graph, cleans the mask, scales it up and refines its edge against the full-size
 * pixels. Smoothing stands apart and works directly on the bytes of an existing selection. Null
 * means nothing was found, at whichever step that shows.
 */
#include "VintorEngine/Segment/Selecting.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Segment/GraphCut.hpp"
#include "VintorEngine/Segment/Subject.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vintor::Selecting {

namespace {

float selectingDistance(const Segment::Vec4& p, const Segment::Vec4& q) {
    return std::sqrt(Segment::distanceSquared(p, q));
}

// Prior values: the high value where chosen, the low one elsewhere.
std::vector<float> selectingTwoValued(const std::vector<bool>& chosen, float high, float low) {
    std::vector<float> prior(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) prior[i] = chosen[i] ? high : low;
    return prior;
}

} // namespace

// The shared pipeline

Bitmap32 crop(const Bitmap32& picture, RectI rect) {
    // Each row is overwritten in full below, so the bitmap starts unfilled. Nothing here checks
    // bounds: rect must already lie inside the picture.
    Bitmap32 out(rect.w, rect.h, Bitmap32::Unfilled{});
    for (int64_t y = 0; y < rect.h; ++y)
        std::memcpy(out.row(y), picture.row(rect.y + y) + rect.x, size_t(rect.w) * sizeof(uint32_t));
    return out;
}

SelectionPtr fromPrior(const Bitmap32& picture, RectI rect, const PriorMaker& makePrior, const CancelToken& cancel,
                       const Segment::Progress& progress, int64_t side) {
    const int64_t W = picture.w, H = picture.h;
    const RectI area = rect.intersect({0, 0, W, H});
    // Also catches a rect that misses the picture or barely overlaps it.
    if (area.w < 4 || area.h < 4) return nullptr;
    const bool whole = area.x == 0 && area.y == 0 && area.w == W && area.h == H;
    std::optional<Bitmap32> cropped;
    // sub refers either to the picture itself or to this local copy, so cropped has to outlive
    // every use of sub.
    if (!whole) cropped.emplace(crop(picture, area));
    const Bitmap32& sub = whole ? picture : *cropped;

    const auto small = Segment::reduce(sub, side, cancel);
    const auto values = makePrior(*small);
    // The prior is indexed by cell from here on, so one of any other length is refused along with
    // a missing one.
    if (!values || int64_t(values->size()) != small->w * small->h) return nullptr;
    SharedBuffer<float> prior(int64_t(values->size()), 0.0f);
    std::copy(values->begin(), values->end(), prior.begin());

    Segment::Progress cutProgress, edgeProgress;
    if (progress) {
        // The cut fills the first 60 percent of the bar and the edge work the rest: halfway
        // through refining reports 0.6 + 0.4 * 0.5 = 0.8. Both lambdas hold progress by reference
        // and so are good only during this call.
        cutProgress = [&progress](double p) { progress(0.6 * p); };
        edgeProgress = [&progress](double p) { progress(0.6 + 0.4 * p); };
    }
    const auto mask = Segment::grabCut(*small, prior, cancel, cutProgress);
    if (!mask || !Segment::clean(*mask, prior, small->w, small->h)) return nullptr;
    const auto full = Segment::upsample(*mask, small->w, small->h, sub.w, sub.h, cancel);

    auto result = std::make_shared<Selection>(W, H);
    // The mask is only exact to about a cell, so the band to refine grows with the cell size in
    // pixels. A crop 2048 pixels wide on 512 cells has kx = 4, which gives 4 * 1.25 + 2 = 7.
    const double radius = std::max(small->kx, small->ky) * 1.25 + 2;
    if (whole) {
        // The plane is the result itself: no copy of a full-size picture.
        Segment::refineCore(sub, full->p, radius, 0.5, true, cancel, edgeProgress, result->a);
    } else {
        // refineCore works in the crop's own coordinates, so its rows are packed area.w apart and
        // must be moved to area's place in rows that are W apart.
        SharedBuffer<uint8_t> out(sub.w * sub.h, uint8_t(0));
        Segment::refineCore(sub, full->p, radius, 0.5, true, cancel, edgeProgress, out.p);
        for (int64_t i = 0; i < area.h; ++i)
            std::memcpy(result->a + (area.y + i) * W + area.x, out.p + i * area.w, size_t(area.w));
    }
    return result->isEmpty() ? nullptr : result;
}

// Object in a box

RectI objectArea(RectI box) {
    // A 100 x 40 box gets a margin of 15 on each side and becomes 130 x 70; a 40 x 20 box would
    // get 6 and is raised to 8. A box without width or height comes back unchanged.
    const int64_t m = std::max<int64_t>(8, toInt(0.15 * double(std::max(box.w, box.h))));
    return box.w >= 1 && box.h >= 1 ? RectI(box.x - m, box.y - m, box.w + 2 * m, box.h + 2 * m) : box;
}

std::vector<float> objectPrior(const Segment::Small& small, RectI area, RectI box) {
    std::vector<bool> inside(size_t(small.w * small.h));
    for (int64_t y = 0; y < small.h; ++y) {
        // Cell centres are mapped back to picture coordinates before the test. With area.x = 10
        // and kx = 4, column 0 has its centre at 12. The box is half-open, so a centre exactly on
        // its right or bottom edge is outside.
        const double cy = double(area.y) + (double(y) + 0.5) * small.ky;
        for (int64_t x = 0; x < small.w; ++x) {
            const double cx = double(area.x) + (double(x) + 0.5) * small.kx;
            inside[size_t(y * small.w + x)] = double(box.x) <= cx && cx < double(box.right()) &&
                                              double(box.y) <= cy && cy < double(box.bottom());
        }
    }
    return selectingTwoValued(inside, 0.7f, 0.02f);
}

SelectionPtr object(const Bitmap32& picture, RectI box, const CancelToken& cancel, const Segment::Progress& progress) {
    const RectI search = objectArea(box);
    // This must be the same clipping fromPrior does, because the working image covers the clipped
    // area; mapping cells from the unclipped one would shift the box near the picture's edges.
    const RectI area = search.intersect({0, 0, picture.w, picture.h});
    // The box decides, not the grown search area.
    auto prior = [&](const Segment::Small& small) { return std::optional(objectPrior(small, area, box)); };
    return fromPrior(picture, search, prior, cancel, progress, 512);
}

// Sky

std::optional<std::vector<float>> skyPrior(const Segment::Small& small) {
    const int64_t w = small.w, h = small.h, n = w * h;
    const Segment::Vec4* lab = small.lab->p;
    std::vector<float> texture(static_cast<size_t>(n));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            // The last row and column compare a cell with itself, which adds 0 instead of reading
            // past the plane.
            const int64_t below = y + 1 < h ? i + w : i, right = x + 1 < w ? i + 1 : i;
            texture[size_t(i)] = selectingDistance(lab[i], lab[below]) + selectingDistance(lab[i], lab[right]);
        }
    std::vector<int64_t> region;
    for (int64_t x = 0; x < w; ++x)
        if (texture[size_t(x)] < 6 && lab[x][0] > 35) region.push_back(x);
    // A quarter of the top row must be smooth and light: 128 cells when w is 512. Below 4 columns
    // w / 4 is 0, so the empty test is what keeps the mean from dividing by zero.
    if (int64_t(region.size()) < w / 4 || region.empty()) return std::nullopt;
    double sums[4] = {0, 0, 0, 0};
    for (int64_t i : region)
        for (size_t l = 0; l < 4; ++l) sums[l] += lab[i][l];
    Segment::Vec4 mean;
    for (size_t l = 0; l < 4; ++l) mean[l] = float(sums[l] / double(region.size()));

    std::vector<bool> in(size_t(n), false);
    for (int64_t i : region) in[size_t(i)] = true;
    // region doubles as the queue of a flood fill. It grows inside the loop, hence the index
    // rather than iterators, and the flags in let each cell enter only once.
    for (size_t k = 0; k < region.size(); ++k) {
        const int64_t c = region[k], x = c % w, y = c / w;
        const int64_t around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : around) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int64_t j = ny * w + nx;
            // The step limit of 5 follows slow gradients from cell to cell, while the limit of 40
            // from the top-row mean, which stays fixed, stops the fill drifting into something
            // else.
            if (in[size_t(j)] || texture[size_t(j)] >= 8 || selectingDistance(lab[j], lab[c]) >= 5 ||
                selectingDistance(lab[j], mean) >= 40)
                continue;
            in[size_t(j)] = true;
            region.push_back(j);
        }
    }
    if (double(region.size()) < 0.03 * double(n)) return std::nullopt;
    return selectingTwoValued(in, 0.92f, 0.05f);
}

SelectionPtr sky(const Bitmap32& picture, const CancelToken& cancel, const Segment::Progress& progress) {
    return fromPrior(picture, {0, 0, picture.w, picture.h}, skyPrior, cancel, progress, 512);
}

// Focus area

std::optional<std::vector<float>> focusPrior(const Segment::Small& small, double range) {
    const int64_t w = small.w, h = small.h, n = w * h;
    if (w < 8 || h < 8) return std::nullopt;
    const Segment::Vec4* lab = small.lab->p;
    std::vector<float> sharp(size_t(n), 0.0f);
    for (int64_t y = 1; y + 1 < h; ++y)
        for (int64_t x = 1; x + 1 < w; ++x) {
            const int64_t i = y * w + x;
            // The absolute Laplacian of lightness: 0 on flat or evenly sloping areas, large at
            // fine detail. The outermost cells lack a neighbour and stay 0.
            sharp[size_t(i)] = std::abs(lab[i - 1][0] + lab[i + 1][0] + lab[i - w][0] + lab[i + w][0] - 4 * lab[i][0]);
        }
    // Spreads the response from edges over the areas they belong to; 400 cells across gives 400 /
    // 40 = 10.
    Raster::gaussianBlur(sharp.data(), w, h, std::max(2.0, double(std::max(w, h)) / 40.0));
    std::vector<float> sorted = sharp;
    std::sort(sorted.begin(), sorted.end());
    // q is the share of cells to keep: 0.15 at range 0, 0.5 at 50 and 0.85 at 100. With n = 10001
    // and q = 0.15 the threshold is the sorted value at index 8500. Ties with it are kept too, so
    // the share can come out larger.
    const double q = range <= 0 ? 0.15 : 0.15 + 0.7 * std::min(range, 100.0) / 100.0;
    const int64_t at = std::clamp<int64_t>(toInt(double(n - 1) * (1 - q)), 0, n - 1);
    const float threshold = sorted[size_t(at)];
    if (sorted.back() <= 0.001f) return std::nullopt;
    std::vector<bool> high(static_cast<size_t>(n));
    for (size_t i = 0; i < size_t(n); ++i) high[i] = sharp[i] >= threshold;
    return selectingTwoValued(high, 0.85f, 0.08f);
}

SelectionPtr focus(const Bitmap32& picture, double range, const CancelToken& cancel,
                   const Segment::Progress& progress) {
    auto prior = [range](const Segment::Small& small) { return focusPrior(small, range); };
    return fromPrior(picture, {0, 0, picture.w, picture.h}, prior, cancel, progress, 400);
}

// Smoothing

SelectionPtr smooth(const Selection& sel, double radius) {
    const RectI b = sel.bounds();
    if (b.isEmpty()) return nullptr;
    // The blur carries the edge beyond the old bounds, so the region worked on is wider than they
    // are.
    const int64_t pad = std::max<int64_t>(0, ceilInt(radius)) + 2;
    const RectI region = b.inflate(pad).intersect({0, 0, sel.w, sel.h});
    std::vector<float> plane(size_t(region.w * region.h));
    for (int64_t y = 0; y < region.h; ++y)
        for (int64_t x = 0; x < region.w; ++x)
            plane[size_t(y * region.w + x)] = sel.a[(region.y + y) * sel.w + region.x + x];
    Raster::gaussianBlur(plane.data(), region.w, region.h, std::max(0.5, radius / 2));
    auto out = std::make_shared<Selection>(sel.w, sel.h, sel.a);
    for (int64_t y = 0; y < region.h; ++y)
        for (int64_t x = 0; x < region.w; ++x) {
            // Sharpened back around the middle so the edge stays crisp but rounded.
            const double v = std::round((double(plane[size_t(y * region.w + x)]) - 127.5) * 4 + 127.5);
            // The factor 4 maps blurred 100 to 17.5, stored as 18, and 160 to 257.5, clamped to
            // 255. Only blurred values between about 96 and 159 remain partial.
            out->a[(region.y + y) * sel.w + region.x + x] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return out->isEmpty() ? nullptr : out;
}

} // namespace vintor::Selecting
