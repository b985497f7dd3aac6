#include "VintorPicture/Shared/Tools/HealingTools.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <utility>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration healingToolsRows{
    {Tools::spotHeal, "Spot Healing Brush", "bandage", "J",
     "Paint over a spot, a scratch or a small object; let go and it disappears into what is round it.  [ and ]: size",
     ToolSlots::heal, 0, makeTool<SpotHealTool>},
    {Tools::heal, "Healing Brush", "cross.case", "J",
     "Alt-click a clean area to copy from, then paint over the flaw; when you let go it blends in.",
     ToolSlots::heal, 1, makeTool<HealTool>},
    {Tools::patch, "Patch", "square.on.square.dashed", "J",
     "Draw round the flaw, then drag the outline onto a clean area and let go.", ToolSlots::heal, 2, makeTool<PatchTool>},
    {Tools::contentMove, "Content-Aware Move", "arrow.up.and.down.and.arrow.left.and.right", "J",
     "Draw round what to move, then drag it to its new place and let go.", ToolSlots::heal, 3, makeTool<ContentMoveTool>},
};

} // namespace

SpotHealTool::SpotHealTool() : SpotHealTool(toolRow(Tools::spotHeal)) {}

SpotHealTool::SpotHealTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 30;
    brush.hardness = 0.7;
    brush.spacing = 0.08;
    brush.smoothing = 0.1;
}

namespace {

// The brush the marks are laid with: the tool's own, at full strength everywhere.
BrushSettings markBrush(const BrushSettings& brush) {
    BrushSettings b = brush;
    b.opacity = 1;
    b.flow = 1;
    b.pressureOpacity = false;
    return b;
}

constexpr uint32_t markWhite = 0xFFFFFFFFu;
// The theme's blue at 0.43.
constexpr uint32_t trailColour = 0x6E6F9CF2u;

// The marks' alpha over rect, one byte a pixel; only the part of rect in marked
// (the marks' own bounds, when known) is read, the rest holds no marks.
std::vector<uint8_t> marksMask(const Tiles& sheet, const RectI& rect, const RectI& marked) {
    const RectI read = marked.intersect(rect);
    std::vector<uint8_t> mask(size_t(rect.w * rect.h), 0);
    if (read.isEmpty()) return mask;
    const std::shared_ptr<Bitmap32> marks = sheet.readRect(read);
    for (int64_t y = 0; y < read.h; ++y) {
        const uint32_t* from = marks->row(y);
        uint8_t* to = mask.data() + (read.y - rect.y + y) * rect.w + (read.x - rect.x);
        for (int64_t x = 0; x < read.w; ++x) to[x] = uint8_t(Px::a(from[x]));
    }
    return mask;
}

} // namespace

RectI SpotHealTool::trailArea(size_t from) const {
    if (from >= trail.size()) return RectI();
    double left = trail[from].x, top = trail[from].y, right = left, bottom = top;
    for (size_t i = from + 1; i < trail.size(); ++i) {
        left = std::min(left, trail[i].x);
        right = std::max(right, trail[i].x);
        top = std::min(top, trail[i].y);
        bottom = std::max(bottom, trail[i].y);
    }
    // The line is the brush wide with round ends.
    const double reach = brush.size / 2 + 2;
    return RectI::ltrb(floorInt(left - reach), floorInt(top - reach), ceilInt(right + reach), ceilInt(bottom + reach));
}

void SpotHealTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h || marks) return;
    const std::optional<PixelTarget> target = h->pixelTarget("heal");
    if (!target) return;
    if (target->onMask) {
        h->toast("Healing works on a layer's pixels, not on its mask.", false);
        return;
    }
    sheet = std::make_shared<Tiles>(0u);
    marks = std::make_unique<Stroke>(sheet, markBrush(brush), StrokeKind::paint, markWhite, nullptr, false);
    marks->to(info.doc.x, info.doc.y, info.pressure);
    trail = {info.doc};
    h->redrawCanvasArea(trailArea(0));
}

