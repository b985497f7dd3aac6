// File > Place Embedded: a picture file, or bytes under a file name, placed as a
// smart-object layer whose source keeps the bytes, under Free Transform, or
// filling the active frame.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/SmartCreate.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Window/VectorFilesOpen.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace vintor {

namespace fs = std::filesystem;

namespace {

std::string placeEmbeddedExtension(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext.empty() ? std::string() : asciiLower(ext.substr(1));
}

std::string placeEmbeddedStem(const std::string& name) { return fs::path(name).stem().string(); }

// The whole file, refusing one larger than any picture file may be.
Bytes placeEmbeddedReadFile(const fs::path& file) {
    // A pipe is never opened: reading one would wait for a writer.
    if (auto sentence = ImageFiles::notAFile(file)) throw std::runtime_error(*sentence);
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error) throw std::runtime_error("The file could not be read: " + error.message() + ".");
    if (size > uintmax_t(ImageFiles::maxFileBytes)) throw std::runtime_error("The file is too large.");
    Bytes bytes(size);
    std::ifstream in(file, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        throw std::runtime_error("The file could not be read.");
    return bytes;
}

// Fills the active frame layer with the picture, covering the frame and centred
// on it, in the frame layer's place; false when there is no frame to fill.
bool placeEmbeddedFillFrame(Document& d, const std::shared_ptr<SmartSource>& source) {
    const LayerPtr frameLayer = d.active;
    if (!frameLayer || !frameLayer->frame || frameLayer->frame->artboard || d.editMask) return false;
    const FrameSpec& frame = *frameLayer->frame;
    const double sw = double(source->width), sh = double(source->height);
    const double scale = std::max(frame.w / sw, frame.h / sh);
    const double w = sw * scale, h = sh * scale;
    const Corners corners = SmartObjects::cornersOf(frame.x + (frame.w - w) / 2, frame.y + (frame.h - h) / 2, w, h);
    std::shared_ptr<SmartObjectLayer> layer;
    if (const auto* raster = as<RasterLayer>(frameLayer.get())) {
        layer = raster->toSmartObject(source, corners);
    } else {
        layer = std::make_shared<SmartObjectLayer>(source);
        layer->name = frameLayer->name;
        layer->visible = frameLayer->visible;
        layer->opacity = frameLayer->opacity;
        layer->blend = frameLayer->blend;
        layer->corners = corners;
    }
    layer->id = d.newId();
    layer->frame = frame.clone();
    layer->mask = frameLayer->mask ? frameLayer->mask->snapshot() : frame.mask(d.width(), d.height());
    SmartObjects::render(*layer, d.canvas());
    const Document::Location at = d.locate(*frameLayer);
    if (at.index < 0) return false;
    std::vector<LayerPtr> list = d.list(at.parent.get());
    list[size_t(at.index)] = layer;
    d.setList(at.parent.get(), std::move(list));
    d.active = layer;
    return true;
}

void placeEmbeddedAdd(PictureWindowController& win, const std::shared_ptr<SmartSource>& source,
                      const std::string& name) {
    Document& d = win.doc();
    if (placeEmbeddedFillFrame(d, source)) {
        d.invalidateAll();
        win.layersPanel->reload();
        win.commit("Place Embedded");
        return;
    }
    // Beside the active layer, at its level: only the count can grow past a file's.
    if (!LayerTree::roomFor(win, "Place Embedded", 1)) return;
    const double sw = double(source->width), sh = double(source->height);
    // Shrunk to fit the canvas, never enlarged, and centred.
    const double scale = std::min({double(d.width()) / sw, double(d.height()) / sh, 1.0});
    const double w = sw * scale, h = sh * scale;
    auto layer = std::make_shared<SmartObjectLayer>(source);
    layer->id = d.newId();
    layer->name = name;
    layer->corners = SmartObjects::cornersOf((double(d.width()) - w) / 2, (double(d.height()) - h) / 2, w, h);
    SmartObjects::render(*layer, d.canvas());
    const Document::Location at = d.active ? d.locate(*d.active) : Document::Location{};
    if (at.index >= 0) {
        std::vector<LayerPtr> list = d.list(at.parent.get());
        list.insert(list.begin() + at.index + 1, layer);
        d.setList(at.parent.get(), std::move(list));
        d.active = layer;
        d.picked.clear();
    } else {
        d.add(layer);
    }
    d.invalidateAll();
    win.layersPanel->reload();
    win.commit("Place Embedded");
    // The user sizes and moves the new picture at once: Return keeps it, Esc
    // leaves it as fitted.
    Commands::run(Cmd::freeTransform, win);
}

} // namespace

namespace LibraryMenu {

void placeSource(PictureWindowController& w, const std::shared_ptr<SmartSource>& source, const std::string& name) {
    placeEmbeddedAdd(w, source, name);
}

void placeEmbedded(PictureWindowController& w) {
    w.finishTool();
    const std::vector<fs::path> chosen = OpenPanel::run(w.window, "Place Embedded");
    if (!chosen.empty()) placeEmbedded(w, chosen.front());
}

bool placeEmbedded(PictureWindowController& w, const fs::path& file) {
    w.finishTool();
    // Drawings are made and drawn at the canvas's size in a job of their own.
    if (VectorFiles::handles(file)) {
        VectorFiles::placeVector(w, file);
        return true;
    }
    const std::string name = file.filename().string();
    std::shared_ptr<SmartSource> source;
    try {
        source = SmartCreate::placedSource(name, placeEmbeddedExtension(name),
                                           [&file] { return placeEmbeddedReadFile(file); });
    } catch (...) {
        UI::tell("\u201C" + name + "\u201D could not be placed.", friendly(std::current_exception()), {}, w.window);
        return false;
    }
    placeEmbeddedAdd(w, source, placeEmbeddedStem(name));
    return true;
}

bool placeEmbedded(PictureWindowController& w, const Bytes& data, const std::string& name) {
    w.finishTool();
    std::shared_ptr<SmartSource> source;
    try {
        source = SmartCreate::placedSource(name, placeEmbeddedExtension(name), [&data] { return data; });
    } catch (...) {
        UI::tell("\u201C" + name + "\u201D could not be placed.", friendly(std::current_exception()), {}, w.window);
        return false;
    }
    placeEmbeddedAdd(w, source, placeEmbeddedStem(name));
    return true;
}

} // namespace LibraryMenu

} // namespace vintor
