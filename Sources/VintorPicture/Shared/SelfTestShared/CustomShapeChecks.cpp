// Custom shapes on a real window: Define Custom Shape keeps nothing without a
// path and keeps the work path under a trimmed name, chosen for the Shape
// tool; the tool draws it stretched over the box dragged, as one step; the
// picker's delete asks first, Cancel keeps it and Delete takes it.

#include "VintorPicture/Shared/SelfTestShared/CustomShapeChecks.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace vintor::SharedChecks {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t customShapeBlue = 0xFF2050D0u;

// The closed triangle (40, 150), (140, 150), (90, 50) in the flat form.
PathData customShapeTriangle() {
    std::vector<PathNodePtr> nodes;
    // x runs from 40 to 140 and y from 50 to 150, which gives the 100 x 100 box that the check on
    // the kept outline expects.
    for (const PathPoint p : {PathPoint{40, 150}, PathPoint{140, 150}, PathPoint{90, 50}})
        nodes.push_back(std::make_shared<PathNode>(p));
    return VectorPath({std::make_shared<PathFigure>(std::move(nodes), true)}).save();
}

// The first entry of the library with the name; none when it has none.
std::optional<ShapeLibrary::Entry> customShapeEntry(const std::string& name) {
    // The entry is moved out of the list that all() hands back, so that list has to be the
    // caller's own copy.
    for (ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == name) return std::move(e);
    return std::nullopt;
}

// Counts afresh on each call. The script compares the result with the count at its start, so
// shapes listed before do not disturb it.
int64_t customShapeCount() { return int64_t(ShapeLibrary::all().size()); }

