/*
 * Collects the short words shown under a layer's name, the tool tip for a layer with a frame, and
 * the one-line text the row displays. words() tests the layer's fields one after another and takes
 * the kind and lock words from two helpers that report nothing when there is nothing to say.
 * join() then turns that list into a single string, so an empty list becomes an empty string.
 */
#include "VintorPicture/Shared/Commands/LayerBadges.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <cmath>

namespace vintor::LayerBadges {

namespace {

// The kind word goes by the layer's exact class; groups, adjustment, pixel and
// kept layers have none.
const char* kindWord(const Layer& layer) {
    switch (layer.kind()) {
    case LayerKind::text: return "text";
    case LayerKind::shape: return "shape";
    case LayerKind::smartObject: return "smart object";
    case LayerKind::raster:
    case LayerKind::group:
    case LayerKind::adjustment:
    case LayerKind::kept: break;
    }
    return nullptr;
}

// Joins the set locks into a single badge: alpha and position locked give the padlock followed by
// "alpha, position". With no lock set the result is empty, which words() takes as no badge.
std::string lockWord(const Layer& layer) {
    std::string locks;
    const auto addLock = [&locks](bool set, const char* word) {
        if (!set) return;
        if (!locks.empty()) locks += ", ";
        locks += word;
    };
    addLock(layer.lockAlpha, "alpha");
    addLock(layer.lockPixels, "pixels");
    addLock(layer.lockMove, "position");
    return locks.empty() ? locks : "\U0001F512 " + locks;
}

} // namespace

std::vector<std::string> words(const Layer& layer) {
    std::vector<std::string> out;
    if (layer.frame) out.emplace_back(layer.frame->artboard ? "\u25A3 artboard" : "\u25A2 frame");
    if (layer.link != 0) out.emplace_back("\U0001F517 linked");
    if (layer.clip) out.emplace_back("clipped");
    if (layer.mask) out.emplace_back("mask");
    if (layer.effects && layer.effects->any()) out.emplace_back("fx");
    if (const char* kind = kindWord(layer)) out.emplace_back(kind);
    // Normal and pass-through are left unmentioned, as they are the modes that need no remark.
    if (layer.blend != BlendMode::normal && layer.blend != BlendMode::passThrough) {
        out.emplace_back(title(layer.blend));
    }
    // NaN is not below 1 and shows no word.
    if (layer.opacity < 1) out.push_back(std::to_string(toInt(std::round(layer.opacity * 100))) + "%");
    std::string locks = lockWord(layer);
    if (!locks.empty()) out.push_back(std::move(locks));
    return out;
}

// The sizes are rounded to whole numbers for display, and the frame itself is left as it is.
std::optional<std::string> tip(const Layer& layer) {
    if (!layer.frame) return std::nullopt;
    const FrameSpec& frame = *layer.frame;
    if (!frame.artboard) return std::string("A frame: File > Place Embedded with it chosen puts a picture in it");
    return "An artboard, " + std::to_string(roundInt(frame.w)) + " \u00D7 " + std::to_string(roundInt(frame.h)) +
           ": what is in it is cut to it (File > Export > Artboards to Files)";
}

// The separator goes in once something has been written, so a single word stands without one.
std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += " \u00B7 ";
        out += word;
    }
    return out;
}

} // namespace vintor::LayerBadges
