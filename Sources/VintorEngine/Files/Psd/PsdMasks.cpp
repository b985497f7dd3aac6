#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor {

namespace {

// The most pixels one mask may cover.
constexpr int64_t masksMaxArea = 1'073'741'824;

bool masksOverArea(const RectI& r) { return !r.isEmpty() && r.w > masksMaxArea / r.h; }

// The value at index i of the mask's rectangle.
int masksInside(const PsdMaskData& m, int64_t i) {
    if (m.v) return i < m.v->count ? m.v->p[i] : 0;
    return m.fill >= 0 ? m.fill : m.def;
}

// Density lessens how much a mask hides.
int masksDense(int density, int v) { return 255 - Px::div255(density * (255 - v)); }

// Lessens how much the whole mask hides, by its density.
void masksThin(PsdMaskData& m, int density) {
    density = std::clamp(density, 0, 255);
    m.def = masksDense(density, m.def);
    if (m.fill >= 0) m.fill = masksDense(density, m.fill);
    if (m.v) {
        uint8_t* p = m.v->p;
        Psd::span(m.v->count, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) p[i] = uint8_t(masksDense(density, p[i]));
        });
    }
}

// One mask channel of the record, over rect with def outside it.
PsdMaskData masksRead(PsdLoader& loader, const PsdChannel& ch, const RectI& rect, int def) {
    PsdMaskData m;
    m.def = def;
    if (rect.w < 1 || rect.h < 1) return m;
    if (masksOverArea(rect)) throw PsdFail::tooLarge();
    if (ch.offset < 0 || ch.length < 0 || ch.offset > loader.r.len - ch.length) throw PsdFail::end();
    m.rect = rect;
    if (ch.length < 3) {
        // Nothing but hiding: kept as one value rather than a plane the file never paid for.
        m.fill = 0;
        return m;
    }
    loader.r.pos = ch.offset;
    int64_t code = loader.r.u16();
    bool inPart = false;
    m.v = Psd::channel(loader.r, loader.format(), code, ch.length - 2, rect.w, rect.h, false, &inPart);
    if (inPart) loader.readInPart = true;
    return m;
}

// Tiles of the plane that the rectangle covers, and those it covers only in part.
std::pair<int64_t, int64_t> masksTileCounts(const RectI& r) {
    if (r.isEmpty()) return {0, 0};
    auto first = [](int64_t v) { return v >> Tiles::shift; };
    int64_t tx0 = first(r.x), tx1 = first(r.right() - 1), ty0 = first(r.y), ty1 = first(r.bottom() - 1);
    auto whole = [](int64_t from, int64_t to) {
        int64_t a = (from + Tiles::low) >> Tiles::shift, b = to >> Tiles::shift;
        return std::max<int64_t>(0, b - a);
    };
    int64_t all = (tx1 - tx0 + 1) * (ty1 - ty0 + 1);
    return {all, all - whole(r.x, r.right()) * whole(r.y, r.bottom())};
}

// Writes the mask's values inside its rectangle as grey pixels.
void masksPaint(PsdLoader& loader, Tiles& tiles, const PsdMaskData& m) {
    const RectI& r = m.rect;
    const int64_t tileBytes = TileBuffer::area * 4;
    auto [all, partial] = masksTileCounts(r.intersect(Tiles::extent()));
    // A tile covered in part holds a box of that part, or the whole tile when the part is
    // more than half of it: at most twice the pixels, plus each tile's record.
    const int64_t held = std::min(all * tileBytes, 2 * r.intersect(Tiles::extent()).area() * 4 + all * 128);
    if (!m.v) {
        int value = Px::clamp(m.fill >= 0 ? m.fill : m.def);
        if (uint32_t(Px::gray(value)) == tiles.background()) return;
        // Whole tiles share one solid buffer; only the edges get their own.
        if (loader.charge) loader.charge(std::min(partial * tileBytes, held));
        tiles.fill(r, Px::gray(value));
        return;
    }
    const int64_t bandRows = std::min<int64_t>(r.h, Tiles::size);
    if (loader.charge) loader.charge(held + r.w * bandRows * 4);
    // One band of tile rows at a time, so no bitmap of the whole mask is made.
    int64_t y = r.y;
    while (y < r.bottom()) {
        int64_t next = std::min(r.bottom(), ((y >> Tiles::shift) + 1) << Tiles::shift);
        Bitmap32 band(r.w, next - y, Bitmap32::Unfilled{});
        const int64_t from = (y - r.y) * r.w;
        parallelFor(band.h, 8, [&](int64_t row) {
            uint32_t* out = band.row(row);
            const int64_t at = from + row * r.w;
            for (int64_t x = 0; x < r.w; ++x) out[x] = Px::gray(masksInside(m, at + x));
        });
        tiles.writeRect(r.x, y, band);
        y = next;
    }
}