// The library is turned away from the folder before the folder is deleted. Each way out of
// customShapes passes through here, or later scripts would go on using the test folder.
void customShapeForget(const fs::path& folder) {
    ShapeLibrary::testFolder.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

// Unreadable data and an outline without a box both give an empty rectangle, which then fails a
// comparison with 100 x 100.
RectD outlineBox(const std::string& data) {
    const std::optional<Vector::Outline> read = Vector::parsePathData(data);
    if (!read) return {};
    const RectD box = read->path.box();
    return box.isNull() ? RectD{} : box;
}

// Compares the size only, not the position, and a difference equal to the tolerance already fails.
bool boxNear(const RectD& box, double w, double h, double within) {
    return std::abs(box.w - w) < within && std::abs(box.h - h) < within;
}

// For whole pixels the tolerance itself still passes: 100 within 3 accepts 97 to 103.
bool sizeNear(int64_t width, int64_t height, int64_t w, int64_t h, int64_t within) {
    return std::abs(width - w) <= within && std::abs(height - h) <= within;
}

// The drawn blue 0xFF2050D0 passes with blue 208 and red 32. White fails on its red of 255, and an
// unread pixel of 0 fails on its blue.
bool shapeBlue(uint32_t pixel) { return (pixel & 0xFF) >= 151 && ((pixel >> 16) & 0xFF) < 100; }

// The stages depend on each other: the triangle defined first is the one drawn and then deleted.
// Library folder, foreground, tool settings and queued answers are shared with other code, so they
// are put back before the end.
void customShapes(CheckDriver& driver) {
    SelfTest::section("Shared code: custom shapes and Define Custom Shape (the same checks on every edition)");
    const fs::path folder = SelfTest::out / "shapes200";
    std::error_code ignored;
    // Shapes left by an earlier run would upset the counts, so the folder is emptied before the
    // library is pointed at it.
    fs::remove_all(folder, ignored);
    ShapeLibrary::testFolder = folder;

    std::shared_ptr<Document> picture = whitePicture(300, 200);
    picture->name = "Shapes 200";
    const CheckWindow window = driver.show(picture);
    // Gives up the script's own share of the picture; from here on it is reached through the
    // window.
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture for custom shapes opens");
        customShapeForget(folder);
        return;
    }

    // The tool belongs to the window; one gone half way leaves it null and
    // every measure below fails without throwing.
    std::shared_ptr<ShapeTool> shape;
    uint32_t keptForeground = 0;
    if (auto host = window.lock()) {
        shape = toolOf<ShapeTool>(*host, Tools::shape);
        keptForeground = host->foreground();
    }
    const auto chosenName = [&] { return shape ? shape->shapeName : std::string(); };
    const auto setWorkPath = [&](std::optional<PathData> path) {
        if (auto host = window.lock()) host->document().setWorkPath(std::move(path));
    };
    // Has to be read after the library has been switched to the test folder, as every later count
    // is compared with it.
    const int64_t startCount = customShapeCount();

    // Define Custom Shape, first with nothing to keep.
    setWorkPath(std::nullopt);
    driver.defineCustomShape(window, "Nothing");
    const int64_t secondCount = customShapeCount();
    setWorkPath(customShapeTriangle());
    // The spaces around the name are there to be trimmed; the lookup below asks for the name
    // without them.
    driver.defineCustomShape(window, " Triangle 200 ");

    const std::optional<ShapeLibrary::Entry> kept = customShapeEntry("Triangle 200");
    const bool keptNothing = secondCount == startCount;
    // Besides the stored entry, this asks that the Shape tool now holds the new name and draws by
    // path, since defining a shape should also choose it.
    const bool keptTriangle = kept && kept->mine && customShapeCount() == startCount + 1 &&
                              chosenName() == "Triangle 200" && shape && shape->style.kind == ShapeKind::path &&
                              boxNear(outlineBox(kept->data), 100, 100, 0.5);
    SelfTest::check(keptNothing && keptTriangle,
                    "Define Custom Shape with no path keeps nothing; with the work path a triangle, it keeps it as a "
                    "shape of one's own (the name trimmed), chosen for the Shape tool (" +
                        SelfTest::list(std::vector<bool>{keptNothing, keptTriangle}) + ", " +
                        std::to_string(customShapeCount() - startCount) + " kept)");

    // The Shape tool draws it over a dragged box.
    setWorkPath(std::nullopt);
    driver.selectTool(window, Tools::shape);
    if (auto host = window.lock()) host->setForeground(customShapeBlue);
    // The box dragged is 100 x 100, the triangle's own size, so the shape is moved by (120, -10)
    // with its proportions kept.
    driver.drag(window, {160, 40}, {260, 140}, 0);
    // Gives work queued by the drag a turn before the layer is read.
    turnEventLoop(0.1);

    // These starting values make the check fail and still print clearly when the window or the
    // shape layer is not there.
    std::string layerName = "none", undoTitle;
    RectI bounds{0, 0, 0, 0};
    bool pathLayer = false;
    uint32_t inside = 0, outside = 0;
    if (auto host = window.lock()) {
        Document& doc = host->document();
        if (const auto* layer = as<ShapeLayer>(doc.active.get())) {
            layerName = layer->name;
            pathLayer = layer->shape && layer->shape->kind == ShapeKind::path;
            if (layer->pixels) bounds = layer->pixels->bounds();
        }
        undoTitle = doc.history().undoTitle();
        const std::shared_ptr<Bitmap32> shown = Compositor::render(doc.layers, {0, 0, 300, 200});
        if (shown && shown->w == 300 && shown->h == 200) {
            // The triangle now has its tip at (210, 40) and its base at y 140. At y 120 it spans x
            // 170 to 250, so (210, 120) is inside. At y 45 it spans only 207.5 to 212.5, so (165,
            // 45) must still be white, which a filled rectangle would not leave.
            inside = (*shown)(210, 120);
            outside = (*shown)(165, 45);
        }
    }
    SelfTest::check(pathLayer && layerName.starts_with("Triangle 200") &&
                        sizeNear(bounds.w, bounds.h, 100, 100, 3) && undoTitle == "Custom Shape" &&
                        shapeBlue(inside) && outside == 0xFFFFFFFFu,
                    "the Shape tool draws the shape kept, stretched over the box dragged, as a shape layer named "
                    "after it, one step (" +
                        layerName + ", " + std::to_string(bounds.w) + " x " + std::to_string(bounds.h) + ", step " +
                        undoTitle + ")");

    // Deleting it from the picker: Cancel, then Delete.
    UIAnswers::queued = {0};
    // The answer has to be queued before deleteShape asks its question; 0 is Cancel. Clearing the
    // record first lets the comparison below demand exactly one question with this wording.
    UIAnswers::asked.clear();
    if (shape) shape->deleteShape("Triangle 200");
    const bool cancelKept = customShapeEntry("Triangle 200").has_value() &&
                            UIAnswers::asked == std::vector<std::string>{"Delete the shape \u201cTriangle 200\u201d?"};
    UIAnswers::queued = {1};
    if (shape) shape->deleteShape("Triangle 200");
    // With the chosen shape gone, the tool must fall back to the first built-in one, and the
    // library must be back at its starting count.
    const bool deleted = !customShapeEntry("Triangle 200") &&
                         chosenName() == CustomShapes::builtIn().front().name && customShapeCount() == startCount;
    // If the tool was missing, an answer is still queued here and would reply to some later
    // script's question.
    UIAnswers::queued.clear();
    UIAnswers::asked.clear();
    SelfTest::check(cancelKept && deleted, "one's own shape deleted from the picker: asked first, Cancel keeps it; "
                                           "Delete takes it and the first shape is chosen again (" +
                                               SelfTest::list(std::vector<bool>{cancelKept, deleted}) + ")");

    driver.selectTool(window, Tools::move);
    // Name, data and kind are reset together, so the tool does not keep a name that belongs to
    // another outline.
    if (shape) {
        const CustomShapes::Shape& first = CustomShapes::builtIn().front();
        shape->shapeName = first.name;
        shape->shapeData = first.data;
        shape->style.kind = ShapeKind::rectangle;
    }
    // Done while the window is still open, because the foreground is reached through it.
    if (auto host = window.lock()) host->setForeground(keptForeground);
    driver.close(window);
    customShapeForget(folder);
}

} // namespace vintor::SharedChecks
