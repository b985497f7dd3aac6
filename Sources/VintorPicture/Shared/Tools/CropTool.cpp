/*
 * Keeps one crop box in document pixels and turns presses, drags, keys and option clicks into
 * changes of it. A press in down() stores the grabbed part and a copy of the box, move() works the
 * new box out from those press values, and up() keeps the result or puts the copy back. Handle
 * drags and ratio changes end in fitBox(), which restores the aspect. apply() rounds the box to
 * whole pixels, sets the canvas, commits the step and resets for the new size. A straightening
 * drag runs through the same three calls but touches the box only at its end. The host is held
 * weakly and locked for each use.
 */
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration cropToolRows{
    {Tools::crop, "Crop", "crop", "C",
     "Drag the edges or draw a new frame, then press Return (or double-click) to crop.  Esc: start over",
     ToolSlots::crop, 0, makeTool<CropTool>},
};

// Handles and presses measured in view points.
constexpr double handleReach = 11;
// Moves nearer than this to the press point draw no new box, so a shaky click leaves the old one
// alone.
constexpr double dragStart = 4;
// A new box with a side shorter than this on screen counts as a click in up(). At a view scale of
// 0.5 that is any side under 8 document pixels.
constexpr double smallestBox = 4;
// A straightening line shorter than this turns nothing, as its angle would be unreliable.
constexpr double shortestLine = 8;

const ToolEntry& cropRow() {
    const ToolEntry* row = findTool(Tools::crop);
    if (!row) throw std::logic_error("The tool table has no crop tool.");
    return *row;
}

