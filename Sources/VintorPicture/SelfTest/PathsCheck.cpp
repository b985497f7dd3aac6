// The path tools on a window, driven straight through the tools: the keys
// that pick them, the Curvature Pen's curve and closing click, Path and Direct
// Selection's drags; then the Paths tab: saving, a new path, choosing one,
// Make Work Path, the native file, undo, Image Size, Delete and hiding.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/PathsPanelView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QLabel>
#include <QTabBar>

#include <cmath>

namespace vintor::SelfTest {

namespace {

// The size matters further on: the selection is made for 500 by 360, and Image Size halves it to
// 250 by 180.
std::shared_ptr<Document> pathsReleasePicture() {
    return SharedChecks::filledPicture(500, 360, "Paths", 0xFFFFFFFFu);
}

// The last figure of the document's work path, loaded afresh; null without one.
PathFigurePtr pathsLastFigure(const Document& doc) {
    // The figure returned is a separate copy, so one fetched before a tool acts keeps its old
    // points and can be compared with one fetched afterwards.
    if (!doc.workPath()) return nullptr;
    const std::shared_ptr<VectorPath> path = VectorPath::load(*doc.workPath());
    return path && !path->figures.empty() ? path->figures.back() : nullptr;
}

// A missing figure gives an empty list, so callers test the size before they index.
std::vector<PathPoint> pathsNodePoints(const PathFigurePtr& figure) {
    std::vector<PathPoint> points;
    if (figure)
        for (const PathNodePtr& node : figure->nodes)
            if (node) points.push_back(node->p);
    return points;
}

// Both no data and data that won't load count as 0, so a test for exactly one figure fails in
// either case.
int64_t pathsFigures(const std::optional<PathData>& data) {
    if (!data) return 0;
    const std::shared_ptr<VectorPath> path = VectorPath::load(*data);
    return path ? int64_t(path->figures.size()) : 0;
}

RectD pathsBounds(const PathData& data) {
    const std::shared_ptr<VectorPath> path = VectorPath::load(data);
    return path ? path->bounds() : RectD::null();
}

// A tool is given the position in the document and in the view. The canvas converts one to the
// other; without a canvas the document position serves for both.
PointerInfo pathsPointer(const CheckWindow& window, PathPoint at) {
    PointerInfo info;
    info.doc = {at.x, at.y};
    CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
    const QPointF view = canvas ? canvas->toView(QPointF(at.x, at.y)) : QPointF(at.x, at.y);
    info.view = {view.x(), view.y()};
    return info;
}

// A press at the first point, pressed moves through the rest and a release at the last.
void pathsPull(const CheckWindow& window, Tool& tool, const std::vector<PathPoint>& points) {
    // The first and last points are read below, so an empty list has to stop here. A single point
    // gives a press and a release with no move between.
    if (points.empty()) return;
    tool.down(pathsPointer(window, points.front()));
    for (size_t i = 1; i < points.size(); ++i) tool.move(pathsPointer(window, points[i]), true);
    tool.up(pathsPointer(window, points.back()));
}

// Shows a saved path as a click on its row of the Paths tab does.
void pathsChoose(PathPanelHost& paths, int64_t index) {
    // Only the index is filled in; it is the path's place in the document's list of saved paths,
    // counted from 0.
    PathRow row;
    row.index = index;
    paths.pathRowClicked(row);
}

// The comma depends on the text gathered so far, not on the position, so empty parts at the front
// leave no comma behind.
std::string pathsJoined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// Exact on purpose: a node without a handle on one side has that handle lying precisely on its own
// point.
bool pathsSame(PathPoint a, PathPoint b) { return a.x == b.x && a.y == b.y; }

} // namespace

// One document runs through all the blocks, and each starts from what the last one left: the curve
// drawn first is moved and reshaped, then saved as "Outline", scaled and at last deleted. Moving
// or dropping a step changes the path counts, indices and undo titles expected later.
void paths129(CheckDriver& driver) {
    section("Curvature Pen, Path and Direct Selection, the Paths panel (" + VintorFile::appName + " 1.28)");
    const CheckWindow window = driver.show(pathsReleasePicture());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for the path tools opens");
        return;
    }
    // Both references are used up to the last check, so the window that holds the document must
    // stay open until then.
    Document& doc = c->doc();
    const History& history = doc.history();
    const ToolPtr pen = c->toolByField(Tools::pen);
    const auto curvature = toolOf<CurvaturePenTool>(*c, Tools::curvaturePen);
    const ToolPtr pathSelect = c->toolByField(Tools::pathSelect);
    const ToolPtr directSelect = c->toolByField(Tools::directSelect);
    LayersPanel* const layersPanel = QtCheckDriver::widgets(window).layersPanel;
    // Everything the blocks below dereference is tested here once. If something is missing, the
    // window is closed and the rest is skipped.
    if (!pen || !curvature || !pathSelect || !directSelect || !layersPanel || !layersPanel->pathsView ||
        !c->pathHost) {
        check(false, "a picture for the path tools opens");
        driver.close(window);
        return;
    }
    const auto clickCurvature = [&](double x, double y) {
        curvature->down(pathsPointer(window, {x, y}));
        curvature->up(pathsPointer(window, {x, y}));
    };

