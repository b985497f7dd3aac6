// The path tools and the Paths panel on a real window: the Curvature Pen,
// Path Selection and Direct Selection by made-up presses, drags and keys on
// the canvas, the panel through its data and the window's path commands, and
// the pen's path buttons, each an undoable step.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::SharedChecks {

// Drives path tools and panel commands on one picture and compares the stored path, row texts,
// undo title, step count and pixels after each action. Readings parse the work path again each
// time, so they show what the document holds and not a tool's private state. The blocks in paths
// form a chain: the points drawn first become the baseline p, the moved ones q, and later blocks
// save, rename, fill and delete that same path. Undo is often followed by redo to hand the next
// block the state it expects, so blocks can't be reordered or dropped freely. Row texts mark a
// negative index with "(work) " and the chosen row with " *".
std::vector<std::string> pathRowTexts(const Document& doc) {
    std::vector<std::string> texts;
    for (const PathRow& row : PathsPanelData::rows(doc))
        texts.push_back((row.index < 0 ? "(work) " : "") + row.name + (row.chosen ? " *" : ""));
    return texts;
}

// Reads only the anchor points of the first figure, without handles. No work path, one that
// doesn't load and one without figures all give an empty list, so callers that need points must
// also check the size.
std::vector<PathPoint> workPathPoints(const Document& doc) {
    std::vector<PathPoint> points;
    if (!doc.workPath()) return points;
    const std::shared_ptr<VectorPath> path = VectorPath::load(*doc.workPath());
    if (!path || path->figures.empty() || !path->figures.front()) return points;
    for (const PathNodePtr& node : path->figures.front()->nodes)
        if (node) points.push_back(node->p);
    return points;
}

// Lists agree when they have the same length and each coordinate differs by less than 0.05, in the
// same order. The test is written as a negated "less than", so a NaN coordinate counts as a
// difference. Two empty lists agree.
bool pointsAgree(const std::vector<PathPoint>& a, const std::vector<PathPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i].x - b[i].x) < 0.05 && std::abs(a[i].y - b[i].y) < 0.05)) return false;
    return true;
}

std::string pointList(const std::vector<PathPoint>& points) {
    std::string out = "[";
    for (size_t i = 0; i < points.size(); ++i) out += (i ? ", " : "") + SelfTest::point(points[i].x, points[i].y);
    return out + "]";
}

namespace {

// Takes the points by value, so the caller's baseline stays as it was. Moving (100, 200) by 30 and
// 20 gives (130, 220).
std::vector<PathPoint> pathsMoved(std::vector<PathPoint> points, double dx, double dy) {
    for (PathPoint& p : points) {
        p.x += dx;
        p.y += dy;
    }
    return points;
}

bool pathsNear(PathPoint a, double x, double y) { return std::abs(a.x - x) <= 0.05 && std::abs(a.y - y) <= 0.05; }

// The first figure of the work path afresh; null without one.
PathFigurePtr pathsFirstFigure(const Document& doc) {
    // The returned figure is shared, so it stays valid after the loaded path goes out of scope. It
    // is a snapshot: later edits to the document don't reach it, and callers read it again after
    // each step.
    if (!doc.workPath()) return nullptr;
    const std::shared_ptr<VectorPath> path = VectorPath::load(*doc.workPath());
    return path && !path->figures.empty() ? path->figures.front() : nullptr;
}

int64_t pathsFigureCount(const Document& doc) {
    if (!doc.workPath()) return 0;
    const std::shared_ptr<VectorPath> path = VectorPath::load(*doc.workPath());
    return path ? int64_t(path->figures.size()) : 0;
}

// The window's tool of a field as its class; null once the window has gone.
template <class T>
std::shared_ptr<T> pathsTool(const CheckWindow& window, ToolId tool) {
    auto host = window.lock();
    return host ? toolOf<T>(*host, tool) : nullptr;
}

} // namespace

