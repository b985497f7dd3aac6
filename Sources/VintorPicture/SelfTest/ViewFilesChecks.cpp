// View and files on a picture of its own: rulers, guides, the grid and
// snapping; the Settings window's backdrop, brush pointer, grid and undo
// steps; the print page; Export As with its preview, a GIF at a chosen size,
// and BMP and GIF as flat save types. Every setting it changes is put back.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/Printing.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <map>

namespace vintor::SelfTest {

namespace {

constexpr uint32_t viewFilesWhite = 0xFFFFFFFF;
constexpr uint32_t viewFilesBox = 0xFF2060C0;
// viewFilesDrag hands this to drag as the number of steps between press and release, so every drag
// here passes through intermediate points and does not jump straight to its end.
constexpr int64_t viewFilesSteps = 24;

// Every setting of the run as it stood, put back whole: the Settings window
// writes all its rows, and Export As remembers its format.
struct KeptSettings {
    // The member initialisers take the snapshot, so constructing a KeptSettings is what records
    // the settings. It has to exist before the first Prefs::set of the run, or the changed value
    // is what gets put back.
    std::map<std::string, JSON> values = settingsNow();
    // Kept apart from the map because it is a variable of Prefs that is assigned directly, not
    // read or written by key here.
    bool lockGuides = Prefs::lockGuides;