    // The keys.
    {
        // Shift with a letter steps on from the tool in hand, so the Pen has to be selected before
        // Shift-P is asked for, and Path Selection before Shift-A. The lookup's answer is only
        // compared here.
        c->selectTool(pen.get());
        Tool* t1 = c->toolForKey("P", true);
        Tool* t2 = c->toolForKey("A", false);
        c->selectTool(pathSelect.get());
        Tool* t3 = c->toolForKey("A", true);
        std::vector<std::string> named;
        for (Tool* t : {t1, t2, t3}) named.push_back(t ? t->name : std::string("none"));
        check(t1 == curvature.get() && t2 == pathSelect.get() && t3 == directSelect.get(),
              "the keys: Shift-P goes from the Pen to the Curvature Pen; A picks Path Selection, Shift-A Direct "
              "Selection (" +
                  pathsJoined(named) + ")");
    }

    // The Curvature Pen.
    {
        c->selectTool(curvature.get());
        clickCurvature(100, 200);
        clickCurvature(200, 100);
        clickCurvature(300, 200);
        const PathFigurePtr open = pathsLastFigure(doc);
        const size_t count = open ? open->nodes.size() : 0;
        bool handles = false;
        // The outer points (100, 200) and (300, 200) are level, so the middle point's handles must
        // be level too: its outgoing handle keeps y at 100 and points right. The first point is
        // still an open end, so its outgoing handle lies on the point. The count is tested first
        // because the nodes are indexed.
        if (count == 3) {
            const PathNode& first = *open->nodes[0];
            const PathNode& middle = *open->nodes[1];
            handles = !pathsSame(middle.handleIn, middle.p) && std::abs(middle.handleOut.y - middle.p.y) <= 1e-6 &&
                      middle.handleOut.x > middle.p.x && pathsSame(first.handleOut, first.p);
        }
        // This click falls on the first point and must close the figure, not add a fourth node.
        // The first point then has a neighbour on both sides, which gives it an incoming handle as
        // well.
        clickCurvature(100, 200);
        const PathFigurePtr closed = pathsLastFigure(doc);
        const bool closing = closed && closed->closed && !closed->nodes.empty() &&
                             !pathsSame(closed->nodes[0]->handleIn, closed->nodes[0]->p) &&
                             history.undoTitle() == "Close Path";
        // The handles shown are those from before the closing click, since the open figure is a
        // copy taken earlier.
        const std::string middleText =
            count >= 2 ? point(open->nodes[1]->handleIn.x, open->nodes[1]->handleIn.y) + " / " +
                             point(open->nodes[1]->handleOut.x, open->nodes[1]->handleOut.y)
                       : std::string("none");
        check(handles && closing,
              "Curvature Pen: points clicked are joined by a smooth curve through them (a point's handles along its "
              "neighbours); a click on the first closes it (" +
                  std::to_string(count) + " points, middle handles " + middleText + ", closed " +
                  value(closed && closed->closed) + ")");
    }

    // Path Selection, then Direct Selection.
    {
        c->selectTool(pathSelect.get());
        const std::vector<PathPoint> before = pathsNodePoints(pathsLastFigure(doc));
        // The press is inside the figure, away from its nodes. The whole drag is 30 across and 20
        // down; a tool that added each move's distance from the press would end at 45 and 30, so
        // the move halfway exposes such a sum.
        pathsPull(window, *pathSelect, {{200, 170}, {215, 180}, {230, 190}});
        const std::vector<PathPoint> after = pathsNodePoints(pathsLastFigure(doc));
        // The loop runs only while the flag holds, so the points are indexed only when both lists
        // have three.
        bool moved = before.size() == 3 && after.size() == 3 && history.undoTitle() == "Move Path";
        for (size_t i = 0; moved && i < 3; ++i)
            moved = std::abs(after[i].x - before[i].x - 30) <= 1e-6 && std::abs(after[i].y - before[i].y - 20) <= 1e-6;

        c->selectTool(directSelect.get());
        // The points come from the moved figure, or the press would miss the anchor: the middle
        // node, drawn at (200, 100), is now at (230, 120) and should end at (230, 80). The zero
        // fallbacks only keep the drag defined when points are missing.
        const PathPoint a = after.size() > 0 ? after[0] : PathPoint{0, 0};
        const PathPoint b = after.size() > 1 ? after[1] : PathPoint{0, 0};
        pathsPull(window, *directSelect, {b, {b.x, b.y - 20}, {b.x, b.y - 40}});
        const PathFigurePtr shaped = pathsLastFigure(doc);
        // The first node must be exactly where it was, which tells one dragged anchor from a whole
        // path dragged.
        const bool reshaped = shaped && shaped->nodes.size() == 3 &&
                              std::abs(shaped->nodes[1]->p.y - (b.y - 40)) <= 1e-6 &&
                              pathsSame(shaped->nodes[0]->p, a) && history.undoTitle() == "Move Anchor Point";
        check(moved && reshaped, "Path Selection drags a whole path; Direct Selection drags one anchor point, the rest "
                                 "staying (moved " +
                                     value(moved) + ", reshaped " + value(reshaped) + ", step " +
                                     history.undoTitle() + ")");
    }

