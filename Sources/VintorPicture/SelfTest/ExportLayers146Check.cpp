// Layers to Files: the writer run straight on a layered picture twice (the
// shown layers trimmed as PNG, every layer whole as JPEG) and what it wrote
// read back, the command's place in File > Export, and the dialog on a window
// answered with Cancel. The folders "layers out" and "layers out 2" and the
// dialog's picture stay in the report folder.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// A new layer with only the box filled. The colour is written alpha first, so 0xFFE5484D is opaque
// with red E5.
std::shared_ptr<RasterLayer> layeredFilled(Document& doc, const std::string& name, const RectI& box, uint32_t colour) {
    auto layer = SharedChecks::newLayer(doc, name);
    layer->pixels->fill(box, colour);
    return layer;
}

// White "Background", "Red/Square" (active), a hidden "Hidden", and a
// "Group" on top holding "Inside".
std::shared_ptr<Document> layeredPicture() {
    // The four raster layers cover boxes that tell them apart in the written files; the checks
    // below rely on these exact sizes, places and colours.
    auto doc = SharedChecks::newDocument(120, 80, "Layered.png");
    auto background = layeredFilled(*doc, "Background", RectI(0, 0, 120, 80), 0xFFFFFFFFu);
    auto red = layeredFilled(*doc, "Red/Square", RectI(10, 10, 30, 20), 0xFFE5484Du);
    auto hidden = layeredFilled(*doc, "Hidden", RectI(60, 40, 20, 20), 0xFF2050D0u);
    hidden->visible = false;
    auto group = std::make_shared<GroupLayer>();
    group->id = doc->newId();
    group->name = "Group";
    group->children.push_back(layeredFilled(*doc, "Inside", RectI(80, 10, 10, 10), 0xFF30A060u));
    // The list runs from the bottom layer to the top one; the last argument is the active layer.
    SharedChecks::finish(*doc, {background, red, hidden, group}, red);
    return doc;
}

// The layers-to-files writer on the picture itself, without a window; the
// count written, or none after the note of why it failed.
std::optional<int64_t> layeredWrite(const Document& doc, const fs::path& folder, const std::string& prefix,
                                    int64_t type, bool visibleOnly, bool trim) {
    // The folder is emptied first, so files of an earlier run cannot be counted as written now.
    // The error_code form keeps a failed removal from throwing, as this stands outside the try.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    LayerExport::Job job;
    job.items = LayerExport::items(doc, visibleOnly);
    job.canvas = RectI(0, 0, doc.width(), doc.height());
    job.dpi = doc.dpi;
    job.type = type;
    job.trim = trim;
    job.prefix = LayerExport::prefixOf(prefix);
    job.folder = folder;
    try {
        return LayerExport::write(job, *CancelToken::none(), {});
    } catch (...) {
        note("Layers to Files failed: " + friendly(std::current_exception()));
        return std::nullopt;
    }
}

// Null when the file cannot be read; the checks test the pointer before they ask for a size or a
// pixel.
std::shared_ptr<Bitmap32> layeredRead(const fs::path& file) {
    try {
        return ImageFiles::read(file).bitmap;
    } catch (...) {
        return nullptr;
    }
}

// The first name holding the part.
std::optional<std::string> layeredNamed(const std::vector<std::string>& names, const std::string& part) {
    for (const std::string& name : names)
        if (name.find(part) != std::string::npos) return name;
    return std::nullopt;
}

std::string layeredJoined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// Every text a dialog shows, depth first in the order of its children: all
// titles of a pop-up, a button's title, a field's or a label's text.
void layeredTexts(const QObject* view, std::vector<std::string>& texts) {
    // The view's own text is not taken, only those of the objects below it. Check boxes come in
    // through the button branch, since they are abstract buttons too.
    for (const QObject* child : view->children()) {
        if (const auto* popup = qobject_cast<const QComboBox*>(child)) {
            for (int i = 0; i < popup->count(); ++i) texts.push_back(popup->itemText(i).toStdString());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            texts.push_back(button->text().toStdString());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(child)) {
            texts.push_back(field->text().toStdString());
        } else if (const auto* label = qobject_cast<const QLabel*>(child)) {
            texts.push_back(label->text().toStdString());
        }
        // Goes down whatever the child was: plain containers match no branch above, yet hold the
        // labels and fields.
        layeredTexts(child, texts);
    }
}

