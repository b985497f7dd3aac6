// The panels button of the options bar: at the bar's right end for every
// kind of tool; a click hides the panels on the right, the picture taking
// their room and the button unlit; a second click shows them, the button lit.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QToolButton>

#include <memory>
#include <string>

namespace vintor::SelfTest {

namespace {

std::string panels181Truth(bool value) { return value ? "true" : "false"; }

// The button where it belongs for the tool shown: a child of the bar itself,
// not hidden, its right edge at least 4 points and its left edge at most 60
// points from the bar's right end.
bool panels181Placed(OptionsBar* bar) {
    QToolButton* button = bar ? bar->panels : nullptr;
    if (!button) return false;
    bar->layOutSlide();
    const QRect frame = button->geometry();
    const int width = bar->width();
    return button->parentWidget() == bar && !button->isHidden() && frame.x() + frame.width() <= width - 4 &&
           frame.x() >= width - 60;
}

// The tint of the button's title when its symbol is drawn all in it, or else
// the symbol's colour (invalid when it has more than one), as a user sees it.
QColor panels181Tint(const QToolButton* button) {
    const QColor tint = button->palette().color(QPalette::ButtonText);
    const std::optional<QRgb> symbol = Theme::symbolColour(*button, button->iconSize().width());
    if (!symbol) return QColor();
    return *symbol == tint.rgb() ? tint : QColor::fromRgb(*symbol);
}

bool panels181TintSet(const QToolButton* button) {
    return button->palette().isBrushSet(QPalette::Active, QPalette::ButtonText);
}

bool panels181Shown(const RootView* root, const WindowWidgets& w) {
    return root && root->showLayers && w.layersPanel && !w.layersPanel->isHidden();
}

} // namespace

void panelsButton181(CheckDriver& driver) {
    section("The panels button (" + VintorFile::appName + " 1.81)");
    auto doc = SharedChecks::newDocument(400, 300, "Panels button");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI{0, 0, 400, 300}, 0xFFFFFFFFu);
    SharedChecks::finish(*doc, {background}, background);

    const CheckWindow window = driver.show(doc);
    doc.reset();
    const WindowWidgets w = QtCheckDriver::widgets(window);
    RootView* root = QtCheckDriver::root(window);
    if (!driver.model(window) || !w.window || !w.optionsBar || !w.optionsBar->panels || !root || !w.canvas) {
        check(false, "a picture for the panels button opens");
        driver.close(window);
        return;
    }
    OptionsBar* bar = w.optionsBar;
    QToolButton* button = bar->panels;

    bool everyTool = true;
    for (const ToolId& tool : {Tools::brush, Tools::move, Tools::zoom}) {
        const bool chosen = driver.selectTool(window, tool);
        everyTool = panels181Placed(bar) && chosen && everyTool;
    }

    const bool shownBefore = panels181Shown(root, w);

    button->click();
    root->layout();
    const bool hidden = !root->showLayers && w.layersPanel->isHidden() &&
                        w.canvas->geometry().x() + w.canvas->geometry().width() > root->width() - 10;
    const bool unlit = panels181TintSet(button) && panels181Tint(button) == Theme::text();
    shot(w.window, "18z panels hidden");

    button->click();
    root->layout();
    const bool back = panels181Shown(root, w) &&
                      panels181Tint(button) == QApplication::palette().color(QPalette::Highlight);

    check(everyTool && shownBefore && hidden && unlit && back,
          "a button at the right end of the options bar (for every tool) hides the panels on the right, the picture "
          "taking the room, and shows them again, lit while they show (every tool " +
              panels181Truth(everyTool) + ", hidden " + panels181Truth(hidden) + ", back " + panels181Truth(back) +
              ")");

    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
