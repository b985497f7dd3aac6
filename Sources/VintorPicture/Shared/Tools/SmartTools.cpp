/*
 * Makes selections in two ways: by painting strokes over the picture, or by dragging a box round
 * an object. The painting tool studies the picture once, caches the result under a key describing
 * the picture, and cuts the selection again from the whole stroke as it grows, previewing it until
 * the release sets it. The box tool does its work at the release: it hands the host a search over
 * a rendered picture and combines the answer with the selection when it arrives. Both reach the
 * document through a weak host pointer that is locked on each use.
 */
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Segment/QuickSelect.hpp"
#include "VintorEngine/Segment/Selecting.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration smartToolsRows{
    {Tools::objectSelect, "Object Selection", "rectangle.dashed.badge.record", "W",
     "Drag a box round an object to select it.  Shift: add to the selection  \u00b7  Alt: take away",
     ToolSlots::select, 0, makeTool<ObjectSelectTool>},
    {Tools::quickSelect, "Quick Selection", "scribble.variable", "W",
     "Paint over what you want selected; the selection finds its edges.  Alt: take away  \u00b7  [ and ]: brush size",
     ToolSlots::select, 1, makeTool<QuickSelectTool>},
};

constexpr const char* quickStepTitle = "Quick Selection";

// Holds the not-allowed pointer for as long as it lives, even when the work throws.
class QuickForbiddenCursor {
public:
    explicit QuickForbiddenCursor(ToolHost* host) : host(host) {
        if (host) host->showForbiddenCursor(true);
    }
    ~QuickForbiddenCursor() {
        if (host) host->showForbiddenCursor(false);
    }
    // A copy would switch the pointer back a second time when it was destroyed, perhaps while the
    // work was still running.
    QuickForbiddenCursor(const QuickForbiddenCursor&) = delete;
    QuickForbiddenCursor& operator=(const QuickForbiddenCursor&) = delete;

private:
    // Not owned. In study() the shared pointer to the host is declared before this object, so it
    // is destroyed after it and the host is still there for the destructor.
    ToolHost* host;
};

} // namespace

QuickSelectTool::QuickSelectTool() : QuickSelectTool(toolRow(Tools::quickSelect)) {}
QuickSelectTool::QuickSelectTool(const ToolEntry& row) : Tool(row) {}

// Builds a text that changes when the studied pixels may have changed, so comparing two strings
// decides whether the engine can be reused. For an 800 by 600 picture with raster layer 7 at
// version 3 and sampling of the active layer, it is "800x600|false|7:3".
std::string QuickSelectTool::pictureKey(const Document& doc, bool allLayers) {
    std::string key = decimal(doc.width()) + "x" + decimal(doc.height()) + "|" + (allLayers ? "true" : "false") + "|";
    if (allLayers) {
        for (const auto& entry : doc.walk(true)) {
            const Layer& layer = *entry.layer;
            const auto* raster = layer.as<RasterLayer>();
            // A composite depends on more than pixels, so visibility, opacity, blend mode and mask
            // version are part of the key; leaving one out would let a stale study be reused after
            // that property changed.
            key += decimal(layer.id) + ":" + (layer.visible ? "1" : "0") + ":" + JSON::number(layer.opacity) + ":" +
                   decimal(int64_t(layer.blend)) + ":" + decimal(raster ? raster->pixels->version() : 0) + ":" +
                   decimal(layer.mask ? layer.mask->version() : 0) + ";";
            // Adjustment values are spelled out in full, and the commas keep lists such as 1,23
            // and 12,3 apart.
            if (const auto* adjustment = layer.as<AdjustmentLayer>(); adjustment && adjustment->adjust) {
                const auto& values = adjustment->adjust->v;
                for (size_t i = 0; i < values.size(); ++i) {
                    // Appended in two steps: GCC 12 at -O3 takes a literal joined to a
                    // temporary for an impossible copy (its bug 105651).
                    if (i) key += ',';
                    key += JSON::number(values[i]);
                }
            }
        }
    } else if (doc.active) {
        // Id and pixel version are enough here, because study() reads this layer's raw pixels
        // without its opacity, blend mode or mask.
        if (const auto* raster = doc.active->as<RasterLayer>())
            key += decimal(raster->id) + ":" + decimal(raster->pixels->version());
    }
    return key;
}

