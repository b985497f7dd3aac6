#pragma once

// The tool framework: the base every tool derives from, the host a tool works
// through, and the table of the tools the window makes, whose rows each tool's
// own file registers. Tools hold no widgets: the canvas turns events into
// PointerInfo and calls down, move and up.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace vintor {

struct ToolEntry;
struct ToolSet;
class Display;
struct OptionItem;
class Tool;
class PaintTool;
class CropTool;
class GradientTool;
class ShapeTool;
class TypeTool;
class TypingBox;
struct TextSpec;
using ToolPtr = std::shared_ptr<Tool>;

// A point in document pixels or in view points.
struct ToolPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ToolPoint&) const = default;
};

// The plane a pixel command changes: a layer's pixels, or a grey plane (a
// layer mask, an alpha channel, the quick mask) whose pixels are grey levels.
struct PixelTarget {
    std::shared_ptr<Tiles> tiles;
    LayerPtr layer;
    bool onMask = false;
};

// A colour as a grey plane takes it: opaque grey of its luminance.
uint32_t maskColour(uint32_t colour);

// What a tool needs of its window; the window controller implements it.
// Tools hold it weakly through handle(), which lets go when the host goes.
struct SelectOptions;

class ToolHost {
public:
    ToolHost();
    virtual ~ToolHost();
    ToolHost(const ToolHost&) = delete;
    ToolHost& operator=(const ToolHost&) = delete;

    // What a tool keeps of its host: empty once the host is gone.
    std::weak_ptr<ToolHost> handle() const { return self; }

    virtual Document& document() = 0;
    virtual uint32_t foreground() const = 0;
    virtual uint32_t background() const = 0;
    // Ends an edit as one undo step.
    virtual void commit(const std::string& title) = 0;
    virtual void redrawCanvas() = 0;
    // Only what shows of a document rectangle: all of it where the host cannot tell.
    virtual void redrawCanvasArea(const RectI& /*docArea*/) { redrawCanvas(); }
    // A short sentence in the status bar; good only for finished saves and exports.
    virtual void toast(const std::string& message, bool good) = 0;
    // The status bar's hint line, for a tool whose hint follows its state.
    virtual void showHint(const std::string& /*hint*/) {}
    // Takes the picture's colour at a document point as the foreground (or background) colour.
    virtual void pickColour(ToolPoint at, bool background) = 0;
    // What pulls one document coordinate near it on screen: an x is a vertical
    // coordinate (vertical guides), a y a horizontal one. None when nothing is
    // near; a value lying on a guide is pulled to itself. A host that cannot snap
    // gives none.
    virtual std::optional<double> snapTarget(double /*value*/, bool /*vertical*/, bool /*guides*/) const {
        return std::nullopt;
    }
    // The coordinate snapped, or kept when nothing is near.
    double snapValue(double value, bool vertical, bool guides) const {
        return snapTarget(value, vertical, guides).value_or(value);
    }
    // Space is held down on the canvas; never for a host without one.
    virtual bool spaceHeld() const { return false; }
    // The canvas's view, for the tools that change it; null without a canvas.
    virtual const ViewState* canvasView() const { return nullptr; }
    // The canvas's screen cache, for a preview shown there before the document
    // changes; null without a canvas.
    virtual Display* canvasDisplay() { return nullptr; }
    // View changes through the canvas, which clamps, redraws and tells the
    // rulers, scrollers and the tool in use. Points are unturned view points.
    virtual void setCanvasPan(ToolPoint /*pan*/) {}
    virtual void setCanvasZoom(double /*zoom*/, ToolPoint /*anchor*/) {}
    virtual void rotateCanvas(double /*degrees*/) {}
    // The canvas shows the tool's cursor afresh.
    virtual void refreshCanvasCursor() {}

