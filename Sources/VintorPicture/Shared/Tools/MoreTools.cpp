/*
 * Brush and one-click tools that edit a layer or mask in place, with the option items that set
 * them up. The pencil, colour replacement and background eraser leave the stroke to PaintTool and
 * adjust it through brush defaults and overrides of down, strokeColour or prepare. The magic
 * eraser and the bucket do their work in one press: they find the clicked pixel, build a region of
 * similar colour, limit it to the selection, write the tiles, invalidate what changed and commit a
 * step. Option items write straight into the tool's fields, which the next press or stroke reads.
 */
#include "VintorPicture/Shared/Tools/MoreTools.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration moreToolsRows{
    {Tools::pencil, "Pencil", "pencil", "B",
     "Drag to draw hard-edged lines (no soft edge).  Shift-click: a straight line from the last  \u00b7  Alt: pick a colour",
     ToolSlots::brush, 1, makeTool<PencilTool>},
    {Tools::colorReplace, "Color Replacement", "paintbrush.pointed", "B",
     "Drag over a colour to paint the foreground colour onto it (and the colours like it), keeping its light and shade.",
     ToolSlots::brush, 2, makeTool<ColorReplaceTool>},
    {Tools::bgEraser, "Background Eraser", "eraser.line.dashed", "E",
     "Keep the middle of the brush on the background: it rubs out that colour and leaves the edge of the subject.",
     ToolSlots::eraser, 1, makeTool<BackgroundEraserTool>},
    {Tools::magicEraser, "Magic Eraser", "wand.and.stars.inverse", "E",
     "Click a colour to rub out everything like it, to transparency.", ToolSlots::eraser, 2, makeTool<MagicEraserTool>},
    {Tools::bucket, "Paint Bucket", "paintbrush.fill", "G",
     "Click to flood an area of similar colour with the foreground colour.", ToolSlots::gradient, 1, makeTool<BucketTool>},
};

} // namespace

// Pencil

PencilTool::PencilTool() : PencilTool(toolRow(Tools::pencil)) {}

// One pixel, full hardness, no antialiasing and no smoothing. Size and hardness are only starting
// values, whereas aliased is set again at each press in down.
PencilTool::PencilTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 1;
    brush.hardness = 1;
    brush.aliased = true;
    brush.smoothing = 0;
}

// Decides once, at the press, whether this stroke draws in the background colour, then hands over
// to PaintTool. The choice is kept in erasing, so it holds for the whole stroke even as the line
// crosses other colours.
void PencilTool::down(const PointerInfo& info) {
    // A second press during a stroke must not get as far as erasing, which belongs to the stroke
    // already running.
    if (busy()) return;
    erasing = false;
    // Without a host or a target plane there is no pixel to compare, and erasing stays false: the
    // stroke draws in its ordinary colour.
    if (autoErase)
        if (auto h = host.lock())
            if (std::shared_ptr<Tiles> target = h->document().target()) {
                // floor rather than a plain cast, which rounds towards zero: -0.5 belongs to pixel
                // -1, and a cast would read pixel 0 instead.
                const uint32_t under = target->get(static_cast<int64_t>(std::floor(info.doc.x)),
                                                   static_cast<int64_t>(std::floor(info.doc.y)));
                // The match is exact and needs an opaque pixel. With foreground 0xFF102030, a
                // pixel 0xFF102030 starts an erasing stroke, but 0x80102030 (the same colour, half
                // transparent) and 0xFF102031 do not. The foreground's own alpha is forced to 0xFF
                // so that it plays no part.
                erasing = (under >> 24) == 0xFF && under == (h->foreground() | 0xFF000000u);
            }
    // Every press, whatever preset was chosen since.
    brush.aliased = true;
    // Last, because erasing and aliased have to be settled before the stroke begins.
    PaintTool::down(info);
}

// Swaps in the background colour for an auto-erase stroke; otherwise PaintTool's choice stands. A
// mask takes grey, so there the colour is reduced to its luminance.
uint32_t PencilTool::strokeColour(bool onMask) const {
    if (!erasing) return PaintTool::strokeColour(onMask);
    auto h = host.lock();
    // With the host gone there is no background colour to ask for, so opaque black stands in.
    if (!h) return 0xFF000000u;
    const uint32_t colour = h->background();
    if (!onMask) return colour;
    const uint32_t l = uint32_t(Px::lum(colour));
    // Puts the one level into red, green and blue under full alpha: l = 0x80 gives 0xFF808080. The
    // sums cannot carry into the next channel while l is at most 255.
    return 0xFF000000u + l * 0x10000u + l * 0x100u + l;
}