    // The Paths tab.
    LayersPanel& panel = *layersPanel;
    PathPanelHost& paths = *c->pathHost;
    // Index 4 is the Paths tab, which showingPaths confirms further down.
    panel.tabs->setCurrentIndex(4);
    panel.tabChanged();
    {
        // Saving turns the drawn work path into saved path 0. The new path takes index 1 and
        // becomes the active one, so the next clicks of the Curvature Pen are drawn into it.
        paths.saveWorkPath(std::string("Outline"));
        paths.newPath(std::string("Second"));
        c->selectTool(curvature.get());
        clickCurvature(50, 50);
        clickCurvature(120, 60);
        ToolKey enter;
        enter.code = ToolKey::Code::returnKey;
        enter.text = "\r";
        curvature->keyDown(enter);
        // One figure in each path shows that the new clicks went into "Second" and left "Outline"
        // alone.
        const bool second = doc.paths.size() == 2 && doc.activePath == 1 &&
                            pathsFigures(doc.paths[0].data) == 1 && pathsFigures(doc.paths[1].data) == 1;

        // While a saved path is active, the document's work path gives that path's data, so the
        // two must be equal.
        pathsChoose(paths, 0);
        const bool chosen = doc.activePath == 0 && doc.workPath() && !doc.paths.empty() &&
                            *doc.workPath() == doc.paths[0].data;

        // The selection is a rectangle 120 wide and 80 high at (300, 40), so its outline should
        // come back as one figure with just four nodes and those measures.
        doc.selection = Select::rect(500, 360, {300, 40, 120, 80});
        paths.makeWorkPath(1.5);
        // The traced path may not be there when the call returns, so its step in the history is
        // waited for.
        wait(20, [&] { return history.undoTitle() == "Make Work Path"; });
        RectD traced = RectD::null();
        bool fromSelection = false;
        if (doc.workPath()) {
            const std::shared_ptr<VectorPath> path = VectorPath::load(*doc.workPath());
            if (path) traced = path->bounds();
            // A negative active index means the traced path is an unsaved work path and not one of
            // the saved ones. Making it also uses up the selection.
            fromSelection = doc.activePath < 0 && path && path->figures.size() == 1 &&
                            path->figures[0]->nodes.size() == 4 && std::abs(traced.x - 300) <= 1e-6 &&
                            std::abs(traced.w - 120) <= 1e-6 && std::abs(traced.h - 80) <= 1e-6 && !doc.selection;
        }

        waitUntilDrawn(5, panel.pathsView);
        shot(QtCheckDriver::widgets(window).window, "16a paths");
        // The names are read from the row widgets, so this tests what the panel shows and not just
        // the document. The unsaved work path stands first, then the saved ones in order; a row
        // without its label gives an empty name and fails the comparison.
        std::vector<std::string> rows;
        for (PathRowView* row : panel.pathsView->rows())
            rows.push_back(row && row->name ? row->name->text().toStdString() : std::string());
        check(second && chosen && fromSelection &&
                  rows == std::vector<std::string>{"Work Path", "Outline", "Second"} && panel.showingPaths(),
              "the Paths panel: a work path saved by name, a new path, choosing one, Make Work Path from a selection "
              "(its rectangle, 4 points) (paths " +
                  std::to_string(doc.paths.size()) + ", second " + value(second) + ", chosen " + value(chosen) +
                  ", from the selection " + rect(traced.x, traced.y, traced.w, traced.h) + ", rows " +
                  pathsJoined(rows) + ")");
    }

