/*
 * Writes a document's raster layers to separate image files, and saves a document as a GIF with a
 * preview and size estimate beforehand. For layers, items() makes standalone copies, the naming
 * helpers turn typed text into folder and file names, and write() renders, trims and saves one
 * item after another. For the GIF, remembered() and offered() give the starting settings,
 * preview() encodes a single frame to show and weigh it, and write() saves a whole document, for
 * which snapshot() can supply a separate copy. Both halves keep their choices in Prefs.
 */
#include "VintorPicture/Shared/Files/LayerExport.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorEngine/Files/FileTypes.hpp"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace vintor {

namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a path that can't be examined count as no folder instead of
    // throwing.
    return !path.empty() && fs::is_directory(path, ec);
}

// The smallest rectangle holding every pixel that is not fully clear; empty when none is.
RectI visibleBounds(const Bitmap32& b) {
    // The edges start inside out, so the first visible pixel sets all four, and r still at -1
    // means none was found. A lone pixel at (3, 5) gives left 3, top 5, right 4, bottom 6: the far
    // edges are exclusive.
    int64_t l = b.w, t = b.h, r = -1, bottom = -1;
    for (int64_t y = 0; y < b.h; ++y) {
        const uint32_t* row = b.row(y);
        for (int64_t x = 0; x < b.w; ++x) {
            if ((row[x] >> 24) == 0) continue;
            l = std::min(l, x);
            r = std::max(r, x);
            t = std::min(t, y);
            bottom = std::max(bottom, y);
        }
    }
    return r < 0 ? RectI() : RectI::ltrb(l, t, r + 1, bottom + 1);
}

std::shared_ptr<Bitmap32> cropped(const Bitmap32& b, const RectI& r) {
    auto out = std::make_shared<Bitmap32>(r.w, r.h);
    // r is in b's own pixel coordinates and must lie wholly inside it, as nothing is clipped here.
    for (int64_t y = 0; y < r.h; ++y) std::copy_n(b.row(r.y + y) + r.x, r.w, out->row(y));
    return out;
}

} // namespace

namespace LayerExport {


const std::vector<FileType>& fileTypes() {
    static const std::vector<FileType> table = [] {
        std::vector<FileType> out;
        for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::layerExport))
            out.push_back({type->name, type->extensions.front(), type->identifier});
        return out;
    }();
    return table;
}

std::vector<Item> items(const Document& doc, bool visibleOnly) {
    std::vector<Item> out;
    for (const auto& entry : doc.walk(true)) {
        const Layer* layer = entry.layer.get();
        if (!layer || !layer->as<RasterLayer>()) continue;
        // Visibility is asked of the document's own layer, before the copy is forced visible
        // below.
        if (visibleOnly && !doc.isShown(*layer)) continue;
        Item item;
        item.solo = layer->clone();
        // The copy is rendered alone, so a hidden layer must be switched on and a clipped one
        // freed from the layer it clips to. The document's layer keeps both flags.
        item.solo->visible = true;
        item.solo->clip = false;
        item.name = layer->name;
        // Effects can paint outside the layer's own pixels; reach tells write() how far to widen
        // the bounds so that trimming does not cut them off.
        if (layer->effects && layer->effects->any()) item.reach = layer->effects->reach() + 2;
        out.push_back(std::move(item));
    }
    return out;
}

std::string safeName(const std::string& name) {
    // Every replaced character is ASCII, and no byte of a longer UTF-8
    // sequence falls below 0x80, so bytes can be tested one by one.
    static constexpr std::string_view unsafe = "\"<>|:*?\\/";
    std::string out = name;
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up are negative and would pass
    // as control characters, turning accented letters into underscores.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || unsafe.find(c) != std::string_view::npos) c = '_';
    // Trimming can leave nothing, as for a name of spaces only; prefixOf() and fileName() then put
    // "Layer" in its place.
    return trimmed(out);
}

std::string stem(const std::optional<fs::path>& file, const std::string& name) {
    std::string base = file ? file->filename().string() : name;
    const size_t dot = base.rfind('.');
    // Only the last extension goes, and a dot at either end is kept: "a.b.png" gives "a.b", while
    // ".png" and "a." stay whole. The same cut applies to name when there is no file.
    if (dot != std::string::npos && dot > 0 && dot + 1 < base.size()) base.erase(dot);
    return base;
}

std::string lastFolder() { return Prefs::string("exportlayers.folder"); }

