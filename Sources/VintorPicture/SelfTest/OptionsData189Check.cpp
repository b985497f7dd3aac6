// Seven states of the Type and Shape tools, each bar read word by word and
// compared with the tool's option items, as for the first tools.

#include "VintorPicture/SelfTest/OptionsData189Check.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

void optionsAsData189(CheckDriver& driver) {
    optionsAsData189With(driver);
}

// Takes one window through seven states in a fixed order, and the later ones rest on the earlier:
// the text typed for the first becomes the active layer of the second, and the star dragged out
// after the fourth shape kind is the active layer of the seventh.
void optionsAsData189With(CheckDriver& driver) {
    section("The options as data (" + VintorFile::appName +
            " 1.89): the Type and Shape tools in their other states, against the options bar");
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    PictureWindowModel* c = driver.model(window);
    OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    // A missing model gives a null shape tool here, so the guard below can test everything before
    // anything is dereferenced.
    const std::shared_ptr<ShapeTool> shapeTool = c ? toolOf<ShapeTool>(*c, Tools::shape) : nullptr;
    if (!c || !bar || !c->typeTool || !shapeTool) {
        check(false, "a picture opens");
        driver.close(window);
        return;
    }
    // The states in the order they are compared.
    const std::vector<std::string> states = {"Type, while typing",
                                             "Type, a text layer active",
                                             "Shape, Custom Shape",
                                             "Shape, Rounded Rectangle",
                                             "Shape, Polygon",
                                             "Shape, Star",
                                             "Shape, drawing rectangles with a star shape layer active"};
    bool allSame = true;
    // Holds the labels of the states really reached. Comparing it with the full list at the end
    // catches a state that was missed, which agreement between bar and items alone would not show.
    std::vector<std::string> compared;
    // A state counts as compared only when the window is in it, its tool active.
    const auto compare = [&](const ToolPtr& tool, const std::string& label, bool reached) {
        if (reached && c->tool == tool.get()) compared.push_back(label);
        // The comparison runs whether or not the state was reached, and before the && so that an
        // earlier failure does not skip it.
        allSame = optionsAgree(window, tool, label) && allSame;
    };

    TypeTool& typeTool = *c->typeTool;
    c->selectTool(&typeTool);
    // Start and end are the same point and there are no steps, so this is a click at (40, 200).
    // The next line requires that it left the tool editing with a typing box.
    driver.drag(window, {40, 200}, {40, 200}, 0);
    compare(c->typeTool, states[0], typeTool.editing && typeTool.typingBox);
    if (typeTool.typingBox && qobject_cast<TypingView*>(typeTool.typingBox->view()))
        typeTool.typingBox->setText(u"Bar");
    // These calls come before commit because they work on the text still being edited; the second
    // state then requires that editing has ended and a text layer is active.
    typeTool.refreshEditing();
    typeTool.dress();
    typeTool.commit();
    compare(c->typeTool, states[1], !typeTool.editing && as<TextLayer>(c->doc().active));

    // The loop and the last state overwrite the tool's own style, so its kind is kept here and put
    // back before the final check.
    const ShapeKind kept = shapeTool->style.kind;
    c->selectTool(shapeTool.get());
    const std::pair<ShapeKind, const char*> kinds[] = {{ShapeKind::path, "Custom Shape"},
                                                       {ShapeKind::roundedRectangle, "Rounded Rectangle"},
                                                       {ShapeKind::polygon, "Polygon"},
                                                       {ShapeKind::star, "Star"}};
    // Each kind's bar is built anew for it.
    const auto rebuilt = [bar](ShapeKind kind, const std::shared_ptr<ShapeTool>& tool) {
        // The kind is set before show, and a changed generation proves that the bar was rebuilt
        // for it rather than left from the kind before.
        const uint64_t before = bar->generation();
        tool->style.kind = kind;
        bar->show(tool);
        return bar->generation() != before;
    };
    // rebuilt is an argument, so it has finished before compare reads the bar. The joined label
    // must equal the entry in states: "Shape, " and "Polygon" give states[4].
    for (const auto& [kind, label] : kinds)
        compare(shapeTool, std::string("Shape, ") + label, rebuilt(kind, shapeTool));
    // The star the drag draws is judged on its own below.
    driver.drag(window, {250, 40}, {350, 140}, 0);
    // The loop ended on the star, so the drag from (250, 40) to (350, 140) drew one. Switching to
    // the rectangle only now makes the tool's kind differ from that of the active layer.
    compare(shapeTool, states[6], rebuilt(ShapeKind::rectangle, shapeTool));
    shapeTool->style.kind = kept;

    check(allSame && compared == states && as<ShapeLayer>(c->doc().active),
          "the options as data say what the options bar shows for the Type tool while typing and with a text layer "
          "active, and for the Shape tool's Custom Shape, Rounded Rectangle, Polygon, Star and an active shape layer "
          "(" +
              std::to_string(compared.size()) + " states)");
    if (c->brushTool) c->selectTool(c->brushTool.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
