// The user guide's pictures of the real application: the start window, a
// window with the demo landscape under a Curves layer and a title, its
// toolbox and Layers panel, the Layer Style, Camera Raw and Export As sheets
// (each cancelled) and the About window, all at the guide's scale.

#include "VintorPicture/SelfTest/GuideShots.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/StartWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>

namespace vintor::SelfTest {

double shotScale(const std::optional<std::string>& text) {
    constexpr double standard = 3;
    if (!text || text->empty()) return standard;
    double scale = 0;
    const char* last = text->data() + text->size();
    const auto [end, error] = std::from_chars(text->data(), last, scale);
    return error == std::errc() && end == last && std::isfinite(scale) ? scale : standard;
}

void shotHi(QWidget* view, const std::string& name, double scale) {
    if (!view) return;
    view->ensurePolished();
    if (QLayout* layout = view->layout()) layout->activate();
    deliverPosted();
    const double w = std::floor(view->width() * scale), h = std::floor(view->height() * scale);
    // QImage's own limit on a side; beyond it no picture can be made.
    constexpr double largest = 32767;
    if (!(w >= 1 && h >= 1 && w <= largest && h <= largest)) return;
    QImage picture(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    view->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // A picture that was drawn has its line even when its file could not be written.
    writePicture(picture, name);
    append("      shot " + name + " (" + std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
           ")");
}

QAbstractButton* guideButton(const QString& title, QWidget* view) {
    if (!view) return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(view); button && button->text() == title) return button;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QAbstractButton* found = guideButton(title, widget)) return found;
    return nullptr;
}

namespace {

namespace fs = std::filesystem;

// The window's sheet once it is on the screen and drawn, within the seconds.
QWidget* guideSheet(QWidget* window, double seconds) {
    QWidget* sheet = nullptr;
    wait(seconds, [&] { return (sheet = attachedSheet(window)) && onScreen(sheet); });
    if (sheet) waitUntilDrawn(seconds, sheet);
    return attachedSheet(window);
}

// Cancel on the sheet as its button does, or the sheet ended without one;
// then until it has gone.
void guideCancel(QWidget* sheet, double seconds) {
    QPointer<QWidget> held(sheet);
    if (QAbstractButton* cancel = guideButton("Cancel", sheet))
        cancel->click();
    else if (auto* dialog = qobject_cast<QDialog*>(sheet))
        dialog->reject();
    else if (sheet)
        sheet->close();
    waitUntilHidden(seconds, held.data());
    flushDeletions();
}

// How long a sheet that has come may take to draw what it shows (the develop
// window's first preview, Export As's encoded file) before it is pictured anyway.
constexpr double guideFilling = 10;

// The sheet of the window within the seconds, pictured once ready (or the
// filling time has passed) and cancelled.
void guideSheetShot(QWidget* window, const std::string& name, double scale, double seconds,
                    const std::function<bool()>& ready = [] { return true; }) {
    if (QWidget* sheet = guideSheet(window, seconds)) {
        wait(guideFilling, ready);
        deliverPosted();
        shotHi(sheet, name, scale);
        guideCancel(sheet, 0.5);
    }
}

// A gentle S-curve over all channels; red, green and blue left straight.
const std::vector<std::vector<double>> guideCurves = {
    {0, 0, 70, 52, 186, 206, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};

std::shared_ptr<TextLayer> guideTitle(Document& doc) {
    return SharedChecks::newTextLayer(doc, "Morning on the Lake", "Morning on the Lake", 150, 1180, 1780,
        [](TextSpec& t) { t.color = 0xFFFFFFFFu; });
}

// The visible window whose words hold the About window's copyright line.
QWidget* guideAbout() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (const std::string& text : QtCheckDriver::viewTexts(window))
            if (text.find(AboutText::copyright) != std::string::npos) return window;
    }
    return nullptr;
}

} // namespace

void guideShots(CheckDriver& driver) {
    section("User Guide pictures");
    const Setup& run = setup();
    const double scale = shotScale(run.environment ? run.environment("VC_SHOT_SCALE") : std::nullopt);

    StartWindow::showNow();
    if (StartWindow* start = StartWindow::shown) {
        waitUntilDrawn(0.6, start);
        shotHi(start->centralWidget(), "01-start", scale);
        start->hide();
    }

    const fs::path demo = out / "Lake at sunrise.png";
    guideDemoPicture(demo, 3000, 2000);
    PictureDocument* document = open(demo);
    const CheckWindow window = document ? QtCheckDriver::windowOf(document) : CheckWindow();
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    RootView* root = QtCheckDriver::root(window);
    PictureWindowModel* model = driver.model(window);
    if (!widgets.window || !root || !model || !widgets.canvas || !widgets.layersPanel) {
        check(false, "the demo picture opens");
        if (document) {
            document->updateChangeCount(false);
            document->close();
            flushDeletions();
        }
        return;
    }

    // The content 1440 x 900 points, what the menu bar takes added, centred.
    const QSize content(1440, 900);
    widgets.window->resize(content + widgets.window->size() - root->size());
    if (const QScreen* screen = widgets.window->screen())
        widgets.window->move(screen->availableGeometry().center() - widgets.window->rect().center());
    QtCheckDriver::layOut(window);
    wait(0.4, [&] { return root->size() == content && !model->loading; });

    Document& doc = model->doc();
    driver.performItem(window, Cmd::newAdjustmentLayerMenu, "curves");
    if (auto curves = as<AdjustmentLayer>(doc.active)) {
        curves->adjust->curves = guideCurves;
        curves->adjust->changed();
    }
    doc.add(guideTitle(doc));
    model->commit("Title");
    doc.invalidateAll();
    widgets.layersPanel->reload();
    widgets.canvas->fitToView();
    // The Layers panel's thumbnails arrive from its worker.
    const LayersPanel* layers = widgets.layersPanel;
    wait(1, [layers] { return !layers->thumbnails || layers->thumbnails->pending() == 0; });
    waitUntilDrawn(1, root);

    shotHi(root, "02-main", scale);
    shotHi(widgets.toolbox, "03-toolbox", scale);
    shotHi(widgets.layersPanel, "04-layers", scale);

    QtCheckDriver::openLayerStyle(window, std::nullopt);
    guideSheetShot(widgets.window, "05-layer-style", scale, 0.8);

    if (!doc.layers.empty()) doc.active = doc.layers.front();
    widgets.layersPanel->reload();

    driver.perform(window, Cmd::cameraRawFilter);
    guideSheetShot(widgets.window, "06-camera-raw", scale, 2, [] {
        const QPointer<DevelopWindow> develop = DevelopWindow::current;
        return !develop || develop->session->renders >= 1;
    });

    QtCheckDriver::exportPicture(window);
    guideSheetShot(widgets.window, "07-export", scale, 1.2, [&window] {
        const QPointer<ExportSheet> sheet = QtCheckDriver::exportSheet(window);
        return !sheet || sheet->previews >= 1;
    });

    driver.perform(window, Cmd::showAbout);
    QWidget* about = nullptr;
    wait(0.6, [&] { return (about = guideAbout()) != nullptr; });
    if (about) {
        waitUntilDrawn(0.6, about);
        shotHi(about, "09-about", scale);
        about->close();
        // It deletes itself on closing, a deletion only the outer loop would run.
        flushDeletions();
        wait(5, [] { return !AboutBox::shown(); });
    }

    std::error_code ignored;
    check(fs::exists(out / "02-main.png", ignored), "the guide's pictures are drawn");
    driver.close(window);
}

} // namespace vintor::SelfTest
