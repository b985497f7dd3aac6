#pragma once

// The program's Library folder (looks, patterns and overlay pictures) and the
// list of overlays File > Place from Library offers. No widgets: the window
// builds the submenu from placeMenuEntries.

#include "VintorEngine/Pixels/Blend.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vintor::LibraryFiles {

// The "Library" folder in the program's resource folder, or none.
std::optional<std::filesystem::path> root();
// When set, root() gives this instead (tests point it at folders of their own).
extern std::optional<std::filesystem::path> rootOverride;

struct Entry {
    std::string name;
    std::filesystem::path url;
};

// The files of root/folder whose lower-cased extension is ext (no dot), named
// without their extension and sorted as a file browser shows them: case
// ignored, runs of digits by value; equal names keep their listing order.
std::vector<Entry> files(const std::string& folder, const std::string& ext);
std::vector<Entry> files(const std::filesystem::path& root, const std::string& folder, const std::string& ext);

struct Overlay {
    std::string name;
    std::filesystem::path url;
    BlendMode blend = BlendMode::normal;
};

// "normal", "multiply", "screen", "overlay", "softlight" exactly; anything else is normal.
BlendMode blendNamed(const std::string& word);

// overlays.json of root/Overlays, read afresh: empty when it is missing,
// broken, larger than is sensible, or not an array of objects whose values are
// all strings. Entries without "name" or "file", whose "file" leads outside
// the Overlays folder, or whose picture is missing are left out.
std::vector<Overlay> overlays();
std::vector<Overlay> overlays(const std::filesystem::path& root);

// The Place from Library submenu as titles, an empty title standing for a
// separator: "No overlays" alone (no action) when the list is empty; else the
// overlays grouped by the first word of their names, a "Sun" group joining a
// "Light" group just before it.
struct MenuLine {
    // Empty for a separator.
    std::string title;
    // Whether choosing it places the overlay of that name.
    bool places = false;
};
std::vector<MenuLine> placeMenuEntries(const std::vector<Overlay>& list);

} // namespace vintor::LibraryFiles
