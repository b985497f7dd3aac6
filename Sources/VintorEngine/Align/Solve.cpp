/*
 * Works out where each picture of a stack lies relative to one of them, as 3 x 3 moves held row by
 * row. solve turns every picture into a grey plane with features side by side, then solveFound has
 * linkPairs match and fit each pair, reference pick the best-connected picture and place chain the
 * links outward from it. Each pair's fit runs through ransac, which calls fit on small samples and
 * discards implausible results. The link table must be complete before the reference is chosen,
 * since that choice sums its weights. Sampling is seeded from the pair's indices, so thread order
 * does not change a fit.
 */
#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Align/Placement.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace vintor::Align {

// The 3 x 3 toolkit

std::optional<Projection> projection(int64_t rawValue) {
    // Checked before the cast, so that a number outside 0 to 3 cannot become a Projection that the
    // switches below have no case for.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return Projection(rawValue);
}

// The top two rows hold the linear part with the shift in their last column; a bottom row of 0, 0,
// 1 makes the divisor in apply 1.
Move translation(double tx, double ty) { return {1, 0, tx, 0, 1, ty, 0, 0, 1}; }

// The product acts with b first, then a: if b doubles and a shifts x by 10, x = 3 becomes 16.
// Swapping the arguments would give 26, so callers must keep the order.
Move mul(const Move& a, const Move& b) {
    Move c{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k)
            c[r * 3 + k] = a[r * 3] * b[k] + a[r * 3 + 1] * b[3 + k] + a[r * 3 + 2] * b[6 + k];
    return c;
}

// Inverts by cofactors: c0, c1 and c2 belong to the first row and also give the determinant. A
// move that flattens the plane has a determinant near 0 and no inverse.
std::optional<Move> invert(const Move& m) {
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    // Written so that a determinant that is not a number fails too.
    if (!(std::fabs(det) >= 1e-15) || !std::isfinite(det)) return std::nullopt;
    // The cofactors already transposed, which is why c0, c1 and c2 stand in the first column
    // rather than the first row.
    const Move adjugate{c0,
                        m[2] * m[7] - m[1] * m[8],
                        m[1] * m[5] - m[2] * m[4],
                        c1,
                        m[0] * m[8] - m[2] * m[6],
                        m[2] * m[3] - m[0] * m[5],
                        c2,
                        m[1] * m[6] - m[0] * m[7],
                        m[0] * m[4] - m[1] * m[3]};
    Move inverse{};
    for (size_t k = 0; k < 9; ++k) inverse[k] = adjugate[k] / det;
    return inverse;
}

// Points are columns (x, y, 1), divided by the third coordinate afterwards: with m[6] = 0.001 and
// the rest as identity, x = 1000 gives q = 2 and lands at 500. Where q is 0 the result is infinite
// or not a number, which callers have to test for.
Point apply(const Move& m, Point p) {
    const double q = m[6] * p.x + m[7] * p.y + m[8];
    return {(m[0] * p.x + m[1] * p.y + m[2]) / q, (m[3] * p.x + m[4] * p.y + m[5]) / q};
}

// Transposes the move, because the target multiplies row vectors: the shift goes to m41 and m42
// and the perspective terms to m14 and m24. Dividing by m[8] first makes m44 exactly 1 without
// changing what the move does; m[8] must not be 0.
Matrix4x4 toMatrix(const Move& m) {
    const double d = m[8];
    Matrix4x4 t;
    t.m11 = m[0] / d, t.m12 = m[3] / d, t.m14 = m[6] / d;
    t.m21 = m[1] / d, t.m22 = m[4] / d, t.m24 = m[7] / d;
    t.m33 = 1;
    t.m41 = m[2] / d, t.m42 = m[5] / d, t.m44 = 1;
    return t;
}