// The callbacks hold the tool weakly, so an option item that outlives the tool does not keep it
// alive: it then reads as off, and setting it does nothing. A change made during a stroke waits
// for the next press, since down alone reads autoErase.
std::vector<OptionItem> PencilTool::extraItems(const std::weak_ptr<ToolHost>&) {
    std::weak_ptr<PencilTool> weak = weakSelf(*this);
    return {OptionItem{"pencil.autoErase", "Auto Erase",
                       OptionItem::Check{[weak] {
                                             auto t = weak.lock();
                                             return t ? t->autoErase : false;
                                         },
                                         [weak](bool on) {
                                             if (auto t = weak.lock()) t->autoErase = on;
                                         }},
                       "A stroke that starts on the foreground colour draws in the background colour", std::nullopt,
                       90}};
}

// Colour replacement

ColorReplaceTool::ColorReplaceTool() : ColorReplaceTool(toolRow(Tools::colorReplace)) {}

ColorReplaceTool::ColorReplaceTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 40;
    brush.hardness = 0.9;
}

// The order is a contract with the popup in extraItems, whose index is stored in mode and looked
// up here by prepare. Adding or moving an entry means changing the popup's labels, its range check
// and the clamp in prepare together.
const std::vector<BlendMode>& ColorReplaceTool::modes() {
    static const std::vector<BlendMode> list = {BlendMode::hue, BlendMode::saturation, BlendMode::color,
                                                BlendMode::luminosity};
    return list;
}

// Copies the options into the stroke before it paints, so a later change in the options bar leaves
// that stroke's settings alone.
bool ColorReplaceTool::prepare(Stroke& stroke, const PointerInfo&, Tiles&) {
    // The clamp keeps the lookup inside the four entries even if mode was set by something other
    // than the popup.
    stroke.replaceMode = modes()[size_t(std::clamp<int64_t>(mode, 0, 3))];
    // Per cent to channel levels: 30% is 77, 100% is 255.
    stroke.eraseTolerance = ToolOptions::wholeValue(double(std::clamp<int64_t>(tolerance, 0, 100)) * 2.55);
    stroke.sampleContinuously = !once;
    return true;
}

// Each getter has a fallback for a tool that is gone: Color, Continuous and 30 per cent. The
// setters then do nothing.
std::vector<OptionItem> ColorReplaceTool::extraItems(const std::weak_ptr<ToolHost>&) {
    std::weak_ptr<ColorReplaceTool> weak = weakSelf(*this);
    std::vector<OptionItem> list;
    list.push_back(OptionItem{"colorreplace.mode", "Mode",
                              OptionItem::Popup{{"Hue", "Saturation", "Color", "Luminosity"},
                                                [weak] {
                                                    auto t = weak.lock();
                                                    return t ? t->mode : int64_t(2);
                                                },
                                                [weak](int64_t i) {
                                                    auto t = weak.lock();
                                                    // Popup indices outside the list are dropped,
                                                    // leaving the earlier mode in force. The 4 has to
                                                    // follow the number of labels.
                                                    if (t && i >= 0 && i < 4) t->mode = i;
                                                }},
                              "Mode: what of the foreground colour goes onto the colours replaced", std::nullopt, 90});
    list.push_back(OptionItem{"colorreplace.sampling", "Sampling",
                              OptionItem::Popup{{"Continuous", "Once"},
                                                [weak] {
                                                    auto t = weak.lock();
                                                    return t && t->once ? int64_t(1) : int64_t(0);
                                                },
                                                [weak](int64_t i) {
                                                    auto t = weak.lock();
                                                    if (t && (i == 0 || i == 1)) t->once = i == 1;
                                                }},
                              "Sampling: Continuous picks the colour to replace up again under the brush as it goes; "
                              "Once keeps the first",
                              std::nullopt, 90});
    list.push_back(OptionItem{"colorreplace.tolerance", "Tolerance",
                              OptionItem::Slider{1, 100, false, ToolOptions::roundedPercent,
                                                 [weak] {
                                                     auto t = weak.lock();
                                                     return t ? double(t->tolerance) : 30.0;
                                                 },
                                                 [weak](double v) {
                                                     // The slider works in doubles while the setting is
                                                     // an integer per cent; prepare turns it into channel
                                                     // levels when a stroke starts.
                                                     if (auto t = weak.lock()) t->tolerance = ToolOptions::wholeValue(v);
                                                 }},
                              "", std::nullopt, 70});
    return list;
}

