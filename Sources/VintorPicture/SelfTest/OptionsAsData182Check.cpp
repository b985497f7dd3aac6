// The options bar as data: each of the first tools' options bar against the
// tool's option items.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

namespace vintor::SelfTest {

namespace {

// Each row is looked up by its field and compared in this order. A row that resolves to no tool
// fails the whole check, so add one only together with a tool the window can find.
constexpr ToolId optionTools[] = {
    Tools::move, Tools::marquee, Tools::ellipse, Tools::lasso, Tools::polyLasso, Tools::wand, Tools::quickSelect,
    Tools::objectSelect, Tools::crop, Tools::eyedropper, Tools::spotHeal, Tools::heal, Tools::patch, Tools::contentMove,
    Tools::redEye, Tools::stamp, Tools::historyBrush, Tools::bgEraser, Tools::magicEraser, Tools::gradient,
    Tools::bucket, Tools::blur, Tools::sharpen, Tools::smudge, Tools::dodge, Tools::burn, Tools::sponge, Tools::type,
    Tools::shape, Tools::pen, Tools::brush, Tools::eraser, Tools::hand, Tools::rotateView, Tools::zoom};

} // namespace

// Opens one picture, selects the listed tools in turn and has optionsAgree compare the bar with
// the tool's items. The results are gathered in one flag, so a single check reports them all while
// the run still visits each row.
void optionsAsData182(CheckDriver& driver) {
    section("The options as data (" + VintorFile::appName +
            " 1.82): Shared/ToolOptions says what the options bar shows for the first tools");
    const CheckWindow window = driver.show(SharedChecks::layered(400, 300));
    PictureWindowModel* c = driver.model(window);
    const OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    // The bar's stack is tested along with the bar, and the window is closed on this path too
    // because the function returns early.
    if (!c || !bar || !bar->stack) {
        check(false, "a picture opens");
        driver.close(window);
        return;
    }
    bool allSame = true;
    for (ToolId row : optionTools) {
        // The local ToolPtr holds the tool for the whole pass, since selectTool is given only the
        // raw pointer.
        const ToolPtr tool = c->toolByField(row);
        if (!tool) {
            note("not described: " + std::string(row.field));
            allSame = false;
            continue;
        }
        // Selection has to come first: the comparison is about the bar as it stands for this tool,
        // not for the previous row's.
        c->selectTool(tool.get());
        // optionsAgree stands to the left of &&, so it runs even after an earlier mismatch. With
        // the operands swapped, the first failure would skip the comparison for the remaining
        // tools.
        allSame = optionsAgree(window, tool, tool->name) && allSame;
    }
    check(allSame, "the options as data say what the options bar shows, in its order, for Move, the Marquees, the "
                   "Lassos, the Magic Wand, the Eyedropper, the Brush, the Eraser, the Hand, Rotate View and Zoom");
    if (const ToolPtr brush = c->toolByField(Tools::brush)) c->selectTool(brush.get());
    driver.close(window);
}

} // namespace vintor::SelfTest
