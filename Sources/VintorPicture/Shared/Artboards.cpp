/*
 * Makes artboards, finds them in a document and writes each one out as an image. add and
 * fromLayers share one pattern: work out the frame, run the refusal checks while the document is
 * still untouched, then build the group, put it in the layer list and finish with makeActive. That
 * last step reads the canvas size, so any growing of the canvas has to come before it. Exporting
 * has two stages: items clones the boards out of the document, and write works from those copies
 * through a Job. exportTo runs both stages on one thread.
 */
#include "VintorPicture/Shared/Artboards.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Files/NewPicture.hpp"

#include <QString>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vintor::Artboards {

namespace fs = std::filesystem;

namespace {

// Case is ignored the way the user reads names, beyond ASCII too.
std::string boardLowered(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

// A frame alone does not make a board; its artboard flag must be set too. A group with a plain
// frame is handled like other layers here.
bool isBoard(const Layer& layer) { return layer.frame && layer.frame->artboard; }

// The frame is copied into a FrameSpec of the group's own, so callers may pass a local one. The
// group comes back without a mask and outside the layer list; the caller inserts it and makeActive
// adds the mask.
std::shared_ptr<GroupLayer> boardGroup(Document& doc, const std::string& name, const FrameSpec& frame) {
    auto group = std::make_shared<GroupLayer>();
    group->id = doc.newId();
    group->name = name;
    group->frame = std::make_shared<FrameSpec>(frame);
    return group;
}

// Needs group.frame to be set, since the fill covers the frame's box. Children run from the bottom
// up, so this has to be the first child: fromLayers calls it before moving the picked layers in,
// or the fill would cover them.
void addBackground(Document& doc, GroupLayer& group, uint32_t colour) {
    auto back = std::make_shared<RasterLayer>();
    back->id = doc.newId();
    back->name = "Background";
    back->pixels->fill(group.frame->box(), colour);
    group.children.push_back(back);
}

// The mask is built for the document's current size, so call this after setCanvas; otherwise a
// board reaching past the old edge would get a mask of the old canvas size. Clearing picked and
// editMask keeps the earlier selection from carrying over to the new board.
void makeActive(Document& doc, const std::shared_ptr<GroupLayer>& board) {
    board->mask = board->frame->mask(doc.width(), doc.height());
    doc.active = board;
    doc.picked.clear();
    doc.editMask = false;
}

} // namespace

std::vector<std::shared_ptr<GroupLayer>> all(const Document& doc) {
    std::vector<std::shared_ptr<GroupLayer>> boards;
    for (const auto& entry : doc.walk(true)) {
        auto group = as<GroupLayer>(entry.layer);
        if (group && isBoard(*group)) boards.push_back(group);
    }
    return boards;
}

std::string nextName(const Document& doc) {
    std::set<std::string> used;
    for (const auto& board : all(doc)) used.insert(boardLowered(board->name));
    // Names that differ only in case count once. With "Artboard 1" and "Artboard 3" in use, n
    // starts at 3, is found taken and ends at 4.
    int64_t n = int64_t(used.size()) + 1;
    while (used.count("artboard " + decimal(n))) ++n;
    return "Artboard " + decimal(n);
}

NewArtboardAsk asked(const Document& doc) {
    NewArtboardAsk ask;
    ask.name = nextName(doc);
    const auto boards = all(doc);
    if (!boards.empty()) {
        // Frame sides are doubles while the dialog asks for whole numbers, so 599.6 is offered as
        // 600.
        ask.width = toInt(std::round(boards.front()->frame->w));
        ask.height = toInt(std::round(boards.front()->frame->h));
        ask.background = 0;
        return ask;
    }
    ask.width = doc.width();
    ask.height = doc.height();
    bool painted = false;
    for (const auto& entry : doc.walk(true))
        if (const auto* raster = entry.layer->as<RasterLayer>(); raster && !raster->pixels->bounds().isEmpty()) {
            painted = true;
            break;
        }
    // Indices into backgrounds: 2 is Transparent, 0 is White. Only raster layers are looked at, so
    // empty ones do not turn the offer away from White.
    ask.background = painted ? 2 : 0;
    return ask;
}

std::optional<std::pair<int64_t, int64_t>> size(const std::string& width, const std::string& height) {
    const auto w = NewPicture::parseWhole(width);
    const auto h = NewPicture::parseWhole(height);
    // Unreadable text and a number out of range end alike, and one bad side loses the pair: "800"
    // with "0" gives none.
    const auto inSide = [](const std::optional<int64_t>& v) { return v && *v >= 1 && *v <= maxSide; };
    if (!inSide(w) || !inSide(h)) return std::nullopt;
    return std::pair{*w, *h};
}

Made add(Document& doc, const std::string& name, int64_t width, int64_t height, uint32_t background) {
    Made made;
    // Checked here as well as in size, because add takes plain numbers and cannot tell where they
    // came from.
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        made.refusal = rangeInformative;
        return made;
    }
    // Frames read from a file may hold anything: only finite edges count, and
    // the sums stay in doubles until they are known to be small.
    std::optional<double> right;
    for (const auto& board : all(doc)) {
        const double edge = std::ceil(board->frame->x + board->frame->w);
        if (std::isfinite(edge)) right = std::max(right.value_or(edge), edge);
    }
    // Colours carry alpha in the top byte, so a value above 0x00FFFFFF is at least partly opaque.
    // Transparent gets no background layer, and the check below then counts one new layer instead
    // of two.
    const bool withBackground = background > 0x00FFFFFFu;
    if (auto refused = VintorFile::refusal("New Artboard", doc, VintorFile::Added{.layers = withBackground ? 2 : 1})) {
        made.refusal = std::move(*refused);
        return made;
    }
    // On a canvas 1000 wide whose rightmost board ends at 800, a board 400 wide goes to x 900 and
    // needs a width of 1300. The height changes only when the new board is taller than the canvas.
    const double x = right ? *right + 100 : 0;
    const double needW = std::max(double(doc.width()), x + double(width));
    const double needH = std::max(double(doc.height()), double(height));
    // Compared in doubles and before the casts to int64_t below: a frame far off to the right is
    // refused here, so its huge width is never converted.
    if (needW * needH > double(maxPixels)) {
        made.refusal = tooBigMessage;
        return made;
    }
    FrameSpec frame;
    frame.x = x;
    frame.w = double(width);
    frame.h = double(height);
    frame.artboard = true;
    frame.back = background;
    const auto newW = int64_t(needW), newH = int64_t(needH);
    if (newW > doc.width() || newH > doc.height()) {
        // The new rectangle starts at 0, 0 and is no smaller than the old canvas on either side,
        // so the canvas grows to the right and downwards only.
        DocOps::setCanvas(doc, RectI(0, 0, newW, newH), false);
        made.grown = true;
    }
    auto board = boardGroup(doc, name, frame);
    if (withBackground) addBackground(doc, *board, background);
    doc.layers.push_back(board);
    makeActive(doc, board);
    made.board = board;
    return made;
}