std::shared_ptr<QuickSelect> QuickSelectTool::study(Document& doc) {
    const std::string key = pictureKey(doc, allLayers);
    // Strokes on an unchanged picture share one engine, so only the first of them pays for the
    // study.
    if (engine && engineKey == key) return engine;
    auto h = host.lock();
    const RectI whole = doc.canvas();
    std::shared_ptr<Bitmap32> picture;
    if (allLayers) {
        picture = Compositor::render(doc.layers, whole);
    } else {
        const auto* raster = doc.active ? doc.active->as<RasterLayer>() : nullptr;
        // Returning null makes down() give up before any stroke begins. The earlier engine and its
        // key are left in place and still match each other.
        if (!raster) {
            if (h) h->toast("Choose a layer with pixels, or tick \u201cSample all layers\u201d.", false);
            return nullptr;
        }
        picture = raster->pixels->readRect(whole);
    }
    QuickForbiddenCursor shown(h.get());
    engine = std::make_shared<QuickSelect>(*picture);
    // Set after the engine has been built: if the constructor throws, the old engine keeps its old
    // key and is not taken for a study of the new picture.
    engineKey = key;
    return engine;
}

void QuickSelectTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h || painting) return;
    Document& doc = h->document();
    if (doc.quickMask) {
        h->toast("Quick Mask is on: press Q to go back to the selection first.", false);
        return;
    }
    try {
        // Done before any stroke state is touched, so a failed study leaves the tool idle.
        if (!study(doc)) return;
    } catch (const std::bad_alloc&) {
        // Lets go of the previous study, which frees its memory, and clears the key with it so
        // that the next press studies afresh.
        engine.reset();
        engineKey.clear();
        h->toast("There is not enough memory to study the picture for Quick Selection.", false);
        return;
    }
    // Mode 0 is New, 1 is Add and 2 is Subtract; Alt subtracts in any mode.
    subtract = mode == 2 || info.option;
    // start is the selection the stroke builds on. A plain stroke in New mode gets null and begins
    // from nothing, while Shift, Alt, Add or Subtract keeps the current selection.
    start = mode != 0 || subtract || info.shift ? doc.selection : nullptr;
    // With no selection there is nothing to take away, so the press is ignored.
    if (subtract && !start) return;
    stroke = {{info.doc.x, info.doc.y}};
    result = nullptr;
    painting = true;
    // Cutting at once lets a click without a drag select something.
    update();
}

void QuickSelectTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || !painting || stroke.empty()) return;
    const auto [lx, ly] = stroke.back();
    // Points closer than a quarter of the brush size, and at least 1 pixel, are skipped to limit
    // how often the cut runs. At size 40 the limit is 10: a step of (6, 3) measures 9 and waits,
    // and (6, 4) is added. The distance is taken from the last kept point, so slow movement still
    // adds up.
    if (std::abs(info.doc.x - lx) + std::abs(info.doc.y - ly) < std::max(size * 0.25, 1.0)) return;
    stroke.emplace_back(info.doc.x, info.doc.y);
    update();
}

void QuickSelectTool::up(const PointerInfo&) {
    if (!painting) return;
    painting = false;
    auto h = host.lock();
    if (!h) return;
    // The preview goes before the real selection is set, so the two are not shown together.
    h->setPreviewSelection(nullptr);
    // A missing or empty result becomes no selection at all, for example when a subtracting stroke
    // has removed everything.
    h->setSelection(result && !result->isEmpty() ? result : nullptr, quickStepTitle);
    if (mode == 0) {
        // After the first stroke the next ones add.
        mode = 1;
        h->rebuildOptions();
    }
}

