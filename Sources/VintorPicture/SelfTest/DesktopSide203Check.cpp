// This desktop's dialogs of Auto-Align Layers, Auto-Blend Layers and
// Photomerge, of Import PDF and Rasterize SVG Format, and Place Embedded of a
// damaged SVG, over the shared words, tables and commands: each dialog is
// answered by hand once it shows, and what it hands on is measured.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide203Parts {

namespace fs = std::filesystem;

// Hands DialogAnswer the place to look for a dialog: it reads PhotomergeKit::dialog afresh on each
// call, so it gives null while no such dialog is up. Auto-Align, Auto-Blend and Photomerge share
// this one pointer, which is why the checks also ask that it is empty once a dialog has been
// answered.
QWidget* photomergeDialog() { return PhotomergeKit::dialog.data(); }
// The same lookup for the Import PDF and Rasterize SVG Format dialogs, which share
// VectorFiles::dialog.
QWidget* vectorDialog() { return VectorFiles::dialog.data(); }

std::vector<std::string> words203(QWidget* dialog) { return QtCheckDriver::viewTexts(dialog); }

// Matches a whole text, not a part of one: "Layout" is not found in a label that reads "Layout:".
bool has203(const std::vector<std::string>& words, const std::string& word) {
    return std::ranges::find(words, word) != words.end();
}

// Cancel pressed; a dialog without one is rejected.
void cancel203(QWidget* dialog) {
    if (pressButton(dialog, QStringLiteral("Cancel"))) return;
    // A widget that is not a QDialog casts to null and is left alone.
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
}

// The radio buttons titled as rows of the table, in their order.
template <class Row>
std::vector<QRadioButton*> radios203(QWidget* dialog, const std::vector<Row>& rows) {
    std::vector<QRadioButton*> radios;
    // Goes through the dialog's buttons and keeps those the table knows, so the result has the
    // dialog's order, not the table's. radiosMatch relies on that to notice rows shown in the
    // wrong order.
    for (QRadioButton* radio : viewsOf<QRadioButton>(dialog))
        if (std::ranges::any_of(rows, [radio](const Row& row) { return radio->text().toStdString() == row.title; }))
            radios.push_back(radio);
    return radios;
}

// True when the buttons are the table's rows one for one, with the same titles and tips in the
// same order, and the first is checked. The callers therefore set the stored choice to 0 before
// they open the dialog.
template <class Row>
bool radiosMatch(const std::vector<QRadioButton*>& radios, const std::vector<Row>& rows) {
    // Equal sizes make radios[i] valid in the loop below, and the test for empty has to come
    // before front().
    if (radios.size() != rows.size() || radios.empty() || !radios.front()->isChecked()) return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (radios[i]->text().toStdString() != rows[i].title || radios[i]->toolTip().toStdString() != rows[i].tip)
            return false;
    return true;
}

// A box of that title, and whether it is ticked; none when missing.
std::optional<bool> ticked203(QWidget* dialog, const QString& title) {
    // The first checkable button of that title decides; a plain push button with the same words is
    // passed over. Callers compare the result with == true or == false, and a missing box fails
    // both, since an empty optional equals neither.
    for (QAbstractButton* box : viewsOf<QAbstractButton>(dialog))
        if (box->text() == title && box->isCheckable()) return box->isChecked();
    return std::nullopt;
}

// What a setting holds now; -1 for nothing.
double stored203(const std::string& key) {
    UserDefaults& defaults = UserDefaults::standard();
    // A value that is there but is not a number also reads as -1, so callers take anything below 0
    // as nothing to put back.
    return defaults.object(key) ? defaults.number(key).value_or(-1) : -1;
}

// The four settings the check changes, put back on every way out; one that
// held nothing keeps what the check gave it.
struct KeptSettings203 {
    std::vector<std::pair<std::string, double>> kept;
    KeptSettings203() {
        // The values are read when the object is made, so it has to exist before the first
        // Prefs::set of the steps it covers.
        for (const char* key : {"align.projection", "blend.stack", "blend.seamless", "blend.fill"})
            kept.emplace_back(key, stored203(key));
    }
    ~KeptSettings203() {
        for (const auto& [key, v] : kept)
            if (v >= 0) Prefs::set(key, v);
    }
    // A copy would write the old values back a second time, at the end of its own life.
    KeptSettings203(const KeptSettings203&) = delete;
    KeptSettings203& operator=(const KeptSettings203&) = delete;
};