    // Document pixels to the canvas's unturned view points, and back. A host
    // without a canvas maps one to one.
    virtual ToolPoint toView(ToolPoint doc) const { return doc; }
    virtual ToolPoint toDoc(ToolPoint view) const { return view; }
    // View points per document pixel: the zoom over the device scale.
    virtual double viewScale() const { return 1; }
    // Settles every busy tool before a command changes the picture.
    virtual void finishTool() {}
    // After a crop changed the canvas: the picture fitted to the view and the
    // layers panel reloaded without its cached thumbnails.
    virtual void cropDone() {}
    // Turns the picture so that a line drawn at this angle (degrees, in
    // document pixels) becomes level, as one undo step.
    virtual void straighten(double /*degrees*/, bool /*contentAware*/, bool /*deleteOutside*/) {}
    // The options bar built again for the current tool.
    virtual void rebuildOptions() {}
    // Performs one of the window's menu actions with the given tag; a host
    // without it does nothing.
    virtual void runCommand(CommandId /*command*/, int64_t /*tag*/) {}
    // The window's one set of selection options, shared by the selection
    // tools' bars; null for a host without them.
    virtual SelectOptions* sharedSelectOptions() { return nullptr; }
    // Replaces the document's selection as one undo step with this title: an
    // empty or null one deselects, and deselecting nothing makes no step.
    virtual void setSelection(SelectionPtr /*selection*/, const std::string& /*title*/) {}
    // What the canvas shows as the selection while a gesture runs; null shows
    // the document's own again. The document is never changed by it.
    virtual void setPreviewSelection(SelectionPtr /*preview*/) {}
    // The not-allowed pointer shown over everything while work holds the
    // window (true), and the usual one back (false); calls pair up.
    virtual void showForbiddenCursor(bool /*shown*/) {}

    // The tool in use; null for a host without one.
    virtual Tool* currentTool() const { return nullptr; }
    // Makes a tool the one in use: finishes the old one, shows the new one in
    // the toolbox and rebuilds the options bar for it.
    virtual void selectTool(Tool* /*tool*/) {}
    // The window's tool of a tool-table row; null for none.
    virtual ToolPtr toolByField(ToolId /*tool*/) const { return nullptr; }
    // Records a step after a short pause, merging edits of the same title.
    virtual void commitSoon(const std::string& /*title*/) {}
    // Records the step commitSoon holds back, now; nothing when none waits.
    virtual void flushCommit() {}
    // The title of the step commitSoon holds back; empty when none waits.
    virtual std::string pendingStep() const { return {}; }
    // The fill opacity (0 to 1) of the active and the picked layers, as the
    // layers panel's Fill field sets it; a delayed step.
    virtual void setFill(double /*value*/) {}
    // The document back to its last committed state.
    virtual void revertHistory() {}
    // The foreground colour set everywhere it shows (toolbox wells, colour tab).
    virtual void setForeground(uint32_t /*colour*/) {}
    // The background colour set everywhere it shows.
    virtual void setBackground(uint32_t /*colour*/) {}
    // The window's tools in toolbox order; none for a host without a toolbox.
    virtual std::vector<ToolPtr> toolList() const { return {}; }
    // The brush outline drawn again at the last pointer position, for a new size.
    virtual void refreshPointer() {}
    // The layers panel shows the document afresh.
    virtual void reloadLayers() {}
    // Makes the layer the active one, alone and with its pixels edited.
    virtual void activate(const LayerPtr& layer) {
        Document& d = document();
        d.active = layer;
        d.picked.clear();
        d.editMask = false;
    }
    // The plane a tool may change, or none after telling the user why; the
    // verb completes the messages ("fill"). A host without one refuses silently.
    virtual std::optional<PixelTarget> pixelTarget(const std::string& /*verb*/) { return std::nullopt; }
    // Opens the gradient editor on a gradient tool's gradient.
    virtual void editGradient(GradientTool& /*gradientTool*/) {}
    // The Custom Ratio dialog for the crop tool; the bar is rebuilt either way.
    // False when there is no window to ask in.
    virtual bool askCropRatio(CropTool& /*cropTool*/) { return false; }
    // The custom shape picker for the shape tool, under the anchor control.
    virtual void showShapePicker(ShapeTool& /*shapeTool*/, QObject* /*anchor*/) {}
    // The text view the type tool types into, laid over the canvas and holding
    // the text; null for a host without a canvas.
    virtual std::unique_ptr<TypingBox> makeTypingBox(TypeTool& typeTool, const std::u16string& text);
    // The Character and Paragraph panel under the anchor control.
    virtual void openCharacterPanel(TypeTool& /*typeTool*/, QObject* /*anchor*/) {}
    // What the Warp Text sheet calls: preview shows the edited settings on the
    // layer, restore gives the layer back its look from before (Preview off),
    // done ends the sheet (true for OK).
    struct WarpTextCalls {
        std::function<void()> preview;
        std::function<void()> restore;
        std::function<void(bool ok)> done;
    };
    // The Warp Text sheet on the window, editing spec in place; a host without
    // a window opens nothing.
    virtual void runWarpText(TypeTool& /*typeTool*/, TextSpec& /*spec*/, WarpTextCalls /*calls*/) {}
    // A yes-or-no question whose accepting button is okTitle: a prepared
    // answer first (1 accepts), else an alert; a host without a window takes
    // no for an answer.
    virtual bool confirm(const std::string& question, const std::string& informative, const std::string& okTitle);