void QuickSelectTool::update() {
    auto h = host.lock();
    if (!h || !engine) return;
    try {
        // Cuts from start with the full stroke, not from the last result, so a longer stroke can
        // also take back area that a shorter one had included. The brush size is read on each call
        // and halved to a radius.
        result = subtract ? engine->subtract(start, stroke, size * 0.5) : engine->add(start, stroke, size * 0.5);
    } catch (const std::exception&) {
        // A failed cut is no selection: the stroke ends and nothing changes.
        abandon();
        result = nullptr;
        h->toast("Quick Selection could not finish this stroke; the selection is unchanged.", false);
        return;
    }
    const Document& doc = h->document();
    // Null would switch the preview off, as abandon() does, so a null result is shown as an empty
    // selection of the picture's size.
    h->setPreviewSelection(result ? result : std::make_shared<Selection>(doc.width(), doc.height()));
}

void QuickSelectTool::abandon() {
    if (!painting) return;
    painting = false;
    if (auto h = host.lock()) h->setPreviewSelection(nullptr);
}

// The engine survives this call, so the next stroke can reuse it; deactivate() is what lets it go.
void QuickSelectTool::finish() { abandon(); }

void QuickSelectTool::deactivate() {
    finish();
    engine.reset();
    engineKey.clear();
}

bool QuickSelectTool::keyDown(const ToolKey& key) {
    if (key.control || key.option || key.command) return false;
    // Steps the size by about 15 percent within the Size slider's range of 2 to 1000. From 40, "["
    // gives 35 and "]" gives 47. The added 1 keeps small brushes growing: 2 times 1.15 rounds back
    // to 2, and then becomes 3.
    if (key.text == "[") size = std::max(2.0, std::round(size / 1.15));
    else if (key.text == "]") size = std::min(1000.0, std::round(size * 1.15) + 1);
    else return false;
    if (auto h = host.lock()) {
        h->rebuildOptions();
        h->refreshPointer();
        h->redrawCanvas();
    }
    return true;
}

ObjectSelectTool::ObjectSelectTool() : ObjectSelectTool(toolRow(Tools::objectSelect)) {}
ObjectSelectTool::ObjectSelectTool(const ToolEntry& row) : Tool(row) {}

// Rounds outwards so that partly covered pixels count, then clips to the picture; the direction of
// the drag does not matter. Corners (10.4, 5.2) and (20.1, 9) give x 10, y 5, width 11 and height
// 4.
RectI ObjectSelectTool::boxOf(ToolPoint a, ToolPoint b, int64_t width, int64_t height) {
    const int64_t x0 = floorInt(std::min(a.x, b.x)), y0 = floorInt(std::min(a.y, b.y));
    const int64_t x1 = ceilInt(std::max(a.x, b.x)), y1 = ceilInt(std::max(a.y, b.y));
    return RectI(x0, y0, x1 - x0, y1 - y0).intersect(RectI(0, 0, width, height));
}

void ObjectSelectTool::down(const PointerInfo& info) {
    from = to = info.doc;
    dragging = true;
    // The modifiers held at the press decide how the result combines, whatever is held at the
    // release.
    pressedWith = info;
}

void ObjectSelectTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || !dragging) return;
    to = info.doc;
    if (auto h = host.lock()) h->redrawCanvas();
}

// Ends the drag without searching; the redraw takes the box off the canvas.
void ObjectSelectTool::finish() {
    if (!dragging) return;
    dragging = false;
    if (auto h = host.lock()) h->redrawCanvas();
}

void ObjectSelectTool::draw(ToolOverlay& overlay, const OverlayView&) const {
    if (!dragging) return;
    const double l = std::min(from.x, to.x), t = std::min(from.y, to.y);
    const double r = std::max(from.x, to.x), b = std::max(from.y, to.y);
    drawOutline(overlay, OverlayShape::Kind::polygon, {{l, t}, {r, t}, {r, b}, {l, b}});
}