// Cuts a 400 by 300 piece out of the scene with its top left corner at (x0, y0). Nothing is
// clamped, so the piece must lie inside the scene: in the 640 by 360 scene used here, the piece at
// (220, 40) ends at column 619 and row 339.
std::shared_ptr<Bitmap32> crop203(const Bitmap32& scene, int64_t x0, int64_t y0) {
    auto out = std::make_shared<Bitmap32>(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) (*out)(x, y) = scene(x0 + x, y0 + y);
    return out;
}

// Builds the picture the align and blend steps work on: both pieces are written at (0, 0), so what
// they share lies at different places until the layers are aligned. bounds203 finds the layers
// again by the names given here.
std::shared_ptr<Document> alignPicture203(const Bitmap32& left, const Bitmap32& right) {
    auto doc = std::make_shared<Document>(400, 300, 72.0);
    doc->name = "Align 203 Mac.png";
    auto l = std::make_shared<RasterLayer>();
    l->id = doc->newId();
    l->name = "Left";
    l->pixels->writeRect(0, 0, left);
    auto r = std::make_shared<RasterLayer>();
    r->id = doc->newId();
    r->name = "Right";
    r->pixels->writeRect(0, 0, right);
    doc->layers = {l, r};
    // Right is the active layer and Left the picked one, so between them the document names both
    // layers for the commands.
    doc->active = r;
    doc->picked = {l->id};
    // The history starts over once the layers are in, so undoing to its start leads back to this
    // two-layer picture. autoBlend203 counts on that when it undoes both steps.
    doc->history().reset("New");
    return doc;
}

// A failed write is swallowed so that the run of checks goes on; the steps that follow work with
// whatever is on the disk.
void write203(const fs::path& file, const std::vector<uint8_t>& bytes) {
    try {
        ImageFiles::writeFile(file, bytes);
    } catch (...) {
    }
}

// Encoding can throw before write203 is reached, so it needs a try of its own.
void writePng203(const fs::path& file, const Bitmap32& picture) {
    try {
        write203(file, ImageFiles::encode(picture, std::string(FileTypes::png), 72, 90, 0xFFFFFFFFu, nullptr));
    } catch (...) {
    }
}

// The first layer of that name counts. A missing layer and one that is not raster both give the
// empty rectangle, so if both layers are lost their distance is 0 and the offset test in
// autoAlign203 fails.
RectI bounds203(const Document& doc, const std::string& name) {
    for (const LayerPtr& layer : doc.layers)
        if (layer->name == name)
            return layer->kind() == LayerKind::raster ? layer->as<RasterLayer>()->pixels->bounds() : RectI::empty();
    return RectI::empty();
}

// With every set, each layer must have a mask; without it, none may. The two are not opposites: a
// picture with one masked layer out of two fails both.
bool masked203(const Document& doc, bool every) {
    const auto hasMask = [](const LayerPtr& l) { return l->mask != nullptr; };
    return every ? std::ranges::all_of(doc.layers, hasMask) : std::ranges::none_of(doc.layers, hasMask);
}

// Step 3: the menu items and the commands they run.
void menus203(CheckDriver& driver) {
    // Stays false if the call below never runs or gets no menu bar.
    bool ok = false;
    withMenuBar(driver, [&ok](QMenuBar* bar) {
        // An item counts when it is found under these titles and carries the same action as the
        // command. A missing item is a plain false, not a crash on a null pointer.
        const auto runs = [bar](const std::vector<std::string>& titles, CommandId command) {
            QAction* item = bar ? menuItem(bar->window(), titles) : nullptr;
            return item && MenuBarBuilder::info(item).action == command.action;
        };
        ok = runs({"Edit", "Auto-Align Layers\u2026"}, Cmd::autoAlignDialog) &&
             runs({"Edit", "Auto-Blend Layers\u2026"}, Cmd::autoBlendDialog) &&
             runs({"File", "Automate", "Photomerge\u2026"}, Cmd::photomerge);
    });
    check(ok, "Edit > Auto-Align Layers\u2026 and Auto-Blend Layers\u2026 run the shared commands; File > Automate > "
              "Photomerge\u2026 is still the app's");
}