double viewDistance(ToolPoint a, ToolPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whole pixels, halves away from zero.
double wholePixel(double v) { return std::round(v); }

// A field of nothing but white space gives an empty string; past that test the last search must
// find a character.
std::string trimmedField(const std::string& s) {
    const char* space = " \t\n\r\f\v";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// Gives a value only when the whole field is a number: " +1,5 " reads as 1.5, while "3x" leaves
// text over and "1,234.5" becomes "1.234.5", so both fail.
std::optional<double> fieldNumber(const std::string& field) {
    std::string s = trimmedField(field);
    std::replace(s.begin(), s.end(), ',', '.');
    // from_chars takes no leading plus sign.
    if (!s.empty() && s.front() == '+') s.erase(s.begin());
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

// One bad field refuses the pair: "16" and "9" give 16 and 9, but "0" or "150" in either gives
// nothing.
std::optional<std::pair<double, double>> parseCropRatio(const std::string& width, const std::string& height) {
    const auto w = fieldNumber(width), h = fieldNumber(height);
    // Written so that NaN fails too.
    auto good = [](std::optional<double> v) { return v && *v >= 0.01 && *v <= 100; };
    if (!good(w) || !good(h)) return std::nullopt;
    return std::make_pair(*w, *h);
}

// Six significant digits, so 1.5 stays "1.5" and 1.7777777 becomes "1.77778".
std::string formatCropRatio(double v) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

// The ratio member and the popup both use positions in this list, so the custom entry must stay at
// customRatio, the last place. The zero and negative sides are marks that aspect() tests for
// before it divides.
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

void CropTool::redraw() const {
    if (auto h = host.lock()) h->redrawCanvas();
}

// With 4 : 5 this is 0.8, or 1.25 when swapped; swap has no effect on the free entry or the
// picture's own ratio. An index out of range counts as free.
double CropTool::aspect() const {
    if (ratio < 0 || ratio >= int64_t(ratios.size())) return 0;
    const Ratio& entry = ratios[size_t(ratio)];
    if (entry.w == 0) return 0;
    if (entry.w == -2) return swap ? customH / customW : customW / customH;
    if (entry.w > 0) return swap ? entry.h / entry.w : entry.w / entry.h;
    auto h = host.lock();
    if (!h) return 0;
    const Document& doc = h->document();
    // Only the picture's own ratio gets this far. The floor of 1 avoids a division by zero.
    return double(doc.width()) / double(std::max<int64_t>(doc.height(), 1));
}

namespace {

// The corners and edge middles of a box, in grab order.
std::array<ToolPoint, 8> boxHandles(double l, double t, double r, double b) {
    // Even positions are corners and odd ones edge middles; fitBox() and move() depend on this
    // numbering.
    const double mx = (l + r) / 2, my = (t + b) / 2;
    return {{{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}}};
}

// Brings the box l, t, r, b to the aspect a, moving the edges the handle owns.
void fitBox(double a, int64_t handle, double& l, double& t, double& r, double& b) {
    // Written so that 0 and NaN both leave the box as it is.
    if (!(a > 0)) return;
    double W = std::abs(r - l), H = std::abs(b - t);
    const double q = W / std::max(H, 1e-6);
    // A dragged side edge sets the width and the height follows; a top or bottom edge does the
    // reverse.
    if (handle == 3 || handle == 7) {
        H = W / a;
    } else if (handle == 1 || handle == 5) {
        // A corner shortens whichever side is too long, so the result never outgrows the box. From
        // 300 x 200, aspect 1 gives 200 x 200 and aspect 2 gives 300 x 150.
        W = a * H;
    } else if (a < q) {
        W = a * H;
    } else {
        H = W / a;
    }
    // A corner leaves the opposite corner in place; an edge leaves the opposite edge in place and
    // spreads the other direction evenly about its middle.
    switch (handle) {
    case 0: l = r - W, t = b - H; break;
    case 2: r = l + W, t = b - H; break;
    case 4:
    case CropTool::outside: r = l + W, b = t + H; break;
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

} // namespace

void CropTool::fit(int64_t handle) { fitBox(aspect(), handle, l, t, r, b); }

void CropTool::setRatio(double w, double h) {
    // Written so that NaN becomes the floor too.
    customW = w >= 0.01 ? w : 0.01;
    customH = h >= 0.01 ? h : 0.01;
    ratio = customRatio;
    // Counts as setting the box, so a drag inside now moves it and a double-click applies it.
    touched = true;
    fit(4);
    redraw();
}

// Fits the present box, not the whole picture, so one choice after another never enlarges it: 300
// x 200 becomes 200 x 200 for 1 : 1, then 200 x 112.5 for 16 : 9. A reset starts again from the
// full size.
void CropTool::chooseRatio(int64_t index) {
    if (index < 0 || index >= int64_t(ratios.size())) return;
    ratio = index;
    touched = true;
    fit(4);
    redraw();
}

// Writes to its arguments only, so draw() can use it without changing the tool. The fitted box
// sits at the top left: a 300 x 200 picture at 1 : 1 gives 0, 0, 200, 200.
bool CropTool::wholeBox(double& left, double& top, double& right, double& bottom) const {
    auto h = host.lock();
    if (!h) return false;
    const Document& doc = h->document();
    left = 0, top = 0, right = double(doc.width()), bottom = double(doc.height());
    fitBox(aspect(), 4, left, top, right, bottom);
    return true;
}

void CropTool::reset() {
    if (!wholeBox(l, t, r, b)) return;
    touched = false;
    redraw();
}

void CropTool::apply() {
    auto h = host.lock();
    if (!h) return;
    Document& doc = h->document();
    // The edges are rounded and the size taken from them, so the crop ends where the rounded edges
    // lie: 10.4 to 20.6 becomes x 10 and width 11.
    const int64_t x = roundInt(std::min(l, r)), y = roundInt(std::min(t, b));
    const int64_t w = roundInt(std::max(l, r)) - x, ht = roundInt(std::max(t, b)) - y;
    const RectI rect(x, y, w, ht);
    // An empty box or the whole picture leaves nothing to crop, so no undo step is made.
    if (w < 1 || ht < 1 || rect == RectI(0, 0, doc.width(), doc.height())) {
        reset();
        return;
    }
    // In doubles: the product of two saturated sides would overflow.
    if (double(w) * double(ht) > maxPixels) {
        // Refused before anything has changed; the box stays, ready to be made smaller.
        h->toast("That canvas would be too big.", false);
        return;
    }
    // Cleared first, so that busy() is already false when the host finishes the tool.
    touched = false;
    h->finishTool();
    // The rectangle is not clamped to the picture here, so it can start below zero or be larger
    // than the canvas.
    DocOps::setCanvas(doc, rect, deleteOutside);
    // Deleting outside cut their pixels; their settings still hold them whole.
    Vector::renderAll(doc);
    doc.notifyResized();
    doc.invalidateAll();
    doc.notifyLayers();
    doc.notifySelection();
    // Committed only after the canvas and vector layers have their final pixels, so the step
    // covers both.
    h->commit("Crop");
    h->cropDone();
    // Comes last because it reads the document's new size.
    reset();
}

std::array<ToolPoint, 8> CropTool::handles() const {
    std::array<ToolPoint, 8> points = boxHandles(l, t, r, b);
    if (auto h = host.lock())
        for (ToolPoint& p : points) p = h->toView(p);
    return points;
}

// Handles are tried before the inside, and the lowest number wins where several are in reach, as
// in a tiny box. A point exactly on an edge and away from the handles counts as outside.
int64_t CropTool::hit(ToolPoint at) const {
    auto h = host.lock();
    if (!h) return outside;
    const auto points = handles();
    for (size_t i = 0; i < points.size(); ++i)
        if (viewDistance(points[i], at) < handleReach) return int64_t(i);
    const ToolPoint d = h->toDoc(at);
    return d.x > l && d.x < r && d.y > t && d.y < b ? inside : outside;
}

void CropTool::down(const PointerInfo& p) {
    if (host.expired()) return;
    if (straightening) {
        grab = straightenLine;
        lineFrom = lineTo = p.doc;
        return;
    }
    // The box starts without width; it must be filled in before hit() looks at it.
    if (!touched && r - l <= 0) reset();
    // An untouched box is not applied, so double-clicking a fresh picture crops nothing.
    if (p.clicks >= 2 && touched) {
        apply();
        return;
    }
    const int64_t g = hit(p.view);
    // The initial whole-picture box is not moved by accident.
    grab = g == inside && !touched ? outside : g;
    from = p.doc;
    fromView = p.view;
    // move() measures from these values and up() returns to them after a mere click.
    l0 = l, t0 = t, r0 = r, b0 = b;
    touched0 = touched;
}

void CropTool::move(const PointerInfo& p, bool pressed) {
    if (host.expired() || !pressed || grab == none) return;
    if (grab == straightenLine) {
        lineTo = p.doc;
        redraw();
        return;
    }
    const ToolPoint snap = snapped(p.doc);
    const ToolPoint s{wholePixel(snap.x), wholePixel(snap.y)};
    if (grab == outside) {
        if (viewDistance(p.view, fromView) < dragStart) return;
        touched = true;
        const ToolPoint f{wholePixel(from.x), wholePixel(from.y)};
        double w = std::abs(s.x - f.x), h = std::abs(s.y - f.y);
        const double a = aspect();
        if (a > 0) {
            // The box stays within the dragged area: 100 x 40 at aspect 1 becomes 40 x 40.
            if (a < w / std::max(h, 1e-6))
                w = a * h;
            else
                h = w / a;
        }
        // The press point stays a corner of the box, whichever way the drag goes.
        l = f.x <= s.x ? f.x : f.x - w;
        t = f.y <= s.y ? f.y : f.y - h;
        r = l + w, b = t + h;
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
    } else if (grab == inside) {
        touched = true;
        // The distance is rounded, not the edges, so the box keeps its exact size while it moves.
        // Snapping is not used here.
        const double dx = wholePixel(p.doc.x - from.x), dy = wholePixel(p.doc.y - from.y);
        l = l0 + dx, r = r0 + dx, t = t0 + dy, b = b0 + dy;
    } else {
        touched = true;
        // A corner moves two edges. Each stops one pixel short of the opposite edge as it was at
        // the press, so the box cannot turn inside out.
        if (grab == 0 || grab == 6 || grab == 7) l = std::min(r0 - 1, s.x);
        if (grab == 2 || grab == 3 || grab == 4) r = std::max(l0 + 1, s.x);
        if (grab == 0 || grab == 1 || grab == 2) t = std::min(b0 - 1, s.y);
        if (grab == 4 || grab == 5 || grab == 6) b = std::max(t0 + 1, s.y);
        // This can leave fractions, such as a height of 126.25 for a width of 101 at 4 : 5;
        // apply() rounds them.
        fit(grab);
    }
    redraw();
}

void CropTool::up(const PointerInfo& p) {
    auto h = host.lock();
    if (!h) return;
    if (grab == straightenLine) {
        grab = none;
        lineTo = p.doc;
        // The mode lasts for one line, even one too short to use. The options are rebuilt below so
        // that the toggle shows it is off.
        straightening = false;
        if (viewDistance(h->toView(lineFrom), h->toView(lineTo)) >= shortestLine) {
            // With y growing downward, a line falling 10 over 100 gives about 5.7 degrees, and an
            // upright one drawn downward gives 90.
            const double degrees = std::atan2(lineTo.y - lineFrom.y, lineTo.x - lineFrom.x) * 180 / std::numbers::pi;
            h->straighten(degrees, contentAware, deleteOutside);
        }
        h->rebuildOptions();
        // The picture's size may have changed, so any earlier box is dropped.
        reset();
        return;
    }
    if (grab == outside) {
        // A mere click outside the box changes nothing.
        const double scale = h->viewScale();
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

bool CropTool::keyDown(const ToolKey& key) {
    using Code = ToolKey::Code;
    if (key.code == Code::returnKey || key.code == Code::enter) {
        apply();
        return true;
    }
    // Escape on an untouched box is reported as not handled, leaving the key to the caller; Return
    // is taken even when there is nothing to crop.
    if (key.code == Code::escape && touched) {
        reset();
        return true;
    }
    return false;
}

void CropTool::draw(ToolOverlay& overlay, const OverlayView&) const {
    if (host.expired()) return;
    // Copies, since drawing must not change the box; they are put in order below in case it is
    // reversed.
    double L = l, T = t, R = r, B = b;
    if (R - L <= 0) wholeBox(L, T, R, B);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    const std::vector<ToolPoint> box = {{L, T}, {R, T}, {R, B}, {L, B}};

    OverlayShape shade{OverlayShape::Kind::shade, box};
    shade.stroke = 0;
    shade.fill = shadeColour;
    overlay.shapes.push_back(shade);

    // The two upright thirds, then the two level ones.
    auto third = [&](ToolPoint a, ToolPoint z) {
        OverlayShape line{OverlayShape::Kind::line, {a, z}};
        line.stroke = thirdsColour;
        overlay.shapes.push_back(std::move(line));
    };
    for (int i = 1; i <= 2; ++i) third({L + (R - L) * i / 3, T}, {L + (R - L) * i / 3, B});
    for (int i = 1; i <= 2; ++i) third({L, T + (B - T) * i / 3}, {R, T + (B - T) * i / 3});

    drawOutline(overlay, OverlayShape::Kind::polygon, box);

    // These stay in document pixels like the other overlay shapes, unlike the points from
    // handles(), which are mapped to the view.
    const auto corners = boxHandles(L, T, R, B);
    OverlayShape handles{OverlayShape::Kind::handles, {corners.begin(), corners.end()}};
    handles.stroke = 0xFF000000;
    handles.fill = 0xFFFFFFFF;
    handles.handleSize = handleSize;
    overlay.shapes.push_back(std::move(handles));

    if (grab == straightenLine) drawOutline(overlay, OverlayShape::Kind::line, {lineFrom, lineTo});
}

// The options bar's items

namespace ToolOptions {

namespace {

// The closures copy the shared pointer to the tool but hold the host weakly, so the items do not
// keep the host alive. Their getters read the tool's state when called.
void addCropItems(std::vector<OptionItem>& list, const std::shared_ptr<CropTool>& tool,
                  const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("crop.shapeLabel", "Shape", OptionItem::Label{}));
    std::vector<std::string> labels;
    for (const CropTool::Ratio& r : CropTool::ratios) labels.emplace_back(r.label);
    list.push_back(item("crop.shape", "Shape",
                        OptionItem::Popup{labels, [tool] { return tool->ratio; },
                                          [tool, host](int64_t i) {
                                              if (i < 0 || i >= static_cast<int64_t>(CropTool::ratios.size())) return;
                                              // The custom entry leaves the ratio and box alone
                                              // here.
                                              if (CropTool::ratios[static_cast<size_t>(i)].w != -2) {
                                                  tool->chooseRatio(i);
                                                  return;
                                              }
                                              // The dialog sets the ratio only when accepted.
                                              if (auto h = host.lock()) h->askCropRatio(*tool);
                                          }}));
    list.push_back(item("crop.straighten",
                        "Straighten: draw a line along the horizon (or something upright) and the picture is turned "
                        "to make it level",
                        OptionItem::Toggle{"ruler", [tool] { return tool->straightening; },
                                           [tool](bool v) { tool->straightening = v; }}));
    list.push_back(item("crop.contentAware", "Content-Aware",
                        OptionItem::Check{[tool] { return tool->contentAware; }, [tool](bool v) { tool->contentAware = v; }},
                        90,
                        "Straightening keeps the whole canvas and fills the empty corners from round about "
                        "(otherwise it crops them away)"));
    list.push_back(item("crop.swap", "Swap width and height",
                        OptionItem::Icon{"arrow.left.arrow.right", onTool<CropTool>(tool, [host](CropTool& t) {
                                             // The turned ratio is fitted inside the present box:
                                             // 160 x 200 at 4 : 5 becomes 160 x 128.
                                             t.swap = !t.swap;
                                             t.touched = true;
                                             t.fit(4);
                                             if (auto h = host.lock()) h->redrawCanvas();
                                         })}));
    // Read both when the crop is applied and when a straightening line ends.
    list.push_back(item("crop.delete", "Delete what is cropped away",
                        OptionItem::Check{[tool] { return tool->deleteOutside; }, [tool](bool v) { tool->deleteOutside = v; }}));
    list.push_back(item("crop.reset", "Start over  (Esc)",
                        OptionItem::Icon{"xmark", onTool<CropTool>(tool, [](CropTool& t) { t.reset(); })}));
    list.push_back(item("crop.apply", "Crop  (Return)",
                        OptionItem::Icon{"checkmark", onTool<CropTool>(tool, [](CropTool& t) { t.apply(); })}));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> CropTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addCropItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