    // Work that looks for a selection off the main thread: null when nothing
    // was found; throws CancelledError once cancel is set. progress takes 0-1
    // from any thread.
    using SelectionJob = std::function<SelectionPtr(const CancelToken& cancel, const std::function<void(double)>& progress)>;
    // On the main thread: the job's answer (null for nothing found), or its
    // error, or neither when it was stopped.
    using SelectionDone = std::function<void(std::optional<SelectionPtr> found, std::exception_ptr error)>;
    // Runs the job under the window's busy sheet with this title, the window
    // busy until done runs; done never runs once the host is gone. A host
    // without a window runs it at once.
    virtual void findSelection(const std::string& title, SelectionJob job, SelectionDone done);

    // Work that makes new pixels off the main thread from copies: the result,
    // or null when there is none; throws CancelledError once cancel is set.
    // progress takes 0-1 from any thread (the sheet's bar).
    using PixelJob = std::function<std::shared_ptr<Bitmap32>(const CancelToken& cancel,
                                                             const std::function<void(double)>& progress)>;
    // On the main thread: the job's result, or its error, or neither when it was stopped.
    using PixelDone = std::function<void(std::shared_ptr<Bitmap32> result, std::exception_ptr error)>;
    // Runs the job under the window's busy sheet with this title; from now
    // until done has run the window is busy and takes no input (menus, panels,
    // canvas), so nothing can change the document under the job. done never
    // runs once the host is gone. A host without a window runs it at once.
    virtual void runPixelJob(const std::string& title, PixelJob job, PixelDone done);

protected:
    // Lets every tool go before the host comes apart.
    void retire() { self.reset(); }

private:
    // Points at this host and owns only a token, so tools can never keep it alive.
    std::shared_ptr<ToolHost> self;
};

// One pointer event as a tool sees it.
struct PointerInfo {
    // Document pixels, fractional.
    ToolPoint doc;
    // The canvas's unturned view space, in points.
    ToolPoint view;
    // The pen's pressure 0...1; 1 for a mouse.
    double pressure = 1;
    bool shift = false;
    bool option = false;
    bool command = false;
    // The pen's eraser end is in use.
    bool eraserTip = false;
    // The click count of a press (2 for a double-click); 1 for every other event.
    int64_t clicks = 1;
};

// The pointer shapes a tool may ask for; the canvas maps them to the platform's.
enum class ToolCursor { arrow, crosshair, openHand, closedHand, pointingHand, iBeam };

// A key press as a tool sees it.
struct ToolKey {
    enum class Code { other, returnKey, enter, escape, backspace, forwardDelete, tab, space, left, right, up, down };
    Code code = Code::other;
    // The characters the key types, as typed.
    std::string text;
    bool shift = false;
    bool option = false;
    bool command = false;
    bool control = false;
    bool repeat = false;
};

// One shape of a tool's overlay. Points are in document pixels; widths and
// handle sizes are in view points so they keep their size at any zoom.
struct OverlayShape {
    enum class Kind {
        line,    // an open polyline through the points
        polygon, // a closed outline through the points
        ellipse, // inside the box of the first two points
        handles, // a square handle centred on each point
        shade    // fills everything on screen outside the closed outline through the points
    };
    Kind kind = Kind::line;
    std::vector<ToolPoint> points;
    // 0xAARRGGBB; alpha 0 draws no outline or no fill.
    uint32_t stroke = 0xFFFFFFFF;
    uint32_t fill = 0;
    double width = 1;
    bool dashed = false;
    double handleSize = 8;
    // Round caps and joins, for strokes as wide as a brush.
    bool round = false;
};

// What a tool draws over the picture, as data the canvas paints.
struct ToolOverlay {
    std::vector<OverlayShape> shapes;
};

// What a tool's overlay may need of the view.
struct OverlayView {
    OverlayView() = default;
    OverlayView(double scale, std::optional<ToolPoint> pointer = std::nullopt) : scale(scale), pointer(pointer) {}
    // View points per document pixel.
    double scale = 1;
    // The pointer over the canvas, in document pixels; none when the canvas has none.
    std::optional<ToolPoint> pointer;
};

// Tools are held by shared pointers, so a tool's own option items can hold it weakly.
class Tool : public std::enable_shared_from_this<Tool> {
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
    // The tool is the one the table names so (the row's id, for a tool made
    // by hand as well).
    bool is(ToolId tool) const { return id == tool.id; }
    const std::string symbol;
    // The toolbox key ("b"); empty for none.
    const std::string key;
    const std::string hint;
    const int64_t group;
    // The window controller, set by it after the tool is made. Every operation
    // that needs the window locks it first and does nothing once it is gone.
    std::weak_ptr<ToolHost> host;