// The step count of one curved segment of a figure, or none when it has no number.
std::optional<int64_t> masksSteps(const double* p0, const double* p1, const double* p2, const double* p3) {
    double sum = std::abs(p1[0] - p0[0]) + std::abs(p1[1] - p0[1]) + std::abs(p2[0] - p1[0]) +
                 std::abs(p2[1] - p1[1]) + std::abs(p3[0] - p2[0]) + std::abs(p3[1] - p2[1]);
    if (std::isnan(sum)) return std::nullopt;
    return int64_t(std::min(200.0, std::max(4.0, sum / 3)));
}

// Walks a closed figure: point(x, y) for every point flatten gives.
template <class Point>
void masksWalkFigure(const std::vector<std::vector<double>>& knots, Point&& point) {
    std::vector<const double*> k;
    for (const std::vector<double>& knot : knots)
        if (knot.size() >= 6) k.push_back(knot.data());
    for (size_t i = 0; i < k.size(); ++i) {
        const double* a = k[i];
        const double* b = k[(i + 1) % k.size()];
        point(a[2], a[3]);
        if (a[4] == a[2] && a[5] == a[3] && b[0] == b[2] && b[1] == b[3]) continue;
        const double* p0 = a + 2;
        const double* p1 = a + 4;
        const double* p2 = b;
        const double* p3 = b + 2;
        std::optional<int64_t> n = masksSteps(p0, p1, p2, p3);
        if (!n) continue;
        for (int64_t s = 1; s < *n; ++s) {
            double t = double(s) / double(*n);
            double u = 1 - t;
            double c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
            point(c0 * p0[0] + c1 * p1[0] + c2 * p2[0] + c3 * p3[0], c0 * p0[1] + c1 * p1[1] + c2 * p2[1] + c3 * p3[1]);
        }
    }
}

} // namespace

