// The Filter menu and the running of filters from a real picture window: the
// menu's shape and the order of the menus, a settings sheet with its live
// preview, Cancel and OK, Last Filter, every registered filter as one step,
// Shadows/Highlights, and the Liquify window's Forward Warp.

#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace vintor::SelfTest {

namespace {

// Every wait of this area gives up after this long; the next check judges.
constexpr double filtersWaitLimit = 20;

// The raster layer's own pixel, looked up afresh (undo may swap the layer); 0 without it.
uint32_t filtersPixel(const Document& d, int64_t layerId, int64_t x, int64_t y) {
    auto raster = as<RasterLayer>(SharedChecks::square(d, layerId));
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

uint32_t filtersRed(uint32_t colour) { return (colour >> 16) & 0xFF; }

std::string filtersPlain(const QString& title) { return MenuBarBuilder::plainText(title).toStdString(); }

// The Filter menu's groups (items with a submenu) and every entry of their
// submenus, separators included.
std::pair<int64_t, int64_t> filtersMenuShape(QMenuBar* bar) {
    if (!bar) return {0, 0};
    for (QAction* top : bar->actions()) {
        if (filtersPlain(top->text()) != "Filter" || !top->menu()) continue;
        int64_t groups = 0;
        int64_t filters = 0;
        for (QAction* entry : top->menu()->actions()) {
            if (!entry->menu()) continue;
            ++groups;
            filters += int64_t(entry->menu()->actions().size());
        }
        return {groups, filters};
    }
    return {0, 0};
}

std::vector<std::string> filtersMenuTitles(QMenuBar* bar) {
    std::vector<std::string> titles;
    if (bar)
        for (QAction* top : bar->actions()) titles.push_back(filtersPlain(top->text()));
    return titles;
}

// A window closed meanwhile ends the wait too.
void filtersWaitIdle(CheckDriver& driver, const CheckWindow& window) {
    wait(filtersWaitLimit, [&] {
        const PictureWindowModel* model = driver.model(window);
        return !model || !model->busy;
    });
}

// The sheet, the sweep and Liquify on the area's window; returns at an early end.
void filtersInWindow(CheckDriver& driver, const CheckWindow& window) {
    const FilterKindPtr gaussian = Filters::get("gaussian");
    PictureWindowModel* c = driver.model(window);
    if (!c || !QtCheckDriver::widgets(window).window || !gaussian) {
        check(false, "a window opens");
        return;
    }
    Document& d = c->doc();
    const int64_t layerId = d.active ? d.active->id : -1;
    const auto pixel = [&](int64_t x, int64_t y) { return filtersPixel(d, layerId, x, y); };

    if (auto raster = as<RasterLayer>(d.active)) raster->pixels->fill(RectI{0, 0, 200, 300}, 0xFF000000);
    c->commit("Test edge");

    QtCheckDriver::applyFilter(window, gaussian, false);
    if (!QtCheckDriver::activeSheet(window) || !QtCheckDriver::activeFilterPanel(window)) {
        check(false, "Gaussian Blur opens its sheet");
        return;
    }
    ParamPanel& panel = *QtCheckDriver::activeFilterPanel(window);
    if (!panel.values.empty()) panel.values[0] = 8;
    if (panel.changed) panel.changed();
    // The preview comes later, from the thread pool, after the sheet's short delay.
    const int64_t previews = c->previewsShown;
    wait(filtersWaitLimit, [&] {
        const PictureWindowModel* model = driver.model(window);
        return !model || model->previewsShown > previews;
    });
    if (window.expired()) return;
    const uint32_t previewRed = filtersRed(pixel(200, 150));
    check(previewRed >= 21 && previewRed <= 234, "the preview shows the blur while the sheet is open");

    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) sheet->cancel();
    check(pixel(200, 150) == 0xFFFFFFFF, "Cancel puts the picture back");

    QtCheckDriver::applyFilter(window, gaussian, false);
    if (ParamPanel* again = QtCheckDriver::activeFilterPanel(window)) {
        if (!again->values.empty()) again->values[0] = 8;
        if (again->changed) again->changed();
    }
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) sheet->ok();
    filtersWaitIdle(driver, window);
    if (window.expired()) return;
    check(filtersRed(pixel(200, 150)) >= 21 && d.history().undoTitle() == "Gaussian Blur", "OK applies it as one step");