// Background eraser

BackgroundEraserTool::BackgroundEraserTool() : BackgroundEraserTool(toolRow(Tools::bgEraser)) {}

BackgroundEraserTool::BackgroundEraserTool(const ToolEntry& row) : PaintTool(row, true) {
    brush.size = 60;
    brush.hardness = 0.8;
}

// Returning false refuses the stroke. Erasing works by lowering alpha, which a layer with locked
// transparency does not allow, so the user is told why nothing happens.
bool BackgroundEraserTool::prepare(Stroke& stroke, const PointerInfo&, Tiles&) {
    if (lockedNow()) {
        if (auto h = host.lock())
            h->toast("This layer's transparency is locked, so the Background Eraser cannot rub anything out here.",
                     false);
        return false;
    }
    // Already in channel levels, 0 to 255, so it goes in unscaled, unlike the Color Replacement
    // tolerance, which is a percentage.
    stroke.eraseTolerance = tolerance;
    stroke.sampleContinuously = continuous;
    return true;
}

std::vector<OptionItem> BackgroundEraserTool::extraItems(const std::weak_ptr<ToolHost>&) {
    std::weak_ptr<BackgroundEraserTool> weak = weakSelf(*this);
    std::vector<OptionItem> list;
    list.push_back(OptionItem{"bgeraser.tolerance", "Tolerance",
                              OptionItem::Slider{0, 255, false, ToolOptions::roundedNumber,
                                                 [weak] {
                                                     auto t = weak.lock();
                                                     return t ? double(t->tolerance) : 40.0;
                                                 },
                                                 [weak](double v) {
                                                     if (auto t = weak.lock()) t->tolerance = ToolOptions::wholeValue(v);
                                                 }},
                              "", std::nullopt, 80});
    // Index 0 means continuous and index 1 means once. The tool stores continuous, the reverse of
    // the once flag in ColorReplaceTool, so the tests here are the other way round.
    list.push_back(OptionItem{"bgeraser.sampling", "Keep sampling, Sample once",
                              OptionItem::Choice{{"Keep sampling", "Sample once"},
                                                 [weak] {
                                                     auto t = weak.lock();
                                                     return t && !t->continuous ? int64_t(1) : int64_t(0);
                                                 },
                                                 [weak](int64_t i) {
                                                     auto t = weak.lock();
                                                     if (t && (i == 0 || i == 1)) t->continuous = i == 0;
                                                 }},
                              "", std::nullopt, 90});
    return list;
}

// One-click tools

namespace {

// The clicked pixel, or none off the canvas.
std::optional<std::pair<int64_t, int64_t>> magicEraserPixel(const PointerInfo& info, const Document& d) {
    // The bounds are tested on doubles before the cast, since converting an out-of-range double to
    // an integer is undefined. Writing the test as a negated "inside" also turns away NaN, which
    // fails each comparison. On a canvas 100 wide, x = 99.9 gives pixel 99, while 100.0 and -0.5
    // give none.
    const double fx = std::floor(info.doc.x), fy = std::floor(info.doc.y);
    if (!(fx >= 0 && fy >= 0 && fx < double(d.width()) && fy < double(d.height()))) return std::nullopt;
    return std::make_pair(int64_t(fx), int64_t(fy));
}

// The wand's region met with the document's selection; none when empty.
SelectionPtr magicEraserMeet(SelectionPtr region, const SelectionPtr& selection) {
    // Without a document selection the region passes through whole. An intersection that leaves
    // nothing becomes null on the next line, so callers need only one test for "nothing to do".
    if (region && selection) region = Select::combine(region, selection, SelectMode::intersect);
    return region ? Select::nullIfEmpty(region) : nullptr;
}

// A colour as a grey plane takes it: opaque grey of its luminance.
uint32_t bucketMaskColour(uint32_t colour) {
    const uint32_t l = uint32_t(Px::lum(colour));
    return 0xFF000000u + l * 0x10000u + l * 0x100u + l;
}

} // namespace

MagicEraserTool::MagicEraserTool() : MagicEraserTool(toolRow(Tools::magicEraser)) {}
MagicEraserTool::MagicEraserTool(const ToolEntry& row) : Tool(row) {}