    // The host's document; null without a host.
    Document* doc() const;

    // Holds an unfinished gesture or edit.
    virtual bool busy() const { return false; }
    virtual void down(const PointerInfo&) {}
    // The canvas sends moves only during a press, with pressed true.
    virtual void move(const PointerInfo&, bool /*pressed*/) {}
    virtual void up(const PointerInfo&) {}
    // The pointer moved over the canvas with no button held.
    virtual void hovered(const PointerInfo&) {}
    // Ends an edit in progress, committing its own step when it changed the picture.
    virtual void finish() {}
    // A diameter in document pixels gives a round brush outline instead of the cursor.
    virtual std::optional<double> cursorDiameter() const { return std::nullopt; }
    virtual ToolCursor cursor() const { return ToolCursor::arrow; }
    // Adds the tool's overlay, drawn after the picture and the view aids.
    virtual void draw(ToolOverlay& /*overlay*/, const OverlayView& /*view*/) const {}
    // The overlay moves with the pointer, so the canvas redraws it on every move.
    virtual bool overlayFollowsPointer() const { return false; }
    // True when the tool used the key, so the canvas does not handle it further.
    virtual bool keyDown(const ToolKey&) { return false; }
    virtual void deactivate() { finish(); }
    // The window chose the tool (again): a tool that starts afresh then does so here.
    virtual void activate() {}
    // The hint that fits the tool's state; the table's hint for most tools.
    virtual std::string currentHint() const { return hint; }
    // A fresh copy of the document's work path; empty without one or without a window.
    VectorPath loadPath() const;
    // After the canvas's zoom, pan or rotation changed.
    virtual void viewChanged() {}
    // The point with each coordinate passed through the host's snapping, guides
    // included; without a host it keeps its value.
    virtual ToolPoint snapped(ToolPoint point) const;
    // The options bar made a live control for one of the tool's option items;
    // a tool that keeps controls in step with its work (the rotate-view tool's
    // angle field) holds them weakly. Controls are QObjects.
    virtual void barControlMade(const std::string& /*itemId*/, QObject* /*control*/) {}

    // The tool's own option items, shown after its name (ToolOptions::items
    // adds the name); none for a tool without options of its own. Only for a
    // tool held by a shared pointer: the items hold the tool. Each class
    // writes its list in its own file, from the pieces in ToolOptions.hpp.
    virtual std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host);
    // The tool as a brush-like tool; null for any other.
    virtual PaintTool* asPaintTool() { return nullptr; }

    // The table row whose factory made the tool for a tool set (makeToolSet);
    // null for a tool made any other way.
    const ToolEntry* madeBy() const { return madeFrom; }

private:
    friend ToolSet makeToolSet();
    const ToolEntry* madeFrom = nullptr;
};

// The options shared by the selection tools.
struct SelectOptions {
    int64_t mode = 0;
    double feather = 0;
    bool antialias = true;

    // How a shape drawn by this press joins the selection: Shift and Alt
    // together intersect, Shift adds, Alt subtracts, neither takes `mode`.
    // Keys changed later in the gesture don't count.
    SelectMode modeFor(const PointerInfo& press) const;
};

// Feathers a new canvas-sized shape by the window's feather, joins it to the
// document's selection by mode and sets the result as one step with title.
void joinSelection(ToolHost& host, const SelectOptions& options, SelectionPtr shape, SelectMode mode,
                   const std::string& title);

// False, telling the host "“title” was not done: …", when that many more
// layers, the deepest at level nesting (top level 0), would leave a picture
// Save could not write.
bool roomForLayers(ToolHost& host, const std::string& title, int64_t layers, int64_t nesting = 0);
// The same for one layer where Document::insert puts it.
bool roomToInsert(ToolHost& host, const std::string& title);

// The canvas's outline pen: a 1-point black line with 1-point white dashes
// (4 on, 4 off) over it. Points are in document pixels; an ellipse takes the
// two corners of its box. Every tool that outlines something uses it.
void drawOutline(ToolOverlay& overlay, OverlayShape::Kind kind, std::vector<ToolPoint> points);

// The group of a tool without a toolbox slot.
constexpr int64_t noSlot = -1;

// The toolbox's slots (a row's group), in the order they stand; a tool for a
// slot of its own gives the slot its place here.
namespace ToolSlots {
enum : int64_t {
    move, marquee, lasso, select, crop, frame, eyedropper, heal, brush, stamp, history, eraser, gradient, focus,
    tone, pen, type, pathSelect, shape, hand, zoom
};
} // namespace ToolSlots