void autoAlign203(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    // 0 is the first layout, which radiosMatch then expects to be checked when the dialog opens.
    Prefs::set("align.projection", 0);
    bool shown = false;
    // Set up before the command is run, so the answer is already waiting when the dialog shows. It
    // only notes what it sees; the verdict is given after the command is through.
    const DialogAnswer alignAnswer(photomergeDialog, [&shown](QWidget* dialog) {
        const std::vector<QRadioButton*> radios = radios203(dialog, PhotomergeKit::layouts());
        shown = dialog->windowTitle() == QStringLiteral("Auto-Align Layers") &&
                radiosMatch(radios, PhotomergeKit::layouts()) && has203(words203(dialog), "Projection");
        shot(dialog, "146a auto-align");
        // The last row is chosen because it differs from the first, which was preset: the stored
        // choice has to go from 0 to 3, so a dialog that ignored the click would be noticed.
        if (!radios.empty()) radios.back()->click();
        pressButton(dialog, QStringLiteral("OK"));
    });
    // -2 marks that the command has not reported yet. The wait below ends when the value changes
    // and the window is no longer busy; if no report comes, the value is still not 1 and the check
    // fails.
    PhotomergeKit::lastMoved = -2;
    QtCheckDriver::run(window, Cmd::autoAlignDialog);
    wait(60, [&c] { return PhotomergeKit::lastMoved != -2 && !c.busy; });
    // The pieces were cut at (0, 20) and (220, 40). The scene's point (300, 100) is at (300, 80)
    // in Left and at (80, 60) in Right, so the two meet when Right lies 220 further right and 20
    // further down. Only the difference is tested, so it does not matter which of the layers was
    // moved.
    const RectI l = bounds203(doc, "Left"), r = bounds203(doc, "Right");
    const bool aligned = PhotomergeKit::lastMoved == 1 && r.x - l.x == 220 && r.y - l.y == 20 &&
                         doc.history().undoTitle() == "Auto-Align Layers" &&
                         Prefs::get("align.projection", -1) == 3 && !PhotomergeKit::dialog;
    check(shown && aligned,
          "Auto-Align Layers: this desktop's dialog shows the shared layouts and words, Auto chosen as last time; "
          "Reposition and OK line the layers up through the shared command, the choice kept (" +
              list(std::vector<bool>{shown, aligned}) + ")");
}

void autoBlend203(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    // The dialog must open with exactly these: the first method chosen, the seamless box ticked
    // and the fill box not.
    Prefs::set("blend.stack", 0);
    Prefs::set("blend.seamless", 1);
    Prefs::set("blend.fill", 0);
    bool shown = false;
    const DialogAnswer blendAnswer(photomergeDialog, [&shown](QWidget* dialog) {
        const std::vector<QRadioButton*> methods = radios203(dialog, PhotomergeKit::blendMethods());
        // radiosMatch compares the dialog with the shared table, while the two literal titles also
        // pin down the table itself. The size is tested before methods[0] and methods[1] are read.
        shown = dialog->windowTitle() == QStringLiteral("Auto-Blend Layers") &&
                radiosMatch(methods, PhotomergeKit::blendMethods()) && methods.size() == 2 &&
                methods[0]->text() == QStringLiteral("Panorama") && methods[1]->text() == QStringLiteral("Stack Images") &&
                has203(words203(dialog), "Blend Method") &&
                ticked203(dialog, QStringLiteral("Seamless Tones and Colors")) == true &&
                ticked203(dialog, QStringLiteral("Content-Aware Fill Transparent Areas")) == false;
        shot(dialog, "146b auto-blend");
        pressButton(dialog, QStringLiteral("OK"));
    });
    QtCheckDriver::run(window, Cmd::autoBlendDialog);
    const History& history = doc.history();
    wait(60, [&] { return history.undoTitle() == "Auto-Blend Layers" && !c.busy; });
    // Worked out before the undo steps below, because they take away the masks and the history
    // title it looks at.
    const bool blended = history.undoTitle() == "Auto-Blend Layers" && masked203(doc, true) &&
                         Prefs::get("blend.seamless", -1) == 1 && !PhotomergeKit::dialog;
    // The first undo takes back the blend, the second the alignment left by autoAlign203. This
    // step therefore has to run after that one on the same document: with no align step in the
    // history, the redo title tested below would not be the expected one.
    QtCheckDriver::undoStep(window);
    QtCheckDriver::undoStep(window);
    const bool undone = history.redoTitle() == "Auto-Align Layers" && history.position() <= 0 &&
                        history.shownSnapshot() < 0 && masked203(doc, false);
    check(shown && blended && undone,
          "Auto-Blend Layers: this desktop's dialog shows the shared methods and words as last chosen; OK blends "
          "through the shared command, one step; both undone (" +
              list(std::vector<bool>{shown, blended, undone}) + ")");
}

