#pragma once

// One picture in memory: its size, layer tree, selection, guides, paths,
// channels and the callbacks through which the application learns of changes.
// Model operations change state silently; callers notify and commit.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/PackedEntry.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor {

class Layer;
class GroupLayer;
class Animation;
class PictureSource;
class History;

using LayerPtr = std::shared_ptr<Layer>;

struct Guide {
    bool vertical = false;
    // An x coordinate for a vertical guide, a y coordinate for a horizontal one.
    double at = 0;

    bool operator==(const Guide&) const = default;
};

// An alpha channel: an opaque grey plane whose red byte is the coverage.
class AlphaChannel {
public:
    // Keeps the plane it is given (no copy).
    AlphaChannel(std::string name, std::shared_ptr<Tiles> pixels);

    std::string name;
    std::shared_ptr<Tiles> pixels;

    // Same name, pixels shared copy-on-write.
    std::shared_ptr<AlphaChannel> clone() const;
    // Opaque black outside the selection's bounds, grey coverage inside.
    static std::shared_ptr<AlphaChannel> of(const SelectionPtr& selection, const std::string& name);
};

using AlphaChannelPtr = std::shared_ptr<AlphaChannel>;

class Document {
public:
    // Sizes below 1 become 1; dpi is stored as given.
    Document(int64_t width, int64_t height, double dpi = 72.0);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The rectangle every receiver of invalidateAll treats as the whole picture.
    static constexpr RectI wholePicture{-16'777'216, -16'777'216, 33'554'432, 33'554'432};
    // Ids taken from outside above this are renumbered, so nextId can never overflow.
    static constexpr int64_t maxId = int64_t(1) << 62;

    // The canvas size is at least 1 x 1 whatever a caller sets.
    int64_t width() const { return w; }
    int64_t height() const { return h; }
    void setWidth(int64_t value) { w = value < 1 ? 1 : value; }
    void setHeight(int64_t value) { h = value < 1 ? 1 : value; }
    void setSize(int64_t width, int64_t height) {
        setWidth(width);
        setHeight(height);
    }

    double dpi = 72.0;
    // Top-level layers, bottom first.
    std::vector<LayerPtr> layers;
    SelectionPtr selection;
    std::vector<Guide> guides;
    std::vector<NamedPath> paths;
    // Index into paths of the saved path shown as the work path, or -1.
    int64_t activePath = -1;
    std::shared_ptr<Tiles> quickMask;
    std::vector<AlphaChannelPtr> channels;
    // Index into channels of the channel being edited, or -1.
    int64_t editChannel = -1;
    // Bit 0 red, bit 1 green, bit 2 blue.
    int64_t colourChannels = 7;
    LayerPtr active;
    bool editMask = false;
    std::string name = "Untitled";
    std::optional<std::filesystem::path> fileURL;
    std::map<std::string, std::string> meta;
    std::shared_ptr<Animation> animation;
    std::map<std::string, JSON> keptJSON;
    // Entries of the opened file nothing read, as they were stored there, written
    // back unchanged; never changed in place.
    std::map<std::string, std::shared_ptr<const PackedEntry>> keptEntries;
    std::shared_ptr<PictureSource> source;
    std::optional<std::string> lostOnOpening;
    // The next id newId hands out; it only grows.
    int64_t nextId = 1;
    std::vector<std::function<void(const RectI&)>> onInvalidated;
    std::vector<std::function<void()>> onLayersChanged;
    std::vector<std::function<void()>> onSelectionChanged;
    std::vector<std::function<void()>> onResized;
    // Ids of layers chosen besides the active one.
    std::set<int64_t> picked;

    RectI canvas() const { return {0, 0, w, h}; }
    // Saturates instead of overflowing.
    int64_t newId();

    // Made on first use: 60 steps, no memory limit, at least 4 steps.
    History& history();
    // The history when one was made, else null; never makes one.
    const History* madeHistory() const { return hist.get(); }

    // The layer tree

    struct WalkEntry {
        LayerPtr layer;
        int64_t depth = 0;
    };
    // Layers-panel order: top first, a group before its children.
    std::vector<WalkEntry> walk(bool intoCollapsed) const;
    // Bytes of pixel memory the planes of the layers, masks, channels and quick mask hold,
    // each tile buffer counted once however many planes share it.
    int64_t pixelBytes() const;
    LayerPtr find(int64_t id) const;

    struct Location {
        std::shared_ptr<GroupLayer> parent; // none at the top level
        int64_t index = -1;                 // -1 when the layer is not in the tree
    };
    // By identity.
    Location locate(const Layer& layer) const;
    // The group's children, or the top-level list for none.
    const std::vector<LayerPtr>& list(const GroupLayer* group) const;
    void setList(GroupLayer* group, std::vector<LayerPtr> list);
    bool isShown(const Layer& layer) const;

    // Gives the layer an id when it has none, places it above the active layer
    // (inside an expanded active group) and makes it active. No callback.
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> layer) {
        insert(layer);
        return layer;
    }
    void insert(const LayerPtr& layer);
    // The level (top level 0) insert would put a layer at.
    int64_t insertionLevel() const;
    // The level the layer sits at (top level 0); -1 when it is not in the tree.
    int64_t levelOf(const Layer& layer) const;
    // No callback; picked is kept.
    void remove(const Layer& layer);
    // Base, a space and the first number that gives a free name.
    std::string uniqueName(const std::string& base) const;
    // Fresh ids for the layer and its whole subtree.
    void renumber(Layer& layer);
    RectI extentOf(const Layer& layer) const;
    // The composited picture of the layers over the rectangle, or over the whole
    // canvas; the compositor's, defined beside it (Render/ModelRenders.cpp).
    std::shared_ptr<Bitmap32> flatten(const std::optional<RectI>& rect = std::nullopt) const;
    // Whether a flat file would lose something of the picture.
    bool isLayered() const;

    // Picking and linking

    // Bottom first; a picked group stands for its contents.
    std::vector<LayerPtr> pickedLayers() const;
    std::vector<LayerPtr> withLinked(const std::vector<LayerPtr>& layers) const;
    std::vector<LayerPtr> linkedTo(const LayerPtr& layer) const;
    // A link number no layer holds, at least 1.
    int64_t newLink() const;
    // Unlinks layers whose link number no other layer holds.
    void tidyLinks();

    // Paths

    const std::optional<PathData>& workPath() const { return work; }
    // Stores the work path, then writes it through to the active saved path.
    void setWorkPath(std::optional<PathData> path);
    // Changes the work path in place; the write-through rule runs afterwards.
    template <class F>
    void modifyWorkPath(F&& change) {
        change(work);
        writeThrough();
    }
    void showPath(int64_t index);
    void hidePath();

    // Painting target and callbacks

    // The plane painting edits, or none.
    std::shared_ptr<Tiles> target() const;
    void invalidate(const RectI& rect);
    void invalidateAll();
    void notifyLayers();
    void notifySelection();
    void notifyResized();

private:
    void writeThrough();

    int64_t w;
    int64_t h;
    std::optional<PathData> work;
    std::unique_ptr<History> hist;
};

} // namespace vintor
