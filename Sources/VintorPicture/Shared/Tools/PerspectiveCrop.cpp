/*
 * Lets the user lay a four-cornered frame over the picture and crops to it, straightening the
 * perspective. The frame comes from a drag, from four clicks gathered in placing, or from
 * setFrame, and lives in q. A press records frame and pointer, move reshapes the frame from that
 * record, and up completes a click or undoes too small a drag. Then apply checks the frame, works
 * out the output size, finishes the tool, crops, notifies, commits and clears. Drawing and hit
 * testing share the numbering of parts: 0 to 3 are corners, 4 to 7 edge middles.
 */
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration perspectiveCropRows{
    {Tools::perspectiveCrop, "Perspective Crop", "perspective", "C",
     "Draw a frame (or click its four corners), drag the corners onto what should be square on, then press Return (or the tick).  Esc: start over",
     ToolSlots::crop, 1, makeTool<PerspectiveCropTool>},
};

// Corners and edge middles are taken from this many view points away.
constexpr double perspReach = 11;
// A dragged frame whose diagonal is shorter than this (view points) is dropped.
constexpr double perspSmallest = 6;
// Turns smaller than this count as straight.
constexpr double perspStraight = 1e-6;

double perspViewDistance(ToolPoint a, ToolPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

ToolPoint perspMiddle(ToolPoint a, ToolPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The index of the point with the least x + y; a tie keeps the earlier point.
size_t perspTopLeftmost(const std::array<ToolPoint, 4>& p) {
    size_t best = 0;
    for (size_t i = 1; i < 4; ++i)
        if (p[i].x + p[i].y < p[best].x + p[best].y) best = i;
    return best;
}

// The points turned clockwise on screen and started from the top-left-most one.
std::array<ToolPoint, 4> perspClockwiseFromTopLeft(std::array<ToolPoint, 4> p) {
    // Reversing the order round a fixed first point turns anticlockwise into clockwise, so the
    // input must be anticlockwise. (0, 0), (0, 10), (10, 10), (10, 0) becomes (0, 0), (10, 0),
    // (10, 10), (0, 10).
    p = {p[0], p[3], p[2], p[1]};
    const size_t c = perspTopLeftmost(p);
    return {p[c], p[(c + 1) % 4], p[(c + 2) % 4], p[(c + 3) % 4]};
}

} // namespace

PerspectiveCropTool::PerspectiveCropTool() : PerspectiveCropTool(toolRow(Tools::perspectiveCrop)) {}
PerspectiveCropTool::PerspectiveCropTool(const ToolEntry& row) : Tool(row) {}

void PerspectiveCropTool::redraw() const {
    if (auto h = host.lock()) h->redrawCanvas();
}

// Twice the signed area, by the shoelace formula. With y pointing down, clockwise on screen is
// positive: (0, 0), (10, 0), (10, 10), (0, 10) gives 200, and the same points in reverse give
// -200. Callers use just the sign.
double PerspectiveCropTool::area(const std::array<ToolPoint, 4>& p) {
    double sum = 0;
    for (size_t i = 0; i < 4; ++i) {
        const ToolPoint a = p[i], b = p[(i + 1) % 4];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Takes the first four corners in the order given, neither sorted nor rounded. With fewer than
// four, the frame and any clicked corners stay as they are.
void PerspectiveCropTool::setFrame(const std::vector<ToolPoint>& corners) {
    if (corners.size() < 4) return;
    std::copy_n(corners.begin(), 4, q.begin());
    has = true;
    placing.clear();
    redraw();
}

// Drops the frame, the clicked corners and any drag, but keeps the output size and the grid
// setting, so the next frame is cropped to the same size.
void PerspectiveCropTool::clear() {
    has = false;
    placing.clear();
    grab = none;
    hoverPart = newFrame;
    if (auto h = host.lock()) {
        h->refreshCanvasCursor();
        h->redrawCanvas();
    }
}

// Accepts just convex frames: the cross products of successive edges must all have the same sign,
// in either direction. The crossed frame (0, 0), (10, 0), (0, 10), (10, 10) turns by 100 and then
// by -100 and is refused. Two equal corners or three in a line give a turn of about zero and are
// refused too.
bool PerspectiveCropTool::sound() const {
    int sign = 0;
    for (size_t i = 0; i < 4; ++i) {
        const ToolPoint a = q[i], b = q[(i + 1) % 4], c = q[(i + 2) % 4];
        const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - b.x, ey = c.y - b.y;
        const double turn = dx * ey - dy * ex;
        // Written so that a NaN corner is not sound either.
        if (!(std::abs(turn) >= perspStraight)) return false;
        const int s = turn > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

std::vector<DocOps::CropPoint> PerspectiveCropTool::clockwise() const {
    // A clockwise frame keeps its first corner, wherever it has been dragged. A frame turned
    // inside out is reordered and starts from its top-left-most corner instead.
    const std::array<ToolPoint, 4> p = area(q) >= 0 ? q : perspClockwiseFromTopLeft(q);
    std::vector<DocOps::CropPoint> out;
    for (const ToolPoint& c : p) out.emplace_back(c.x, c.y);
    return out;
}

// The clicks may start at any corner and go round either way. Clicks at (90, 10), (90, 80), (10,
// 80), (10, 10) have a positive area and the last is top-left-most, so q becomes (10, 10), (90,
// 10), (90, 80), (10, 80). Clicks that cross are kept as a crossed frame, which sound refuses
// later.
void PerspectiveCropTool::fromClicks() {
    if (placing.size() < 4) return;
    std::array<ToolPoint, 4> p{placing[0], placing[1], placing[2], placing[3]};
    if (area(p) < 0) {
        q = perspClockwiseFromTopLeft(p);
    } else {
        const size_t c = perspTopLeftmost(p);
        q = {p[c], p[(c + 1) % 4], p[(c + 2) % 4], p[(c + 3) % 4]};
    }
    has = true;
    placing.clear();
}

bool PerspectiveCropTool::inside(ToolPoint p) const {
    bool in = false;
    for (size_t i = 0, j = 3; i < 4; j = i++) {
        const ToolPoint a = q[i], b = q[j];
        // Even-odd rule: counts the edges crossed by a ray running right from p. The first test,
        // that the edge's ends lie on different sides of p's height, also ensures that b.y - a.y
        // is not zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

int64_t PerspectiveCropTool::hit(ToolPoint view, ToolPoint doc) const {
    auto h = host.lock();
    if (!h) return newFrame;
    // Corners are tried before edge middles, so on a small frame, where their reaches overlap, the
    // corner wins. Both are measured in view points, while the inside test uses document
    // coordinates.
    for (size_t k = 0; k < 4; ++k)
        if (perspViewDistance(h->toView(q[k]), view) < perspReach) return int64_t(k);
    for (size_t k = 0; k < 4; ++k)
        if (perspViewDistance(h->toView(perspMiddle(q[k], q[(k + 1) % 4])), view) < perspReach)
            return int64_t(k) + 4;
    return inside(doc) ? insidePart : newFrame;
}

std::pair<int64_t, int64_t> PerspectiveCropTool::outputSize(const std::vector<DocOps::CropPoint>& corners) const {
    const auto [w0, h0] = DocOps::perspectiveSize(corners);
    // Halves away from zero, and never below one pixel.
    const auto side = [](double v) { return std::max<int64_t>(1, toInt(std::round(v))); };
    // A size of 0 means not set. With both sides set, the frame's own proportions are ignored.
    // With one set, the other follows the frame: for a frame of 400 by 200 and a height of 100,
    // the width is 400 * 100 / 200 = 200.
    if (outW > 0 && outH > 0) return {outW, outH};
    if (outH > 0) return {side(double(w0) * double(outH) / double(h0)), outH};
    if (outW > 0) return {outW, side(double(h0) * double(outW) / double(w0))};
    return {w0, h0};
}

// The checks that can refuse the frame come before finishTool, so a refused crop leaves the frame,
// and any work finishTool would complete, as they were.
void PerspectiveCropTool::apply() {
    auto h = host.lock();
    if (!h || !has) return;
    if (!sound()) {
        h->toast(crossedMessage, false);
        return;
    }
    const std::vector<DocOps::CropPoint> c = clockwise();
    double minX = c[0].first, maxX = minX, minY = c[0].second, maxY = minY;
    for (const auto& [x, y] : c) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    {
        const Document& d = h->document();
        // Compares the frame's bounding box with the picture. In a picture 100 wide, a frame from
        // x = 100 to 150 is refused because it merely touches the edge, while one from 90 to 150
        // passes and may reach outside.
        if (maxX <= 0 || maxY <= 0 || minX >= double(d.width()) || minY >= double(d.height())) {
            h->toast(offPictureMessage, false);
            return;
        }
    }
    const auto [w, ht] = outputSize(c);
    // In doubles: two large sides would overflow.
    if (double(w) * double(ht) > CropTool::maxPixels) {
        h->toast(tooBigMessage, false);
        return;
    }
    h->finishTool();
    // Finishing may have put a new picture in place: take it afresh.
    Document& doc = h->document();
    // Artboards are frames of groups; the crop drops them.
    const bool boards = std::ranges::any_of(doc.walk(true), [](const auto& entry) {
        return entry.layer->kind() == LayerKind::group && entry.layer->frame && entry.layer->frame->artboard;
    });
    // On failure nothing is notified or committed and the frame stays, so the user can adjust its
    // corners and try again.
    if (!DocOps::perspectiveCrop(doc, c, w, ht)) {
        h->toast(twistedMessage, false);
        return;
    }
    doc.notifyResized();
    doc.invalidateAll();
    doc.notifyLayers();
    doc.notifySelection();
    h->commit("Perspective Crop");
    // The answer was gathered before the crop, since afterwards there would be no artboards left
    // to find.
    if (boards) h->toast(artboardsMessage, false);
    clear();
    h->cropDone();
}

void PerspectiveCropTool::down(const PointerInfo& info) {
    if (host.expired()) return;
    // A double-click inside the frame applies it. This comes before the press is recorded, so no
    // drag starts.
    if (info.clicks >= 2 && has && inside(info.doc)) {
        apply();
        return;
    }
    from = info.doc;
    fromView = info.view;
    // The frame as it was at the press serves twice: drags are worked out from q0, and up restores
    // it when a new frame turns out too small. has0 also tells up whether a click may place a
    // corner.
    has0 = has;
    q0 = q;
    drew = false;
    grab = has ? hit(info.view, info.doc) : newFrame;
}

void PerspectiveCropTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h) return;
    // Plain hovering. The part under the pointer is looked up on each move, but the cursor is
    // refreshed just when the part changes.
    if (!pressed || grab < 0) {
        hover = info.doc;
        if (has) {
            const int64_t part = hit(info.view, info.doc);
            if (part != hoverPart) {
                hoverPart = part;
                h->refreshCanvasCursor();
            }
        }
        // Only the line on to the pointer follows it.
        if (!placing.empty()) h->redrawCanvas();
        return;
    }
    const ToolPoint d{info.doc.x - from.x, info.doc.y - from.y};
    // Corners move by the whole distance from the press, applied to the recorded frame, so
    // repeated moves add up no rounding error and the grabbed part keeps its offset from the
    // pointer.
    const auto shifted = [&](size_t k) { return ToolPoint{q0[k].x + d.x, q0[k].y + d.y}; };
    if (grab <= 3) {
        q[size_t(grab)] = shifted(size_t(grab));
    } else if (grab <= 7) {
        // An edge moves both its corners. Part 7 is the edge from corner 3 back to corner 0: a = 7
        // - 4 = 3 and b = (7 - 3) % 4 = 0.
        const size_t a = size_t(grab - 4), b = size_t(grab - 3) % 4;
        q[a] = shifted(a);
        q[b] = shifted(b);
    } else if (grab == insidePart) {
        for (size_t k = 0; k < 4; ++k) q[k] = shifted(k);
    } else {
        // Until the pointer has gone clickReach on screen the press still counts as a click. After
        // that it stays a drag, even if the pointer comes back to its start.
        if (!drew && perspViewDistance(info.view, fromView) < clickReach()) return;
        drew = true;
        const ToolPoint s = snapped(info.doc);
        // Sorting the coordinates lets the drag run in any direction, and rounding puts the frame
        // on whole pixels. From (10.4, 20.6) to (3.2, 30.5), lo is (3, 21) and hi is (10, 31), so
        // q is again clockwise from the top left.
        const ToolPoint lo{std::round(std::min(s.x, from.x)), std::round(std::min(s.y, from.y))};
        const ToolPoint hi{std::round(std::max(s.x, from.x)), std::round(std::max(s.y, from.y))};
        q = {lo, ToolPoint{hi.x, lo.y}, hi, ToolPoint{lo.x, hi.y}};
        has = true;
        placing.clear();
    }
    h->redrawCanvas();
}

void PerspectiveCropTool::up(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    if (grab == newFrame) {
        if (!drew) {
            // A click: a corner while no frame stood at the press; outside a frame, nothing.
            if (!has0) {
                placing.push_back(info.doc);
                if (placing.size() >= 4) fromClicks();
            }
        } else if (perspViewDistance(h->toView(q[0]), h->toView(q[2])) < perspSmallest) {
            q = q0;
            has = has0;
        }
    }
    grab = none;
    drew = false;
    h->redrawCanvas();
}

ToolCursor PerspectiveCropTool::cursor() const {
    if (!has) return ToolCursor::crosshair;
    if (hoverPart >= 0 && hoverPart <= 7) return ToolCursor::pointingHand;
    if (hoverPart == insidePart) return ToolCursor::openHand;
    return ToolCursor::crosshair;
}

// Return without a frame and Esc with nothing to drop are left unhandled and return false.
bool PerspectiveCropTool::keyDown(const ToolKey& key) {
    using Code = ToolKey::Code;
    if ((key.code == Code::returnKey || key.code == Code::enter) && has) {
        apply();
        return true;
    }
    if (key.code == Code::escape && (has || !placing.empty())) {
        clear();
        return true;
    }
    return false;
}

void PerspectiveCropTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    if (host.expired()) return;
    const auto handles = [&](std::vector<ToolPoint> points) {
        OverlayShape shape{OverlayShape::Kind::handles, std::move(points)};
        shape.stroke = 0xFF000000;
        shape.fill = 0xFFFFFFFF;
        shape.handleSize = CropTool::handleSize;
        overlay.shapes.push_back(std::move(shape));
    };
    if (!has) {
        if (placing.empty()) return;
        std::vector<ToolPoint> path = placing;
        // Joins the clicked corners and runs on to the pointer, or to the last hover position when
        // the view has no pointer. The handles mark just the corners already placed.
        path.push_back(view.pointer.value_or(hover));
        drawOutline(overlay, OverlayShape::Kind::line, std::move(path));
        handles(placing);
        return;
    }
    const std::vector<ToolPoint> frame(q.begin(), q.end());
    OverlayShape shade{OverlayShape::Kind::shade, frame};
    shade.stroke = 0;
    shade.fill = CropTool::shadeColour;
    overlay.shapes.push_back(std::move(shade));

    const bool clean = sound();
    if (grid && clean) {
        // Maps the unit square onto the frame, its corners in the same order as q. A crossed frame
        // gets no grid, nor does one for which no mapping is found.
        const std::vector<Warp::Point> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        std::vector<Warp::Point> corners;
        for (const ToolPoint& c : q) corners.emplace_back(c.x, c.y);
        if (const auto m = Warp::homography(unit, corners)) {
            const auto at = [&](double u, double v) {
                const auto [x, y] = m->map(u, v);
                return ToolPoint{x, y};
            };
            const auto line = [&](ToolPoint a, ToolPoint b) {
                OverlayShape shape{OverlayShape::Kind::line, {a, b}};
                shape.stroke = CropTool::thirdsColour;
                overlay.shapes.push_back(std::move(shape));
            };
            // Lines at each sixth, five in each direction. A homography keeps straight lines
            // straight, so mapping the two ends is enough, while the uneven spacing shows the
            // perspective that the crop will take out.
            for (int i = 1; i <= 5; ++i) {
                const double t = double(i) / 6;
                line(at(t, 0), at(t, 1));
                line(at(0, t), at(1, t));
            }
        }
    }
    if (clean) {
        drawOutline(overlay, OverlayShape::Kind::polygon, frame);
    } else {
        OverlayShape outline{OverlayShape::Kind::polygon, frame};
        outline.stroke = crossedColour;
        outline.width = 2;
        overlay.shapes.push_back(std::move(outline));
    }
    std::vector<ToolPoint> points = frame;
    // The plain middles of the edges, in the same order as parts 4 to 7, so the handles appear
    // exactly where hit looks for them.
    for (size_t k = 0; k < 4; ++k) points.push_back(perspMiddle(q[k], q[(k + 1) % 4]));
    handles(std::move(points));
}

// The options bar's items

namespace ToolOptions {

namespace {

void addPerspectiveCropItems(std::vector<OptionItem>& list, const std::shared_ptr<PerspectiveCropTool>& tool,
                             const std::weak_ptr<ToolHost>& host) {
    auto rebuild = [host] {
        if (auto h = host.lock()) h->rebuildOptions();
    };
    // Return in a size field crops only once there is a frame.
    const auto enter = onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) {
        if (t.has) t.apply();
    });
    // Builds a size field for whichever member it is given, so width and height share one set of
    // rules. A negative entry is stored as 0, which outputSize reads as not set.
    auto size = [&](const char* id, const char* title, int64_t PerspectiveCropTool::*field) {
        // The box shows its sentence as its tool tip.
        return item(id, title,
                    OptionItem::Whole{[tool, field] { return (*tool).*field; },
                                      [tool, field](int64_t v) { (*tool).*field = v > 0 ? v : 0; }, enter},
                    64, title);
    };
    list.push_back(item("perspcrop.wLabel", "W", OptionItem::Label{}));
    list.push_back(size("perspcrop.w", "The width the result is given, in pixels (empty: from the frame)",
                        &PerspectiveCropTool::outW));
    list.push_back(item("perspcrop.swap", "Swap width and height",
                        OptionItem::Icon{"arrow.left.arrow.right", onTool<PerspectiveCropTool>(tool, [rebuild](PerspectiveCropTool& t) {
                                             // The fields read their values through the tool, so
                                             // the bar is rebuilt after the swap to show them. One
                                             // set side moves to the other field, and the 0 moves
                                             // back in exchange.
                                             std::swap(t.outW, t.outH);
                                             rebuild();
                                         })}));
    list.push_back(item("perspcrop.hLabel", "H", OptionItem::Label{}));
    list.push_back(size("perspcrop.h", "The height the result is given, in pixels (empty: from the frame)",
                        &PerspectiveCropTool::outH));
    list.push_back(item("perspcrop.front", "Front Image",
                        OptionItem::Button{onTool<PerspectiveCropTool>(tool, [host](PerspectiveCropTool& t) {
                            auto h = host.lock();
                            if (!h) return;
                            // Sets both sides, so the result has the picture's present size
                            // whatever the frame's proportions. The numbers are copied once and do
                            // not follow later changes of the picture.
                            t.outW = h->document().width();
                            t.outH = h->document().height();
                            h->rebuildOptions();
                        })},
                        90, "The size of this picture as it is now"));
    // Forgets just the two sizes; the frame stays, unlike with the start-over button below.
    list.push_back(item("perspcrop.clear", "Clear", OptionItem::Button{onTool<PerspectiveCropTool>(tool, [rebuild](PerspectiveCropTool& t) {
                            t.outW = 0;
                            t.outH = 0;
                            rebuild();
                        })},
                        90, "Let the frame decide the size"));
    list.push_back(item("perspcrop.grid", "Show Grid",
                        OptionItem::Check{[tool] { return tool->grid; },
                                          [tool, host](bool v) {
                                              tool->grid = v;
                                              if (auto h = host.lock()) h->redrawCanvas();
                                          }}));
    list.push_back(item("perspcrop.reset", "Start over  (Esc)",
                        OptionItem::Icon{"xmark", onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) { t.clear(); })}));
    list.push_back(item("perspcrop.apply", "Crop  (Return)",
                        OptionItem::Icon{"checkmark", onTool<PerspectiveCropTool>(tool, [](PerspectiveCropTool& t) { t.apply(); })}));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> PerspectiveCropTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addPerspectiveCropItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