// Opens the dialog directly instead of running the menu command, so what is measured is the choice
// it returns, not a merge.
void photomergeDialog203(const CheckWindow& window, const Bitmap32& left, const Bitmap32& right) {
    const fs::path a = out / "merge-a-203.png", b = out / "merge-b-203.png";
    writePng203(a, left);
    writePng203(b, right);
    bool shown = false;
    const DialogAnswer mergeAnswer(photomergeDialog, [&shown, a, b](QWidget* dialog) {
        const std::vector<std::string> words = words203(dialog);
        const std::vector<QPushButton*> buttons = viewsOf<QPushButton>(dialog);
        // A button counts when its title and its tip are both the row's. An empty tip fails even
        // if the row's tip were empty too.
        const auto offers = [&buttons](const PhotomergeKit::Titled& row) {
            return std::ranges::any_of(buttons, [&row](const QPushButton* button) {
                return button->text().toStdString() == row.title && !button->toolTip().isEmpty() &&
                       button->toolTip().toStdString() == row.tip;
            });
        };
        const std::vector<FileList*> lists = viewsOf<FileList>(dialog);
        const std::vector<QRadioButton*> radios = radios203(dialog, PhotomergeKit::layouts());
        // The titles are compared as whole lists, so a missing, extra or misplaced layout makes
        // them unequal.
        std::vector<std::string> titles;
        for (const QRadioButton* radio : radios) titles.push_back(radio->text().toStdString());
        std::vector<std::string> layouts;
        for (const PhotomergeKit::Layout& row : PhotomergeKit::layouts()) layouts.push_back(row.title);
        // The file list must hold the two paths in the order given, and the first layout must be
        // checked because start.layout is 0.
        shown = dialog->windowTitle() == QStringLiteral("Photomerge") && has203(words, "Layout") &&
                has203(words, "Source Files") && offers(PhotomergeKit::browse()) && offers(PhotomergeKit::addOpen()) &&
                offers(PhotomergeKit::remove()) && ticked203(dialog, QStringLiteral("Blend Images Together")) == true &&
                ticked203(dialog, QStringLiteral("Content-Aware Fill Transparent Areas")) == false && !lists.empty() &&
                lists.front()->paths == std::vector<fs::path>{a, b} && titles == layouts && !radios.empty() &&
                radios.front()->isChecked();
        shot(dialog, "146c photomerge");
        // Collage is the layout expected back as 2. Without such a button nothing is clicked, the
        // layout stays at the 0 it started with, and givenBack is false.
        for (QRadioButton* radio : radios)
            if (radio->text() == QStringLiteral("Collage")) {
                radio->click();
                break;
            }
        pressButton(dialog, QStringLiteral("OK"));
    });
    QWidget* parent = QtCheckDriver::widgets(window).window;
    PhotomergeChoice start;
    start.files = {a, b};
    start.layout = 0;
    start.blend = true;
    start.fill = false;
    const std::optional<PhotomergeChoice> given = PhotomergeDialog::run(parent, start);
    // Only the layout was touched in the dialog, so the files and both boxes must come back just
    // as they went in.
    const bool givenBack = given && given->files == std::vector<fs::path>{a, b} && given->layout == 2 &&
                           given->blend && !given->fill && !PhotomergeKit::dialog;

    // An empty result alone would not tell a Cancel from a dialog that never showed, so the press
    // is noted separately.
    bool cancelPressed = false;
    const DialogAnswer cancelAnswer(photomergeDialog, [&cancelPressed](QWidget* dialog) {
        cancelPressed = true;
        cancel203(dialog);
    });
    // This start differs from the first one in each field, so the second dialog does not just
    // repeat the first.
    PhotomergeChoice other;
    other.layout = 1;
    other.blend = false;
    other.fill = true;
    const std::optional<PhotomergeChoice> cancelled = PhotomergeDialog::run(parent, other);
    // run returns once the dialog has ended: what ended it is the Cancel pressed.
    const bool cancelCalled = cancelPressed;
    check(shown && givenBack && cancelCalled && !cancelled,
          "Photomerge: this desktop's dialog shows the shared words and the files it is given; OK gives back the "
          "files, the layout chosen and the boxes, Cancel nothing (" +
              list(std::vector<bool>{shown, givenBack, cancelCalled}) + ")");
}