    // The native file, undo and Image Size.
    {
        // Choosing a saved path while an unsaved work path is present must not lose the latter: it
        // is stored as a third path named "Work Path", in a step of its own.
        pathsChoose(paths, 1);
        std::shared_ptr<Document> reopened;
        try {
            VintorFile::save(doc, out / "paths.vinpic");
            reopened = VintorFile::load(out / "paths.vinpic");
        } catch (const std::exception&) {
            reopened = nullptr;
        }
        // The loaded file must hold all three paths and still have "Second" active, with its data
        // as the work path.
        const bool kept = reopened && reopened->paths.size() == 3 && reopened->paths[1].name == "Second" &&
                          reopened->activePath == 1 && reopened->workPath() &&
                          *reopened->workPath() == reopened->paths[1].data &&
                          history.undoTitle() == "Save Work Path" && doc.paths.size() == 3 &&
                          doc.paths[2].name == "Work Path";

        QtCheckDriver::undoStep(window);
        // Undo takes back that automatic save, so two saved paths remain, none is active and the
        // traced figure is the work path again.
        const bool undone = doc.paths.size() == 2 && doc.activePath < 0 && pathsFigures(doc.workPath()) == 1;
        // The third path has to come back, because the scaling test and the deletion below count
        // on three.
        QtCheckDriver::redoStep(window);

        const double widthBefore = doc.paths.empty() ? 0 : pathsBounds(doc.paths[0].data).w;
        // The current tool is finished before the document changes size under it. The resize is
        // applied to the document directly, so the notifications, the history step and the refresh
        // of canvas and panel are all made here by hand.
        c->finishTool();
        DocOps::resize(doc, 250, 180, Resampling::bicubic);
        doc.notifyResized();
        doc.invalidateAll();
        doc.notifyLayers();
        doc.notifySelection();
        c->commit("Image Size");
        if (CanvasView* canvas = QtCheckDriver::widgets(window).canvas) canvas->fitToView();
        panel.clearThumbnails();
        panel.reload();
        const double widthAfter = doc.paths.empty() ? 0 : pathsBounds(doc.paths[0].data).w;
        // The picture goes from 500 to 250 wide, so the width of "Outline" must halve, give or
        // take 1.
        bool scaled = doc.paths.size() == 3 && std::abs(widthAfter - widthBefore / 2) < 1;
        for (const NamedPath& p : doc.paths) {
            const RectD b = pathsBounds(p.data);
            // No path may reach past the new right edge, with 1 to spare. The traced rectangle
            // ended at 420, so it fails here unless it was scaled to about 210.
            scaled = scaled && b.x + b.w <= 251;
        }
        // The index is tested against the list before it is used. The work path must equal the
        // active path's data after scaling too, or the two would have drifted apart.
        scaled = scaled && doc.activePath >= 0 && doc.activePath < int64_t(doc.paths.size()) && doc.workPath() &&
                 *doc.workPath() == doc.paths[size_t(doc.activePath)].data;
        check(kept && undone && scaled,
              "saved paths are kept in a Vintorcraft Picture file (with the one chosen), undo knows them, and Image "
              "Size takes them along (kept " +
                  value(kept) + ", undone " + value(undone) + ", scaled " + value(scaled) + ": " +
                  std::to_string(int64_t(widthBefore)) + " to " + std::to_string(int64_t(widthAfter)) + ")");
    }

    // Delete and hiding.
    {
        // Path 0 is "Outline". Deleting it leaves no path active, and the other two move up in the
        // same order.
        pathsChoose(paths, 0);
        paths.deletePathFromPanel();
        std::vector<std::string> names;
        for (const NamedPath& p : doc.paths) names.push_back(p.name);
        const bool deleted = doc.paths.size() == 2 && doc.activePath < 0 && !doc.workPath() &&
                             history.undoTitle() == "Delete Path" &&
                             names == std::vector<std::string>{"Second", "Work Path"};
        // Index 0 now means "Second", since the deletion moved it up. Hiding only clears the
        // active path; the saved entry must still have its one figure.
        pathsChoose(paths, 0);
        paths.hidePathFromPanel();
        const bool hidden = doc.activePath < 0 && !doc.workPath() && !doc.paths.empty() &&
                            pathsFigures(doc.paths[0].data) == 1;
        check(deleted && hidden, "the Paths panel's Delete takes the chosen path out; a click on the list's empty part "
                                 "hides it, keeping it (deleted " +
                                     value(deleted) + ", hidden " + value(hidden) + ")");
    }

    if (c->moveTool) c->selectTool(c->moveTool.get());
    panel.tabs->setCurrentIndex(0);
    panel.tabChanged();
    driver.close(window);
}

} // namespace vintor::SelfTest
