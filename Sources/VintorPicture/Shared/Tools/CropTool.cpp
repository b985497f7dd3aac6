#include "VintorPicture/Shared/Tools/CropTool.hpp"

#include "VintorEngine/Edit/DocOps.hpp"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace vintor {

namespace {

// Handles and presses measured in view points.
constexpr double handleReach = 11;
constexpr double dragStart = 4;
constexpr double smallestBox = 4;
constexpr double shortestLine = 8;

const ToolEntry& cropRow() {
    const ToolEntry* row = findTool("crop");
    if (!row) throw std::logic_error("The tool table has no crop tool.");
    return *row;
}

double viewDistance(CropPoint a, CropPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whole pixels, halves away from zero.
double wholePixel(double v) { return std::round(v); }

std::string trimmedField(const std::string& s) {
    const char* space = " \t\n\r\f\v";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::optional<double> fieldNumber(const std::string& field) {
    std::string s = trimmedField(field);
    std::replace(s.begin(), s.end(), ',', '.');
    if (!s.empty() && s.front() == '+') s.erase(s.begin());
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

std::optional<std::pair<double, double>> parseCropRatio(const std::string& width, const std::string& height) {
    const auto w = fieldNumber(width), h = fieldNumber(height);
    // Written so that NaN fails too.
    auto good = [](std::optional<double> v) { return v && *v >= 0.01 && *v <= 100; };
    if (!good(w) || !good(h)) return std::nullopt;
    return std::make_pair(*w, *h);
}

std::string formatCropRatio(double v) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

const std::array<CropTool::Ratio, 10> CropTool::ratios = {{
    {"Free", 0, 0},
    {"Original", -1, -1},
    {"1 : 1  Square", 1, 1},
    {"4 : 5", 4, 5},
    {"5 : 7", 5, 7},
    {"2 : 3", 2, 3},
    {"3 : 4", 3, 4},
    {"16 : 9", 16, 9},
    {"16 : 10", 16, 10},
    {"Custom\u2026", -2, -2},
}};

CropTool::CropTool() : CropTool(cropRow()) {}
CropTool::CropTool(const ToolEntry& row) : Tool(row) {}

CropView* CropTool::view() const { return dynamic_cast<CropView*>(host); }

void CropTool::redraw() const {
    if (host) host->redrawCanvas();
}

double CropTool::aspect() const {
    if (ratio < 0 || ratio >= int64_t(ratios.size())) return 0;
    const Ratio& entry = ratios[size_t(ratio)];
    if (entry.w == 0) return 0;
    if (entry.w == -2) return swap ? customH / customW : customW / customH;
    if (entry.w > 0) return swap ? entry.h / entry.w : entry.w / entry.h;
    if (!host) return 0;
    const Document& doc = host->document();
    return double(doc.width()) / double(std::max<int64_t>(doc.height(), 1));
}

void CropTool::fit(int64_t handle) {
    const double a = aspect();
    if (!(a > 0)) return;
    double W = std::abs(r - l), H = std::abs(b - t);
    const double q = W / std::max(H, 1e-6);
    if (handle == 3 || handle == 7) {
        H = W / a;
    } else if (handle == 1 || handle == 5) {
        W = a * H;
    } else if (a < q) {
        W = a * H;
    } else {
        H = W / a;
    }
    switch (handle) {
    case 0: l = r - W, t = b - H; break;
    case 2: r = l + W, t = b - H; break;
    case 4:
    case outside: r = l + W, b = t + H; break;
    case 6: l = r - W, b = t + H; break;
    case 1:
    case 5: {
        const double mid = (l + r) / 2;
        l = mid - W / 2, r = mid + W / 2;
        break;
    }
    case 3:
    case 7: {
        const double mid = (t + b) / 2;
        t = mid - H / 2, b = mid + H / 2;
        break;
    }
    default: break;
    }
}

void CropTool::setRatio(double w, double h) {
    // Written so that NaN becomes the floor too.
    customW = w >= 0.01 ? w : 0.01;
    customH = h >= 0.01 ? h : 0.01;
    ratio = customRatio;
    touched = true;
    fit(4);
    redraw();
}

void CropTool::chooseRatio(int64_t index) {
    if (index < 0 || index >= int64_t(ratios.size())) return;
    ratio = index;
    touched = true;
    fit(4);
    redraw();
}

void CropTool::reset() {
    if (!view()) return;
    const Document& doc = host->document();
    l = 0, t = 0, r = double(doc.width()), b = double(doc.height());
    touched = false;
    fit(4);
    redraw();
}

void CropTool::apply() {
    CropView* v = view();
    if (!v) return;
    Document& doc = host->document();
    const int64_t x = roundInt(std::min(l, r)), y = roundInt(std::min(t, b));
    const int64_t w = roundInt(std::max(l, r)) - x, h = roundInt(std::max(t, b)) - y;
    const RectI rect(x, y, w, h);
    if (w < 1 || h < 1 || rect == RectI(0, 0, doc.width(), doc.height())) {
        reset();
        return;
    }
    // In doubles: the product of two saturated sides would overflow.
    if (double(w) * double(h) > maxPixels) {
        v->toast("That canvas would be too big.", false);
        return;
    }
    touched = false;
    v->finishTool();
    DocOps::setCanvas(doc, rect, deleteOutside);
    doc.notifyResized();
    doc.invalidateAll();
    doc.notifyLayers();
    doc.notifySelection();
    host->commit("Crop");
    v->cropDone();
    reset();
}

std::array<CropPoint, 8> CropTool::handles() const {
    const double mx = (l + r) / 2, my = (t + b) / 2;
    std::array<CropPoint, 8> points = {{{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}}};
    if (const CropView* v = view())
        for (CropPoint& p : points) p = v->toView(p);
    return points;
}

int64_t CropTool::hit(CropPoint at) const {
    const CropView* v = view();
    if (!v) return outside;
    const auto points = handles();
    for (size_t i = 0; i < points.size(); ++i)
        if (viewDistance(points[i], at) < handleReach) return int64_t(i);
    const CropPoint d = v->toDoc(at);
    return d.x > l && d.x < r && d.y > t && d.y < b ? inside : outside;
}

void CropTool::down(const PointerInfo& p) {
    CropView* v = view();
    if (!v) return;
    const CropPoint at{p.x, p.y};
    if (straightening) {
        grab = straightenLine;
        lineFrom = lineTo = at;
        return;
    }
    if (!touched && r - l <= 0) reset();
    if (p.clickCount >= 2 && touched) {
        apply();
        return;
    }
    const CropPoint atView = v->toView(at);
    const int64_t g = hit(atView);
    // The initial whole-picture box is not moved by accident.
    grab = g == inside && !touched ? outside : g;
    from = at;
    fromView = atView;
    l0 = l, t0 = t, r0 = r, b0 = b;
    touched0 = touched;
}

void CropTool::move(const PointerInfo& p, bool pressed) {
    CropView* v = view();
    if (!v || !pressed || grab == none) return;
    if (grab == straightenLine) {
        lineTo = {p.x, p.y};
        redraw();
        return;
    }
    const CropPoint s{wholePixel(v->snapValue(p.x, true)), wholePixel(v->snapValue(p.y, false))};
    if (grab == outside) {
        if (viewDistance(v->toView({p.x, p.y}), fromView) < dragStart) return;
        touched = true;
        const CropPoint f{wholePixel(from.x), wholePixel(from.y)};
        double w = std::abs(s.x - f.x), h = std::abs(s.y - f.y);
        const double a = aspect();
        if (a > 0) {
            if (a < w / std::max(h, 1e-6))
                w = a * h;
            else
                h = w / a;
        }
        l = f.x <= s.x ? f.x : f.x - w;
        t = f.y <= s.y ? f.y : f.y - h;
        r = l + w, b = t + h;
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
    } else if (grab == inside) {
        touched = true;
        const double dx = wholePixel(p.x - from.x), dy = wholePixel(p.y - from.y);
        l = l0 + dx, r = r0 + dx, t = t0 + dy, b = b0 + dy;
    } else {
        touched = true;
        if (grab == 0 || grab == 6 || grab == 7) l = std::min(r0 - 1, s.x);
        if (grab == 2 || grab == 3 || grab == 4) r = std::max(l0 + 1, s.x);
        if (grab == 0 || grab == 1 || grab == 2) t = std::min(b0 - 1, s.y);
        if (grab == 4 || grab == 5 || grab == 6) b = std::max(t0 + 1, s.y);
        fit(grab);
    }
    redraw();
}

void CropTool::up(const PointerInfo& p) {
    CropView* v = view();
    if (!v) return;
    if (grab == straightenLine) {
        grab = none;
        lineTo = {p.x, p.y};
        straightening = false;
        if (viewDistance(v->toView(lineFrom), v->toView(lineTo)) >= shortestLine) {
            const double degrees = std::atan2(lineTo.y - lineFrom.y, lineTo.x - lineFrom.x) * 180 / std::numbers::pi;
            v->straighten(degrees, contentAware, deleteOutside);
        }
        v->rebuildOptions();
        reset();
        return;
    }
    if (grab == outside) {
        // A mere click outside the box changes nothing.
        const double scale = v->viewScale();
        if ((r - l) * scale < smallestBox || (b - t) * scale < smallestBox) {
            l = l0, t = t0, r = r0, b = b0;
            touched = touched0;
        }
    }
    grab = none;
    if (r - l < 1 || b - t < 1) reset();
    redraw();
}

void CropTool::finish() {
    touched = false;
    grab = none;
}

void CropTool::deactivate() {
    finish();
    redraw();
}

bool CropTool::keyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        apply();
        return true;
    }
    if (key == Qt::Key_Escape && touched) {
        reset();
        return true;
    }
    return false;
}

std::optional<CropOverlay> CropTool::draw(const RectD& drawingRect) {
    CropView* v = view();
    if (!v) return std::nullopt;
    if (r - l <= 0) reset();
    CropOverlay o;
    const CropPoint lt = v->toView({l, t}), rb = v->toView({r, b});
    o.box = {std::min(lt.x, rb.x), std::min(lt.y, rb.y), std::abs(rb.x - lt.x), std::abs(rb.y - lt.y)};
    o.surround = drawingRect;
    const RectD& box = o.box;
    for (int i = 0; i < 2; ++i) {
        const double x = box.x + box.w * (i + 1) / 3, y = box.y + box.h * (i + 1) / 3;
        o.thirds[size_t(i)] = {{x, box.y}, {x, box.y + box.h}};
        o.thirds[size_t(i + 2)] = {{box.x, y}, {box.x + box.w, y}};
    }
    const auto points = handles();
    const double half = CropOverlay::handleSize / 2;
    for (size_t i = 0; i < points.size(); ++i)
        o.handles[i] = {points[i].x - half, points[i].y - half, CropOverlay::handleSize, CropOverlay::handleSize};
    if (grab == straightenLine) o.line = std::make_pair(v->toView(lineFrom), v->toView(lineTo));
    return o;
}

} // namespace vintor