void SpotHealTool::move(const PointerInfo& info, bool pressed) {
    auto h = host.lock();
    if (!h || !pressed || !marks) return;
    marks->to(info.doc.x, info.doc.y, info.pressure);
    trail.push_back(info.doc);
    h->redrawCanvasArea(trailArea(trail.size() - 2));
}

void SpotHealTool::up(const PointerInfo&) {
    auto h = host.lock();
    if (!h || !marks || !sheet) {
        marks.reset();
        return;
    }
    // A follow-stroke click places its one dab only now.
    marks->finish();
    const RectI touched = marks->touched();
    const std::shared_ptr<Tiles> plane = std::move(sheet);
    marks.reset();
    sheet.reset();
    const RectI shown = trailArea(0);
    trail.clear();
    // Without a job the trail goes at once; with one, when the job ends.
    const std::optional<PixelTarget> target = touched.isEmpty() ? std::nullopt : h->pixelTarget("heal");
    Document& doc = h->document();
    const int64_t margin = ceilInt(3 * brush.size) + 24;
    const RectI rect = touched.inflate(margin).intersect(doc.canvas());
    if (!target || target->onMask || rect.isEmpty()) {
        h->redrawCanvasArea(shown);
        return;
    }

    const std::shared_ptr<const Bitmap32> pixels = target->tiles->readRect(rect);
    std::vector<uint8_t> hole = marksMask(*plane, rect, touched);
    // Outside the selection nothing is healed; soft edges heal in part.
    if (const SelectionPtr& selection = doc.selection) {
        // Only the marks' part of rect holds marks to weigh.
        const RectI marked = touched.intersect(rect);
        for (int64_t j = marked.y - rect.y; j < marked.bottom() - rect.y; ++j)
            for (int64_t i = marked.x - rect.x; i < marked.right() - rect.x; ++i) {
                uint8_t& v = hole[size_t(j * rect.w + i)];
                v = uint8_t(Px::div255(int(v) * int(selection->at(rect.x + i, rect.y + j))));
            }
    }
    const bool lockAlpha = target->layer && target->layer->lockAlpha;

    HealingJob job;
    job.title = "Healing";
    job.step = name;
    job.target = target->tiles;
    job.rect = rect;
    // The heal changes only pixels under the marks.
    job.changes = touched.intersect(rect);
    job.redrawn = shown;
    if (lockAlpha) job.keepAlphaOf = pixels;
    job.work = [pixels, hole = std::move(hole)](const CancelToken& cancel, const std::function<void(double)>&) {
        return Heal::spot(*pixels, hole, 1, cancel);
    };
    runHealingJob(*h, std::move(job));
}

void SpotHealTool::finish() {
    marks.reset();
    sheet.reset();
    trail.clear();
}

void SpotHealTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    if (trail.empty()) return;
    const double scale = view.scale > 0 ? view.scale : 1;
    OverlayShape path;
    path.kind = OverlayShape::Kind::line;
    path.points = trail;
    // A dot shows for a click.
    if (path.points.size() == 1) path.points.push_back({trail[0].x + 0.01 / scale, trail[0].y});
    path.stroke = trailColour;
    path.width = brush.size * scale;
    path.round = true;
    overlay.shapes.push_back(std::move(path));
}

HealTool::HealTool() : HealTool(toolRow(Tools::heal)) {}

HealTool::HealTool(const ToolEntry& row)
    : SourcedPaintTool(row, "Copying from here. Now paint over what should be healed.", "heal.aligned") {
    brush.size = 40;
    brush.hardness = 0.6;
}