// Tells whether a move is, within shiftTolerance, a plain shift of this picture. The centre's
// displacement is the candidate and every corner must share it, so a slight turn or scaling shows
// up where it is largest. A displacement of (3.4, -2.5) comes back as (3, -3).
std::optional<Shift> wholeShift(const Move& m, double width, double height) {
    const Point centre = apply(m, {width / 2, height / 2});
    const double dx = centre.x - width / 2, dy = centre.y - height / 2;
    for (const Point corner : {Point{0, 0}, Point{width, 0}, Point{width, height}, Point{0, height}}) {
        const Point p = apply(m, corner);
        // Written so that a corner or a centre that is not a number fails too.
        if (!(std::fabs(p.x - corner.x - dx) <= shiftTolerance && std::fabs(p.y - corner.y - dy) <= shiftTolerance))
            return std::nullopt;
    }
    // Halves away from zero, as Reposition's shifts.
    return Shift{toInt(std::round(dx)), toInt(std::round(dy))};
}

// Fitting

std::optional<std::vector<double>> solveLinear(std::vector<std::vector<double>> augmented, int64_t n) {
    // Each of the first n rows holds n coefficients and then the right-hand side in column n; a
    // shorter table is refused before it is indexed.
    if (n < 0 || int64_t(augmented.size()) < n) return std::nullopt;
    const auto un = size_t(n);
    for (size_t r = 0; r < un; ++r)
        if (augmented[r].size() < un + 1) return std::nullopt;
    // Gauss-Jordan elimination in place, on the function's own copy. Every column is cleared above
    // the pivot as well as below, so no back substitution is needed.
    auto& a = augmented;
    for (size_t c = 0; c < un; ++c) {
        // The largest remaining entry of the column becomes the pivot, which keeps rounding errors
        // small and avoids dividing by a 0 that a row swap would cure.
        size_t p = c;
        for (size_t r = c + 1; r < un; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // Written so that a pivot that is not a number fails too.
        if (!(std::fabs(a[p][c]) >= 1e-12)) return std::nullopt;
        std::swap(a[c], a[p]);
        for (size_t r = 0; r < un; ++r) {
            if (r == c) continue;
            const double factor = a[r][c] / a[c][c];
            if (factor == 0) continue;
            // Starts at column c because the pivot row's earlier columns are already eliminated,
            // and runs through un so that the right-hand side follows.
            for (size_t k = c; k <= un; ++k) a[r][k] -= factor * a[c][k];
        }
    }
    // Only the diagonal is left, so each unknown is one division.
    std::vector<double> x(un);
    for (size_t k = 0; k < un; ++k) x[k] = a[k][un] / a[k][k];
    return x;
}

namespace {

// An empty list would divide 0 by 0; the fits check their point counts before calling.
Point meanPoint(const std::vector<Point>& points) {
    Point c;
    for (const Point& p : points) c.x += p.x, c.y += p.y;
    const auto n = double(points.size());
    return {c.x / n, c.y / n};
}

// Least-squares similarity: turn, even scaling and shift, with no mirroring, since the matrix has
// the form p, -q, q, p. Carrying (0, 0) and (2, 0) to (0, 0) and (0, 4) gives p = 0 and q = 2, a
// quarter turn at double size.
std::optional<Move> fitCollage(const std::vector<Point>& from, const std::vector<Point>& to) {
    if (from.size() < 2) return std::nullopt;
    const Point ca = meanPoint(from), cb = meanPoint(to);
    double s = 0, p = 0, q = 0;
    for (size_t k = 0; k < from.size(); ++k) {
        const double dx = from[k].x - ca.x, dy = from[k].y - ca.y;
        const double bx = to[k].x - cb.x, by = to[k].y - cb.y;
        s += dx * dx + dy * dy;
        p += dx * bx + dy * by;
        q += dx * by - dy * bx;
    }
    // s is the spread of the source points about their mean; when they coincide, neither turn nor
    // scale can be told and the division below would blow up.
    if (s < 1e-9) return std::nullopt;
    p /= s;
    q /= s;
    // The shift is whatever remains to carry the mean of from exactly onto the mean of to.
    return Move{p, -q, cb.x - (p * ca.x - q * ca.y), q, p, cb.y - (q * ca.x + p * ca.y), 0, 0, 1};
}

std::optional<Move> fitReposition(const std::vector<Point>& from, const std::vector<Point>& to) {
    if (from.empty()) return std::nullopt;
    double dx = 0, dy = 0;
    // The least-squares shift is the mean offset: offsets of 2 and 3 average 2.5 and round to 3.
    for (size_t k = 0; k < from.size(); ++k) dx += to[k].x - from[k].x, dy += to[k].y - from[k].y;
    const auto n = double(from.size());
    // Whole pixels, halves away from zero.
    return translation(std::round(dx / n), std::round(dy / n));
}

// A similarity that brings a point list to its mean at the origin and a mean
// distance of √2 from it, and its inverse: keeps the normal equations well conditioned.
struct Normalising {
    Move t;
    Move inv;
};

Normalising normalising(const std::vector<Point>& points) {
    const Point m = meanPoint(points);
    double d = 0;
    for (const Point& p : points) d += std::hypot(p.x - m.x, p.y - m.y);
    d /= double(points.size());
    // Points that all coincide have no mean distance to scale by; a scale of 1 leaves t and inv
    // finite, and the solver then rejects the fit by its pivot.
    const double s = d < 1e-9 ? 1 : std::sqrt(2.0) / d;
    return {{s, 0, -s * m.x, 0, s, -s * m.y, 0, 0, 1}, {1 / s, 0, m.x, 0, 1 / s, m.y, 0, 0, 1}};
}

// Least squares for the eight free entries, the ninth fixed at 1. Solving happens between
// normalised points, so the answer has to be carried back to picture pixels at the end.
std::optional<Move> fitPerspective(const std::vector<Point>& from, const std::vector<Point>& to) {
    if (from.size() < 4) return std::nullopt;
    const Normalising nf = normalising(from), nt = normalising(to);
    std::vector<std::vector<double>> normal(8, std::vector<double>(9, 0.0));
    for (size_t k = 0; k < from.size(); ++k) {
        const Point a = apply(nf.t, from[k]), b = apply(nt.t, to[k]);
        const double x = a.x, y = a.y, u = b.x, v = b.y;
        // Each match gives two equations linear in the unknowns, from multiplying u = (ax + by +
        // c) / (gx + hy + 1) out by its divisor, and likewise for v. The last entry is the
        // right-hand side.
        const double row1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double row2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        // Sums the normal equations directly, so the system stays 8 x 9 however many matches there
        // are.
        for (size_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 9; ++c) normal[r][c] += row1[r] * row1[c] + row2[r] * row2[c];
    }
    const auto h = solveLinear(std::move(normal), 8);
    if (!h) return std::nullopt;
    const auto& v = *h;
    const Move fitted{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], 1};
    // Read from the right: normalise the source point, apply the fit, undo the normalising of the
    // target. The product's last entry need not be 1.
    return mul(nt.inv, mul(fitted, nf.t));
}

} // namespace