// Runs the whole chain on a white 500 x 360 picture. The coordinates in later blocks follow from
// the first three clicks and the moves after them, so changing a click means working out the later
// sample points again.
void paths(CheckDriver& driver) {
    SelfTest::section("Shared code: the Curvature Pen, Path and Direct Selection, the Paths panel (the same checks on "
                      "every edition)");
    const CheckWindow window =
        driver.show(oneLayer197("Paths 198", Bitmap32(500, 360, std::vector<uint32_t>(500 * 360, 0xFFFFFFFFu))));
    if (window.expired()) {
        SelfTest::check(false, "a picture for the path tools opens");
        return;
    }

    const auto model = [&] { return driver.model(window); };
    // Readings through the window, afresh each time: nothing once it has gone.
    static Document none(1, 1);
    // Falls back to an empty 1 x 1 document when the model has gone. Checks then fail on their
    // values instead of following a null pointer, and the readings below need no test of their
    // own.
    const auto doc = [&]() -> Document& {
        PictureWindowModel* m = model();
        return m ? m->doc() : none;
    };
    const auto title = [&] { return undoTitleIn(driver, window); };
    // The length of the history list. Comparing it before and after an action proves that the
    // action added no step, which the title alone can't show when the same title was already
    // there.
    const auto steps = [&] { return int64_t(doc().history().stateList().size()); };
    const auto rows = [&] { return pathRowTexts(doc()); };
    const auto points = [&] { return workPathPoints(doc()); };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const NamedPath& p : doc().paths) out.push_back(p.name);
        return out;
    };
    const auto host = [&]() -> PathPanelHost* {
        PictureWindowModel* m = model();
        return m ? m->pathHost : nullptr;
    };
    // Sets only the row's index and leaves its other fields at their defaults, so it chooses a
    // saved path by position without looking the row up.
    const auto choose = [&](int64_t index) {
        if (PathPanelHost* h = host()) {
            PathRow row;
            row.index = index;
            h->pathRowClicked(row);
        }
    };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    const auto redo = [&] { driver.perform(window, Cmd::redoStep); };
    // A press and release at one point, sent as a drag of no length.
    const auto click = [&](double x, double y) { driver.drag(window, {x, y}, {x, y}, 0); };
    const auto drag = [&](double x0, double y0, double x1, double y1) { driver.drag(window, {x0, y0}, {x1, y1}, 0); };
    const auto key = [&](const std::string& characters, int64_t code) { driver.press(window, characters, code, 0); };
    const auto tool = [&](ToolId row) -> ToolPtr {
        auto h = window.lock();
        return h ? h->toolByField(row) : nullptr;
    };
    const auto layerPixelAt = [&](int64_t x, int64_t y) -> uint32_t {
        const Document& d = doc();
        const RasterLayer* layer = d.active ? as<RasterLayer>(d.active.get()) : nullptr;
        return layer && layer->pixels ? layer->pixels->get(x, y) : 0u;
    };
    // Returns -1 when there is no selection, to keep that apart from 0, a pixel outside an
    // existing selection.
    const auto selectedAt = [&](int64_t x, int64_t y) -> int64_t {
        return doc().selection ? int64_t(doc().selection->at(x, y)) : -1;
    };

    // Tools as data.
    {
        const ToolPtr curvature = tool(Tools::curvaturePen), pathSelect = tool(Tools::pathSelect),
                      directSelect = tool(Tools::directSelect);
        std::vector<std::string> ids;
        bool options = true;
        for (const ToolPtr& t : {curvature, pathSelect, directSelect}) {
            if (!t) {
                options = false;
                continue;
            }
            ids.push_back(t->id);
            // A tool without option items gives an empty list, which can't equal the two expected
            // texts, so the check fails.
            const std::vector<std::string> read =
                optionsSummary(ToolOptions::items(t, window).value_or(std::vector<OptionItem>{}));
            options = options && read == std::vector<std::string>{t->name, t->hint};
        }
        const bool idsRight =
            ids == std::vector<std::string>{std::string(Tools::curvaturePen.id), std::string(Tools::pathSelect.id),
                                            std::string(Tools::directSelect.id)};
        // Has to run before the first click draws anything, because it also expects the panel to
        // have no rows.
        SelfTest::check(idsRight && options && PathsPanelData::rows(doc()).empty() &&
                            !std::string(PathsPanelData::hint).empty(),
                        "the window has the Curvature Pen, Path Selection and Direct Selection, their options as "
                        "data (the name and the hint); a picture with no path has no rows in the Paths panel (" +
                            SelfTest::list(ids) + ", " + SelfTest::value(options) + ")");
    }

    // The Curvature Pen.
    std::vector<PathPoint> p;
    {
        driver.selectTool(window, Tools::curvaturePen);
        const auto pen = pathsTool<CurvaturePenTool>(window, Tools::curvaturePen);
        click(100, 200);
        click(200, 100);
        click(300, 200);
        const PathFigurePtr figure = pathsFirstFigure(doc());
        const bool three = figure && figure->nodes.size() == 3;
        // The neighbours of the middle point are (100, 200) and (300, 200), 200 apart in x and
        // level in y. A sixth of that is 33.3, so the handles lie at x 166.7 (500/3) and 233.3
        // (700/3), both at y 100. The test for three nodes comes first and guards the indexing.
        const bool middle = three && pathsNear(figure->nodes[1]->handleIn, 500.0 / 3, 100) &&
                            pathsNear(figure->nodes[1]->handleOut, 700.0 / 3, 100);
        // An end point has no handle when the handle lies exactly on the point, so these are
        // compared exactly.
        const bool ends = three && figure->nodes[0]->handleOut.x == figure->nodes[0]->p.x &&
                          figure->nodes[0]->handleOut.y == figure->nodes[0]->p.y &&
                          figure->nodes[2]->handleIn.x == figure->nodes[2]->p.x &&
                          figure->nodes[2]->handleIn.y == figure->nodes[2]->p.y;
        // While the path is being drawn the tool's drawing holds a value; the check after Return
        // expects it to be empty and the figure to stay open.
        const bool stepsRight = title() == "Curvature Pen" && pen && pen->drawing.has_value();
        key("\r", 36);
        const PathFigurePtr finished = pathsFirstFigure(doc());
        const bool finishing =
            pen && !pen->drawing.has_value() && pathsFigureCount(doc()) == 1 && finished && !finished->closed;
        // A single Undo after Return must already remove the third click, so finishing the path
        // may not add a step of its own. The redo brings the point back for the blocks that
        // follow.
        undo();
        const bool twoAfterUndo = points().size() == 2;
        redo();
        p = points();
        SelfTest::check(middle && ends && stepsRight && finishing && twoAfterUndo && three && p.size() == 3,
                        "the Curvature Pen: three clicks make a path curving through the middle one (its handles a "
                        "sixth of the way along its neighbours, the ends' none), a step each; Return finishes it; "
                        "Undo takes the last point back (" +
                            SelfTest::list(std::vector<bool>{middle, ends, stepsRight, finishing, twoAfterUndo}) +
                            ", " + pointList(p) + ")");
    }

    // Offsets given in screen points are divided by this to get canvas distances: at a scale of
    // 0.5, 9 screen points are 18 canvas pixels. The lower limit prevents a division by zero, and
    // 1.0 stands in when there is no view state.
    const double scale = [&] {
        const std::optional<ViewState> view = driver.viewState(window);
        return std::max(view ? view->scale() : 1.0, 0.000001);
    }();

    // Path Selection.
    std::vector<PathPoint> q;
    {
        driver.selectTool(window, Tools::pathSelect);
        const auto select = pathsTool<PathSelectTool>(window, Tools::pathSelect);
        const int64_t before = steps();
        // The curve peaks at (200, 100) with level handles, so a press straight above it is
        // exactly the given distance from the path. A miss must leave the points, the step count
        // and the choice unchanged.
        drag(200, 100 - 9 / scale, 230, 120 - 9 / scale);
        const bool miss =
            pointsAgree(points(), p) && steps() == before && select && !select->stillChosen().has_value();
        // Both ends of the drag carry the same offset, so it cancels out and the path moves by
        // exactly (30, 20), from (200, 100) to (230, 120) at its top.
        drag(200, 100 - 4 / scale, 230, 120 - 4 / scale);
        const bool move = pointsAgree(points(), pathsMoved(p, 30, 20)) && title() == "Move Path" && select &&
                          select->stillChosen() == std::optional<int64_t>(0);
        undo();
        const bool undone = pointsAgree(points(), p);
        redo();
        // The new baseline after the move: (130, 220), (230, 120) and (330, 220). The sample
        // points further down are chosen from these.
        q = points();
        // Picks the moved path by a click near its new top, so that the Delete key has something
        // to act on.
        click(230, 120 - 4 / scale);
        key("\x7f", 51);
        const bool deleted = !doc().workPath() && title() == "Delete Path";
        undo();
        SelfTest::check(miss && move && undone && deleted && pointsAgree(points(), q),
                        "Path Selection: a press 9 screen points (times touchReach) off the path takes nothing, one "
                        "4 off takes it and a drag moves it whole, as one step; Delete takes it out; Undo of each (" +
                            SelfTest::list(std::vector<bool>{miss, move, undone, deleted}) + ", reach " + "1.0" +
                            ")");
    }

    // Direct Selection.
    {
        driver.selectTool(window, Tools::directSelect);
        const int64_t before = steps();
        // The path leaves its last anchor, (330, 220), towards the left, so pressing to the right
        // of it measures the distance to that anchor and not to some nearer part of the curve.
        drag(330 + 9 / scale, 220, 330 + 9 / scale, 180);
        const bool miss = pointsAgree(points(), q) && steps() == before;
        drag(330 + 5 / scale, 220, 330 + 5 / scale, 180);
        const std::vector<PathPoint> moved = points();
        // Only the last point may move, by 40 upwards; the other two are compared with q. The
        // sizes are tested first because all three are indexed.
        const bool move = moved.size() == 3 && q.size() == 3 && pathsNear(moved[2], 330, 180) &&
                          pathsNear(moved[0], q[0].x, q[0].y) && pathsNear(moved[1], q[1].x, q[1].y) &&
                          title() == "Move Anchor Point";
        undo();
        SelfTest::check(miss && move && pointsAgree(points(), q),
                        "Direct Selection: a press 9 screen points (times touchReach) off an anchor point takes "
                        "nothing, one 5 off takes it and a drag moves that point alone, as one step; Undo (" +
                            SelfTest::list(std::vector<bool>{miss, move}) + ", " + pointList(moved) + ")");
    }

    // Saving and renaming.
    {
        const std::vector<std::string> r0 = rows();
        if (PathPanelHost* h = host()) h->saveWorkPath(std::string("Outline"));
        // Saving must turn the work path's row into a named one: the "(work) " mark goes and the
        // star stays, with the saved path active at index 0.
        const bool saving = names() == std::vector<std::string>{"Outline"} && doc().activePath == 0 &&
                            title() == "Save Path" && rows() == std::vector<std::string>{"Outline *"};
        undo();
        // Undo must bring back the unsaved work path with the same points as well as removing the
        // name from the list.
        const bool savingUndone = doc().paths.empty() &&
                                  rows() == std::vector<std::string>{"(work) Work Path *"} && pointsAgree(points(), q);
        redo();
        // The spaces around the name are there on purpose: the stored name has to be "Arch"
        // without them.
        if (PathPanelHost* h = host()) h->renamePath(0, std::string("  Arch "));
        const bool renaming = names() == std::vector<std::string>{"Arch"} && title() == "Rename Path";
        undo();
        const bool renamingUndone = names() == std::vector<std::string>{"Outline"};
        redo();
        const std::vector<std::string> now = rows();
        SelfTest::check(r0 == std::vector<std::string>{"(work) Work Path *"} && saving && savingUndone && renaming &&
                            renamingUndone && now == std::vector<std::string>{"Arch *"},
                        "the Paths panel as data: the work path's row; the work path saved by name (one step, "
                        "undone), renamed (trimmed; one step, undone) (" +
                            SelfTest::list(r0) + ", " +
                            SelfTest::list(std::vector<bool>{saving, savingUndone, renaming, renamingUndone}) + ", " +
                            SelfTest::list(now) + ")");
    }

    // The buttons as data.
    {
        std::vector<std::string> symbols;
        std::string tips;
        // The symbols are compared in order, so moving a button fails the check. The tips are only
        // gathered for the report.
        for (const PathButton& button : PathsPanelData::buttons()) {
            symbols.push_back(button.symbol);
            tips += (tips.empty() ? "" : "; ") + button.tip;
        }
        SelfTest::check(symbols == std::vector<std::string>{"drop.fill", "paintbrush", "rectangle.dashed",
                                                            "pencil.tip.crop.circle", "plus", "trash"},
                        "the Paths panel's buttons as data: Fill, Stroke, Load as a Selection, Make Work Path, New "
                        "Path, Delete (" +
                            tips + ")");
    }

    // The pen's commands on the shown path.
    {
        const auto pen = pathsTool<PenTool>(window, Tools::pen);
        // Calls the command on the Pen object directly, although Direct Selection is still the
        // selected tool. The model's finishTool runs first, before the command reads or changes
        // the document. Without a model or a Pen nothing happens, and the following readings fail.
        const auto run = [&](void (PenTool::*command)()) {
            PictureWindowModel* m = model();
            if (!m || !pen) return;
            m->finishTool();
            ((*pen).*command)();
        };
        run(&PenTool::makeSelection);
        // The open path spans y 120 to 220 at x 230, with its two ends joined for the area, so
        // (230, 190) is inside. (230, 100) is above its top and (60, 300) is well outside.
        const bool load = doc().selection && title() == "Make Selection" && selectedAt(230, 190) == 255 &&
                          selectedAt(230, 100) == 0 && selectedAt(60, 300) == 0;
        // Takes the selection away again, so the fill and the stroke are tried without one.
        undo();
        const bool noSelection = !doc().selection;

        if (PictureWindowModel* m = model()) m->setForeColour(0xFF208040u);
        run(&PenTool::fillPath);
        const bool fill = layerPixelAt(230, 190) == 0xFF208040u && layerPixelAt(30, 30) == 0xFFFFFFFFu &&
                          title() == "Fill Path";
        undo();
        const bool fillUndone = layerPixelAt(230, 190) == 0xFFFFFFFFu;

        // Every setting that could thin, soften or blend the stroke is fixed here, so the pixel at
        // the centre of the line should take the full foreground colour whatever the Brush was set
        // to before.
        if (PictureWindowModel* m = model(); m && m->brushTool) {
            BrushSettings& b = m->brushTool->brush;
            b.size = 9;
            b.hardness = 1;
            b.opacity = 1;
            b.flow = 1;
            b.smoothing = 0;
            b.pressureSize = false;
            b.pressureOpacity = false;
            b.mode = BlendMode::normal;
        }
        run(&PenTool::strokePath);
        const uint32_t stroked = layerPixelAt(130, 220);
        // The foreground 0xFF208040 has red 32 and green 128; a difference of up to 2 allows for
        // rounding while the stroke is blended. (130, 220) is the path's first anchor, and (230,
        // 190) must stay white to show that the inside was not filled.
        const auto near = [](uint32_t channel, int64_t wanted) { return std::abs(int64_t(channel) - wanted) <= 2; };
        const bool stroke = near((stroked >> 16) & 0xFFu, 32) && near((stroked >> 8) & 0xFFu, 128) &&
                            layerPixelAt(230, 190) == 0xFFFFFFFFu && title() == "Stroke Path";
        undo();
        const bool strokeUndone = layerPixelAt(130, 220) == 0xFFFFFFFFu;
        SelfTest::check(load && noSelection && fill && fillUndone && stroke && strokeUndone,
                        "the buttons: Load as a Selection selects inside the path, Fill fills it with the foreground "
                        "colour, Stroke draws along it with the Brush, each one step, each undone (" +
                            SelfTest::list(std::vector<bool>{load, noSelection, fill, fillUndone, stroke,
                                                             strokeUndone}) +
                            ", " + SelfTest::hexLower(stroked) + ")");
    }

    // The rest of the panel's commands.
    {
        if (PathPanelHost* h = host()) h->newPath(std::string("Second"));
        const bool newRight = rows() == std::vector<std::string>{"Arch", "Second *"} && title() == "New Path" &&
                              doc().workPath() && doc().workPath()->empty();
        // Taken after the new path's own step, so that the row click below can be shown to add
        // none.
        const int64_t kept = steps();

        if (PathPanelHost* h = host()) {
            const std::vector<PathRow> list = PathsPanelData::rows(doc());
            if (!list.empty()) h->pathRowClicked(list.front());
        }
        // Choosing a saved path must make its data the work path, so the two are compared directly
        // as well as by the star in the rows.
        const bool rowClick = doc().activePath == 0 && !doc().paths.empty() && doc().workPath() &&
                              *doc().workPath() == doc().paths[0].data && steps() == kept &&
                              rows() == std::vector<std::string>{"Arch *", "Second"};

        if (PictureWindowModel* m = model()) m->setSelection(Select::rect(500, 360, {300, 40, 120, 80}), "Rectangular Marquee");
        if (PathPanelHost* h = host()) h->makeWorkPath(1.5);
        // Waits for the step to appear, because the outline may not be ready when the call
        // returns. If the wait ends without it, the readings below fail the check.
        spinUntil(driver, 20, [&] { return title() == "Make Work Path"; });
        std::optional<RectD> traced;
        bool made = false;
        if (doc().workPath()) {
            const std::shared_ptr<VectorPath> path = VectorPath::load(*doc().workPath());
            if (path) traced = path->bounds();
            // The bounds are filled in whenever the path loads, so the test on path also guards
            // them. Four nodes with bounds from (300, 40) to (420, 120) show that the selected
            // rectangle was traced without extra points.
            made = path && path->figures.size() == 1 && path->figures[0]->nodes.size() == 4 &&
                   std::abs(traced->x - 300) <= 1e-6 && std::abs(traced->y - 40) <= 1e-6 &&
                   std::abs(traced->w - 120) <= 1e-6 && std::abs(traced->h - 80) <= 1e-6;
        }
        made = made && !doc().selection &&
               rows() == std::vector<std::string>{"(work) Work Path *", "Arch", "Second"};
        undo();
        // One Undo must restore both things the command replaced: the selection and the choice of
        // Arch. The redo then puts the traced work path back to be deleted.
        const bool madeUndone =
            doc().selection && doc().activePath == 0 && rows() == std::vector<std::string>{"Arch *", "Second"};
        redo();

        if (PathPanelHost* h = host()) h->deletePathFromPanel();
        const bool workDeleted = !doc().workPath() && title() == "Delete Path" &&
                                 rows() == std::vector<std::string>{"Arch", "Second"};

        choose(1);
        if (PathPanelHost* h = host()) h->deletePathFromPanel();
        // Deleting the chosen saved path must also clear the work path that showed it, leaving no
        // path active.
        const bool savedDeleted = names() == std::vector<std::string>{"Arch"} && doc().activePath < 0 &&
                                  !doc().workPath() && title() == "Delete Path";
        undo();
        const bool savedUndone = names() == std::vector<std::string>{"Arch", "Second"};

        choose(0);
        // Counted after the row was chosen, so only the hiding itself is measured. Hiding must
        // drop the shown path but leave the saved data in the list.
        const int64_t before = steps();
        if (PathPanelHost* h = host()) h->hidePathFromPanel();
        const bool hiding = doc().activePath < 0 && !doc().workPath() &&
                            rows() == std::vector<std::string>{"Arch", "Second"} && steps() == before &&
                            !doc().paths.empty() && !doc().paths[0].data.empty();

        // With no name given the panel has to make one; beside Arch and Second it must be "Path
        // 3". The undo afterwards leaves the two names that the final check expects.
        if (PathPanelHost* h = host()) h->newPath(std::nullopt);
        const bool secondNew =
            rows() == std::vector<std::string>{"Arch", "Second", "Path 3 *"} && title() == "New Path";
        undo();

        // A null rectangle takes the place of bounds that were never read, so the report can still
        // be written when the tracing failed.
        const RectD shown = traced.value_or(RectD::null());
        const std::string bounds = SelfTest::rect(shown.x, shown.y, shown.w, shown.h);
        SelfTest::check(newRight && rowClick && made && madeUndone && workDeleted && savedDeleted && savedUndone &&
                            hiding && secondNew && names() == std::vector<std::string>{"Arch", "Second"},
                        "a new path; a row clicked shows its path (no step); Make Work Path makes the selection's "
                        "outline the work path (its rectangle, 4 points; one step, undone); Delete takes the work "
                        "path, then a saved one, out (undone); hiding keeps it (no step); New Path adds one "
                        "(undone) (" +
                            SelfTest::list(std::vector<bool>{newRight, rowClick, made, madeUndone, workDeleted,
                                                             savedDeleted, savedUndone, hiding, secondNew}) +
                            ", " + bounds + ", " + SelfTest::list(rows()) + ")");
    }

    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
