// The canvas's own extras on a large picture in a window of its own: the
// scroll bars (hidden while the whole picture shows, proportional when zoomed
// in, moving the picture end to end, hidden again by Fit on Screen), the
// right-click menu with and without a selection, the brush popover, and the
// Layer Style dialog marking the page it shows.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasExtras.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vintor::SelfTest {

namespace {

// The titles of a fresh right-click menu, in order; separators are empty.
std::vector<std::string> extrasMenuTitles(CheckDriver& driver, const CheckWindow& w) {
    std::vector<std::string> titles;
    CanvasView* canvas = QtCheckDriver::widgets(w).canvas;
    if (!canvas) return titles;
    QMenu* menu = QuickMenu::build(driver.model(w), canvas);
    for (QAction* item : menu->actions())
        // The key shown after a tab is no part of the title.
        titles.push_back(item->isSeparator() ? std::string() : item->text().section('\t', 0, 0).toStdString());
    delete menu;
    return titles;
}

bool extrasHolds(const std::vector<std::string>& titles, const char* title) {
    return std::ranges::find(titles, title) != titles.end();
}

bool extrasHidden(const QScrollBar* bar) { return !bar || bar->isHidden(); }

// The knob's share of the track: the page step over the track and the page.
double extrasKnob(const QScrollBar* bar) {
    const double page = bar->pageStep();
    return page / std::max(1.0, double(bar->maximum()) - bar->minimum() + page);
}

void extrasScrollBars(const CheckWindow& w) {
    const WindowWidgets v = QtCheckDriver::widgets(w);
    CanvasView& canvas = *v.canvas;
    canvas.updateScrollers();
    CanvasScrollers* bars = canvas.scrollers();
    check(bars && extrasHidden(bars->h) && extrasHidden(bars->v), "no scroll bars while the whole picture shows");
    if (!bars) return;

    canvas.setZoom(4.0);
    check(!bars->h->isHidden() && !bars->v->isHidden() && extrasKnob(bars->h) < 0.5,
          "zoomed in, scroll bars show how much is out of view");

    bars->scroll(true, -1'000'000'000.0);
    const double leftEnd = canvas.pan().x();
    bars->scroll(true, 1'000'000'000.0);
    check(canvas.pan().x() < leftEnd && CanvasScrollers::knobValue(bars->h) > 0.99,
          "the bar moves the picture from one end to the other");

    bars->scroll(false, 0);
    check(std::abs(canvas.pan().y()) < 1, "and down");

    // The bars shown or hidden lay out through posted events; the picture is taken after them.
    QCoreApplication::sendPostedEvents();
    shot(v.window, "27 scroll bars");
    canvas.fitToView();
    check(bars->h->isHidden() && bars->v->isHidden(), "Fit on Screen hides them again");
}

void extrasRightClick(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    if (const ToolPtr marquee = c.toolByField(Tools::marquee)) c.selectTool(marquee.get());
    const std::vector<std::string> without = extrasMenuTitles(driver, w);
    c.setSelection(Select::rect(1600, 1000, {10, 10, 100, 100}), "Test");
    const std::vector<std::string> with = extrasMenuTitles(driver, w);
    const auto named = std::ranges::count_if(with, [](const std::string& t) { return !t.empty(); });
    check(extrasHolds(without, "Select All") && extrasHolds(with, "Deselect") && extrasHolds(with, "Layer via Copy") &&
              extrasHolds(with, "Free Transform"),
          "right-click on the picture lists the commands for it (" + std::to_string(named) + " with a selection)");

    c.selectTool(c.brushTool.get());
    v.canvas->menus.showBrushPopover(&c, c.brushTool, {200, 200}, {});
    wait(5, [&] { return v.canvas->menus.brushPopover && v.canvas->menus.brushPopover->isVisible(); });
    const QPointer<BrushPopover> popover = v.canvas->menus.brushPopover;
    check(popover && popover->isVisible(), "right-click with the brush shows its size, hardness and opacity");
    if (popover) {
        shotView(popover, "28 brush popover");
        popover->close();
        waitUntilHidden(5, popover);
        flushDeletions();
    }
}

void extrasLayerStyle(const CheckWindow& w) {
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    const QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(w);
    if (!dialog) {
        check(false, "Layer Style opens");
        return;
    }
    dialog->showPage(4, true);
    const QColor bevel = StyleDialog::tintOf(dialog->nameButtons[4]);
    const QColor first = StyleDialog::tintOf(dialog->nameButtons[0]);
    check(bevel.isValid() && first.isValid() && bevel == Theme::blue() && first == Theme::text(),
          "Layer Style shows which style's settings are open");
    dialog->cancel();
    waitUntilHidden(5, dialog);
    flushDeletions();
}

} // namespace

void canvasExtras(CheckDriver& driver) {
    section("Scroll bars and right-click (1.09)");
    const CheckWindow window = driver.show(SharedChecks::whitePicture(1600, 1000));
    waitUntilShown(5, window);
    if (!driver.model(window) || !QtCheckDriver::widgets(window).canvas) {
        check(false, "a window opens");
        return;
    }
    extrasScrollBars(window);
    if (!window.expired()) extrasRightClick(driver, window);
    if (!window.expired()) extrasLayerStyle(window);
    driver.close(window);
}

} // namespace vintor::SelfTest