void mergeNothing203(const CheckWindow& window) {
    // Two flat pictures, one white and one black, have no detail in common by which they could be
    // lined up.
    Bitmap32 white(200, 150), black(200, 150);
    white.fill(0xFFFFFFFFu);
    black.fill(0xFF000000u);
    QWidget* over = QtCheckDriver::widgets(window).window;
    bool called = false, madeNothing = false, saidSo = false;
    // Watches for an alert over this one window; a message shown anywhere else would not be taken
    // as the answer.
    const DialogAnswer refusalAnswer([over] { return static_cast<QWidget*>(alertOver(over)); },
                 [&saidSo](QWidget* alert) {
                     const std::vector<std::string> words = QtCheckDriver::viewTexts(alert);
                     // Either wording will do: that the pictures could not be lined up, or that
                     // they could not be merged.
                     saidSo = has203(words, "Photomerge could not line these pictures up.") ||
                              has203(words, "The pictures could not be merged.");
                     shot(alert, "146d photomerge refused");
                     if (auto* box = qobject_cast<QMessageBox*>(alert)) box->accept();
                 });
    QtCheckDriver::askInPerson([&] {
        // The pictures are handed over as clones and moved into the call, so white and black
        // themselves stay with this function.
        std::vector<Photomerge::Picture> pictures = {{"white.png", white.clone()}, {"black.png", black.clone()}};
        QtCheckDriver::runPhotomerge(window, std::move(pictures), Align::Projection::auto_, false, false, 72,
                                     [&called, &madeNothing](PictureDocument* made) {
                                         // The result is noted before called is set, because
                                         // called is what the wait below looks at.
                                         madeNothing = made == nullptr;
                                         called = true;
                                     });
        // The wait is inside askInPerson, so that mode still holds while the merge runs and its
        // message is shown.
        wait(30, [&called] { return called; });
    });
    check(called && madeNothing && saidSo,
          "Photomerge of pictures that share nothing makes nothing, and says so in a sheet over the window it was "
          "given (" +
              list(std::vector<bool>{called && madeNothing, saidSo}) + ")");
}