std::optional<Move> fit(Projection projection, const std::vector<Point>& from, const std::vector<Point>& to) {
    // The fits below index both lists by the same k, so lists of different lengths must stop here.
    if (from.size() != to.size()) return std::nullopt;
    switch (projection) {
    case Projection::collage: return fitCollage(from, to);
    case Projection::reposition: return fitReposition(from, to);
    case Projection::auto_:
    case Projection::perspective: return fitPerspective(from, to);
    }
    return std::nullopt;
}

// Plausibility

namespace {

// The corners in order round the picture, each with the divisor apply used for it. The divisor is
// kept because a negative one still yields a finite point that looks ordinary.
struct MappedCorners {
    Point p[4];
    double q[4];
};

MappedCorners mappedCorners(const Move& m, double w, double h) {
    const Point corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    MappedCorners c;
    for (size_t k = 0; k < 4; ++k) {
        c.p[k] = apply(m, corners[k]);
        c.q[k] = m[6] * corners[k].x + m[7] * corners[k].y + m[8];
    }
    return c;
}

bool finitePoint(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

// Refuses a move that puts a corner behind the view, mirrors the picture, changes its area more
// than fourfold either way, or folds it out of a convex shape.
bool implausible(const Move& m, double width, double height) {
    const MappedCorners c = mappedCorners(m, width, height);
    for (size_t k = 0; k < 4; ++k) {
        if (!finitePoint(c.p[k])) return true;
        // A corner behind the view.
        if (!(c.q[k] > 0)) return true;
    }
    // Shoelace sum: twice the signed area of the mapped outline, positive when the corners keep
    // their order round the picture.
    double twice = 0;
    for (size_t k = 0; k < 4; ++k) {
        const Point& a = c.p[k];
        const Point& b = c.p[(k + 1) % 4];
        twice += a.x * b.y - b.x * a.y;
    }
    // Mirrored pictures have a negative area; a picture without area has no ratio at all.
    const double ratio = twice / 2 / (width * height);
    // Halving both sides gives 0.25 and is still accepted; a scale of 0.4 gives 0.16 and is
    // refused. Infinite and undefined ratios fail as well.
    if (!(ratio >= 0.25 && ratio <= 4)) return true;
    // A convex outline turns the same way at every corner. A cross product of 0 means three
    // corners in line, and a change of sign means a dent or a crossing.
    int sign = 0;
    for (size_t k = 0; k < 4; ++k) {
        const Point& before = c.p[(k + 3) % 4];
        const Point& at = c.p[k];
        const Point& after = c.p[(k + 1) % 4];
        const double cross = (at.x - before.x) * (after.y - at.y) - (at.y - before.y) * (after.x - at.x);
        if (!(cross != 0)) return true;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return true;
        sign = s;
    }
    return false;
}

// The mapped picture's bounding box measured in its own sizes, the larger of the two directions. A
// long thin smear can pass the area test of implausible and still be caught here.
double spread(const Move& m, double width, double height) {
    const MappedCorners c = mappedCorners(m, width, height);
    double left = c.p[0].x, right = left, top = c.p[0].y, bottom = top;
    for (const Point& p : c.p) {
        if (!finitePoint(p)) return std::numeric_limits<double>::infinity();
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return std::max((right - left) / std::max(width, 1.0), (bottom - top) / std::max(height, 1.0));
}

// The robust estimate

namespace {

// If half the matches are right, a sample of four is wholly right about once in 16 draws, so 800
// rounds give about 50 good samples.
constexpr int ransacIterations = 800;

// The fewest matches that fix the model, at two equations each: a shift has 2 unknowns, a
// similarity 4, a perspective 8. Smaller samples are likelier to contain no wrong match.
size_t sampleSize(Projection projection) {
    switch (projection) {
    case Projection::reposition: return 1;
    case Projection::collage: return 2;
    case Projection::auto_:
    case Projection::perspective: return 4;
    }
    return 4;
}

// The seeded source of samples, so the same pictures always give the same moves.
class Xorshift {
public:
    // The lowest bit is forced on because a state of 0 would stay 0 through every shift and
    // exclusive or.
    explicit Xorshift(int64_t seed) : state((uint64_t(seed) * 0x9E3779B97F4A7C15ull) | 1) {}
    size_t below(size_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return size_t(state % n);
    }

private:
    uint64_t state;
};

} // namespace

// Fits many minimal samples, keeps the model that the most matches agree with, then refits it to
// all of those. width and height are those of the picture the from points lie in, for the
// plausibility test.
Ransac ransac(Projection projection, const std::vector<Point>& from, const std::vector<Point>& to, double distance,
              double width, double height, int64_t seed) {
    const size_t n = from.size();
    if (n != to.size() || n <= 5) return {};
    // A full projective fit can fold or blow up a picture; the other models cannot fold it.
    const bool checked = projection == Projection::perspective || projection == Projection::auto_;
    auto usable = [&](const std::optional<Move>& m) { return m && !(checked && implausible(*m, width, height)); };
    const double limit = distance * distance;
    // Into `in`, reused so that 800 rounds do not allocate 800 lists.
    std::vector<size_t> in;
    // A match counts when its mapped point lands within distance, compared squared to save the
    // root. A point that maps to no number fails the comparison and is left out.
    auto inliersOf = [&](const Move& m) {
        in.clear();
        for (size_t k = 0; k < n; ++k) {
            const Point p = apply(m, from[k]);
            const double dx = p.x - to[k].x, dy = p.y - to[k].y;
            if (dx * dx + dy * dy <= limit) in.push_back(k);
        }
    };

    Xorshift random(seed);
    const size_t size = sampleSize(projection);
    std::vector<size_t> sample;
    std::vector<Point> a(size), b(size);
    std::optional<Move> best;
    std::vector<size_t> bestInliers;
    for (int round = 0; round < ransacIterations; ++round) {
        sample.clear();
        // Draws distinct indices by drawing again on a repeat. This ends because n is at least 6
        // here and a sample takes at most 4.
        while (sample.size() < size) {
            const size_t k = random.below(n);
            if (std::find(sample.begin(), sample.end(), k) == sample.end()) sample.push_back(k);
        }
        for (size_t k = 0; k < size; ++k) a[k] = from[sample[k]], b[k] = to[sample[k]];
        const auto m = fit(projection, a, b);
        if (!usable(m)) continue;
        inliersOf(*m);
        // Only strictly more inliers replace the best, so the earliest of equals stays. The swap
        // hands the old list back to be cleared and reused.
        if (!best || in.size() > bestInliers.size()) best = m, std::swap(bestInliers, in);
    }
    if (!best) return {};

    // A minimal sample carries the noise of its few points; fitting all inliers averages it out
    // and may gather more. A tie goes to the refit for that reason, and a refit that loses inliers
    // is dropped.
    for (int refinement = 0; refinement < 2; ++refinement) {
        std::vector<Point> a2, b2;
        for (size_t k : bestInliers) a2.push_back(from[k]), b2.push_back(to[k]);
        const auto m = fit(projection, a2, b2);
        if (!usable(m)) break;
        inliersOf(*m);
        if (in.size() >= bestInliers.size()) best = m, std::swap(bestInliers, in);
    }
    return {best, int64_t(bestInliers.size())};
}

// Links and placement

Links::Links(int64_t count)
    : n(count), moves(size_t(count * count)), weights(size_t(count * count), 0) {}

// The inverse is found before anything is written, so a failure leaves both directions as they
// were.
bool Links::link(int64_t i, int64_t j, const Move& m, int64_t inliers) {
    const auto back = invert(m);
    if (!back) return false;
    moves[size_t(i * n + j)] = m;
    moves[size_t(j * n + i)] = *back;
    weights[size_t(i * n + j)] = weights[size_t(j * n + i)] = inliers;
    return true;
}

// Only the weights are cleared; the moves stay behind, harmless because place reads a move only
// where the weight is above 0.
void Links::unlink(int64_t i, int64_t j) { weights[size_t(i * n + j)] = weights[size_t(j * n + i)] = 0; }

std::optional<Ransac> pairFit(Projection requested, const std::vector<Point>& from, const std::vector<Point>& to,
                              double distance, Extent fromPicture, int64_t seed) {
    // ransac may return a model with few followers; exactly 12 inliers is the least that passes
    // here.
    auto linked = [&](Projection p) -> std::optional<Ransac> {
        Ransac r = ransac(p, from, to, distance, fromPicture.w, fromPicture.h, seed);
        if (r.model && r.inliers >= leastInliers) return r;
        return std::nullopt;
    };
    const Projection fitting = requested == Projection::auto_ ? Projection::perspective : requested;
    if (auto r = linked(fitting)) return r;
    if (requested == Projection::auto_) return linked(Projection::collage);
    return std::nullopt;
}

int64_t reference(const Links& links) {
    // Starting below 0 lets picture 0 win even when nothing is linked.
    int64_t best = 0, bestSum = -1;
    for (int64_t i = 0; i < links.n; ++i) {
        int64_t sum = 0;
        for (int64_t j = 0; j < links.n; ++j) sum += links.weight(i, j);
        if (sum > bestSum) best = i, bestSum = sum;
    }
    return best;
}

// Grows a tree from the reference, each turn taking the strongest link from a placed picture to an
// unplaced one. links is a copy because refused links are struck from it. Each turn places a
// picture, removes a link or returns, so the loop ends.
std::optional<std::vector<std::optional<Move>>> place(Links links, int64_t reference,
                                                      const std::vector<Extent>& pictures, Projection requested) {
    const int64_t n = links.n;
    std::vector<std::optional<Move>> moves(static_cast<size_t>(n));
    // An index out of range or too few extents gives a list with nothing placed, not none, so
    // solveFound does not take it for a refusal.
    if (reference < 0 || reference >= n || int64_t(pictures.size()) < n) return moves;
    moves[size_t(reference)] = identity;
    for (;;) {
        int64_t bi = -1, bj = -1, bw = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (!moves[size_t(i)]) continue;
            for (int64_t j = 0; j < n; ++j)
                if (!moves[size_t(j)] && links.weight(i, j) > bw) bi = i, bj = j, bw = links.weight(i, j);
        }
        if (bi < 0) return moves;
        // bj goes into bi, then into the reference: with bi shifted by (100, 0) and bj by (20, 5)
        // within bi, bj lands at (120, 5).
        const Move candidate = mul(*moves[size_t(bi)], *links.moves[size_t(bi * n + bj)]);
        const Extent e = pictures[size_t(bj)];
        // Reposition links are plain shifts, which cannot distort a picture, so they skip the
        // checks. The others are judged after chaining, since small errors multiply along the way.
        if (requested == Projection::reposition ||
            (!implausible(candidate, e.w, e.h) && spread(candidate, e.w, e.h) <= widestSpread)) {
            moves[size_t(bj)] = candidate;
        } else if (requested == Projection::auto_) {
            return std::nullopt;
        } else {
            // Just this link is given up; the picture may still be reached through another one.
            links.unlink(bi, bj);
        }
    }
}

// Solving a stack

namespace {

constexpr int64_t solvingSide = 900;
// The limit on features per picture. Divided over the 64 grid cells it lets each cell keep at most
// 14.
constexpr int64_t solvingFeatures = 900;
// Progress: finding features takes the first 0.3, the pairs share the rest.
constexpr double featuresDone = 0.3;
// Adds up to 1 with featuresDone, so the last fitted pair brings progress to its end.
constexpr double pairsShare = 0.7;

// The matched features of one side of the pairs, in the picture's own pixels.
std::vector<Point> matchedPoints(const std::vector<Match>& matches, int64_t Match::*side, const Found& picture) {
    std::vector<Point> points;
    points.reserve(matches.size());
    for (const Match& m : matches) {
        // side picks Match::a or Match::b. Features lie on the reduced plane, so at a scale of
        // 0.25 an x of 30 is pixel 120 of the picture.
        const Feature& f = picture.features[size_t(m.*side)];
        points.push_back({f.x / picture.scale, f.y / picture.scale});
    }
    return points;
}

Links linkPairs(const std::vector<Found>& pictures, Projection requested, const CancelToken& cancel,
                const std::function<void(double)>& progress) {
    const auto n = int64_t(pictures.size());
    Links links(n);
    const int64_t pairs = std::max<int64_t>(1, n * (n - 1) / 2);
    std::vector<std::pair<int64_t, int64_t>> order;
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j) order.emplace_back(i, j);
    // Each pair's fit depends on its own two pictures alone, so pairs are fitted side by
    // side, a batch at a time so that cancelling still comes between them; they are
    // linked, and their progress told, in the order they were listed.
    std::vector<std::optional<Ransac>> fits(order.size());
    // Two pairs per processor keep the workers busy while cancelling waits for one batch at most.
    const int64_t batch = std::max<int64_t>(1, 2 * platform::activeProcessorCount());
    std::vector<std::pair<int64_t, int64_t>> unmatched;
    for (int64_t first = 0; first < int64_t(order.size()); first += batch) {
        cancel.check();
        const int64_t last = std::min<int64_t>(first + batch, int64_t(order.size()));
        parallelFor(last - first, 1, [&](int64_t k) {
            const auto [i, j] = order[size_t(first + k)];
            const Found& into = pictures[size_t(i)];
            const Found& moved = pictures[size_t(j)];
            // moved comes first, so Match::a indexes picture j and Match::b picture i. The fit
            // then carries j into i, the direction Links stores at i * n + j.
            const std::vector<Match> matches = match(moved.features, into.features);
            // 3 pixels of the reduced pictures, in full-resolution pixels.
            const double distance = 3 / std::min(into.scale, moved.scale);
            // Each task writes only its own element, so no lock is needed. The seed comes from i
            // and j, 18 for the pair 0 and 1, not from the order in which threads run.
            fits[size_t(first + k)] =
                pairFit(requested, matchedPoints(matches, &Match::a, moved), matchedPoints(matches, &Match::b, into),
                        distance, moved.extent, 31 * i + 17 + j);
        });
        for (int64_t k = first; k < last; ++k) {
            const auto [i, j] = order[size_t(k)];
            const std::optional<Ransac>& fitted = fits[size_t(k)];
            // A fit whose move has no inverse counts as unmatched too, and gets its chance by
            // correlation.
            if (!fitted || !links.link(i, j, *fitted->model, fitted->inliers)) unmatched.emplace_back(i, j);
            if (progress) progress(featuresDone + pairsShare * double(k + 1) / double(pairs));
        }
    }
    // Fine or faint texture leaves no features to match, though the pictures may
    // still overlap. Correlation is slow, so it is tried only for pairs that the
    // links so far leave apart: pictures that do not overlap cost nothing more
    // once features have joined them through others.
    std::vector<int64_t> group(static_cast<size_t>(n));
    // Each picture starts as its own group; a group is named by the entry that points to itself.
    for (int64_t i = 0; i < n; ++i) group[size_t(i)] = i;
    const auto top = [&group](int64_t i) {
        while (group[size_t(i)] != i) i = group[size_t(i)] = group[size_t(group[size_t(i)])];
        return i;
    };
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = i + 1; j < n; ++j)
            if (links.weight(i, j) > 0) group[size_t(top(j))] = top(i);
    // The groups are asked again for every pair because each new link merges two: if 0-1 and 0-2
    // succeed, 1-2 is skipped.
    for (const auto& [i, j] : unmatched) {
        cancel.check();
        if (top(i) == top(j)) continue;
        const auto shift = correlatedShift(pictures[size_t(i)], pictures[size_t(j)]);
        if (shift && links.link(i, j, translation(double(shift->x), double(shift->y)), correlationWeight))
            group[size_t(top(j))] = top(i);
    }
    return links;
}

} // namespace

