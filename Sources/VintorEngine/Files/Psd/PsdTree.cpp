#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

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

// The layers gathered so far at one level of nesting, bottom to top.
struct PsdTreeLevel {
    std::vector<std::shared_ptr<Layer>> items;
    // Set when a layer was left out: the clipped layers that would have
    // clipped to it lose their clipping.
    bool unclip = false;
};

void psdTreeAdd(PsdTreeLevel& level, const std::shared_ptr<Layer>& layer) {
    if (layer->clip && level.unclip)
        layer->clip = false;
    else if (!layer->clip)
        level.unclip = false;
    level.items.push_back(layer);
}

} // namespace

void PsdLoader::buildTree() {
    decodeAhead();
    PsdTreeLevel current;
    std::vector<PsdTreeLevel> stack;
    int64_t skipped = 0;
    std::vector<std::shared_ptr<Layer>> table(recs.size());

    for (size_t index = 0; index < recs.size(); ++index) {
        const PsdRec& rec = recs[index];
        if (rec.section == 3) {
            if (stack.size() < psdTreeMaxDepth) {
                stack.push_back(std::move(current));
                current = PsdTreeLevel{};
            } else {
                ++skipped;
            }
            continue;
        }
        if (rec.section == 1 || rec.section == 2) {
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
            if (!stack.empty()) {
                group->children = std::move(current.items);
                current = std::move(stack.back());
                stack.pop_back();
            }
            group->blend = Psd::groupBlend(rec.sectionBlend ? *rec.sectionBlend : rec.blendKey);
            common(*group, rec);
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
        for (auto& layer : current.items) outer.items.push_back(std::move(layer));
        current = std::move(outer);
    }
    doc->layers = std::move(current.items);

    if (target >= 0 && target < int64_t(recs.size())) doc->active = table[size_t(target)];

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
        if (layer.kind() == LayerKind::group)
            layer.opacity *= v;
        else
            layer.fill = v;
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
            if (!ranges->isOpen()) layer.blendIf = ranges;
        }
    }
}

} // namespace vintor
