/*
 * Finds the picture files in a library folder and turns its overlay list into the lines of a menu.
 * Each short form of a lookup asks for the root first and gives an empty list when there is none;
 * the form taking a root does the work. Nothing is cached, so every call reads the disk again.
 * Failures never reach the caller as a message: a folder or list that cannot be read gives an
 * empty result, which the menu code turns into its "No overlays" line.
 */
#include "VintorBase/Ascii.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"
#include "VintorPicture/Shared/App/NameOrder.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"

#include <QString>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vintor::LibraryFiles {

namespace fs = std::filesystem;

namespace {

// overlays.json is a short list; anything far bigger is not ours.
constexpr uintmax_t maxListBytes = 4 << 20;

// Without a space find gives npos, and substr then takes the whole name.
std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// A relative path that stays inside the folder it is taken in.
bool staysInside(const fs::path& file) {
    // A root name is tested apart from is_absolute because a Windows path such as "C:a.png" has a
    // drive yet is relative, and joining it to a folder could drop that folder.
    if (file.empty() || file.is_absolute() || file.has_root_name() || file.has_root_directory()) return false;
    // Whole parts are compared, so "a..b.png" passes, while "sub/../a.png" is refused although it
    // would end up inside.
    for (const fs::path& part : file)
        if (part == "..") return false;
    return true;
}

} // namespace

std::optional<fs::path> rootOverride;

std::optional<fs::path> root() {
    if (rootOverride) return rootOverride;
    std::optional<fs::path> folder = PatternLibrary::resourceFolder();
    if (!folder) return std::nullopt;
    return *folder / "Library";
}

std::vector<Entry> files(const std::string& folder, const std::string& ext) {
    std::optional<fs::path> r = root();
    return r ? files(*r, folder, ext) : std::vector<Entry>{};
}

std::vector<Entry> files(const fs::path& libraryRoot, const std::string& folder, const std::string& ext) {
    std::vector<Entry> list;
    std::error_code error;
    // A missing folder sets error here instead of throwing, and the loop is then skipped.
    fs::directory_iterator it(libraryRoot / folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        std::string extension = file.extension().string();
        // extension() keeps the dot, which substr(1) drops. Just the file's side is lower-cased,
        // so ext must come in lower case: "A.PNG" matches "png" but never "PNG".
        if (extension.empty() || asciiLower(std::string_view(extension).substr(1)) != ext) continue;
        list.push_back({file.stem().string(), file});
    }
    // A listing that broke off midway is dropped whole, so callers never see part of a folder.
    if (error) return {};
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return fileManagerOrder(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return list;
}

BlendMode blendNamed(const std::string& word) {
    if (word == "multiply") return BlendMode::multiply;
    if (word == "screen") return BlendMode::screen;
    if (word == "overlay") return BlendMode::overlay;
    if (word == "softlight") return BlendMode::softLight;
    return BlendMode::normal;
}

std::vector<Overlay> overlays() {
    std::optional<fs::path> r = root();
    return r ? overlays(*r) : std::vector<Overlay>{};
}

std::vector<Overlay> overlays(const fs::path& libraryRoot) {
    const fs::path folder = libraryRoot / "Overlays";
    const fs::path listFile = folder / "overlays.json";
    std::error_code error;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const uintmax_t size = fs::file_size(listFile, error);
    if (error || size > maxListBytes) return {};
    std::ifstream in(listFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return {};
    std::optional<JSON> parsed = JSON::parse(text);
    if (!parsed || parsed->kind() != JSON::Kind::array) return {};
    // Every element an object of strings, or none of the list is used.
    for (const JSON& element : parsed->elements()) {
        // This pass finishes before any entry is built, so one bad value, such as a number under
        // an unused key, empties the whole result.
        if (element.kind() != JSON::Kind::object) return {};
        for (const auto& [key, value] : element.pairs())
            if (value.kind() != JSON::Kind::string) return {};
    }
    std::vector<Overlay> list;
    for (const JSON& element : parsed->elements()) {
        // Exact keys: the object came out as a dictionary.
        const JSON* name = nullptr;
        // These point into parsed, which has to outlive the loop body.
        const JSON* file = nullptr;
        const JSON* blend = nullptr;
        for (const auto& [key, value] : element.pairs()) {
            if (key == "name") name = &value;
            else if (key == "file") file = &value;
            else if (key == "blend") blend = &value;
        }
        if (!name || !file) continue;
        const fs::path relative = fs::path(file->stringValue());
        // A list that names files outside its own folder is not followed there.
        if (!staysInside(relative)) continue;
        const fs::path url = folder / relative;
        // The error form gives false when the path cannot be examined, so such an entry is skipped
        // like a missing one.
        if (!fs::exists(url, error)) continue;
        list.push_back({name->stringValue(), url, blend ? blendNamed(blend->stringValue()) : BlendMode::normal});
    }
    return list;
}

std::vector<MenuLine> placeMenuEntries(const std::vector<Overlay>& list) {
    if (list.empty()) return {{"No overlays", false}};
    std::vector<MenuLine> lines;
    std::string previous;
    for (const Overlay& overlay : list) {
        const std::string word = firstWord(overlay.name);
        // The exception works in one direction. "Light Leak", "Sun Flare", "Paper" gives a
        // separator before "Paper" alone, but "Sun Flare" followed by "Light Leak" gets one
        // between them.
        if (!previous.empty() && word != previous && !(previous == "Light" && word == "Sun"))
            lines.push_back({"", false});
        lines.push_back({overlay.name, true});
        previous = word;
    }
    return lines;
}

} // namespace vintor::LibraryFiles
