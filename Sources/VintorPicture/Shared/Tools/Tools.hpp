#pragma once

// The tool framework: the base every tool derives from, the host a tool works
// through, and the tools the window makes. Tools hold no widgets: the canvas
// turns events into PointerInfo and calls down, move and up.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/Core.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

struct ToolEntry;

// What a tool needs of its window; the window controller implements it.
class ToolHost {
public:
    virtual ~ToolHost() = default;
    virtual Document& document() = 0;
    virtual uint32_t foreground() const = 0;
    virtual uint32_t background() const = 0;
    // Ends an edit as one undo step.
    virtual void commit(const std::string& title) = 0;
    virtual void redrawCanvas() = 0;
};

// One pointer event as a tool sees it, in document pixels.
struct PointerInfo {
    double x = 0;
    double y = 0;
    double pressure = 1;
    bool shift = false;
    bool option = false;
    bool command = false;
    bool eraserTip = false;
    int64_t clickCount = 1;
};

class Tool {
public:
    Tool(std::string id, std::string name, std::string symbol, std::string key, std::string hint, int64_t group)
        : id(std::move(id)), name(std::move(name)), symbol(std::move(symbol)), key(std::move(key)),
          hint(std::move(hint)), group(group) {}
    // A tool named, keyed and placed as its row of the tool table.
    explicit Tool(const ToolEntry& row);
    virtual ~Tool() = default;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    const std::string id;
    const std::string name;
    const std::string symbol;
    // The toolbox key ("b"); empty for none.
    const std::string key;
    const std::string hint;
    const int64_t group;
    // Held weakly in spirit: the window outlives its tools.
    ToolHost* host = nullptr;

    virtual void down(const PointerInfo&) {}
    virtual void move(const PointerInfo&, bool /*pressed*/) {}
    virtual void up(const PointerInfo&) {}
    // Ends half-done work, committing its own step when it changed the picture.
    virtual void finish() {}
    virtual void deactivate() { finish(); }
    // Holds half-done work.
    virtual bool busy() const { return false; }
    virtual double cursorDiameter() const { return 0; }
};

using ToolPtr = std::shared_ptr<Tool>;

// The brush and the eraser: an engine stroke on the document's paint target.
class PaintTool : public Tool {
public:
    // The table's brush or eraser.
    explicit PaintTool(bool erases);
    // A paint tool of a row, starting with the brush's or the eraser's brush.
    PaintTool(const ToolEntry& row, bool erases);

    const bool erases;
    BrushSettings brush;

    void down(const PointerInfo& p) override;
    void move(const PointerInfo& p, bool pressed) override;
    void up(const PointerInfo& p) override;
    void finish() override;
    bool busy() const override { return stroke != nullptr; }
    double cursorDiameter() const override { return brush.size; }

private:
    std::unique_ptr<Stroke> stroke;
    bool changed = false;
    // The smoothed position last fed to the stroke, in document pixels.
    std::pair<double, double> smooth{0, 0};
    // Where the previous stroke ended, for Shift-click lines.
    std::optional<std::pair<double, double>> lastEnd;
    double lastPressure = 1;
};

// Tools whose own work arrives later keep the settings the window stores.
class MoveTool : public Tool {
public:
    MoveTool();
    explicit MoveTool(const ToolEntry& row);
    bool autoSelect = true;
};

class WandTool : public Tool {
public:
    WandTool();
    explicit WandTool(const ToolEntry& row);
    int64_t tolerance = 32;
    bool contiguous = true;
    bool allLayers = false;
};

class QuickSelectTool : public Tool {
public:
    QuickSelectTool();
    explicit QuickSelectTool(const ToolEntry& row);
    double size = 30;
    bool allLayers = false;
};

// Starts with a larger, softer, smoother brush than the brush tool's.
class MixerBrushTool : public PaintTool {
public:
    MixerBrushTool();
    explicit MixerBrushTool(const ToolEntry& row);
    double wet = 50;
    double load = 50;
    double mix = 50;
    bool clean = true;
};

// The options shared by the selection tools.
struct SelectOptions {
    int64_t mode = 0;
    double feather = 0;
    bool antialias = true;
};

// The group of a tool without a toolbox slot.
constexpr int64_t noSlot = -1;

// How a row's tool is made: one of the built tools, or the plain stand-in.
using ToolFactory = ToolPtr (*)(const ToolEntry& row);

// One row of the tool table: every tool the window makes, with the window's
// field that holds it and how it is made. Tools of one group share a toolbox
// slot; the slots stand in the order of their groups' first rows.
struct ToolEntry {
    const char* field;
    const char* id;
    const char* name;
    const char* symbol;
    const char* key;
    const char* hint;
    int64_t group;
    ToolFactory make;

    bool inToolbox() const { return group != noSlot; }
};

// The 45 toolbox tools in toolbox order, then the transform tool, which has no
// toolbox slot.
const std::vector<ToolEntry>& toolTable();
// The row of a tool by its id ("marquee") or its field ("marqueeTool"), or null.
const ToolEntry* findTool(const std::string& name);

// A tool whose own behaviour has not been built yet: it has its place in the
// toolbox, its key and its hint, and does nothing on the canvas.
// Takes an id or a field name, as findTool; null for one the table does not have.
ToolPtr plainTool(const std::string& name);

// One of every tool of the table, each made by its row: what a window holds.
struct ToolSet {
    // Every tool by its field name, the transform tool included.
    std::map<std::string, ToolPtr> fields;
    // The toolbox order: the tools of the rows with a slot, in table order.
    std::vector<ToolPtr> toolbox;
};

ToolSet makeToolSet();

// The tool of a field as the class its row makes. Throws std::logic_error
// when the table has no such field or its row makes another class: the
// window's own fields must match the table.
template <class T>
std::shared_ptr<T> toolOf(const std::map<std::string, ToolPtr>& fields, const std::string& field) {
    auto it = fields.find(field);
    std::shared_ptr<T> typed = it == fields.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) throw std::logic_error("The tool table makes no such tool for " + field + ".");
    return typed;
}

} // namespace vintor