// The titles of File > Export's items; none without that menu.
std::optional<std::vector<std::string>> layeredExportMenu(CheckDriver& driver) {
    // Stays empty unless the menu is found, so a missing Export menu can be told from one without
    // items.
    std::optional<std::vector<std::string>> titles;
    withMenuBar(driver, [&titles](QMenuBar* bar) {
        QAction* exportItem = bar ? menuItem(bar->window(), {"File", "Export"}) : nullptr;
        if (!exportItem || !exportItem->menu()) return;
        titles.emplace();
        for (const QAction* item : exportItem->menu()->actions())
            if (!item->isSeparator()) titles->push_back(menusPlain(item->text()));
    });
    return titles;
}

} // namespace

// Runs the writer twice without a window, then looks at the menu, and only then opens a window for
// the dialog. A failed check does not stop the area, except when the picture's window has no
// model, as the dialog needs it.
void exportLayers146(CheckDriver& driver) {
    section("Export Layers to Files (" + VintorFile::appName + " 1.45)");
    const std::shared_ptr<Document> doc = layeredPicture();

    // The shown layers, trimmed, as PNG.
    const fs::path first = out / "layers out";
    const std::optional<int64_t> wrote = layeredWrite(*doc, first, "Layered", 0, true, true);
    const std::vector<std::string> names = SharedChecks::LayersToFiles::files(first);
    // The layer is called "Red/Square", but a slash would split the path, so its file is looked
    // for with an underscore in that place.
    const std::optional<std::string> redName = layeredNamed(names, "Red_Square");
    const std::shared_ptr<Bitmap32> red = redName ? layeredRead(first / *redName) : nullptr;
    // True for an empty list as well; the count of 3 in the check rules that case out.
    const bool prefixed =
        std::all_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("Layered_"); });
    // The count is tested before names[0] and names[2] are read, so a short list fails without
    // reading past its end. Three files are due: of four raster layers one is hidden, and the
    // group gives no file of its own. Numbers run from the top layer down, so Inside has 0000 and
    // Background 0002. The red file is cut to its 30 x 20 box, so its pixel (27, 4) is (37, 14) on
    // the canvas.
    check(wrote == 3 && names.size() == 3 && prefixed && names[0].find("_0000_Inside") != std::string::npos &&
              names[2].find("_0002_Background") != std::string::npos && red && red->w == 30 && red->h == 20 &&
              (*red)(27, 4) == 0xFFE5484Du && layeredNamed(names, "Inside") && !layeredNamed(names, "Hidden"),
          "File > Export > Layers to Files: each visible layer alone in a file of its own (named prefix_0000_name, "
          "inside groups too), trimmed to what it has (" +
              layeredJoined(names) +
              (red ? "; red " + std::to_string(red->w) + " x " + std::to_string(red->h) : std::string()) + ")");

    // Every layer, whole, as JPEG.
    const fs::path second = out / "layers out 2";
    // A failed write becomes -1, which cannot equal 4 and still prints in the message.
    const int64_t wroteAll = layeredWrite(*doc, second, "All", 1, false, false).value_or(-1);
    std::vector<std::string> jpegs;
    // Other kinds of file are left out, so a writer that ignored the type would fail the count of
    // 4.
    for (const std::string& name : SharedChecks::LayersToFiles::files(second))
        if (name.ends_with(".jpg")) jpegs.push_back(name);
    const std::optional<std::string> hiddenName = layeredNamed(jpegs, "Hidden");
    const std::shared_ptr<Bitmap32> hidden = hiddenName ? layeredRead(second / *hiddenName) : nullptr;
    // The hidden layer fills x 60 to 79 and y 40 to 59 only, so (117, 4) lies outside it and must
    // show the white ground. The bound of 246 instead of 255 leaves room for JPEG loss.
    check(wroteAll == 4 && jpegs.size() == 4 && hidden && hidden->w == 120 && hidden->h == 80 &&
              Px::lum((*hidden)(117, 4)) >= 246,
          "with every layer and untrimmed (JPEG here): the hidden one too, each the canvas's size, on white (" +
              std::to_string(wroteAll) + " files, hidden one " + std::to_string(hidden ? hidden->w : 0) + " x " +
              std::to_string(hidden ? hidden->h : 0) + ")");

    const std::optional<std::vector<std::string>> exportTitles = layeredExportMenu(driver);
    // Titles are compared whole, with the single ellipsis character and not three dots; without an
    // Export menu every title counts as absent.
    const auto inExport = [&exportTitles](const std::string& title) {
        return exportTitles && std::find(exportTitles->begin(), exportTitles->end(), title) != exportTitles->end();
    };
    check(inExport("Export As\u2026") && inExport("Layers to Files\u2026"),
          "File > Export holds Export As and Layers to Files (" +
              (exportTitles ? layeredJoined(*exportTitles) : std::string("no Export menu")) + ")");

    const CheckWindow window = driver.show(doc);
    if (!driver.model(window)) {
        check(false, "a picture for Layers to Files opens");
        return;
    }
    std::vector<std::string> texts;
    // Remembered to prove afterwards that a cancelled dialog leaves the last used folder alone.
    const std::string keptFolder = LayerExport::lastFolder();
    auto keptAnswer = std::move(UIAnswers::prepared<LayerExport::Answer>());
    // Stands in for the user while the command runs: it gathers the dialog's texts, takes its
    // picture and returns false, which counts as Cancel.
    UIAnswers::prepared<LayerExport::Answer>() = [&texts](ExportLayersForm& form) {
        if (!form.dialog) return false;
        // Style and layout are applied by hand, so that the picture shows the controls in their
        // final places.
        form.dialog->ensurePolished();
        if (QLayout* layout = form.dialog->layout()) layout->activate();
        layeredTexts(form.dialog, texts);
        shot(form.dialog, "18m2 layers to files");
        return false;
    };
    QtCheckDriver::run(window, Cmd::exportLayersToFiles);
    // Put back right after the command: the prepared answer refers to the local texts and must not
    // be called once this function has returned.
    UIAnswers::prepared<LayerExport::Answer>() = std::move(keptAnswer);

    // The last entry, "Layered", is the prefix proposed from the picture's name "Layered.png",
    // without its extension.
    static const char* const wanted[] = {"Destination", "Name prefix", "File type", "Browse\u2026",
                                         "PNG", "JPEG", "TIFF", "Visible Layers Only",
                                         "Trim Layers (each file only as big as its layer)", "Run", "Cancel",
                                         "Layered"};
    std::vector<std::string> missing;
    for (const char* text : wanted)
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) missing.emplace_back(text);
    // If the dialog never came, texts is empty and all twelve entries are missing, so this fails
    // too. The busy flag and the count of running sheets show that no export was started.
    check(missing.empty() && !driver.busy(window) && BusySheet::running == 0 && LayerExport::lastFolder() == keptFolder,
          "the Layers to Files dialog: Destination with Browse, Name prefix (the picture's name), File type, Visible "
          "Layers Only, Trim Layers; Cancel exports nothing (missing: " +
              layeredJoined(missing) + ")");
    // Closed and its pending deletions carried out here, so the window does not linger into the
    // next area.
    driver.close(window);
    flushDeletions();
}

} // namespace vintor::SelfTest