std::pair<std::shared_ptr<Tiles>, bool> PsdLoader::mask(const PsdRec& rec) {
    std::optional<PsdMaskData> user;
    std::optional<PsdMaskData> real;
    for (const PsdChannel& ch : rec.ch) {
        if (ch.id == -3 && rec.mask && rec.mask->hasReal) {
            real.reset();
            real = masksRead(*this, ch, rec.mask->realRect, rec.mask->realDefault);
        } else if (ch.id == -2 && rec.mask) {
            user.reset();
            user = masksRead(*this, ch, rec.mask->rect, rec.mask->def);
        }
    }
    const int flags = rec.mask ? rec.mask->flags : 0;
    const bool userOff = user && (flags & 2);

    const std::vector<uint8_t>* block = nullptr;
    if (auto it = rec.blocks.find("vmsk"); it != rec.blocks.end())
        block = &it->second;
    else if (auto it2 = rec.blocks.find("vsms"); it2 != rec.blocks.end())
        block = &it2->second;
    std::optional<PsdMaskData> vec;
    bool vecOff = false;
    if (block) {
        RectI area = RectI(rec.left, rec.top, rec.right - rec.left, rec.bottom - rec.top).unionWith(RectI(0, 0, w, h));
        vec = vector(*block, area, vecOff);
    }

    // A user mask rendered from other data is the vector mask drawn: the
    // vector mask's density thins it, and the user mask's own density then
    // belongs to the real mask, the pixels painted.
    const bool rendered = user && vec && (flags & 8);
    const int userDensity = rec.mask ? rec.mask->density : 255;
    const int vectorDensity = rec.mask ? rec.mask->vectorDensity : 255;
    if (user && (rendered ? vectorDensity : userDensity) <= 254)
        masksThin(*user, rendered ? vectorDensity : userDensity);
    if (real && rendered && userDensity <= 254) masksThin(*real, userDensity);
    // The vector mask's own density, stored with the user mask's parameters.
    if (vec && vectorDensity <= 254) masksThin(*vec, vectorDensity);
    if (rec.mask && rec.mask->feathered && (user || vec)) {
        warn.push_back("The mask of layer '" + rec.name + "' is feathered, which was left out: its edge is sharp here.");
        lost = true;
    }

    auto least = [](int a, int b) { return std::min(a, b); };
    auto product = [](int a, int b) { return Px::div255(a * b); };
    PsdMaskData result;
    bool on = true;
    if (user && real) {
        result = combine(*user, *real, least);
        on = !userOff;
        if (vec) lost = true;
    } else if (user && (!vec || (flags & 8))) {
        result = std::move(*user);
        on = !userOff;
    } else if (user && userOff == vecOff) {
        result = combine(*user, *vec, product);
        on = !userOff;
    } else if (user) {
        // One of the two is off and only the other is kept.
        result = userOff ? std::move(*vec) : std::move(*user);
        lost = true;
    } else if (!vec) {
        if (real) lost = true;
        return {nullptr, true};
    } else {
        result = std::move(*vec);
        on = !vecOff;
        if (real) lost = true;
    }

    auto tiles = std::make_shared<Tiles>(Px::gray(Px::clamp(result.def)));
    if (!result.rect.isEmpty()) masksPaint(*this, *tiles, result);
    return {tiles, on};
}

PsdMaskData PsdLoader::combine(const PsdMaskData& a, const PsdMaskData& b, const std::function<int(int, int)>& f) {
    PsdMaskData out;
    out.def = Px::clamp(f(a.def, b.def));
    RectI rect = b.rect.unionWith(a.rect);
    if (rect.isEmpty()) return out;
    if (masksOverArea(rect)) throw PsdFail::tooLarge();
    if (charge) charge(rect.area());
    out.rect = rect;
    out.v = std::make_shared<SharedBuffer<uint8_t>>(rect.area(), uint8_t(0));
    uint8_t* dst = out.v->p;
    parallelFor(rect.h, 8, [&](int64_t row) {
        const int64_t y = rect.y + row;
        uint8_t* line = dst + row * rect.w;
        for (int64_t i = 0; i < rect.w; ++i) {
            const int64_t x = rect.x + i;
            int va = a.rect.contains(x, y) ? masksInside(a, (y - a.rect.y) * a.rect.w + (x - a.rect.x)) : a.def;
            int vb = b.rect.contains(x, y) ? masksInside(b, (y - b.rect.y) * b.rect.w + (x - b.rect.x)) : b.def;
            line[i] = uint8_t(Px::clamp(f(va, vb)));
        }
    });
    return out;
}

std::vector<std::pair<double, double>> PsdLoader::flatten(const std::vector<std::vector<double>>& knots) {
    std::vector<std::pair<double, double>> points;
    points.reserve(size_t(flatSize(knots)));
    masksWalkFigure(knots, [&](double x, double y) { points.emplace_back(x, y); });
    return points;
}

int64_t PsdLoader::flatSize(const std::vector<std::vector<double>>& knots) {
    int64_t count = 0;
    std::vector<const double*> k;
    for (const std::vector<double>& knot : knots)
        if (knot.size() >= 6) k.push_back(knot.data());
    for (size_t i = 0; i < k.size(); ++i) {
        const double* a = k[i];
        const double* b = k[(i + 1) % k.size()];
        ++count;
        if (a[4] == a[2] && a[5] == a[3] && b[0] == b[2] && b[1] == b[3]) continue;
        if (std::optional<int64_t> n = masksSteps(a + 2, a + 4, b, b + 2)) count += *n - 1;
    }
    return count;
}

} // namespace vintor