    QtCheckDriver::applyFilter(window, c->lastFilterKind, true);
    if (!c->lastFilterKind) UI::beep();
    filtersWaitIdle(driver, window);
    if (window.expired()) return;
    std::vector<std::string> lastTwo;
    const auto& states = d.history().stateList();
    for (size_t i = states.size() > 2 ? states.size() - 2 : 0; i < states.size(); ++i)
        lastTwo.push_back(states[i]->title);
    check(lastTwo == std::vector<std::string>{"Gaussian Blur", "Gaussian Blur"},
          "Last Filter runs it again with the same settings");

    std::vector<std::string> failed;
    for (const FilterKindPtr& kind : Filters::all()) {
        const int64_t before = d.history().position();
        QtCheckDriver::applyFilter(window, kind, true);
        filtersWaitIdle(driver, window);
        if (window.expired()) return;
        if (d.history().position() != before + 1 || d.history().undoTitle() != kind->title) failed.push_back(kind->id);
    }
    std::string failedText;
    for (const std::string& id : failed) failedText += (failedText.empty() ? "" : ", ") + id;
    check(failed.empty(), "every filter applies through the app (" +
                              (failed.empty() ? std::string("all 43") : "failed: " + failedText) + ")");

    const FilterKindPtr& shadows = Tonal::shadowsHighlights();
    QtCheckDriver::applyFilter(window, shadows, true);
    filtersWaitIdle(driver, window);
    if (window.expired()) return;
    check(shadows && d.history().undoTitle() == shadows->title, "Shadows/Highlights");

    // Bounded by the steps there are: an undo that does nothing ends the walk.
    while (d.history().canUndo() && d.history().undoTitle() != "Test edge" && d.history().undo()) {
    }

    section("Liquify (1.04)");
    c->runCommand(Cmd::liquify, 0);
    QPointer<LiquifySheet> liquify = QtCheckDriver::liquifySheet(window);
    if (!liquify) {
        check(false, "Liquify opens");
        return;
    }
    waitUntilShown(5, liquify);
    if (window.expired() || !liquify) return;
    shot(liquify, "08 liquify");
    if (liquify->field)
        for (int i = 0; i < 10; ++i) liquify->field->brush(190 + 3 * i, 150, 3, 0, false);
    liquify->okClicked();
    check(d.history().undoTitle() == "Liquify" && filtersRed(pixel(205, 150)) < 128,
          "Forward Warp pushes the edge along, and OK applies it");
}

} // namespace

void filtersAndLiquify(CheckDriver& driver) {
    section("Filters (1.04)");

    QMenuBar* bar = mainMenuBar(nullptr);

    const auto [groups, filters] = filtersMenuShape(bar);
    check(groups == 8 && filters == 43, "the Filter menu has the 43 filters in 8 groups (" + std::to_string(groups) +
                                            ", " + std::to_string(filters) + ")");
    // This desktop has no menu named after the program: its commands live in File, Edit and Help.
    std::vector<std::string> expected = SharedChecks::menuOrder();
    std::erase(expected, VintorFile::appName);
    check(bar && filtersMenuTitles(bar) == expected, "the menus are in Photoshop's order");

    auto owned = std::make_unique<PictureDocument>(SharedChecks::whitePicture(400, 300));
    QPointer<PictureDocument> document = owned.get();
    PictureDocumentController::shared().addDocument(std::move(owned));
    document->makeWindowControllers();
    document->showWindows();
    waitUntilShown(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(document)).window);
    filtersInWindow(driver, QtCheckDriver::windowOf(document));
    // Also after an early end: no window of the area stays for the areas after it.
    if (document) {
        document->updateChangeCount(false);
        document->close();
        flushDeletions();
    }
}

} // namespace vintor::SelfTest