void vectorDialogs203() {
    const fs::path pdf = out / "pages-203m.pdf";
    const std::string bytes = SharedChecks::pdf203();
    write203(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    bool pdfShown = false, pdfBack = false;
    std::optional<PdfPages::Listing> listing;
    try {
        // A file that cannot be read throws here. The listing then stays empty, the dialog is not
        // opened, and both PDF results remain false, so the check at the end fails instead of the
        // whole run.
        listing = PdfPages::listing(pdf, 24, 144, *CancelToken::none());
    } catch (...) {
    }
    if (listing) {
        // The expected words come from the shared code, for page index 0 at the 150 put into
        // pdf.ppi below. If the two numbers differed, the dialog would be looked at for the wrong
        // text.
        const std::string info = VectorFiles::pageInfo(*listing, {0}, 150);
        const DialogAnswer pdfAnswer(vectorDialog, [&pdfShown, info](QWidget* dialog) {
            dialog->adjustSize();
            const std::vector<std::string> words = words203(dialog);
            const std::vector<QListWidget*> pages = viewsOf<QListWidget>(dialog);
            const std::vector<ParamRow*> rows = viewsOf<ParamRow>(dialog);
            // The PDF has two pages, so the list must show two rows; the first parameter row must
            // be the resolution and stand at 150.
            pdfShown = dialog->windowTitle() == QStringLiteral("Import PDF") && has203(words, info) &&
                       has203(words, "Resolution") && !pages.empty() && pages.front()->count() == 2 && !rows.empty() &&
                       rows.front()->value == 150;
            shot(dialog, "146e import pdf");
            pressButton(dialog, QStringLiteral("OK"));
        });
        std::optional<VectorFiles::PdfChoice> chosen;
        // Asked as outside the self-check mode, the dialog reads the settings
        // from that mode's store: the resolution goes there for its time.
        QtCheckDriver::askInPerson([&] {
            // Read inside askInPerson, so it is that mode's value which is kept. Unlike
            // KeptSettings203, a setting that held nothing is removed again afterwards rather than
            // left at 150.
            const double kept = stored203("pdf.ppi");
            Prefs::set("pdf.ppi", 150);
            chosen = VectorFiles::importPdfDialog("pages-203m.pdf", *listing);
            if (kept >= 0) Prefs::set("pdf.ppi", kept);
            else UserDefaults::standard().remove("pdf.ppi");
        });
        // No page is picked by hand, so OK must give back the first page alone, as index 0, out of
        // the two.
        pdfBack = chosen && chosen->pages == std::vector<int>{0} && chosen->ppi == 150 && !VectorFiles::dialog;
    }

    bool svgShown = false;
    const DialogAnswer svgAnswer(vectorDialog, [&svgShown](QWidget* dialog) {
        const std::vector<std::string> words = words203(dialog);
        // A multiset leaves the order of the fields open but not their number: exactly two
        // editable fields, reading 100 and 50, pass; a third field or a repeated value does not.
        std::multiset<std::string> sizes;
        for (const QLineEdit* field : editableFields(dialog)) sizes.insert(field->text().toStdString());
        svgShown = dialog->windowTitle() == QStringLiteral("Rasterize SVG Format") &&
                   has203(words, "The drawing keeps its shape; it is drawn sharp at the size chosen.") &&
                   has203(words, "Width") && has203(words, "Height") && has203(words, "pixels") &&
                   has203(words, "halves-203m.svg") && sizes == std::multiset<std::string>{"100", "50"};
        shot(dialog, "146f rasterize svg");
        pressButton(dialog, QStringLiteral("OK"));
    });
    // size takes what OK gives back and none what Cancel gives back; the second has to stay empty.
    std::optional<std::pair<int64_t, int64_t>> size, none;
    QtCheckDriver::askInPerson([&] { size = VectorFiles::svgSizeDialog("halves-203m.svg", 100, 50); });
    const DialogAnswer svgCancel(vectorDialog, cancel203);
    bool cancelAsked = false;
    QtCheckDriver::askInPerson([&] {
        none = VectorFiles::svgSizeDialog("halves-203m.svg", 100, 50);
        // Set after the dialog call has come back, so an empty result counts only if the call was
        // really made and ended.
        cancelAsked = true;
    });
    // An empty size is not equal to the pair, so a dialog that returned nothing fails here without
    // a test of its own.
    const bool svgBack = size == std::make_pair(int64_t(100), int64_t(50)) && cancelAsked && !none &&
                         !VectorFiles::dialog;
    check(pdfShown && pdfBack && svgShown && svgBack,
          "Import PDF and Rasterize SVG Format on this desktop show the shared words (the page's size as the shared "
          "code says it, the resolution last used); OK gives back the page and resolution, and the size; Cancel "
          "nothing (" +
              list(std::vector<bool>{pdfShown, pdfBack, svgShown, svgBack}) + ")");
}

void placeBroken203(const CheckWindow& window, PictureWindowModel& c) {
    const fs::path file = out / "broken-203.svg";
    // The tag is never closed, so this is not well-formed XML and no drawing can be read from it.
    const std::string bytes = "<svg nonsense";
    write203(file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const size_t layers = c.doc().layers.size();
    // Asked first, because the placing below is only tried for a file the shared code takes on.
    // Otherwise saidSo stays false and the check fails without waiting for an alert.
    const bool routed = VectorFiles::kinds().contains("svg") && VectorFiles::handles(file);
    QWidget* over = QtCheckDriver::widgets(window).window;
    bool saidSo = false, answered = false;
    const DialogAnswer placeAnswer([over] { return static_cast<QWidget*>(alertOver(over)); },
                 [&saidSo, &answered](QWidget* alert) {
                     // The message must name the file inside curly quotation marks, exactly as
                     // written here.
                     saidSo = has203(QtCheckDriver::viewTexts(alert), "\u201Cbroken-203.svg\u201D could not be placed.");
                     // Set whatever the alert says, so a wrong message ends the wait at once and
                     // is told apart by saidSo.
                     answered = true;
                     shot(alert, "146g place refused");
                     if (auto* box = qobject_cast<QMessageBox*>(alert)) box->accept();
                 });
    if (routed)
        QtCheckDriver::askInPerson([&] {
            QtCheckDriver::placeVector(window, file);
            wait(10, [&] { return answered; });
        });
    // The layers are counted only once the window is no longer busy, so a layer added late would
    // still be noticed.
    wait(5, [&] { return !c.busy; });
    check(routed && saidSo && c.doc().layers.size() == layers,
          "Place Embedded of a damaged SVG goes to the shared placing, places nothing, and says so in a sheet over "
          "the window (" +
              list(std::vector<bool>{routed, saidSo}) + ")");
}

} // namespace desktopSide203Parts

void desktopSide203(CheckDriver& driver) {
    using namespace desktopSide203Parts;
    section("Photomerge, Auto-Align, Auto-Blend, PDF and SVG on this desktop over the shared code (2.03)");

    const std::string version = PictureRelease::bundleVersion;
    check(versionAfter("2.03", "2.02"),
          "the version " + version + " is read as after 2.02, by the update check as by the app");

    menus203(driver);

    const std::shared_ptr<Bitmap32> scene = SharedChecks::scene203(640, 360, 23);
    // The pieces share the scene's columns 220 to 399 and rows 40 to 319, an area of 180 by 280
    // pixels that the alignment can work from. autoAlign203 expects the difference between the two
    // corners, 220 and 20, so these numbers must change together with the ones there.
    const std::shared_ptr<Bitmap32> left = crop203(*scene, 0, 20);
    const std::shared_ptr<Bitmap32> right = crop203(*scene, 220, 40);
    const CheckWindow window = driver.show(alignPicture203(*left, *right));
    PictureWindowModel* c = driver.model(window);
    // Without a model none of the steps below can run; at this point they have neither changed a
    // setting nor written a file.
    if (!c) {
        check(false, "a picture for this desktop's side opens");
        return;
    }
    {
        // Made before the first step and destroyed at the end of this block, after the window is
        // closed, so the old settings come back once nothing here uses them any more.
        const KeptSettings203 kept;
        autoAlign203(window, *c);
        // The model is asked for again instead of using the earlier pointer, and a step that needs
        // it is left out when the window has none by now. The order matters: the blend step undoes
        // the align step too.
        if ((c = driver.model(window))) autoBlend203(window, *c);
        photomergeDialog203(window, *left, *right);
        mergeNothing203(window);
        vectorDialogs203();
        // Runs on the picture as autoBlend203 left it, with both steps undone; it compares layer
        // counts before and after, so it needs no fixed number.
        if ((c = driver.model(window))) placeBroken203(window, *c);

        // With an error code, remove does not throw, so a file that was never written does not
        // stop the cleaning up.
        std::error_code ignored;
        for (const char* name : {"merge-a-203.png", "merge-b-203.png", "pages-203m.pdf", "broken-203.svg"})
            fs::remove(out / name, ignored);
        if (PictureWindowModel* shown = driver.model(window)) shown->finishTool();
        driver.close(window);
    }
}

} // namespace vintor::SelfTest