Solved solveFound(const std::vector<Found>& pictures, Projection projection, const CancelToken& cancel,
                  const std::function<void(double)>& progress) {
    if (pictures.empty()) return {};
    std::vector<Extent> extents;
    for (const Found& f : pictures) extents.push_back(f.extent);
    // A refused auto_ placement solves the whole stack again as collage; the
    // features would come out the same, so they are not found again.
    for (Projection requested = projection;; requested = Projection::collage) {
        if (progress) progress(featuresDone);
        const Links links = linkPairs(pictures, requested, cancel, progress);
        const int64_t ref = reference(links);
        // place returns none only for auto_, and the second round asks for collage, so there are
        // at most two rounds. Progress falls back to featuresDone for the second.
        if (auto moves = place(links, ref, extents, requested)) return {std::move(*moves), ref};
    }
}

Solved solve(const std::vector<std::shared_ptr<const Bitmap32>>& pictures, Projection projection,
             const CancelToken& cancel, const std::function<void(double)>& progress) {
    const auto n = int64_t(pictures.size());
    std::vector<Found> found(static_cast<size_t>(n));
    std::mutex stored;
    parallelFor(n, 1, [&](int64_t i) {
        // A missing picture has no features and so is never placed.
        const Bitmap32* picture = pictures[size_t(i)].get();
        if (!picture) return;
        Grey plane = grey(*picture, solvingSide);
        // Braces evaluate from left to right, so the features and the scale are read from plane
        // before it is moved into the last member. Reordering Found's members would break this.
        Found f{features(plane.g, plane.w, plane.h, solvingFeatures), plane.scale,
                {double(picture->w), double(picture->h)}, pictures[size_t(i)], std::move(plane)};
        // Taken only for the store, so the slow reduction and feature search still run side by
        // side.
        const std::lock_guard lock(stored);
        found[size_t(i)] = std::move(f);
    });
    return solveFound(found, projection, cancel, progress);
}

} // namespace vintor::Align
