/*
 * Holds the tables and words the dialogs show, and reads and stores their choices as numbers in
 * Prefs. A layout or projection index passes through layoutIndex when it is read, stored and
 * looked up, so a stray value cannot reach outside the table. Tables and words are built on first
 * use and returned by reference, so they last as long as the process.
 */
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::PhotomergeKit {

// Raised before a name is made from it, so the first panorama is number 1.
int64_t panoramas = 0;
int64_t lastMoved = -1;

// The order of the rows is part of the stored settings, which keep only a row's index: moving a
// row changes what a kept number means.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> table = {
        {"Auto", Align::Projection::auto_, "Perspective, unless that bends a picture too far (then Collage)"},
        {"Perspective", Align::Projection::perspective,
         "One picture in the middle; the others stretched and bent to meet it"},
        {"Collage", Align::Projection::collage, "Moved, turned and scaled, never bent"},
        {"Reposition", Align::Projection::reposition, "Moved only"},
    };
    return table;
}

const std::vector<Titled>& blendMethods() {
    static const std::vector<Titled> table = {
        {"Panorama", "Pictures side by side: seams where they overlap, hidden"},
        {"Stack Images", "The same view focused at different depths: each place from the sharpest"},
    };
    return table;
}

const Titled& browse() {
    static const Titled words{"Browse…", "Choose the pictures"};
    return words;
}
const Titled& addOpen() {
    static const Titled words{"Add Open Files", "The pictures open here that are saved as files"};
    return words;
}
const Titled& remove() {
    static const Titled words{"Remove", "Take the chosen files off the list"};
    return words;
}
const Titled& needTwo() {
    static const Titled words{"Choose two or more pictures.",
                              "Photomerge lines up pictures that overlap: Browse for them, or add the ones open here."};
    return words;
}

int64_t layoutIndex(double stored) {
    // Only whole numbers 0-3 are ever stored; anything not finite is taken as Auto.
    if (!std::isfinite(stored)) return 0;
    // Out-of-range values go to the nearest row: 7 gives 3 and -2 gives 0. The upper end follows
    // the table's size.
    return std::clamp<int64_t>(toInt(stored), 0, int64_t(layouts().size()) - 1);
}

namespace {

// Anything above 0 is on; 0, a negative value or one that is not a number is off.
bool on(const char* key, double fallback) { return Prefs::get(key, fallback) > 0; }
double flag(bool on) { return on ? 1 : 0; }

} // namespace

int64_t layoutSetting() { return layoutIndex(Prefs::get("photomerge.layout", 0)); }
bool blendSetting() { return on("photomerge.blend", 1); }
bool fillSetting() { return on("photomerge.fill", 0); }
int64_t projectionSetting() { return layoutIndex(Prefs::get("align.projection", 0)); }

AutoBlendChoice blendChoiceSetting() {
    // These fallbacks repeat the defaults of AutoBlendChoice, so a change to one belongs in the
    // other.
    return {.stack = on("blend.stack", 0), .seamless = on("blend.seamless", 1), .fillTransparent = on("blend.fill", 0)};
}

// The list of files is not kept, only the layout and the two switches.
void keep(const PhotomergeChoice& choice) {
    Prefs::set("photomerge.layout", double(layoutIndex(double(choice.layout))));
    Prefs::set("photomerge.blend", flag(choice.blend));
    Prefs::set("photomerge.fill", flag(choice.fill));
}

void keepProjection(int64_t layout) { Prefs::set("align.projection", double(layoutIndex(double(layout)))); }

void keep(const AutoBlendChoice& choice) {
    Prefs::set("blend.stack", flag(choice.stack));
    Prefs::set("blend.seamless", flag(choice.seamless));
    Prefs::set("blend.fill", flag(choice.fillTransparent));
}

Align::Projection projectionOf(int64_t layout) { return layouts()[size_t(layoutIndex(double(layout)))].projection; }

} // namespace vintor::PhotomergeKit