// The whole edit happens on the press; there is no drag to follow. The checks for host, pixel,
// target and lock all return before the redo steps are dropped or a tile is written, so a refused
// click leaves picture and history as they were.
void MagicEraserTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    Document& d = h->document();
    const auto at = magicEraserPixel(info, d);
    if (!at) return;
    const std::optional<PixelTarget> target = h->pixelTarget("erase");
    if (!target || !target->tiles || target->onMask) return;
    if (target->layer && target->layer->lockAlpha) {
        h->toast("This layer's transparency is locked.", false);
        return;
    }
    const int64_t tol = std::clamp<int64_t>(tolerance, 0, 255);
    // With no contiguity to trace and no selection to weigh, matching and erasing can be done in
    // one call on the tiles, without building a region first. Other cases, including tiles whose
    // background is not 0, take the longer way below.
    if (!contiguous && !d.selection && target->tiles->background() == 0) {
        // The wand's own pixel always joins, so this click is sure to be a step: the undone
        // steps go first, and their tiles serve its copies.
        d.history().dropRedo();
        const RectI changed = Select::magicErase(*target->tiles, d.width(), d.height(), at->first, at->second, tol, true);
        if (changed.isEmpty()) return;
        d.invalidate(changed);
        h->commit(name);
        return;
    }
    // Read straight from the tiles: no copy of the canvas.
    const SelectionPtr region = magicEraserMeet(
        Select::magicWand(*target->tiles, d.width(), d.height(), at->first, at->second, tol, contiguous, true),
        d.selection);
    // This has to come before dropRedo: a click whose region lies wholly outside the selection
    // changes nothing and must not cost the user the undone steps.
    if (!region) return;
    // The undone steps go before the copy: a region across the whole layer needs a
    // fresh copy of every tile, and theirs can serve.
    d.history().dropRedo();
    const RectI changed = Ops::clear(*target->tiles, d.canvas(), region, 0);
    d.invalidate(changed);
    h->commit(name);
}

BucketTool::BucketTool() : BucketTool(toolRow(Tools::bucket)) {}
BucketTool::BucketTool(const ToolEntry& row) : Tool(row) {}

// Keeps the order of PatternLibrary::all(), because the popup's index into these names is the same
// index down uses to pick the pattern.
std::vector<std::string> BucketTool::patternNames() {
    std::vector<std::string> names;
    for (const Fills::Pattern& p : PatternLibrary::all()) names.push_back(p.name);
    return names;
}

// Follows the magic eraser's path from pixel to region, but also accepts a mask as its target,
// with colour or pattern turned to grey. Locked transparency does not refuse the click here; it is
// passed on to the fill.
void BucketTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    Document& d = h->document();
    const auto at = magicEraserPixel(info, d);
    if (!at) return;
    const std::optional<PixelTarget> target = h->pixelTarget("fill");
    if (!target || !target->tiles) return;
    const int64_t tol = std::clamp<int64_t>(tolerance, 0, 255);
    SelectionPtr wand;
    // Sampling all layers affects only where the region lies: it is found on the flattened
    // picture, but the fill still goes into the target's tiles alone. If flattening gives no
    // bitmap, wand stays null and the click ends at the region test.
    if (allLayers) {
        if (const std::shared_ptr<Bitmap32> composite = d.flatten(d.canvas()))
            wand = Select::magicWand(*composite, at->first, at->second, tol, contiguous, true);
    } else {
        wand = Select::magicWand(*target->tiles, d.width(), d.height(), at->first, at->second, tol, contiguous, true);
    }
    const SelectionPtr region = magicEraserMeet(std::move(wand), d.selection);
    if (!region) return;
    // Opacity is a fraction and the fills take a level: 1 gives 255 and 0.2 gives 51.
    const int alpha = Px::clamp(opacity * 255.0);
    // The lock concerns a layer's transparency, so it is left out when the target is the mask.
    const bool lockAlpha = !target->onMask && target->layer && target->layer->lockAlpha;
    // Stays null in colour mode, when the library is empty or when the chosen entry has no bitmap;
    // a null tile means a plain colour fill below. It shares ownership of the bitmap, so it
    // remains valid after the local list is gone.
    std::shared_ptr<const Bitmap32> tile;
    if (usePattern) {
        const std::vector<Fills::Pattern> list = PatternLibrary::all();
        if (!list.empty()) {
            // An index past the end (the list shrank since) takes the last pattern.
            const int64_t last = int64_t(list.size()) - 1;
            tile = list[size_t(std::clamp<int64_t>(pattern, 0, last))].pattern;
            if (tile && target->onMask) tile = PatternLibrary::gray(*tile);
        }
    }
    RectI changed;
    if (tile)
        changed = Fills::pattern(*target->tiles, d.canvas(), *tile, region, alpha, BlendMode::normal, lockAlpha);
    else {
        const uint32_t colour = target->onMask ? bucketMaskColour(h->foreground()) : h->foreground();
        changed = Ops::fill(*target->tiles, d.canvas(), colour, region, alpha, BlendMode::normal, lockAlpha);
    }
    // Invalidation needs only the rectangle the fill reports, and it comes before the commit that
    // closes the step.
    d.invalidate(changed);
    h->commit(name);
}