void setLastFolder(const std::string& folder) { Prefs::setString("exportlayers.folder", folder); }

std::string startFolder(const std::optional<fs::path>& file) {
    // The remembered folder wins only while it still exists; after it come the file's own folder,
    // the pictures folder and finally home.
    if (const std::string kept = lastFolder(); isFolder(kept)) return kept;
    if (file && file->has_parent_path()) return file->parent_path().string();
    const std::string pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
    if (isFolder(pictures)) return pictures;
    return QDir::homePath().toStdString();
}

std::string expandedFolder(const std::string& typed) {
    std::string folder = trimmed(typed);
    // Only the user's own home is expanded: "~" and "~/Out" are, "~name" is left as typed.
    if (!folder.empty() && folder[0] == '~' && (folder.size() == 1 || folder[1] == '/'))
        folder = QDir::homePath().toStdString() + folder.substr(1);
    return folder;
}

std::string prefixOf(const std::string& typed) {
    // Made safe like a layer's name, so a prefix can never lead out of the folder.
    std::string prefix = safeName(trimmed(typed));
    return prefix.empty() ? "Layer" : prefix;
}

std::string fileName(const std::string& prefix, int64_t number, const std::string& layerName, const std::string& ext) {
    std::string digits = decimal(number);
    // Four digits at least, so names sort in export order: 7 becomes 0007, while 12345 keeps its
    // five digits.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    std::string name = safeName(layerName);
    if (name.empty()) name = "Layer";
    return prefix + "_" + digits + "_" + name + "." + ext;
}

std::string doneMessage(int64_t count, const std::string& folder) {
    return "Exported " + decimal(count) + (count == 1 ? " layer" : " layers") + " to " + folder + ".";
}

// Returns the number of files written, which can be lower than the number of items. Files saved
// before a cancel or an error stay in the folder.
int64_t write(const Job& job, CancelToken& cancel, const std::function<void(double)>& progress) {
    fs::create_directories(job.folder);
    const auto& types = fileTypes();
    const FileType& type = types[size_t(std::clamp<int64_t>(job.type, 0, int64_t(types.size()) - 1))];
    const int64_t n = int64_t(job.items.size());
    int64_t written = 0;
    for (int64_t i = 0; i < n; ++i) {
        cancel.check();
        // Progress is reported before each item's work, so it runs from 0 up to just under 1; with
        // 4 items the last value is 0.75.
        if (progress) progress(double(i) / double(n));
        const Item& item = job.items[size_t(i)];
        RectI rect = job.canvas;
        if (job.trim) {
            RectI bounds = item.solo->bounds();
            // Empty bounds are not inflated, since that would give a layer without pixels a
            // rectangle to render.
            if (!bounds.isEmpty()) bounds = bounds.inflate(item.reach);
            rect = bounds.intersect(job.canvas);
        }
        // Reached when trimming leaves nothing on the canvas. The item gets no file and uses up no
        // number.
        if (rect.w < 1 || rect.h < 1) continue;
        auto picture = Compositor::render({item.solo}, rect);
        if (job.trim) {
            // Layer bounds and reach can be larger than what is really painted, so the rendered
            // pixels decide the final crop. seen is relative to picture, not to the canvas.
            const RectI seen = visibleBounds(*picture);
            if (seen.isEmpty()) continue;
            if (seen.w < picture->w || seen.h < picture->h) picture = cropped(*picture, seen);
        }
        // Numbered by files written, not by position in the list, so numbering starts at 0000 and
        // skipped items leave no gaps.
        ImageFiles::save(*picture, job.folder / fileName(job.prefix, written, item.name, type.ext), type.type, job.dpi,
                         90, 0xFFFFFFFF, nullptr);
        ++written;
    }
    return written;
}

} // namespace LayerExport

