#include "VintorEngine/Align/Align.hpp"

namespace vintor::Align {

// Being built.
std::optional<Projection> projection(int64_t) { return std::nullopt; }
Move translation(double tx, double ty) { return {1, 0, tx, 0, 1, ty, 0, 0, 1}; }
Move mul(const Move& a, const Move&) { return a; }
std::optional<Move> invert(const Move&) { return std::nullopt; }
Point apply(const Move&, Point p) { return p; }
Matrix4x4 toMatrix(const Move&) { return {}; }
std::optional<Move> fit(Projection, const std::vector<Point>&, const std::vector<Point>&) { return std::nullopt; }
std::optional<std::vector<double>> solveLinear(std::vector<std::vector<double>>, int64_t) { return std::nullopt; }
Ransac ransac(Projection, const std::vector<Point>&, const std::vector<Point>&, double, double, double, int64_t) {
    return {};
}
bool implausible(const Move&, double, double) { return true; }
double spread(const Move&, double, double) { return 0; }
Solved solve(const std::vector<std::shared_ptr<const Bitmap32>>&, Projection, const CancelToken&,
             const std::function<void(double)>&) {
    return {};
}

} // namespace vintor::Align