RedEyeTool::RedEyeTool() : RedEyeTool(toolRow(Tools::redEye)) {}
RedEyeTool::RedEyeTool(const ToolEntry& row) : Tool(row) {}

// The options bar's items

namespace ToolOptions {

namespace {

// A tolerance slider over an integer setting 0...255.
OptionItem toleranceSlider(std::string id, double width, std::function<int64_t&()> field) {
    // One accessor serves both directions: it returns a reference to the setting, read by the
    // getter and assigned by the setter. The reference is fetched anew at each call, so the
    // accessor must keep the setting's owner alive.
    return item(std::move(id), "Tolerance",
                OptionItem::Slider{0, 255, false, roundedNumber, [field] { return static_cast<double>(field()); },
                                   [field](double v) { field() = wholeValue(v); }},
                width);
}

// These callbacks hold the tool by shared pointer, unlike the brush tools' items above, so the
// references they hand to the sliders and checks cannot dangle. The host is held weakly and may be
// gone by the time an item is used.
void addBucketItems(std::vector<OptionItem>& list, const std::shared_ptr<BucketTool>& tool,
                    const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("bucket.fill", "Colour, Pattern",
                        OptionItem::Choice{{"Colour", "Pattern"}, [tool] { return tool->usePattern ? int64_t(1) : int64_t(0); },
                                           [tool, host](int64_t i) {
                                               if (i != 0 && i != 1) return;
                                               tool->usePattern = i == 1;
                                               // The pattern popup exists only in pattern mode, so
                                               // the bar has to be built again after a switch.
                                               // usePattern is set first because the rebuilt list
                                               // depends on it.
                                               if (auto h = host.lock()) h->rebuildOptions();
                                           }}));
    if (tool->usePattern) {
        const std::vector<std::string> names = BucketTool::patternNames();
        // Names and count are those of the moment the bar is built. The setter checks against that
        // count, and down clamps the index again because the library may have changed in between.
        const int64_t count = static_cast<int64_t>(names.size());
        list.push_back(item("bucket.pattern", "Pattern",
                            OptionItem::Popup{names, [tool] { return tool->pattern; },
                                              [tool, count](int64_t i) {
                                                  if (i >= 0 && i < count) tool->pattern = i;
                                              }}));
    }
    list.push_back(toleranceSlider("bucket.tolerance", 90, [tool]() -> int64_t& { return tool->tolerance; }));
    list.push_back(fractionSlider("bucket.opacity", "Opacity", 0.01, 80, [tool]() -> double& { return tool->opacity; }));
    list.push_back(boolCheck("bucket.contiguous", "Contiguous", [tool]() -> bool& { return tool->contiguous; }));
    list.push_back(boolCheck("bucket.all", "Sample all layers", [tool]() -> bool& { return tool->allLayers; }));
}

void addMagicEraserItems(std::vector<OptionItem>& list, const std::shared_ptr<MagicEraserTool>& tool) {
    list.push_back(toleranceSlider("magiceraser.tolerance", 100, [tool]() -> int64_t& { return tool->tolerance; }));
    list.push_back(boolCheck("magiceraser.contiguous", "Contiguous", [tool]() -> bool& { return tool->contiguous; }));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> MagicEraserTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addMagicEraserItems(list, ToolOptions::held(*this));
    return ToolOptions::hinted(std::move(list), *this);
}

// The list reflects the tool's state at the time of the call. The host is passed along so that the
// fill choice can ask for a rebuild.
std::optional<std::vector<OptionItem>> BucketTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addBucketItems(list, ToolOptions::held(*this), host);
    return list;
}

} // namespace vintor
