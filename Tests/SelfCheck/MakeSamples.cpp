// Writes the native sample pictures the self-check run is given on its
// command line into the folder named there, through the program's own saver:
// "layered-sample.vcpic" (layers at other opacities and blend modes, a group
// and a soft brush stroke) and "styled-sample.vcpic" (a layer with a drop
// shadow, a stroke and an outer glow). Every build makes the same files.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace vintor;

// Two builders, layered and styled, each start from the one-layer document that picture makes and
// add finished layers on top, and main saves both results. Layers are filled while still detached
// and then pushed onto the document, whose newId supplies their ids. All sizes, colours and
// positions are constants or computed from loop counters, so no input but the folder name affects
// a run.
std::shared_ptr<RasterLayer> raster(Document& d, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = d.newId();
    layer->name = name;
    return layer;
}

std::shared_ptr<Document> picture(int64_t width, int64_t height, uint32_t paper) {
    auto d = std::make_shared<Document>(width, height, 72.0);
    auto background = raster(*d, "Background");
    background->pixels->fill(RectI(0, 0, width, height), paper);
    d->layers.push_back(background);
    d->active = background;
    // Reset comes after the background is in place, so the history starts from a picture that
    // already has its layer.
    d->history().reset("New");
    return d;
}

std::shared_ptr<Document> layered() {
    auto d = picture(640, 400, 0xFFF4F1EA);
    auto sky = raster(*d, "Sky");
    for (int64_t y = 0; y < 200; y += 8) {
        // Red and green rise down the picture while blue stays at 0xDC: y = 0 gives 0xFF3C78DC and
        // the last strip, y = 192, gives 0xFF9CB8DC. Both sums stay below 256, so neither spills
        // into the next channel.
        const uint32_t colour = 0xFF0000DC | uint32_t(60 + y / 2) << 16 | uint32_t(120 + y / 3) << 8;
        sky->pixels->fill(RectI(0, y, 640, 8), colour);
    }
    sky->opacity = 0.8;
    d->layers.push_back(sky);

    auto shade = raster(*d, "Shade");
    shade->pixels->fill(RectI(120, 140, 300, 180), 0xFFC07040);
    shade->blend = BlendMode::multiply;
    shade->opacity = 0.6;
    d->layers.push_back(shade);

    auto group = std::make_shared<GroupLayer>();
    group->id = d->newId();
    group->name = "Marks";
    auto line = raster(*d, "Soft line");
    BrushSettings brush;
    brush.size = 36;
    brush.hardness = 0.3;
    {
        // The inner block ends the stroke's life before its layer is put into the group.
        Stroke stroke(line->pixels, brush, StrokeKind::paint, 0xFF2E6B3A, nullptr, false);
        // The 61 points run from x = 40 to x = 610, swinging at most 60 pixels around y = 300. The
        // sine ends at 7.5 radians, a little past one full wave.
        for (int k = 0; k <= 60; ++k) stroke.to(40 + 9.5 * k, 300 + 60 * std::sin(k / 8.0), 1);
    }
    auto dots = raster(*d, "Dots");
    for (int k = 0; k < 12; ++k) dots->pixels->fill(RectI(60 + 45 * k, 40 + 11 * k, 14, 14), 0xC0FFD23F);
    dots->blend = BlendMode::screen;
    // These two layers reach the document only through the group; pushing them onto d->layers as
    // well would list them twice.
    group->children = {line, dots};
    d->layers.push_back(group);
    return d;
}

std::shared_ptr<Document> styled() {
    auto d = picture(480, 320, 0xFFE9EEF4);
    auto badge = raster(*d, "Badge");
    badge->pixels->fill(RectI(140, 90, 200, 120), 0xFF3A7BD5);
    badge->pixels->fill(RectI(200, 130, 80, 40), 0xFFFFFFFF);
    // The effects holder must exist before its parts are assigned. Each part keeps its type's
    // default values, so changing those defaults changes this sample.
    badge->effects = std::make_shared<LayerEffects>();
    badge->effects->dropShadow = std::make_shared<ShadowFx>();
    badge->effects->stroke = std::make_shared<StrokeFx>();
    badge->effects->outerGlow = std::make_shared<GlowFx>();
    badge->effects->touch();
    d->layers.push_back(badge);
    d->active = badge;
    return d;
}

} // namespace

// Exit code 2 means a wrong argument count, 1 a caught exception and 0 that both saves returned.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: VintorSelfCheckSamples <folder>\n", stderr);
        return 2;
    }
    // These are static settings of VintorFile, not arguments to save, so they are set before the
    // first call.
    VintorFile::fileExtension = "vcpic";
    VintorFile::appName = "Vintorcraft Picture";
    const std::filesystem::path folder = argv[1];
    try {
        std::filesystem::create_directories(folder);
        VintorFile::save(*layered(), folder / "layered-sample.vcpic");
        VintorFile::save(*styled(), folder / "styled-sample.vcpic");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VintorSelfCheckSamples: %s\n", e.what());
        return 1;
    }
    return 0;
}
