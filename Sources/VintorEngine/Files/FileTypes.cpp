/*
 * Builds one table of type records on first use and answers every question about file types by
 * scanning it. Lookups by identifier are exact, lookups by extension ignore letter case, and
 * conformance climbs from a type through its parents by their identifiers. The lists for panels
 * and menus are filtered from the same table by place number and writer, then sorted by place.
 * Pointers handed out refer to records inside that table, which nothing changes once it is built,
 * so callers may keep them without owning them.
 */
#include "VintorEngine/Files/FileTypes.hpp"

#include "VintorBase/Ascii.hpp"

#include <algorithm>

namespace vintor::FileTypes {

namespace {

// One record a type. The places give each list's order: the open panel
// lists the native types, then what the flat decoder reads, then Photoshop;
// Save As the native type, Photoshop, then the flat types; export and layer
// export their own short menus.
std::vector<FileType> makeTable() {
    // The HEIF standard type has no constant in the header; it has a record of its own below, so
    // that HEIC and HEIF can reach the image type through it.
    const std::string d(data), i(image), standard("public.heif-standard");
    using enum Writer;
    // A string is not made implicitly from a string view, so the header's constants need this step
    // to fill the records' string fields.
    auto type = [](std::string_view id) { return std::string(id); };
    // Record order carries meaning: forExtension gives the first match, and offered keeps table
    // order where places are equal. Both native types have place 1 in Save As, so vcpic comes
    // before vinpic there.
    return {
        {d, "data", {}, {}},
        {i, "image", {}, {d}},
        {.identifier = type(png),
         .description = "PNG image",
         .extensions = {"png"},
         .conformsTo = {i},
         .name = "PNG",
         .readable = true,
         .writer = flatEncoder,
         .carriesMetadata = true,
         .openPanel = 3,
         .saveAs = 3,
         .exportMenu = 1,
         .layerExport = 1},
        {.identifier = type(jpeg),
         .description = "JPEG image",
         .extensions = {"jpg", "jpeg", "jpe"},
         .conformsTo = {i},
         .name = "JPEG",
         .readable = true,
         .writer = flatEncoder,
         .flattened = true,
         .hasQuality = true,
         .carriesMetadata = true,
         .openPanel = 4,
         .saveAs = 4,
         .exportMenu = 2,
         .layerExport = 2},
        {.identifier = type(tiff),
         .description = "TIFF image",
         .extensions = {"tif", "tiff"},
         .conformsTo = {i},
         .name = "TIFF",
         .readable = true,
         .writer = flatEncoder,
         .carriesMetadata = true,
         .openPanel = 5,
         .saveAs = 5,
         .exportMenu = 4,
         .layerExport = 3},
        {standard, "HEIF standard image", {}, {i}},
        // Whether this computer has an HEVC encoder is asked at writing.
        {.identifier = type(heic),
         .description = "HEIC image",
         .extensions = {"heic"},
         .conformsTo = {standard},
         .name = "HEIC",
         .readable = true,
         .writer = flatEncoder,
         .flattened = true,
         .hasQuality = true,
         .openPanel = 10,
         .saveAs = 6,
         .exportMenu = 6},
        {.identifier = type(heif),
         .description = "HEIF image",
         .extensions = {"heif"},
         .conformsTo = {standard},
         .name = "HEIF",
         .readable = true,
         .writer = flatEncoder,
         .flattened = true,
         .hasQuality = true,
         .openPanel = 11},
        {.identifier = type(avif),
         .description = "AVIF image",
         .extensions = {"avif"},
         .conformsTo = {i},
         .name = "AVIF",
         .readable = true,
         .openPanel = 12},
        {.identifier = type(gif),
         .description = "GIF image",
         .extensions = {"gif"},
         .conformsTo = {i},
         .name = "GIF",
         .readable = true,
         .writer = gifWriter,
         .openPanel = 6,
         .saveAs = 7,
         .exportMenu = 3},
        {.identifier = type(bmp),
         .description = "Windows bitmap image",
         .extensions = {"bmp"},
         .conformsTo = {i},
         .name = "BMP",
         .readable = true,
         .writer = flatEncoder,
         .flattened = true,
         .openPanel = 7,
         .saveAs = 8,
         .exportMenu = 5},
        {.identifier = type(ico),
         .description = "Windows icon image",
         .extensions = {"ico"},
         .conformsTo = {i},
         .name = "ICO",
         .readable = true,
         .openPanel = 8},
        {.identifier = type(webp),
         .description = "WebP image",
         .extensions = {"webp"},
         .conformsTo = {i},
         .name = "WebP",
         .readable = true,
         .openPanel = 9},
        {.identifier = type(photoshop),
         .description = "Adobe Photoshop document",
         .extensions = {"psd", "psb"},
         .conformsTo = {i},
         .name = "Photoshop",
         .readable = true,
         .writer = psdWriter,
         .layered = true,
         .openPanel = 13,
         .saveAs = 2},
        // Opened and placed as drawings by the application, never read as pictures.
        {.identifier = type(pdf), .description = "PDF document", .extensions = {"pdf"}, .conformsTo = {d},
         .openPanel = 14},
        {.identifier = type(svg), .description = "SVG image", .extensions = {"svg"}, .conformsTo = {i},
         .openPanel = 15},
        // Read through LibRaw; nothing writes them, so a picture opened from
        // one is always saved as another file.
        {.identifier = type(cameraRaw),
         .description = "Camera raw image",
         .extensions = {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "rw2", "rwl", "raf",
                        "pef", "srw", "erf", "kdc", "dcr", "mrw", "3fr", "fff", "iiq", "mos", "mef", "x3f", "gpr"},
         .conformsTo = {i},
         .name = "Camera Raw",
         .readable = true,
         .openPanel = 16},
        // The two native types are kinds of data only: a file of the older
        // type is not a file of the current one, nor the other way round.
        {.identifier = type(vcpic),
         .description = "Vintorcraft Picture document",
         .extensions = {"vcpic"},
         .conformsTo = {d},
         .readable = true,
         .writer = nativeWriter,
         .layered = true,
         .openPanel = 1,
         .saveAs = 1},
        {.identifier = type(vinpic),
         .description = "Vintorcraft Picture document",
         .extensions = {"vinpic"},
         .conformsTo = {d},
         .readable = true,
         .writer = nativeWriter,
         .layered = true,
         .openPanel = 2,
         .saveAs = 1},
    };
}

} // namespace

// The first caller builds the table. The language makes that happen once even with several
// threads, and code that runs while other statics are being set up can already call this.
const std::vector<FileType>& all() {
    static const std::vector<FileType> table = makeTable();
    return table;
}

// The comparison is exact, letter case included; an unknown identifier gives null, which callers
// have to check.
const FileType* byIdentifier(std::string_view identifier) {
    for (const auto& type : all())
        if (type.identifier == identifier) return &type;
    return nullptr;
}

// The extension must come without its dot: "JPG" finds the JPEG record, ".jpg" finds nothing.
const FileType* forExtension(std::string_view extension) {
    if (extension.empty()) return nullptr;
    // The table holds extensions in lower case, so lowering the argument alone is enough.
    const std::string wanted = asciiLower(extension);
    for (const auto& type : all())
        if (std::find(type.extensions.begin(), type.extensions.end(), wanted) != type.extensions.end() &&
            conforms(type.identifier, data))
            return &type;
    return nullptr;
}

bool conforms(std::string_view type, std::string_view to) {
    // Answered without a lookup, so identifiers the table lacks also conform to themselves and to
    // data.
    if (type == to || to == data) return true;
    // The table has no cycles, so a walk up never needs more steps than it has types.
    std::vector<std::string_view> pending{type};
    // Climbs depth first. Asked whether HEIC is an image, it takes heic, pushes its parent
    // public.heif-standard, takes that one and finds public.image among its parents. The step
    // limit makes the loop end whatever the records hold.
    for (size_t steps = 0; !pending.empty() && steps <= all().size() * all().size(); ++steps) {
        std::string_view at = pending.back();
        pending.pop_back();
        const FileType* known = byIdentifier(at);
        // A type without a record has no parents to climb to; other pending types may still lead
        // to the goal.
        if (!known) continue;
        for (const auto& parent : known->conformsTo) {
            if (parent == to) return true;
            // The view points at a string inside the static table, so it stays valid after this
            // record is left.
            pending.push_back(parent);
        }
    }
    return false;
}

std::optional<std::string> preferredExtension(std::string_view identifier) {
    const FileType* type = byIdentifier(identifier);
    // General types such as public.image have a record but no extension, and give no value just as
    // unknown types do.
    if (!type || type->extensions.empty()) return std::nullopt;
    return type->extensions.front();
}

int FileType::place(List list) const {
    // No default branch, so compilers that check switches over enums can point here when a list is
    // added.
    switch (list) {
    case List::openPanel: return openPanel;
    case List::saveAs: return saveAs;
    case List::exportMenu: return exportMenu;
    case List::layerExport: return layerExport;
    }
    return 0;
}

// The open panel needs no writer, so WebP is offered there although nothing writes it. Being
// readable is not asked either: PDF and SVG have a place in that panel and are not marked
// readable.
std::vector<const FileType*> offered(List list) {
    std::vector<const FileType*> out;
    for (const auto& type : all())
        if (type.place(list) > 0 && (list == List::openPanel || type.writable())) out.push_back(&type);
    // The sort has to be stable, or types sharing a place could change order.
    std::stable_sort(out.begin(), out.end(),
                     [list](const FileType* a, const FileType* b) { return a->place(list) < b->place(list); });
    return out;
}

std::vector<std::string> offeredIdentifiers(List list) {
    std::vector<std::string> out;
    for (const FileType* type : offered(list)) out.push_back(type->identifier);
    return out;
}

std::string description(std::string_view identifier) {
    const FileType* type = byIdentifier(identifier);
    // Messages thus still have something to show for a type the table does not know.
    if (!type || type->description.empty()) return std::string(identifier);
    return type->description;
}

} // namespace vintor::FileTypes