namespace SaveForWeb {

std::optional<fs::path> saveTo;

Settings remembered() {
    Settings s;
    // Taken as stored; offered() is what replaces a count outside colourChoices with 256.
    s.colours = toInt(Prefs::get("web.colours", 256));
    s.dither = Prefs::get("web.dither", 1) >= 0.5;
    s.transparency = Prefs::get("web.transparency", 1) >= 0.5;
    return s;
}

Settings offered(Settings settings) {
    if (std::find(colourChoices.begin(), colourChoices.end(), settings.colours) == colourChoices.end())
        settings.colours = 256;
    return settings;
}

void remember(const SaveForWebChoice& choice) {
    Prefs::set("web.colours", double(choice.colours));
    Prefs::set("web.dither", choice.dither ? 1 : 0);
    Prefs::set("web.transparency", choice.transparency ? 1 : 0);
}

int64_t frameCount(const Document& doc) { return doc.animation ? int64_t(doc.animation->frames.size()) : 1; }

void write(const Document& snapshot, const SaveForWebChoice& choice, const std::filesystem::path& target,
           const CancelToken& cancel) {
    // The loop count comes from the choice, not from the snapshot's animation.
    Gif::save(snapshot, target, choice.colours, choice.dither, choice.transparency, choice.loops, &cancel);
}

std::optional<int64_t> loopingAfter(const Document& doc, int64_t chosen) {
    // A GIF stores its loop count in 16 bits, with 0 for endless. Clamping before the comparison
    // means 70,000 counts as no change when the document already has 65,535.
    const int64_t loops = std::clamp<int64_t>(chosen, 0, 65'535);
    if (!doc.animation || doc.animation->loops == loops) return std::nullopt;
    return loops;
}

std::string savedMessage(const std::string& fileName, int64_t frames) {
    return "Saved " + fileName + (frames >= 2 ? ", " + decimal(frames) + " frames" : std::string()) + ".";
}

std::string failedMessage(const std::string& fileName) {
    return "\u201C" + fileName + "\u201D could not be saved.";
}

LoopChoices loopChoices(int64_t n) {
    LoopChoices out;
    out.names = {"Once", "3 Times", "Forever"};
    const bool other = n != 1 && n != 3 && n != 0;
    if (other) out.names.push_back(decimal(n) + " Times");
    // A count outside the three fixed choices selects the extra fourth entry: for 5 the list ends
    // in "5 Times", index is 3 and value(3) returns 5. For 0, 1 and 3 there is no fourth entry.
    out.index = n == 0 ? 2 : n == 1 ? 0 : n == 3 ? 1 : 3;
    out.value = [n](int64_t i) -> int64_t {
        switch (i) {
        case 0: return 1;
        case 1: return 3;
        case 2: return 0;
        default: return n;
        }
    };
    return out;
}

std::pair<std::shared_ptr<Bitmap32>, int64_t> preview(const Document& doc, const Settings& settings) {
    const auto& animation = doc.animation;
    // An animation without frames is treated as a still picture.
    const bool animated = animation && !animation->frames.empty();
    auto picture = animated ? animation->render(doc.layers, doc.width(), doc.height(), animation->current)
                            : Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
    // One frame goes through the GIF encoder and back, so the preview shows the reduced colours,
    // dithering and transparency of the settings.
    const auto data = Gif::encode({Gif::Frame(picture, 0)}, 1, settings.colours, settings.dither,
                                  settings.transparency, 0xFFFFFFFF);
    auto decoded = Gif::decode(data);
    if (decoded.frames.empty() || !decoded.frames.front().pixels)
        throw ImageFileError(ImageFileError::Case::cannotRead, "The GIF could not be read back.");
    const int64_t frames = animated ? int64_t(animation->frames.size()) : 1;
    // The size is an estimate that takes every frame to weigh as much as the current one: 20,000
    // bytes and 10 frames give 200,000. The others are not encoded.
    return {decoded.frames.front().pixels, int64_t(data.size()) * std::max<int64_t>(1, frames)};
}

std::string size(int64_t n) {
    if (n < 1'048'576) return fixedDecimals(double(n) / 1'024.0, 1) + " KB";
    return fixedDecimals(double(n) / 1'048'576.0, 2) + " MB";
}

std::string info(const Document& doc, int64_t bytes) {
    const int64_t frames = frameCount(doc);
    return "GIF  \u00B7  about " + size(bytes) + "  \u00B7  " + decimal(doc.width()) + " x " + decimal(doc.height()) +
           " px  \u00B7  " + decimal(frames) + " frame" + (frames == 1 ? "" : "s");
}

std::shared_ptr<Document> snapshot(const Document& doc) {
    // Carries over size, resolution, layers and animation only. Layers keep their order, and null
    // entries are dropped.
    auto copy = std::make_shared<Document>(doc.width(), doc.height(), doc.dpi);
    for (const auto& layer : doc.layers)
        if (layer) copy->layers.push_back(layer->clone());
    copy->animation = doc.animation ? doc.animation->clone() : nullptr;
    return copy;
}

} // namespace SaveForWeb

} // namespace vintor