    static std::map<std::string, JSON> settingsNow() {
        std::map<std::string, JSON> out;
        const UserDefaults& defaults = UserDefaults::standard();
        // The dereference relies on each key coming from keys() of the same store, so object has a
        // value to give for it.
        for (const std::string& key : defaults.keys()) out.emplace(key, *defaults.object(key));
        return out;
    }
    // Every setting of the run gone, so each reads as its default.
    static void clearSettings() {
        UserDefaults& defaults = UserDefaults::standard();
        UserDefaults::Batch batch(defaults);
        for (const std::string& key : defaults.keys()) defaults.remove(key);
    }
    // Clearing comes before setting because a key the run added is not in the snapshot, and
    // writing the old values alone would leave it behind. If cursor.precise was absent at the
    // start, the Settings window's value for it goes with the clear.
    void putBack() const {
        UserDefaults& defaults = UserDefaults::standard();
        {
            // The inner block ends this batch before lockGuides is assigned and the open pictures
            // are told, so settingsChanged runs once all the values are back in the store.
            UserDefaults::Batch batch(defaults);
            clearSettings();
            for (const auto& [key, value] : values) defaults.set(key, value);
        }
        Prefs::lockGuides = lockGuides;
        // Settings reach every open picture, the run's first one too.
        PictureDocumentController::shared().settingsChanged();
    }
};

std::string rectText(const QRectF& r) { return rect(r.x(), r.y(), r.width(), r.height()); }

// The drags of this area: 24 steps at full pressure, no keys.
void viewFilesDrag(const CheckWindow& w, QPointF from, QPointF to) { drag(w, from, to, 1, viewFilesSteps); }

// The page as a one-page PDF, in points.
QByteArray pagePDF(const PrintPage& page) {
    // The buffer outlives the inner block on purpose. Leaving the block destroys the painter first
    // and then the writer, which finishes the PDF, and only after that are the bytes complete
    // enough to return.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // QPageSize takes the upright size and the orientation turns it. A page of 792 by 612 is
        // wide, so it is given as 612 by 792 with Landscape; a square page counts as upright.
        const bool wide = page.size.width() > page.size.height();
        const QSizeF upright = wide ? page.size.transposed() : page.size;
        writer.setPageLayout(QPageLayout(QPageSize(upright, QPageSize::Point, "", QPageSize::ExactMatch),
                                         wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        // At 72 dots an inch one painter unit is one point, which matches the points page.size is
        // given in.
        writer.setResolution(72);
        QPainter painter(&writer);
        page.draw(painter);
    }
    return buffer.data();
}

// Written through the safe writer; a failure is left unsaid.
void writeQuietly(const std::filesystem::path& file, const QByteArray& data) {
    // The file is only an extra to look at. The check on the printed page measures the bytes in
    // memory, so a failed write does not change its result.
    try {
        ImageFiles::writeFile(file, std::vector<uint8_t>(data.begin(), data.end()));
    } catch (...) {
    }
}

// The steps build on one another: the guides, the selection and the layer left by one are what the
// next starts from, so they can't be reordered or dropped singly. The caller has already made sure
// that the model is there.
void rulersGuidesGrid(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel& c = *driver.model(window);
    const WindowWidgets v = QtCheckDriver::widgets(window);
    Document& d = c.doc();
    const auto undoTitle = [&] { return SharedChecks::undoTitleIn(driver, window); };
    // Reads the picture afresh at each call and returns a copy, so a list taken before a drag does
    // not follow it. With no picture the list is empty and the size checks fail without a crash.
    const auto guides = [&] {
        const Document* picture = SharedChecks::pictureIn(driver, window);
        return picture ? picture->guides : std::vector<Guide>{};
    };
    // Takes a point of the picture to the view through the view state of the moment, since
    // moveGuide and endGuide are given view points.
    const auto toView = [&](double x, double y) {
        return driver.viewState(window).value_or(ViewState{}).toView({x, y});
    };
    // Gives an empty rectangle when nothing is selected. The check messages call it even when the
    // condition has already failed, so it must cope with a missing selection.
    const auto selectionBounds = [&] { return d.selection ? d.selection->bounds() : RectI{}; };

    {
        const QRect top = v.topRuler->geometry(), left = v.leftRuler->geometry(), canvas = v.canvas->geometry();
        check(!v.topRuler->isHidden() && std::abs(top.y() + top.height() - canvas.y()) <= 0.5 &&
                  std::abs(left.x() + left.width() - canvas.x()) <= 0.5,
              "rulers run along the top and the left of the canvas");
    }
    {
        // Only the height of the point matters to a guide across, so 123 is what is checked. One
        // pixel of slack allows for the way through view coordinates.
        driver.startGuide(window, false);
        const ViewPoint at = toView(300, 123);
        driver.moveGuide(window, at);
        driver.endGuide(window, at);
        const std::vector<Guide> list = guides();
        check(list.size() == 1 && !list[0].vertical && std::abs(list[0].at - 123) <= 1 && undoTitle() == "New Guide",
              "dragging out of the top ruler makes a guide across");
    }
    {
        driver.addGuide(window, true, 200);
        const std::vector<Guide> list = guides();
        check(list.size() == 2 && list[1].vertical && undoTitle() == "New Guide", "View > New Guide adds one down");
    }
    driver.selectTool(window, Tools::move);
    // The drag starts at x 200, right on the guide just added, and at y 50, well clear of the one
    // across at 123, so the upright guide is the one picked up.
    viewFilesDrag(window, {200, 50}, {250, 50});
    {
        const std::vector<Guide> list = guides();
        check(undoTitle() == "Move Guide" && list.size() == 2 && list[1].at == 250, "the Move tool drags a guide");
    }
    // The moved guide's repaint, only posted; the shot draws the window itself.
    deliverPosted();
    shot(v.window, "22 rulers and guides");
    // The end lies far past the left edge, which removes the upright guide. The guide across at
    // 123 stays, and the marquee below needs it.
    viewFilesDrag(window, {250, 50}, {-2000, 50});
    check(undoTitle() == "Delete Guide" && guides().size() == 1, "dragged off the canvas, a guide goes");

    driver.selectTool(window, Tools::marquee);
    // The press is at y 120, three pixels above the guide, so a top edge of 123 can only come from
    // snapping.
    viewFilesDrag(window, {50, 120}, {150, 200});
    check(d.selection && selectionBounds().y == 123,
          "the marquee snaps to a guide (" + selectionBounds().description() + ")");

    driver.perform(window, Cmd::toggleGrid);
    check(switchOn(Prefs::get(ViewSwitches::grid.key, 0)), "View > Grid shows the grid");
    // Both corners are a pixel or two off multiples of 50: 48, 252 goes to 50, 250 and 152, 349
    // goes to 150, 350, which makes the box 100 by 100.
    viewFilesDrag(window, {48, 252}, {152, 349});
    check(d.selection && selectionBounds() == RectI(50, 250, 100, 100),
          "and things snap to it (" + selectionBounds().description() + ")");
    shot(v.window, "23 grid");

    // The grid goes off again so that it does not compete with the canvas centre in the layer
    // moves below, which expect a left edge of 270.
    driver.perform(window, Cmd::toggleGrid);
    c.setSelection(nullptr, "Deselect");
    c.finishTool();
    auto layer = SharedChecks::newLayer(d, d.uniqueName("Layer"));
    d.add(layer);
    c.commit("New Layer");
    v.layersPanel->reload();
    // The box spans 100 to 160 across, so its centre is at 130, where the next drag takes hold of
    // it.
    layer->pixels->fill(RectI{100, 100, 60, 60}, viewFilesBox);
    d.invalidateAll();
    c.commit("Box");

    const auto layerBounds = [&] { return d.active ? d.active->bounds() : RectI{}; };
    driver.selectTool(window, Tools::move);
    // A move of 167 would put the left edge at 267 and the centre at 297. The canvas is 600 wide,
    // so snapping adds the missing 3 and the edge lands on 270.
    viewFilesDrag(window, {130, 130}, {297, 130});
    check(layerBounds().x == 270,
          "a moved layer's centre snaps to the canvas's centre (" + layerBounds().description() + ")");
    Prefs::set(ViewSwitches::snap.key, 0);
    // The centre ends 2 pixels from the canvas's centre, closer than the 3 that snapped before, so
    // with Snap on the layer would be pulled back to 270 and the check would fail.
    viewFilesDrag(window, {300, 130}, {302, 130});
    check(layerBounds().x == 272, "with Snap off it goes exactly where it is put");
    Prefs::set(ViewSwitches::snap.key, 1);

    driver.perform(window, Cmd::clearGuides);
    check(guides().empty() && undoTitle() == "Clear Guides", "View > Clear Guides");

    // The layout is run directly after the command so that the geometry read next is already the
    // new one, not that of a layout still to come.
    const auto toggleRulers = [&] {
        driver.markForLayout(window);
        driver.perform(window, Cmd::toggleRulers);
        QtCheckDriver::root(window)->layout();
    };
    toggleRulers();
    {
        const QRect toolbox = v.toolbox->geometry();
        // With the rulers hidden the canvas takes over the left ruler's strip and so starts where
        // the toolbox ends.
        check(v.topRuler->isHidden() && std::abs(v.canvas->geometry().x() - (toolbox.x() + toolbox.width())) <= 0.5,
              "View > Rulers hides them");
    }
    toggleRulers();
}

void settingsWindow(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    section("Settings (1.08)");
    History& history = c.doc().history();
    {
        PreferencesWindow settings;
        // Chosen as a click on the segment would, so the window's picture shows it.
        const auto choose = [&settings](const std::string& key, int index) {
            if (auto* control = qobject_cast<ChoiceControl*>(settings.controls[key])) control->choose(index);
            settings.chosen[key] = index;
        };
        choose("view.backdrop", 3);
        choose("cursor.precise", 1);
        // These are only shown in the fields; nothing is in force until apply, further down.
        for (const auto& [key, value] : {std::pair<const char*, double>{"grid.step", 25}, {"history.steps", 20}})
            if (SliderField* field = settings.sliders[key]) field->show(value);
        shot(settings.window, "24 settings");

        // Thirty commits are more than the 20 steps about to be allowed, so the check on the state
        // list passes only if apply trims the history that is already there.
        for (int i = 0; i < 30; ++i) c.commit("Step " + std::to_string(i));
        settings.apply();
        // The fallbacks given to Prefs::get, 0 and 50, differ from the values expected, so a
        // setting that was never written fails the check.
        check(Prefs::backdrop() == 3 && Prefs::get("cursor.precise", 0) >= 0.5 && Prefs::get("grid.step", 50) == 25 &&
                  history.maxSteps == 20 && history.stateList().size() < 21,
              "Settings change the backdrop, the brush pointer, the grid and the undo steps; fewer steps take effect "
              "at once (" + VintorFile::appName + " 1.10)");
    }
    v.canvas->update();
    deliverPosted();
    shot(v.window, "25 light backdrop");

    // Every setting back to its default, and the undo limits as they follow from them; the run's own come back
    // once the area ends.
    KeptSettings::clearSettings();
    // The history holds its own copies of both limits, and clearing the settings store does not
    // reach them, so they are worked out again here.
    history.memoryLimit = PictureDocument::historyLimit();
    history.maxSteps = SettingsList::undoSteps();
    c.redrawCanvas();
    check(Prefs::backdrop() == 0, "(the self-test keeps its settings to itself)");
}

void printPage(const CheckWindow& w) {
    section("Print (1.08)");
    QPrinter printer(QPrinter::HighResolution);
    // Output as PDF lets the page be set up without a real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(612, 792), QPageSize::Point, "", QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    std::unique_ptr<PrintPage> page = QtCheckDriver::printPage(w, printer);
    if (!page) {
        check(false, "the print page is made");
        return;
    }
    const QRectF bounds(QPointF(0, 0), page->size);
    {
        // The half-pixel inset forgives rounding at the page's edge. Fitted means that one side
        // fills the page: turned, the picture is 2 to 3, and on 612 by 792 it reaches the full
        // height first, at a width of 528.
        const PrintLayout::Placement placed = PrintLayout::placement(page->inches, page->size, page->fit);
        check(placed.turned && bounds.contains(placed.rect.adjusted(0.5, 0.5, -0.5, -0.5)) &&
                  (std::abs(placed.rect.width() - bounds.width()) <= 1 ||
                   std::abs(placed.rect.height() - bounds.height()) <= 1),
              "a wide picture on an upright page is turned and fitted (" + rectText(placed.rect) + ")");
    }
    // This stays off for the rest of the function, so the PDF below is made from the page at
    // actual size.
    page->fit = false;
    {
        const QSizeF placed = PrintLayout::placement(page->inches, page->size, page->fit).rect.size();
        // One pixel comes out as one point, and the turn exchanges the sides, so 600 by 400 is
        // expected as 400 by 600.
        check(std::abs(placed.width() - 400) <= 1 && std::abs(placed.height() - 600) <= 1,
              "actual size is the picture's inches (" + size(placed.width(), placed.height()) + ")");
    }
    const QByteArray pdf = pagePDF(*page);
    writeQuietly(out / "print.pdf", pdf);
    check(pdf.size() > 1000, "the page prints (" + std::to_string(pdf.size()) + " bytes as a PDF)");
}

// False when the sheet did not open and the area ends.
bool exportAs(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Export As (1.08)");
    // The target is set before the sheet opens and has no extension; the result is read back as
    // exported.gif. viewAndFiles clears it again at the end.
    QtCheckDriver::exportTo(w, out / "exported");
    QtCheckDriver::exportPicture(w);
    // A QPointer turns null if the sheet is destroyed while events are being handled, which is why
    // it is tested again after the wait.
    QPointer<ExportSheet> sheet = QtCheckDriver::exportSheet(w);
    if (!sheet) {
        check(false, "Export As opens");
        return false;
    }
    sheet->job.format = 2;
    sheet->formatButtons->setSelected(2);
    sheet->setSize(300, 200, nullptr);
    const QString shown = QString::fromUtf8("300 \u00D7 200 px   \u00B7   ");
    // The wait ends when the text starts with the new size and no longer says working, so the
    // preview belongs to 300 by 200 and not to an earlier size. It also ends if the sheet goes
    // away.
    driver.spinUntil(20, [&] {
        const QString text = sheet ? sheet->sizeText->text() : QString();
        return !sheet || (text.startsWith(shown) && !text.contains("working"));
    });
    if (!sheet) {
        check(false, "Export As opens");
        return false;
    }
    check(!sheet->preview->pixmap().isNull() && sheet->bytes && sheet->qualityField->isHidden(),
          "the preview shows the file as it will be, with its size (" + sheet->sizeText->text().toStdString() + ")");
    shot(sheet, "26 export");

    sheet->ok();
    try {
        // The file is read as soon as ok returns, so this counts on the export being written by
        // then. A missing or unreadable file ends in the catch as a failed check.
        const ImageFiles::ReadPicture read = ImageFiles::read(out / "exported.gif");
        check(read.bitmap && read.bitmap->w == 300 && read.bitmap->h == 200,
              "Export writes a GIF at the size asked for");
    } catch (...) {
        check(false, "the exported GIF can be read");
    }

    const Document& d = c.doc();
    const auto flat = Compositor::render(d.layers, RectI(0, 0, d.width(), d.height()));
    std::vector<uint8_t> bmp;
    int64_t decodedWidth = 0;
    // An exception is not reported here: it leaves bmp empty or decodedWidth at 0, and either one
    // fails the check below.
    try {
        if (flat) bmp = ImageFiles::encode(*flat, std::string(FileTypes::bmp), 72, 90, viewFilesWhite, nullptr);
        if (!bmp.empty()) {
            const DecodedPicture decoded = ImageFiles::decode(bmp, "The picture");
            decodedWidth = decoded.bitmap ? decoded.bitmap->w : 0;
        }
    } catch (...) {
    }
    const auto& types = PictureSaving::flatTypes();
    const auto offers = [&types](std::string_view type) { return std::ranges::find(types, type) != types.end(); };
    check(offers(FileTypes::bmp) && offers(FileTypes::gif) && !bmp.empty() && decodedWidth == 600,
          "BMP and GIF can be saved too");
    return true;
}

} // namespace

void viewAndFiles(CheckDriver& driver) {
    section("Rulers, guides, grid, snapping (1.08)");
    // The size is built into the numbers of the checks: 300 as the canvas's centre, 600 as the
    // decoded BMP's width, and the wide shape that makes the print page turn.
    const CheckWindow window = driver.show(SharedChecks::whitePicture(600, 400));
    if (!driver.model(window) || !QtCheckDriver::widgets(window).window) {
        check(false, "a window opens");
        return;
    }
    waitUntilActive(5, QtCheckDriver::widgets(window).window);
    // Nothing puts the settings back by itself when this goes out of scope; putBack has to be
    // called, so a return added between here and there would leave the run's settings changed.
    const KeptSettings kept;
    // The checks count on the View switches as a fresh start has them.
    Prefs::set(ViewSwitches::grid.key, 0);
    Prefs::set(ViewSwitches::guides.key, 1);
    Prefs::set(ViewSwitches::snap.key, 1);
    Prefs::set(ViewSwitches::rulers.key, 1);
    Prefs::lockGuides = false;
    // The rulers switch was written straight to the settings, so the window is laid out again
    // before its geometry is checked.
    QtCheckDriver::root(window)->layout();

    rulersGuidesGrid(driver, window);
    // This clears every setting before it returns, so the print and export checks run on the
    // defaults and not on the switches set above. The ruler and snapping checks need those
    // switches and so come first.
    settingsWindow(driver, window);
    printPage(window);
    exportAs(driver, window);

    QtCheckDriver::exportTo(window, std::nullopt);
    // Done while the window is still open, so its picture is told of the restored settings too.
    kept.putBack();
    driver.close(window);
}

} // namespace vintor::SelfTest