bool HealTool::prepare(Stroke& clone, const PointerInfo& info, Tiles& target) {
    auto h = host.lock();
    if (!h) return false;
    if (!source) {
        h->toast("Hold Alt and click a clean area to copy from first.", false);
        return false;
    }
    // A stopped blend reverts to the last step: a delayed step still waiting
    // (a slider's change) must be a step of its own by then.
    h->flushCommit();
    fixOffset(info);
    // The stroke copies from the plane as it stands now, so its own paint
    // never feeds back, and the blend starts from the same picture.
    before = target.snapshot();
    clone.source = before;
    clone.sourceDx = roundInt(offset.x);
    clone.sourceDy = roundInt(offset.y);
    sheet = std::make_shared<Tiles>(0u);
    marks = std::make_unique<Stroke>(sheet, markBrush(brush), StrokeKind::paint, markWhite, h->document().selection,
                                     false);
    marks->to(info.doc.x, info.doc.y, info.pressure);
    return true;
}

void HealTool::move(const PointerInfo& info, bool pressed) {
    if (pressed && stroke && marks) marks->to(info.doc.x, info.doc.y, info.pressure);
    PaintTool::move(info, pressed);
}

void HealTool::up(const PointerInfo& info) {
    if (!stroke) return;
    auto h = host.lock();
    const std::optional<PixelTarget> target =
        h && before && sheet ? h->pixelTarget("heal") : std::optional<PixelTarget>();
    if (!target || target->onMask) {
        // Nothing to blend with: the clone paint stays as an ordinary stroke.
        PaintTool::up(info);
        dropStrokeState();
        return;
    }
    Document& doc = h->document();
    doc.invalidate(stroke->to(info.doc.x, info.doc.y, 1));
    if (marks) marks->to(info.doc.x, info.doc.y, 1);
    const std::unique_ptr<Stroke> clone = std::move(stroke);
    doc.invalidate(clone->finish());
    if (marks) marks->finish();
    lastEnd = info.doc;
    const RectI rect = clone->touched().inflate(2).intersect(doc.canvas());
    const std::shared_ptr<Tiles> start = std::move(before);
    const std::shared_ptr<Tiles> plane = std::move(sheet);
    const int64_t dx = clone->sourceDx, dy = clone->sourceDy;
    dropStrokeState();
    if (rect.isEmpty()) return;

    const std::shared_ptr<const Bitmap32> under = start->readRect(rect);
    const std::shared_ptr<const Bitmap32> copied = start->readRect(rect.offset(-dx, -dy));
    std::vector<uint8_t> mask = marksMask(*plane, rect, rect);
    const bool lockAlpha = target->layer && target->layer->lockAlpha;

    HealingJob job;
    job.title = "Healing";
    job.step = name;
    job.target = target->tiles;
    job.rect = rect;
    if (lockAlpha) job.keepAlphaOf = under;
    job.work = [under, copied, mask = std::move(mask)](const CancelToken& cancel,
                                                      const std::function<void(double)>&) {
        return Heal::blend(*under, *copied, mask, cancel);
    };
    // Without a blend the clone paint, never committed, goes again.
    const std::weak_ptr<ToolHost> weak = host;
    job.undo = [weak] {
        if (auto window = weak.lock()) {
            window->revertHistory();
            window->document().invalidateAll();
            window->redrawCanvas();
        }
    };
    runHealingJob(*h, std::move(job));
}

void HealTool::finish() {
    PaintTool::finish();
    dropStrokeState();
}

void HealTool::dropStrokeState() {
    before.reset();
    sheet.reset();
    marks.reset();
}

void HealTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    for (std::vector<ToolPoint>& arm : sourceCross(view)) drawOutline(overlay, OverlayShape::Kind::line, std::move(arm));
}

PatchTool::PatchTool() : PatchTool(toolRow(Tools::patch)) {}
PatchTool::PatchTool(const ToolEntry& row) : OutlineDragTool(row) {}

ContentMoveTool::ContentMoveTool() : ContentMoveTool(toolRow(Tools::contentMove)) {}
ContentMoveTool::ContentMoveTool(const ToolEntry& row) : OutlineDragTool(row) {}

} // namespace vintor
