/*
 * Answers questions about file types from one fixed table: which type an extension means, whether
 * one type is a kind of another, and which extension or description goes with an identifier. The
 * table is built on first use and not changed after, so the pointers handed out stay good while
 * the program runs. Entries name only their direct parents, and conforms climbs from there. An
 * unknown identifier is no error: it gives null, no extension, or itself as the description.
 */
#include "VintorPlatform/FileTypes.hpp"

#include <algorithm>

namespace vintor::FileTypes {

namespace {

// Each row gives identifier, description, extensions and direct parents. The first extension is
// the preferred one, and extensions have to be lower case for forExtension to find them.
std::vector<FileType> makeTable() {
    const std::string d(data), i(image), standard("public.heif-standard");
    return {
        {d, "data", {}, {}},
        {i, "image", {}, {d}},
        {std::string(png), "PNG image", {"png"}, {i}},
        {std::string(jpeg), "JPEG image", {"jpg", "jpeg", "jpe"}, {i}},
        {std::string(tiff), "TIFF image", {"tif", "tiff"}, {i}},
        {standard, "HEIF standard image", {}, {i}},
        {std::string(heic), "HEIC image", {"heic"}, {standard}},
        {std::string(heif), "HEIF image", {"heif"}, {standard}},
        {std::string(avif), "AVIF image", {"avif"}, {i}},
        {std::string(gif), "GIF image", {"gif"}, {i}},
        {std::string(bmp), "Windows bitmap image", {"bmp"}, {i}},
        {std::string(ico), "Windows icon image", {"ico"}, {i}},
        {std::string(webp), "WebP image", {"webp"}, {i}},
        {std::string(photoshop), "Adobe Photoshop document", {"psd", "psb"}, {i}},
        {std::string(pdf), "PDF document", {"pdf"}, {d}},
        {std::string(svg), "SVG image", {"svg"}, {i}},
        // The two native types are kinds of data only: a file of the older
        // type is not a file of the current one, nor the other way round.
        {std::string(vcpic), "Vintorcraft Picture document", {"vcpic"}, {d}},
        {std::string(vinpic), "Vintor Picture document (older)", {"vinpic"}, {d}},
    };
}

// Changes ASCII letters only, so the result does not depend on the locale and other UTF-8 bytes
// pass through.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace

const std::vector<FileType>& all() {
    static const std::vector<FileType> table = makeTable();
    return table;
}

const FileType* byIdentifier(std::string_view identifier) {
    for (const auto& type : all())
        if (type.identifier == identifier) return &type;
    return nullptr;
}

const FileType* forExtension(std::string_view extension) {
    if (extension.empty()) return nullptr;
    // Only the wanted text needs lowering: "JPG" finds "jpg". A leading dot is not removed, so
    // ".jpg" finds nothing.
    const std::string wanted = lower(extension);
    for (const auto& type : all())
        if (std::find(type.extensions.begin(), type.extensions.end(), wanted) != type.extensions.end() &&
            conforms(type.identifier, data))
            return &type;
    return nullptr;
}

// A type conforms to itself, and any identifier, even an unknown one, conforms to data. For heic
// to image the walk takes heic, pushes its parent, the HEIF standard type, then finds image among
// that type's parents. For vcpic to image it reaches data, which has no parents, and ends with
// false.
bool conforms(std::string_view type, std::string_view to) {
    if (type == to || to == data) return true;
    // The table has no cycles, so a walk up never needs more steps than it has types.
    std::vector<std::string_view> pending{type};
    for (size_t steps = 0; !pending.empty() && steps <= all().size() * all().size(); ++steps) {
        std::string_view at = pending.back();
        pending.pop_back();
        const FileType* known = byIdentifier(at);
        // An identifier outside the table has no known parents and ends its branch of the walk.
        if (!known) continue;
        for (const auto& parent : known->conformsTo) {
            if (parent == to) return true;
            pending.push_back(parent);
        }
    }
    return false;
}

std::optional<std::string> preferredExtension(std::string_view identifier) {
    const FileType* type = byIdentifier(identifier);
    // Abstract types such as image are in the table but have no extension, so they give none just
    // as unknown ones do.
    if (!type || type->extensions.empty()) return std::nullopt;
    return type->extensions.front();
}

std::string description(std::string_view identifier) {
    const FileType* type = byIdentifier(identifier);
    if (!type || type->description.empty()) return std::string(identifier);
    return type->description;
}

} // namespace vintor::FileTypes
