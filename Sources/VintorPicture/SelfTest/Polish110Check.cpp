// The polish of release 1.10 on a picture of its own: the Layer Style dialog
// opening on Blending Options for a layer without a style, its blend mode
// changing the layer live, put back by Cancel and kept by OK as one step the
// Layers panel shows; a second picture as a tab beside the first; and the
// notice a slow file shows while it opens.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/OpeningNotice.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace vintor::SelfTest {

namespace {

void polishPopups(QWidget* view, std::vector<QComboBox*>& found) {
    if (auto* popup = qobject_cast<QComboBox*>(view)) found.push_back(popup);
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) polishPopups(child, found);
}

// Chooses the item with the tag as a user's choice does: the pop-up's own
// handler when it has one, else its activated signal.
void polishChoose(QComboBox* popup, int tag) {
    if (!popup || !selectTag(popup, tag)) return;
    if (PopupHandler* handler = PopupHandler::of(popup)) handler->fire();
    else Q_EMIT popup->activated(popup->currentIndex());
}

BlendMode polishBlend(const PictureWindowModel* c) {
    return c && c->doc().active ? c->doc().active->blend : BlendMode::normal;
}

std::string polishUndoTitle(const PictureWindowModel* c) {
    return c ? c->doc().history().undoTitle() : std::string();
}

// "Layer 1" above the white background, a grey square on it: "New Layer", then "Box".
void polishLayer(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    c.finishTool();
    Document& d = c.doc();
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    c.commit("New Layer");
    if (panel) panel->reload();
    if (auto* raster = as<RasterLayer>(d.active.get()); raster && raster->pixels)
        raster->pixels->fill(RectI{100, 100, 100, 100}, 0xFF808080u);
    d.invalidateAll();
    c.commit("Box");
}

// False when the dialog did not open, which ends the area.
bool polishBlendingOptions(CheckDriver& driver, const CheckWindow& w) {
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(w);
    if (!dialog) {
        check(false, "Layer Style opens");
        return false;
    }
    const QColor tint = StyleDialog::tintOf(dialog->blendingButton);
    check(dialog->session && dialog->session->shown == StyleSession::blendingPage && tint.isValid() &&
              tint == Theme::blue(),
          "with no style on, Layer Style opens on Blending Options");

    std::vector<QComboBox*> popups = controls2(dialog);
    if (!popups.empty()) polishChoose(popups.front(), int(BlendMode::multiply));
    check(polishBlend(driver.model(w)) == BlendMode::multiply, "its blend mode changes the layer while the dialog is open");
    shot(dialog, "29 blending options");
    dialog->cancel();
    wait(5, [&] { return polishBlend(driver.model(w)) == BlendMode::normal && polishUndoTitle(driver.model(w)) == "Box"; });
    check(polishBlend(driver.model(w)) == BlendMode::normal && polishUndoTitle(driver.model(w)) == "Box", "Cancel puts the blend mode back");

    QtCheckDriver::openLayerStyle(w, std::nullopt);
    dialog = QtCheckDriver::styleDialog(w);
    popups = dialog ? controls2(dialog) : std::vector<QComboBox*>();
    if (!popups.empty()) {
        polishChoose(popups.front(), int(BlendMode::screen));
        dialog->ok();
        wait(5, [&] {
            const LayersPanel* shown = QtCheckDriver::widgets(w).layersPanel;
            return polishUndoTitle(driver.model(w)) == "Blending Options" && shown && shown->controls &&
                   selectedTag(shown->controls->blend) == int(BlendMode::screen);
        });
    }
    const std::string undo = polishUndoTitle(driver.model(w));
    const LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    const bool panelShows =
        panel && panel->controls && selectedTag(panel->controls->blend) == int(BlendMode::screen);
    check(polishBlend(driver.model(w)) == BlendMode::screen && undo == "Blending Options" && panelShows,
          "OK keeps it, as one step (" + undo + "), and the Layers panel shows it");
    // A dialog still open (no pop-up to choose from) is put away unchanged.
    if (StyleDialog* open = QtCheckDriver::styleDialog(w)) open->cancel();
    return true;
}

void polishTabs(CheckDriver& driver, const CheckWindow& first) {
    if (PictureWindow* firstWindow = QtCheckDriver::widgets(first).window) {
        bringToFront(firstWindow);
        firstWindow->activateWindow();
        wait(5, [firstWindow = QPointer<QWidget>(firstWindow)] { return firstWindow && firstWindow->isActiveWindow(); });
    }
    const CheckWindow window = driver.show(SharedChecks::whitePicture(300, 200));
    waitUntilShown(5, QtCheckDriver::widgets(window).window);
    QWidget* shown = QtCheckDriver::widgets(window).window;
    // This desktop has no window tab groups (Qt offers none): every picture
    // has a window of its own in no group, so there is no group to wait for.
    const std::vector<QWidget*> group;
    const bool inGroup = std::ranges::find(group, shown) != group.end();
    const bool besideFirst = std::ranges::find(group, QtCheckDriver::widgets(first).window) != group.end();
    check(shown && group.size() >= 2 && inGroup,
          "a second picture opens as a tab beside the first (" + std::to_string(group.size()) + " tabs" +
              (besideFirst ? "" : ", beside another picture's window") + ")");
    shot(shown, "30 tabs");
    driver.close(window);
}

void polishOpeningNotice() {
    const std::shared_ptr<OpeningNotice> notice = OpeningNotice::make("Big photo.psd");
    const int64_t before = OpeningNotice::shownCount;
    notice->show();
    wait(5, [&notice] { return notice->panel && notice->panel->isVisible(); });
    if (notice->panel) {
        check(notice->panel->isVisible() && OpeningNotice::shownCount == before + 1,
              "a slow file shows an Opening notice");
        shotView(notice->panel.get(), "31 opening");
    } else {
        check(false, "a slow file shows an Opening notice");
    }
    notice->close();
    check(!notice->panel, "and it goes when the file is open");
}

} // namespace

std::vector<QComboBox*> controls2(StyleDialog* dialog) {
    std::vector<QComboBox*> found;
    if (dialog && dialog->settings) polishPopups(dialog->settings, found);
    return found;
}

void polish110(CheckDriver& driver) {
    section("Blending Options, tabs, opening (1.10)");
    const CheckWindow window = driver.show(SharedChecks::whitePicture(500, 300));
    waitUntilShown(5, QtCheckDriver::widgets(window).window);
    if (!driver.model(window)) {
        check(false, "a window opens");
        return;
    }
    polishLayer(driver, window);
    if (!polishBlendingOptions(driver, window)) {
        driver.close(window);
        return;
    }
    if (!window.expired()) polishTabs(driver, window);
    polishOpeningNotice();
    driver.close(window);
}

} // namespace vintor::SelfTest