// How a row's tool is made: as its own class.
using ToolFactory = ToolPtr (*)(const ToolEntry& row);

// The factory of the rows whose tool is a T made from its row.
template <class T>
ToolPtr makeTool(const ToolEntry& row);

// One row of the tool table: every tool the window makes, with the window's
// field that holds it and how it is made. Tools of one group share a toolbox
// slot and stand in it by their places; the symbol names the tool's icon.
struct ToolEntry {
    ToolEntry(ToolId tool, const char* name, const char* symbol, const char* key, const char* hint, int64_t group,
              int64_t place, ToolFactory make)
        : field(tool.field.data()), id(tool.id.data()), name(name), symbol(symbol), key(key), hint(hint), group(group),
          place(place), make(make) {}

    const char* field;
    const char* id;
    const char* name;
    const char* symbol;
    const char* key;
    const char* hint;
    int64_t group;
    // Where the row stands among its slot's rows, from 0.
    int64_t place;
    ToolFactory make;

    bool inToolbox() const { return group != noSlot; }
    ToolId tool() const { return {field, id}; }
    // The row's tool is exactly a T.
    template <class T>
    bool makes() const {
        return make == &makeTool<T>;
    }
};

template <class T>
ToolPtr makeTool(const ToolEntry& row) {
    return std::make_shared<T>(row);
}

// Adds rows to the tool table. A tool's own file registers its rows at
// namespace scope, so they join as the program starts; the library of the
// tools is linked whole, so no file's rows are left out.
struct ToolRegistration {
    ToolRegistration(std::initializer_list<ToolEntry> rows);
};

// The toolbox tools in toolbox order, then the tools without a toolbox slot
// (the transform tool).
const std::vector<ToolEntry>& toolTable();
// The row of a tool, or null.
const ToolEntry* findTool(ToolId tool);
// The row of a tool the program itself names, for tools made outside a
// window; throws std::logic_error when the table has no such row.
const ToolEntry& toolRow(ToolId tool);

// One of every tool of the table, each made by its row: what a window holds.
struct ToolSet {
    // Every tool by its field name, the transform tool included.
    std::map<std::string, ToolPtr> fields;
    // The toolbox order: the tools of the rows with a slot, in table order.
    std::vector<ToolPtr> toolbox;
};

ToolSet makeToolSet();

// A tool's weak handle to itself as its own class; empty for a tool not held
// by a shared pointer.
template <class T>
std::weak_ptr<T> weakSelf(T& tool) {
    return std::static_pointer_cast<T>(tool.weak_from_this().lock());
}

// A tool as a T: any tool as a Tool, a brush-like one as a PaintTool, and a
// tool of any other class when the row that made it makes exactly a T. Null
// otherwise, and for a tool of no tool set.
template <class T>
std::shared_ptr<T> toolAs(const ToolPtr& tool) {
    if (!tool) return nullptr;
    if constexpr (std::is_same_v<T, Tool>) {
        return tool;
    } else if constexpr (std::is_same_v<T, PaintTool>) {
        PaintTool* paint = tool->asPaintTool();
        return paint ? std::shared_ptr<PaintTool>(tool, paint) : nullptr;
    } else {
        const ToolEntry* row = tool->madeBy();
        return row && row->makes<T>() ? std::static_pointer_cast<T>(tool) : nullptr;
    }
}

// The tool of a field as the class its row makes. Throws std::logic_error
// when the table has no such field or its row makes another class: the
// window's own fields must match the table.
template <class T>
std::shared_ptr<T> toolOf(const std::map<std::string, ToolPtr>& fields, ToolId tool) {
    const std::string field(tool.field);
    auto it = fields.find(field);
    std::shared_ptr<T> typed = it == fields.end() ? nullptr : toolAs<T>(it->second);
    if (!typed) throw std::logic_error("The tool table makes no such tool for " + field + ".");
    return typed;
}

// A host's tool of a row as the class the row makes; null for none.
template <class T>
std::shared_ptr<T> toolOf(const ToolHost& host, ToolId tool) {
    return toolAs<T>(host.toolByField(tool));
}

namespace Tools {

// The tool a key chooses among the toolbox's tools whose key it is (compared
// in lower case): the active tool again when it is one of them, or with next
// the one after it in toolbox order, wrapping round; otherwise the tool last
// used for the key, else the first of them. Null when no tool has the key.
Tool* toolForKey(const std::vector<ToolPtr>& toolbox, const Tool* active,
                 const std::map<std::string, Tool*>& lastByKey, const std::string& key, bool next);

} // namespace Tools

} // namespace vintor