// One layer with non-empty bounds is enough, as it already gives fromLayers a non-empty union. A
// picked board does not count, whatever it holds.
bool canFrame(const Document& doc) {
    for (const auto& layer : doc.pickedLayers())
        if (layer && !isBoard(*layer) && !layer->bounds().isEmpty()) return true;
    return false;
}

Made fromLayers(Document& doc) {
    Made made;
    std::vector<LayerPtr> picked;
    RectI box;
    for (const auto& layer : doc.pickedLayers())
        if (layer && !isBoard(*layer)) {
            picked.push_back(layer);
            box = box.unionWith(layer->bounds());
        }
    if (picked.empty() || box.isEmpty()) {
        made.refusal = nothingPickedMessage;
        return made;
    }
    // Relies on pickedLayers running from the bottom up, which makes the last one the uppermost.
    const Document::Location upper = doc.locate(*picked.back());
    if (upper.index < 0) return made;
    // The board takes the uppermost one's place, and the picked layers sit inside it.
    const int64_t inside = doc.levelOf(*picked.back()) + 1;
    // The new background sits at level inside even if the picked layers bring no depth of their
    // own, so the result may not fall below that. Only two layers are counted as added, the board
    // and its background, because the picked ones are moved.
    const int64_t deepest = std::max(inside, inside + VintorFile::deepestLevel(picked));
    if (auto refused =
            VintorFile::refusal("Artboard from Layers", doc, VintorFile::Added{.layers = 2, .nesting = deepest})) {
        made.refusal = std::move(*refused);
        return made;
    }

    FrameSpec frame;
    frame.x = double(box.x);
    frame.y = double(box.y);
    frame.w = double(box.w);
    frame.h = double(box.h);
    frame.artboard = true;
    frame.back = 0xFFFFFFFF;
    auto board = boardGroup(doc, nextName(doc), frame);
    addBackground(doc, *board, 0xFFFFFFFF);

    std::vector<LayerPtr> list = doc.list(upper.parent.get());
    // Inserted before the picked layers are taken out, while upper.index still holds. With A, B, C
    // in the list and A and C picked, the board goes in after C, and removing A and C leaves B
    // with the board above it.
    list.insert(list.begin() + upper.index + 1, board);
    doc.setList(upper.parent.get(), std::move(list));
    for (const auto& layer : picked) {
        // Taken out of its old list before it joins the board, so that no layer has two parents;
        // picked keeps it alive in between.
        doc.remove(*layer);
        board->children.push_back(layer);
    }
    makeActive(doc, board);
    made.board = board;
    return made;
}