void ObjectSelectTool::up(const PointerInfo& info) {
    if (!dragging) return;
    auto h = host.lock();
    if (!h) return;
    dragging = false;
    to = info.doc;
    h->redrawCanvas();
    Document& doc = h->document();
    const RectI box = boxOf(from, to, doc.width(), doc.height());
    // A plain click deselects when there is a selection. With Shift or Alt, which ask to change
    // the selection, or with nothing selected, it shows the hint instead.
    if (isClick(box)) {
        if (!doc.selection || pressedWith.shift || pressedWith.option)
            h->toast("Drag a box round the object to select.", false);
        else
            h->setSelection(nullptr, "Deselect");
        return;
    }
    const SelectOptions* shared = h->sharedSelectOptions();
    const SelectMode mode = (shared ? *shared : SelectOptions{}).modeFor(pressedWith);
    // The search closure holds this rendered picture and not the document, so edits made while it
    // runs do not reach it.
    const std::shared_ptr<const Bitmap32> picture = Compositor::render(doc.layers, doc.canvas());
    // A weak pointer keeps a search in progress from holding the host alive; the callback drops
    // its answer if the host has gone.
    const std::weak_ptr<ToolHost> weak = host;
    h->findSelection(
        "Finding the object",
        [picture, box](const CancelToken& cancel, const std::function<void(double)>& progress) {
            return Selecting::object(*picture, box, cancel, progress);
        },
        [weak, mode](std::optional<SelectionPtr> found, std::exception_ptr error) {
            auto window = weak.lock();
            if (!window) return;
            if (error) {
                window->toast("Object Selection could not finish: " + friendly(error), false);
                return;
            }
            // An empty optional ends quietly, whereas an optional holding a null selection means
            // the search ran and found nothing, which the user is told.
            if (!found) return;
            if (!*found) {
                window->toast("Nothing stands out in that box. Try a box that fits the object more closely.", false);
                return;
            }
            // Combines with the selection as it is now, which may differ from the one at the
            // release.
            window->setSelection(Select::combine(window->document().selection, *found, mode), "Object Selection");
        });
}

// The options bar's items

namespace ToolOptions {

namespace {

void addQuickSelectItems(std::vector<OptionItem>& list, const std::shared_ptr<QuickSelectTool>& tool,
                         const std::weak_ptr<ToolHost>& host) {
    // The index of the choice is the mode number that down() tests, so the order of these names
    // matters.
    list.push_back(item("quick.mode", "New, Add, Subtract",
                        OptionItem::Choice{{"New", "Add", "Subtract"}, [tool] { return tool->mode; },
                                           [tool](int64_t i) { tool->mode = i; }}));
    list.push_back(item("quick.size", "Size",
                        OptionItem::Slider{2, 1000, true, roundedPixels, [tool] { return tool->size; },
                                           [tool, host](double v) {
                                               tool->size = static_cast<double>(wholeValue(v));
                                               if (auto h = host.lock()) h->redrawCanvas();
                                           }},
                        110));
    // Flipping this needs no reset of the engine: the flag is part of the picture key, so the next
    // press studies again.
    list.push_back(boolCheck("quick.all", "Sample all layers", [tool]() -> bool& { return tool->allLayers; }));
    list.push_back(commandItem(item("quick.subject", "Select Subject", OptionItem::Button{runner(host, Cmd::selectSubject)},
                                    90, "Select the main subject of the picture"),
                               Cmd::selectSubject));
    list.push_back(commandItem(item("quick.refine", "Refine Edge\u2026", OptionItem::Button{runner(host, Cmd::refineEdge)},
                                    90, "Make the selection follow hair, fur and soft edges"),
                               Cmd::refineEdge));
}

void addObjectSelectItems(std::vector<OptionItem>& list, const std::weak_ptr<ToolHost>& host) {
    // up() takes its mode from the host's shared select options, so this list needs the host but
    // not the tool.
    list.push_back(selectModeItem("object.mode", {}, sharedOptions(host)));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> QuickSelectTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addQuickSelectItems(list, ToolOptions::held(*this), host);
    return list;
}

std::optional<std::vector<OptionItem>> ObjectSelectTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addObjectSelectItems(list, host);
    return list;
}

} // namespace vintor
