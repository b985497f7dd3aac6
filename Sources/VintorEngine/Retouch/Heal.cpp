// The healing engine's entry points and its synthesis driver: the region and its
// pyramid, the coarsest level grown from the hole's border, then search and vote
// on every level from the coarsest to the finest, and the result composed into a
// copy of the picture.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <exception>
#include <mutex>

namespace vintor::Heal {

namespace {

// What a level's analysis made from its hole and allowed flags alone: the centres,
// depths, targets, nearest centres and depth factors.
struct LevelShape {
    Plane<uint8_t> valid;
    std::vector<uint64_t> validBits;
    std::vector<int32_t> validList;
    std::vector<int32_t, Unset<int32_t>> near;
    Plane<float> inner;
    float maxInner = 0;
    std::vector<int32_t> targets;
    std::vector<int32_t> rowStart;
    int64_t ty0 = 0, ty1 = -1, hy0 = 0, hy1 = -1, holeCount = -1;
    std::vector<float, Unset<float>> depth;
    std::vector<int32_t> depthRow;
    int depthRadius = 0;
    // The field, error and weight planes as a level starts with them: the synthesis
    // writes only their targets' entries, which are set back before they are kept.
    std::vector<int32_t> nnf;
    std::vector<float> err;
    std::vector<float> wt;
};

// The shape planes from a level to a memo or back: the members are named alike.
template <class From, class To>
void moveShape(From& from, To& to) {
    to.valid = std::move(from.valid);
    to.validBits = std::move(from.validBits);
    to.validList = std::move(from.validList);
    to.near = std::move(from.near);
    to.inner = std::move(from.inner);
    to.maxInner = from.maxInner;
    to.targets = std::move(from.targets);
    to.rowStart = std::move(from.rowStart);
    to.ty0 = from.ty0, to.ty1 = from.ty1, to.hy0 = from.hy0, to.hy1 = from.hy1, to.holeCount = from.holeCount;
    to.depth = std::move(from.depth);
    to.depthRow = std::move(from.depthRow);
    to.depthRadius = from.depthRadius;
    to.nnf = std::move(from.nnf);
    to.err = std::move(from.err);
    to.wt = std::move(from.wt);
}

// A level's shape planes into the memo, its field planes set back to their start first.
void keepShape(Level& level, LevelShape& to) {
    for (const int32_t p : level.targets) {
        level.nnf[size_t(p)] = -1;
        level.err[size_t(p)] = 0.0f;
        level.wt[size_t(p)] = 0.0f;
    }
    moveShape(level, to);
}

// The analysis of the last synthesis without a sample mask: a hole of the same
// shape in a region of the same size (clicks of one brush, mostly) gives the same
// planes on every level, so they are taken over instead of made again. Handed
// out whole to one synthesis at a time and given back when it ends.
struct ShapeMemo {
    int64_t w = 0, h = 0;
    int r = 0;
    Flags hole; // the finest level's hole flags
    std::vector<LevelShape> levels;
};

// Regions past this many pixels are not kept: their planes would hold too much memory.
constexpr int64_t shapeMemoPixels = int64_t(1) << 21;

std::mutex shapeMemoLock;
std::unique_ptr<ShapeMemo> shapeMemo;
std::atomic<bool> shapeMemoOn{true};
std::atomic<int64_t> shapeMemoTaken{0};

// The memo when it fits the finest level, taken out of its place.
std::unique_ptr<ShapeMemo> takeShapeMemo(const Level& finest) {
    if (!shapeMemoOn.load(std::memory_order_relaxed)) return nullptr;
    std::unique_ptr<ShapeMemo> memo;
    {
        const std::lock_guard<std::mutex> hold(shapeMemoLock);
        if (!shapeMemo || shapeMemo->w != finest.w || shapeMemo->h != finest.h) return nullptr;
        memo = std::move(shapeMemo);
    }
    if (std::memcmp(memo->hole.data(), finest.hole.data(), size_t(finest.n)) != 0) return nullptr;
    shapeMemoTaken.fetch_add(1, std::memory_order_relaxed);
    return memo;
}

void keepShapeMemo(std::unique_ptr<ShapeMemo> memo) {
    if (!shapeMemoOn.load(std::memory_order_relaxed)) return;
    const std::lock_guard<std::mutex> hold(shapeMemoLock);
    shapeMemo = std::move(memo);
}

} // namespace

void setShapeMemoForTesting(bool on) {
    shapeMemoOn.store(on, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> hold(shapeMemoLock);
    shapeMemo.reset();
}

int64_t shapeMemoTakenForTesting() { return shapeMemoTaken.load(std::memory_order_relaxed); }

double synthesisBytes(RectI region, int64_t picturePixels) {
    // Per level pixel: the colour, three flag planes and seven planes or lists of
    // four bytes (valid list, nearest centre, depth, field, error, weight, targets).
    constexpr double levelBytes = double(sizeof(F4)) + 3.0 + 7.0 * 4.0;
    // Coarser levels add at most a third; the finest level's bytes and the output
    // copy are four bytes a pixel.
    return double(region.area()) * (levelBytes * 4.0 / 3.0 + 4.0) + double(picturePixels) * 4.0;
}

std::shared_ptr<Bitmap32> synthesize(const Bitmap32& source, std::shared_ptr<Bitmap32> output, const uint8_t* hole,
                                     const uint8_t* sample, int64_t seed, const CancelToken& cancel,
                                     const std::function<void(double)>& progress, const Plan& plan,
                                     const LevelWatch& watch) {
    const int64_t w = source.w, h = source.h, n = w * h;
    auto report = [&](double f) {
        if (progress) progress(f);
    };
    // The output takes the picture's pixels a piece at a time beside the coarse levels'
    // synthesis, which leaves most cores idle; every return waits for them.
    Together copying;
    auto copy = [&copying, n, from = source.px, to = output->px] {
        constexpr int64_t piece = int64_t(1) << 18;
        // A large picture's copy goes past the caches, where the synthesis beside it keeps
        // its levels; a small one is read again at once, from the caches.
        const bool past = n > 4 * piece;
        for (int64_t k = 0; k < n; k += piece)
            copying.run([=] {
                const int64_t count = std::min(piece, n - k);
                if (!past) {
                    std::memcpy(to + k, from + k, size_t(count) * 4);
                    return;
                }
                Px::streamRun(to + k, from + k, count);
                _mm_sfence();
            });
    };
    auto copied = [&] {
        copy();
        copying.wait();
    };
    const RectI box = maskBounds(hole, w, h);
    if (box.isEmpty() || std::find(hole, hole + n, uint8_t(0)) == hole + n) {
        copied();
        report(1.0);
        return output;
    }
    if (sample) {
        // A sample mask that offers nothing outside the hole is as good as none.
        bool offers = false;
        for (int64_t i = 0; i < n && !offers; ++i) offers = sample[i] != 0 && hole[i] == 0;
        if (!offers) sample = nullptr;
    }
    const RectI region = chooseRegion(w, h, box, sample, hole, plan);
    // Refused before any level is allocated: the budget's margin never goes below 8,
    // so a large enough hole alone can pass what this computer holds.
    requireMemory(synthesisBytes(region, n));

    std::vector<std::unique_ptr<Level>> levels;
    // The finest level's colours are read only round the hole (its targets' patches)
    // when it has bytes: rows farther than two patch radii and one from the hole's box
    // are left without them unless a step needs them all.
    constexpr int64_t colourMargin = 2 * 3 + 1;
    levels.push_back(finestLevel(source, region, hole, sample, cancel, box.y - region.y - colourMargin,
                                 box.bottom() - region.y + colourMargin));
    Level& finest = *levels.front();
    auto held = [&] {
        return int64_t(std::count_if(levels.begin(), levels.end(), [](const auto& l) { return l != nullptr; }));
    };
    // With the memo of this hole's shape only the levels' pictures are made; without,
    // the analysis below makes a memo for the next synthesis.
    const bool remember = sample == nullptr && finest.n <= shapeMemoPixels;
    std::unique_ptr<ShapeMemo> memo = remember ? takeShapeMemo(finest) : nullptr;
    const bool shapeKnown = memo != nullptr;

    // The coarser levels' pictures follow from the finest alone, and each level's
    // centres and depth from its own planes, so all are made side by side; the
    // rule below then keeps the levels that making them one by one would.
    int r = 3;
    std::vector<std::unique_ptr<Level>> coarser;
    if (shapeKnown) {
        r = memo->r;
        // The levels the rules below kept last time, and only those.
        for (size_t k = 1; k < memo->levels.size(); ++k) levels.push_back(down(*levels.back(), cancel));
        for (size_t k = 0; k < memo->levels.size(); ++k) moveShape(memo->levels[k], *levels[k]);
    } else {
        Together analysis;
        analysis.run([&] {
            for (; r >= 1; --r) {
                findValid(finest, r, cancel);
                if (!finest.validList.empty()) break;
            }
        });
        analysis.run([&] { findInner(finest, cancel); });
        // A level's depth is at most half its hole's box across when the box plus
        // one pixel lies inside the level: no level past one that shallow is made.
        auto mayGoDeeper = [](const Level& l, RectI at) {
            const bool inside = at.x >= 1 && at.y >= 1 && at.right() < l.w && at.bottom() < l.h;
            return !inside || double(std::min(at.w, at.h) + 1) / 2.0 > 3.0;
        };
        // The hole's box in the level's own pixels.
        RectI at(box.x - region.x, box.y - region.y, box.w, box.h);
        const Level* last = &finest;
        while (mayGoDeeper(*last, at) && std::min(last->w, last->h) >= 40 && coarser.size() + 1 <= 11) {
            coarser.push_back(down(*last, cancel));
            Level* next = coarser.back().get();
            // Centres for the usual radius; see below for a smaller one.
            analysis.run([next, &cancel] { findValid(*next, 3, cancel); });
            analysis.run([next, &cancel] { findInner(*next, cancel); });
            at = RectI::ltrb(at.x / 2, at.y / 2, (at.right() - 1) / 2 + 1, (at.bottom() - 1) / 2 + 1);
            last = next;
        }
        analysis.wait();
    }
    if (!shapeKnown && r == 0) {
        // No patch fits anywhere: interpolate the hole from the pixels around it.
        coarser.clear();
        std::vector<float> weight(size_t(finest.n));
        bool known = false;
        for (int64_t i = 0; i < finest.n; ++i) {
            weight[size_t(i)] = finest.hole[size_t(i)] ? 0.0f : 1.0f;
            known = known || !finest.hole[size_t(i)];
        }
        if (!known) {
            copied();
            report(1.0);
            return output;
        }
        completeColours(finest, cancel);
        pushPull(finest.w, finest.h, finest.img.data(), weight.data(), cancel);
        if (watch) watch({finest, 0, 0, 0, held()});
        copied();
        compose(*output, source, hole, region, box, finest, cancel);
        report(1.0);
        return output;
    }
    // A coarser level's patch of radius r covers a finer one of radius r + 1 that
    // lies wholly where samples may be taken, so with the finest down to a smaller
    // radius no coarser level has a centre.
    if (r < 3) coarser.clear();
    for (auto& next : coarser) {
        if (!(levels.back()->maxInner > 3.0f) || next->validList.size() < 64 || next->maxInner < 1.0f) break;
        levels.push_back(std::move(next));
    }
    coarser.clear();
    if (!shapeKnown && remember) {
        memo = std::make_unique<ShapeMemo>();
        memo->w = finest.w;
        memo->h = finest.h;
        memo->r = r;
        memo->hole = finest.hole;
    }
    if (memo) memo->levels.resize(levels.size());
    // A level's shape planes go back to the memo once the level is done with.
    auto release = [&](int64_t L) {
        if (memo) keepShape(*levels[size_t(L)], memo->levels[size_t(L)]);
        levels[size_t(L)].reset();
    };

    const int64_t count = int64_t(levels.size());
    auto iterations = std::vector<int>(size_t(count));
    double total = 0.0;
    for (int64_t L = 0; L < count; ++L) {
        iterations[size_t(L)] = L == count - 1 ? plan.coarseIterations
                                : L == 0       ? plan.fineIterations
                                               : plan.middleIterations;
        total += double(iterations[size_t(L)] + 1) * estimateTargets(*levels[size_t(L)]);
    }
    double done = 0.0;
    auto advance = [&](double amount) {
        done += amount;
        report(std::min(done / total, 0.99));
    };

    // A level's targets, nearest centres, depth factors and field planes follow
    // from its own hole and centres alone, so they are made beside the synthesis
    // of the coarser levels, coarsest first (or were taken from the memo).
    Beside prepared(count, [&](int64_t item) {
        Level& level = *levels[size_t(count - 1 - item)];
        if (shapeKnown) return;
        findTargets(level, r, cancel);
        nearestValid(level, cancel);
        depthFactors(level, r, cancel);
        // The three planes are filled side by side; a failed allocation is thrown here.
        std::exception_ptr failed[3];
        par(3, cancel, 1, [&](int64_t plane) {
            try {
                if (plane == 0) level.nnf.assign(size_t(level.n), -1);
                else if (plane == 1) level.err.assign(size_t(level.n), 0.0f);
                else level.wt.assign(size_t(level.n), 0.0f);
            } catch (...) {
                failed[plane] = std::current_exception();
            }
        });
        for (const std::exception_ptr& f : failed)
            if (f) std::rethrow_exception(f);
    });

    copy();
    const uint64_t s = uint64_t(seed);
    for (int64_t L = count - 1; L >= 0; --L) {
        Level& level = *levels[size_t(L)];
        prepared.need(count - 1 - L);
        if (L == count - 1) {
            // The onion peel compares whole source patches in the colours.
            if (L == 0) completeColours(level, cancel);
            onionPeel(level, r, seedMix(s, 20973, uint64_t(L)), cancel);
            // Targets outside the hole start from a random valid centre.
            const uint64_t centres = level.validList.size();
            for (const int32_t p : level.targets)
                if (level.nnf[size_t(p)] < 0)
                    level.nnf[size_t(p)] = level.validList[seedMix(s, uint64_t(p), 659918) % centres];
        } else {
            upsample(*levels[size_t(L + 1)], level, seedMix(s, 2827, uint64_t(L)), cancel);
            release(L + 1);
            vote(level, r, cancel, false);
        }
        advance(estimateTargets(level));
        for (int k = 0; k < iterations[size_t(L)]; ++k) {
            patchMatch(level, r, plan.sweeps, seedMix(s, 977 * uint64_t(L) + 1, uint64_t(k)), cancel);
            vote(level, r, cancel, true);
            advance(double(level.targets.size()));
        }
        if (watch) {
            // What the tests look at is the whole level.
            if (L == 0) completeColours(level, cancel);
            watch({level, L, count, r, held()});
        }
    }

    if (plan.useGradientFinish) gradientFinish(finest, cancel);
    copying.wait();
    compose(*output, source, hole, region, box, finest, cancel);
    if (memo) {
        keepShape(finest, memo->levels[0]);
        keepShapeMemo(std::move(memo));
    }
    report(1.0);
    return output;
}

namespace {

void healCheckMasks(int64_t n, const std::vector<uint8_t>& hole, const std::vector<uint8_t>* sample) {
    if (int64_t(hole.size()) < n) throw HealError("The hole mask needs one byte per pixel.");
    if (sample && int64_t(sample->size()) < n) throw HealError("The sample mask needs one byte per pixel.");
}

} // namespace

std::shared_ptr<Bitmap32> fill(const Bitmap32& image, const std::vector<uint8_t>& hole,
                               const std::vector<uint8_t>* sample, int64_t seed, const CancelToken& cancel,
                               const std::function<void(double)>& progress) {
    const int64_t n = image.count();
    healCheckMasks(n, hole, sample);
    cancel.check();
    auto output = std::make_shared<Bitmap32>(image.w, image.h, Bitmap32::Unfilled{});
    if (n == 0) {
        if (progress) progress(1.0);
        return output;
    }
    std::shared_ptr<Bitmap32> result;
    runBound([&] {
        result = synthesize(image, std::move(output), hole.data(), sample ? sample->data() : nullptr, seed, cancel,
                            progress, fillPlan);
    });
    return result;
}

std::shared_ptr<Bitmap32> spot(const Bitmap32& image, const std::vector<uint8_t>& hole, int64_t seed,
                               const CancelToken& cancel) {
    const int64_t n = image.count();
    healCheckMasks(n, hole, nullptr);
    cancel.check();
    auto output = std::make_shared<Bitmap32>(image.w, image.h, Bitmap32::Unfilled{});
    if (n == 0) return output;
    std::shared_ptr<Bitmap32> result;
    runBound([&] { result = synthesize(image, std::move(output), hole.data(), nullptr, seed, cancel, {}, spotPlan); });
    return result;
}

} // namespace vintor::Heal