std::vector<Item> items(const Document& doc) {
    std::vector<Item> out;
    for (const auto& board : all(doc)) {
        if (!board->frame) continue;
        // The clone is what gets shown, so a hidden board is exported too while its own visibility
        // in the document stays as it was.
        auto solo = board->clone();
        solo->visible = true;
        out.push_back({solo, board->frame->box(), board->name});
    }
    return out;
}

std::vector<std::string> fileStems(const std::vector<Item>& items, const std::string& prefix) {
    std::set<std::string> used;
    std::vector<std::string> stems;
    stems.reserve(items.size());
    for (const auto& item : items) {
        // A name of only spaces and tabs is no name, not a run of "_".
        const size_t first = item.name.find_first_not_of(" \t");
        const std::string safe =
            first == std::string::npos
                ? std::string()
                : LayerExport::safeName(item.name.substr(first, item.name.find_last_not_of(" \t") - first + 1));
        const std::string base = prefix + "_" + (safe.empty() ? std::string("Artboard") : safe);
        std::string chosen = base;
        // The set holds lowered names, so files cannot overwrite each other on a disk that ignores
        // case. With prefix "pic", boards "Map" and "map" give "pic_Map" and "pic_map (2)".
        for (int64_t n = 2; used.count(boardLowered(chosen)); ++n) chosen = base + " (" + decimal(n) + ")";
        used.insert(boardLowered(chosen));
        stems.push_back(std::move(chosen));
    }
    return stems;
}

int64_t write(const Job& job, CancelToken& cancel, const std::function<void(double)>& progress) {
    fs::create_directories(job.folder);
    const auto& types = LayerExport::fileTypes();
    // An index outside the list is brought to the nearest end, so -1 picks the first type.
    const auto& type = types[size_t(std::clamp<int64_t>(job.type, 0, int64_t(types.size()) - 1))];
    const std::vector<std::string> stems = fileStems(job.items, job.prefix);
    const int64_t n = int64_t(job.items.size());
    for (int64_t i = 0; i < n; ++i) {
        cancel.check();
        // Reported before each board, so four boards give 0, 0.25, 0.5 and 0.75; the return of
        // write marks the end, not a 1.
        if (progress) progress(double(i) / double(std::max<int64_t>(n, 1)));
        const Item& item = job.items[size_t(i)];
        // A board from a damaged file may be empty or vast: say so rather than allocate it.
        if (item.box.isEmpty() || item.box.w > ImageFiles::maxPixels / item.box.h)
            throw std::runtime_error("The artboard \u2018" + item.name + "\u2019 is " +
                                     (item.box.isEmpty() ? "empty." : "too big to export."));
        // Rendering the copy alone over the board's own box gives a picture of the board's size
        // without neighbouring layers.
        const auto picture = Compositor::render({item.solo}, item.box);
        ImageFiles::save(*picture, job.folder / (stems[size_t(i)] + "." + type.ext), type.type, job.dpi, 90,
                         0xFFFFFFFF, nullptr);
    }
    return n;
}

int64_t exportTo(const Document& doc, const fs::path& folder, const std::string& prefix, int64_t type,
                 CancelToken& cancel, const std::function<void(double)>& progress) {
    Job job;
    job.items = items(doc);
    job.folder = folder;
    job.prefix = prefix;
    job.type = type;
    job.dpi = doc.dpi;
    return write(job, cancel, progress);
}

std::string doneMessage(int64_t count, const std::string& folder) {
    return "Exported " + decimal(count) + (count == 1 ? " artboard" : " artboards") + " to " + folder + ".";
}

} // namespace vintor::Artboards
