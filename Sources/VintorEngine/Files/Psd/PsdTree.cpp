/*
 * Turns the flat run of layer records into the document's nested layer tree. One pass over the
 * records keeps a stack of open levels: a divider opens a level, a folder record closes it into a
 * group, and other records become layers in the current level. Each group or layer gets its shared
 * properties, masks and styles, and groups carrying artboard data also get a frame and perhaps a
 * background. Damage in one layer, mask, style or artboard costs only that part: it adds a warning
 * and sets the lost flag, while the rest still opens.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace {

// Groups deeper than this open as layers of the group above them.
constexpr size_t psdTreeMaxDepth = 100;
// An artboard's edges and size, in pixels, beyond which its data counts as unusable.
constexpr double psdTreeBoardLimit = 16'777'216;

// The layers gathered so far at one level of nesting, bottom to top.
struct PsdTreeLevel {
    std::vector<std::shared_ptr<Layer>> items;
    // Set when a layer was left out: the clipped layers that would have
    // clipped to it lose their clipping.
    bool unclip = false;
};

// Layers must arrive bottom to top, because the flag describes the nearest base below. If a base
// is left out, the clipped layers directly above it are added unclipped; the next layer that was
// never clipped clears the flag, so those above it clip normally.
void psdTreeAdd(PsdTreeLevel& level, const std::shared_ptr<Layer>& layer) {
    if (layer->clip && level.unclip)
        layer->clip = false;
    else if (!layer->clip)
        level.unclip = false;
    level.items.push_back(layer);
}

} // namespace

// Expects the records bottom to top, so a group's divider (section 3) comes before its contents
// and its folder record (1 or 2) after them.
void PsdLoader::buildTree() {
    decodeAhead();
    PsdTreeLevel current;
    std::vector<PsdTreeLevel> stack;
    int64_t skipped = 0;
    // Maps a record's index to its layer, and stays null for dividers and layers left out. The
    // active layer and the links are found through it once the tree is built.
    std::vector<std::shared_ptr<Layer>> table(recs.size());

    for (size_t index = 0; index < recs.size(); ++index) {
        const PsdRec& rec = recs[index];
        if (rec.sectionCut) {
            // A divider whose type is lost: as a layer it would cover the picture with its empty planes.
            warn.push_back("Layer '" + rec.name + "' is damaged and was left out.");
            lost = true;
            // A clipped record is no base, so losing it leaves the layers above clipped to the
            // base below.
            if (!rec.clip) current.unclip = true;
            continue;
        }
        if (rec.section == 3) {
            if (stack.size() < psdTreeMaxDepth) {
                stack.push_back(std::move(current));
                current = PsdTreeLevel{};
            } else {
                // No level is opened, so the contents land in the current one; the count lets the
                // matching folder records be passed over too.
                ++skipped;
            }
            continue;
        }
        if (rec.section == 1 || rec.section == 2) {
            // Groups close innermost first, so the next folder records belong to the skipped
            // dividers. With 102 nested dividers, 100 levels open and two are skipped; the first
            // two folder records bring the count to 0, which gives one warning, and the third
            // closes level 100.
            if (skipped > 0) {
                if (--skipped == 0) {
                    warn.push_back(
                        "Groups nested more deeply than Photoshop allows were opened as layers of the group above them.");
                    lost = true;
                }
                continue;
            }
            auto group = std::make_shared<GroupLayer>();
            group->expanded = rec.section == 1;
            // A folder record with no open divider becomes an empty group, and the layers gathered
            // so far stay beside it.
            if (!stack.empty()) {
                group->children = std::move(current.items);
                current = std::move(stack.back());
                stack.pop_back();
            }
            group->blend = Psd::groupBlend(rec.sectionBlend ? *rec.sectionBlend : rec.blendKey);
            // This must come before the artboard step, which adds its own mask only where the
            // group has none.
            common(*group, rec);
            artboard(*group, rec);
            psdTreeAdd(current, group);
            table[index] = group;
            continue;
        }
        std::shared_ptr<Layer> layer;
        try {
            layer = make(rec);
        } catch (const PsdFail& e) {
            if (e.kind == PsdFail::Case::tooLarge)
                warn.push_back("Layer '" + rec.name + "' is too large to open and was left out.");
            else
                warn.push_back("Layer '" + rec.name + "' is damaged and was left out.");
            lost = true;
        }
        // A null layer without an exception is treated as left out as well, though without a
        // warning here.
        if (layer) {
            psdTreeAdd(current, layer);
            table[index] = layer;
        } else if (!rec.clip) {
            current.unclip = true;
        }
    }

    // Groups whose folder record never came dissolve into the level around them.
    while (!stack.empty()) {
        PsdTreeLevel outer = std::move(stack.back());
        stack.pop_back();
        // The outer level's layers lie below, so appending keeps the stacking order.
        for (auto& layer : current.items) outer.items.push_back(std::move(layer));
        current = std::move(outer);
    }
    doc->layers = std::move(current.items);

    // If the target record gave no layer, the active layer is null.
    if (target >= 0 && target < int64_t(recs.size())) doc->active = table[size_t(target)];

    // Link numbers are matched to records by index, so a list of another length is ignored. Groups
    // and dividers take no link.
    if (linkGroups && linkGroups->size() == recs.size()) {
        for (size_t index = 0; index < recs.size(); ++index) {
            const PsdRec& rec = recs[index];
            bool ordinary = rec.section == 0 || rec.section > 3;
            if (ordinary && table[index] && (*linkGroups)[index] != 0) table[index]->link = (*linkGroups)[index];
        }
        doc->tidyLinks();
    }
}

void PsdLoader::common(Layer& layer, const PsdRec& rec) {
    layer.id = doc->newId();
    layer.name = rec.name;
    layer.visible = (rec.flags & 2) == 0;
    layer.opacity = rec.opacity / 255.0;
    layer.clip = rec.clip;

    auto lspf = rec.blocks.find("lspf");
    if (lspf != rec.blocks.end() && lspf->second.size() >= 4) {
        uint8_t first = lspf->second[0];
        uint8_t last = lspf->second[3];
        // The top bit of the first byte locks everything; otherwise the low bits of the last byte
        // count one by one. Bytes 00 00 00 05 lock transparency and position (1 + 4) but not
        // pixels.
        if (first & 0x80) {
            layer.lockAlpha = layer.lockPixels = layer.lockMove = true;
        } else {
            layer.lockAlpha = (last & 1) != 0 || (rec.flags & 1) != 0;
            layer.lockPixels = (last & 2) != 0;
            layer.lockMove = (last & 4) != 0;
        }
    } else {
        layer.lockAlpha = (rec.flags & 1) != 0;
        layer.lockPixels = false;
        layer.lockMove = false;
    }

    // Soft failures cost only the mask; others are rethrown and stop the loading.
    try {
        auto [plane, enabled] = mask(rec);
        layer.mask = plane;
        layer.maskEnabled = enabled;
    } catch (...) {
        if (!PsdFail::soft(std::current_exception())) throw;
        layer.mask = nullptr;
        warn.push_back("The mask of layer '" + rec.name + "' is damaged and was left out.");
        lost = true;
    }

    try {
        layer.effects = effects(rec);
    } catch (...) {
        if (!PsdFail::soft(std::current_exception())) throw;
        layer.effects = nullptr;
        warn.push_back("The layer styles of '" + rec.name + "' could not be read and were left out.");
        lost = true;
    }

    auto iopa = rec.blocks.find("iOpa");
    if (iopa != rec.blocks.end() && !iopa->second.empty() && iopa->second[0] != 255) {
        double v = iopa->second[0] / 255.0;
        // A group takes its fill as part of its opacity: opacity 128 and fill 128 give about 0.502
        // × 0.502 = 0.252. Other layers keep the two apart.
        if (layer.kind() == LayerKind::group)
            layer.opacity *= v;
        else
            layer.fill = v;
    }

    // Blending options the compositor has no counterpart for are named, never dropped in silence.
    auto brst = rec.blocks.find("brst");
    if (brst != rec.blocks.end() && brst->second.size() >= 4) {
        warn.push_back("Layer '" + rec.name +
                       "' blends only some of its colour channels; it was opened blending all of them, so it may "
                       "look different.");
        lost = true;
    }
    auto knko = rec.blocks.find("knko");
    if (knko != rec.blocks.end() && !knko->second.empty() && knko->second[0] != 0) {
        warn.push_back("Layer '" + rec.name +
                       "' knocks out the layers below it, which this program does not do; it was opened without the "
                       "knockout, so it may look different.");
        lost = true;
    }

    bool ordinary = rec.section == 0 || rec.section > 3;
    if (rec.ranges && ordinary) {
        if (mode == Psd::modeCMYK || mode == Psd::modeLab) {
            warn.push_back("Layer '" + rec.name + "' has Blend If settings for " +
                           (mode == Psd::modeCMYK ? "CMYK" : "Lab") + " channels, which were left out.");
            lost = true;
        } else {
            auto ranges = std::make_shared<BlendRanges>();
            ranges->v = *rec.ranges;
            ranges->tidy();
            // Ranges that are fully open are not stored, so the layer keeps no setting.
            if (!ranges->isOpen()) layer.blendIf = ranges;
        }
    }
}

// Uses the first artboard block found. The group is changed only after the checks pass, so
// unusable data leaves it an ordinary group. Its children must already be in place, since the
// background goes beneath them.
void PsdLoader::artboard(GroupLayer& group, const PsdRec& rec) {
    const std::vector<uint8_t>* block = nullptr;
    for (const char* key : {"artb", "artd", "abdd"}) {
        auto it = rec.blocks.find(key);
        if (it != rec.blocks.end()) {
            block = &it->second;
            break;
        }
    }
    if (!block) return;
    auto leftOut = [&] {
        warn.push_back("The artboard of group '" + rec.name + "' could not be read; the group was opened as an "
                       "ordinary group.");
        lost = true;
    };
    std::shared_ptr<PsdDesc> d;
    try {
        if (block->size() < 4) throw PsdFail::end();
        PsdReader br(*block);
        br.skip(4);
        d = Psd::readDesc(br, 0);
    } catch (...) {
        // A soft failure leaves the descriptor null, which the next check reports like a missing
        // rectangle.
        if (!PsdFail::soft(std::current_exception())) throw;
    }
    std::shared_ptr<PsdDesc> rect = d ? d->obj("artboardRect") : nullptr;
    if (!rect) return leftOut();
    const std::optional<double> top = rect->num("Top "), left = rect->num("Left"), bottom = rect->num("Btom"),
                                right = rect->num("Rght");
    if (!top || !left || !bottom || !right) return leftOut();
    const double width = *right - *left, height = *bottom - *top;
    auto usable = [](double v) { return std::isfinite(v) && std::abs(v) <= psdTreeBoardLimit; };
    // Sizes under one pixel, negative ones included, are refused, as are non-finite numbers.
    if (!usable(*left) || !usable(*top) || !usable(width) || !usable(height) || !(width >= 1) || !(height >= 1))
        return leftOut();

    // Types 1 to 3 are white, black and transparent; any other takes the stored colour.
    uint32_t back = 0xFFFFFFFFu;
    const double type = d->num("artboardBackgroundType").value_or(1);
    if (type == 2)
        back = 0xFF000000u;
    else if (type == 3)
        back = 0;
    else if (type != 1)
        back = Psd::colourOf(d->obj("Clr "), 0xFFFFFFFFu);

    auto frame = std::make_shared<FrameSpec>();
    // Position and size are rounded separately: left 10.5 and right 20.9 give x 11 and width 10.
    frame->x = std::round(*left);
    frame->y = std::round(*top);
    frame->w = std::round(width);
    frame->h = std::round(height);
    frame->artboard = true;
    frame->back = back;
    // The mask covers the board no further than its own reach beyond the canvas,
    // the background no further than the canvas: only that much is ever shown.
    const int64_t m = std::max(w, h);
    const RectI reach = frame->box().intersect(RectI(-m, -m, w + 2 * m, h + 2 * m));
    const RectI box = frame->box().intersect(RectI(0, 0, w, h));
    // Solid tiles are shared; only the edge tiles are built, for the mask and the background.
    const int64_t across = (reach.w >> Tiles::shift) + 2, down = (reach.h >> Tiles::shift) + 2;
    if (charge) charge(4 * (across + down) * TileBuffer::fullBytes);
    group.frame = frame;
    // Nothing of the board's layers shows outside it; a mask of the file's own stays.
    if (!group.mask) {
        group.mask = frame->mask(w, h);
        group.maskEnabled = true;
    }
    // A fully transparent colour or a board off the canvas gets no background. Children run bottom
    // to top, so it goes in first.
    if ((back >> 24) && !box.isEmpty()) {
        auto background = std::make_shared<RasterLayer>();
        background->id = doc->newId();
        background->name = "Background";
        background->pixels->fill(box, back);
        group.children.insert(group.children.begin(), background);
    }
}

} // namespace vintor
