#pragma once

// What Photomerge, Auto-Align and Auto-Blend Layers and their dialogs share:
// the layouts and blend methods, the choices the dialogs hand on, the
// settings they keep and the counters the self-check reads.

#include "VintorEngine/Align/Align.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vintor {

struct PhotomergeChoice {
    // In list order; the first becomes the bottom layer.
    std::vector<std::filesystem::path> files;
    // Into PhotomergeKit::layouts().
    int64_t layout = 0;
    bool blend = true;
    bool fill = false;
};

struct AutoBlendChoice {
    bool stack = false;
    bool seamless = true;
    bool fillTransparent = false;
};

namespace PhotomergeKit {

struct Layout {
    std::string title;
    Align::Projection projection;
    std::string tip;
};
// Auto, Perspective, Collage, Reposition.
const std::vector<Layout>& layouts();

struct Titled {
    std::string title;
    std::string tip;
};
// Panorama, Stack Images.
const std::vector<Titled>& blendMethods();
const Titled& browse();
const Titled& addOpen();
const Titled& remove();
// "Choose two or more pictures." and its text.
const Titled& needTwo();

// The stored choices, each read back into range.
int64_t layoutSetting();       // "photomerge.layout"
bool blendSetting();           // "photomerge.blend"
bool fillSetting();            // "photomerge.fill"
int64_t projectionSetting();   // "align.projection"
AutoBlendChoice blendChoiceSetting(); // "blend.stack", "blend.seamless", "blend.fill"
// A stored layout or projection index cut to a whole number within the table;
// a value that is not finite reads as 0.
int64_t layoutIndex(double stored);
// Stores the choices as the commands keep them: the index within the table,
// each switch as 1 or 0.
void keep(const PhotomergeChoice& choice);
void keepProjection(int64_t layout);
void keep(const AutoBlendChoice& choice);
// The projection of the layout's row, the index brought into the table first.
Align::Projection projectionOf(int64_t layout);

// Panoramas built by this process; numbers their names.
extern int64_t panoramas;
// Layers the last Auto-Align moved; -1 at start and while one runs.
extern int64_t lastMoved;

} // namespace PhotomergeKit

} // namespace vintor
