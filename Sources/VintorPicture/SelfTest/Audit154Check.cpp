// The third audit's majors 39 to 45, all in Batch and in playing recorded
// steps: the Batch window's Set popup filling its Action popup again, a batch
// into its own source folder, a destination inside the source with
// subfolders, a folder with no pictures, and recorded Image Size, Canvas
// Size, Expand and Color Lookup steps played back as they were recorded. The
// user's actions file is never touched.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/SelfTest/ActionCheckParts.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// What the check changes of the action centre and the store, put back however it ends.
struct Audit154Kept {
    // Taken when the object is made, so it has to be made before the check points the store at its
    // own file.
    std::optional<fs::path> testPath = ActionStore::testPath;
    // Empty until the check fills it, which tells putBackSets whether there is anything to put
    // back. The list holds shared pointers: it restores which sets are in the library, not changes
    // made inside one of them.
    std::optional<std::vector<ActionSetPtr>> sets;
    ActionItem chosen;

    Audit154Kept() = default;
    // With copies ruled out, there is one owner, and the sets and the path are not put back twice.
    Audit154Kept(const Audit154Kept&) = delete;
    Audit154Kept& operator=(const Audit154Kept&) = delete;
    // Runs on the early return as well. The sets go back first, while the store still points at
    // the check's own file, and the real path follows.
    ~Audit154Kept() {
        putBackSets();
        ActionStore::testPath = testPath;
    }
    // Can be called more than once: the first call empties the kept list, so the destructor's call
    // after it changes nothing.
    void putBackSets() {
        if (!sets) return;
        ActionLibrary::shared().sets() = *sets;
        // Chosen after the sets are back, because the item was chosen from among them.
        ActionLibrary::shared().choose(chosen);
        sets.reset();
    }
};

PictureActionPtr audit154Action(const std::string& name) {
    auto action = std::make_shared<PictureAction>();
    action->name = name;
    action->open = false;
    return action;
}

// The actions carry names and no steps, which is enough for filling popups; the batches below add
// a step to an action of their own.
ActionSetPtr audit154Set(const std::string& name, const std::vector<std::string>& actions) {
    auto set = std::make_shared<ActionSet>();
    set->name = name;
    set->open = true;
    for (const std::string& action : actions) set->actions.push_back(audit154Action(action));
    return set;
}

std::vector<std::string> audit154Items(const QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

// Finds a popup by its exact items in their order, as there is no other mark to tell the window's
// popups apart. One item more or less is no match, and null is returned when none fits.
QComboBox* audit154PopWith(const std::vector<QComboBox*>& pops, const std::vector<std::string>& items) {
    for (QComboBox* box : pops)
        if (audit154Items(box) == items) return box;
    return nullptr;
}

// The Batch window's Cancel: the button of that title, else its second push
// button, else the window turned down as its close box would.
void audit154Cancel(QDialog* dialog) {
    std::vector<QPushButton*> buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isVisible()) buttons.push_back(button);
    for (QPushButton* button : buttons)
        if (button->text().remove('&') == QStringLiteral("Cancel")) {
            button->click();
            // Returns at once, since the click may close the window and the buttons gathered above
            // should not be used after that.
            return;
        }
    if (buttons.size() >= 2)
        buttons[1]->click();
    else
        dialog->reject();
}

// What the answer to the Batch window found.
struct Audit154Answer {
    // Everything starts as not found, so a window that never came fails the check by itself.
    bool shown = false;
    bool listsFound = false;
    std::vector<std::string> titles;
    std::string chosen;
};

void audit154Answer(QWidget* shown, Audit154Answer& answer) {
    auto* dialog = qobject_cast<QDialog*>(shown);
    if (!dialog) return;
    answer.shown = true;
    // Both popups are found before the choice is made. The Action popup is known by its items
    // "One" and "Two", and those are just what the choice has to replace.
    const std::vector<QComboBox*> pops = viewsOf<QComboBox>(dialog);
    QComboBox* sets = audit154PopWith(pops, {"Set One", "Set Two"});
    QComboBox* actions = audit154PopWith(pops, {"One", "Two"});
    if (sets && actions) {
        answer.listsFound = true;
        // As a person's choice arrives: the index changes, then the popup says it was chosen.
        sets->setCurrentIndex(1);
        Q_EMIT sets->activated(1);
        // Read from the same popup object as before, so the list must have been filled again in
        // place by the time the signal returns.
        answer.titles = audit154Items(actions);
        answer.chosen = actions->currentIndex() >= 0 ? actions->currentText().toStdString() : std::string();
    }
    // Reached whether or not the lists were found, so the window is closed either way and the run
    // that opened it can end.
    audit154Cancel(dialog);
}

// The error is empty unless the batch as a whole threw. Pictures that failed one by one are
// counted in the result instead, so the checks look at both.
struct Audit154Run {
    BatchResult result;
    std::string error;
};

Audit154Run audit154Batch(const fs::path& source, bool subfolders, const fs::path& destination,
                          const std::string& suffix, const PictureActionPtr& action) {
    BatchOptions options = pngBatch(action, source, destination, suffix);
    options.subfolders = subfolders;
    Audit154Run run;
    try {
        run.result = Batch::runBatch(options, nullptr);
    } catch (...) {
        // A thrown error becomes text for the report, and the checks after it still run.
        run.error = friendly(std::current_exception());
    }
    // Nothing to wait for: the batch has ended; this runs the tidying it posted.
    runPosted();
    return run;
}

std::string audit154WithError(const std::string& error) { return error.empty() ? std::string() : "; " + error; }

// 40 x 80 "Tall.png": one opaque blue "Background" whose top left pixel is red.
std::shared_ptr<Document> audit154Tall() {
    auto doc = SharedChecks::newDocument(40, 80, "Tall.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 40, 80), 0xFF336699);
    // Comes after the fill, which would otherwise cover the red pixel.
    background->pixels->write(0, 0).held(0, 0) = 0xFFFF0000;
    SharedChecks::finish(*doc, {background}, background);
    doc->history().reset("Open");
    return doc;
}

const RasterLayer* audit154Bottom(const Document& doc) {
    if (doc.layers.empty() || !doc.layers.front() || doc.layers.front()->kind() != LayerKind::raster) return nullptr;
    return doc.layers.front()->as<RasterLayer>();
}

// Plays one step on the window; the error's text, empty when it played.
std::string audit154Play(const CheckWindow& window, const ActionStepPtr& step) {
    try {
        // The step goes in as it would be read from a recorded action, with its parameters as
        // JSON. Catching here lets the steps after a failed one still be tried and reported.
        QtCheckDriver::stepPlayed(window, step);
    } catch (...) {
        return friendly(std::current_exception());
    }
    return {};
}

// A table with two points a side, red changing fastest as in any .cube file. The first row turns
// black into white and the second turns full red into cyan, so each output is 1 minus its input,
// and values in between are inverted too.
const char* const audit154Cube = "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

// The caller has already made sure the window has a model. The steps build on each other: 40 x 80
// becomes 100 x 200, then 120 x 220, and the selection and the pixel read later are placed in that
// last size.
void audit154Steps(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* m = driver.model(window);
    Document& doc = m->doc();

    // Image Size with proportions kept, then Canvas Size about the centre.
    const std::string sizeError =
        audit154Play(window, ActionStep::make("imagesize", "Image Size", "",
                                          JSON::object({{"w", JSON::integer(100)},
                                                        {"h", JSON::integer(50)},
                                                        {"q", JSON::string("Bicubic")},
                                                        {"dpi", JSON::real(72.0)},
                                                        {"keep", JSON::boolean(true)}})));
    // The step records 100 x 50 but keeps proportions, so the width rules: 100 / 40 = 2.5 and 80 *
    // 2.5 = 200. A height of 50 would mean the recorded number was used as it stood.
    const bool sized = doc.width() == 100 && doc.height() == 200;
    const std::string canvasError =
        audit154Play(window, ActionStep::make("canvassize", "Canvas Size", "",
                                          JSON::object({{"x", JSON::integer(0)},
                                                        {"y", JSON::integer(0)},
                                                        {"w", JSON::integer(120)},
                                                        {"h", JSON::integer(220)},
                                                        {"ax", JSON::real(0.5)},
                                                        {"ay", JSON::real(0.5)}})));
    // Looked up after both steps, as either might have put another layer in place.
    const RasterLayer* bottom = audit154Bottom(doc);
    // Alpha is the top byte, so at least 0xFF000000 means opaque. The canvas grew by 20 each way,
    // and the centred anchor puts 10 on each side, which makes (10, 10) the picture's first pixel.
    const bool opaqueInside = bottom && bottom->pixels->get(10, 10) >= 0xFF000000u;
    // Below 0x01000000 the alpha is 0. Pixel (5, 5) lies in the new border; had the recorded x and
    // y of 0 placed the picture at the top left, it would be opaque.
    const bool clearBorder = !bottom || bottom->pixels->get(5, 5) < 0x01000000u;
    check(sizeError.empty() && canvasError.empty() && sized && doc.width() == 120 && doc.height() == 220 &&
              opaqueInside && clearBorder,
          "major 42: a recorded Image Size with proportions kept (100 wide) makes a tall picture 100 x 200; a "
          "recorded Canvas Size is placed by its anchor (centred) (sized " +
              value(sized) + ", canvas " + std::to_string(doc.width()) + " x " + std::to_string(doc.height()) +
              audit154WithError(sizeError) + audit154WithError(canvasError) + ")");

    // Expand by its recorded number, without its dialog.
    doc.selection = Select::rect(doc.width(), doc.height(), RectI(50, 50, 20, 20));
    // A running count of the number dialogs asked. If it is the same after the step, none was
    // shown.
    const int64_t asked = NumberDialog::asked;
    const std::string expandError = audit154Play(
        window, ActionStep::make("menu", "Expand", "Select/Modify/Expand",
                             JSON::object({{"numbers", JSON::array({JSON::real(5.0)})}})));
    // Expanding by 5 adds to both sides, so 20 becomes 20 + 5 + 5 = 30. The square starts at 50,
    // far enough from the edges that none of the growth is cut off.
    const RectI bounds = doc.selection ? doc.selection->bounds() : RectI();
    check(expandError.empty() && bounds.w == 30 && bounds.h == 30 && NumberDialog::asked == asked,
          "major 43: a recorded Select > Modify > Expand plays back by 5 px without showing its dialog (" +
              std::to_string(bounds.w) + " x " + std::to_string(bounds.h) + audit154WithError(expandError) + ")");

    // Color Lookup with the table the step carries.
    doc.selection = nullptr;
    doc.invalidateAll();
    // Looks the layer up on each call, so it reads the right one after the step too. Pixel (60,
    // 60) is inside the blue picture, clear of the border and of the red corner. With no layer
    // both readings are 0, and the check fails.
    const auto pixel = [&doc] {
        const RasterLayer* layer = audit154Bottom(doc);
        return layer ? layer->pixels->get(60, 60) : 0u;
    };
    const uint32_t before = pixel();
    const std::string lookupError =
        audit154Play(window, ActionStep::make("adjust", "Color Lookup", "",
                                          JSON::object({{"kind", JSON::string("colorlookup")},
                                                        {"cube", JSON::string(audit154Cube)}})));
    const uint32_t after = pixel();
    // An 8-bit value v inverted is 255 - v, which flips all its bits, so before and after must
    // differ in every colour bit: 0x336699 becomes 0xCC9966, and the two combine to 0xFFFFFF.
    // Alpha is masked out.
    check(lookupError.empty() && ((before ^ after) & 0x00FFFFFFu) == 0x00FFFFFFu &&
              doc.history().undoTitle() == "Color Lookup",
          "major 44: a recorded Color Lookup with a loaded table plays it back (the colour inverted), not nothing (" +
              (lookupError.empty() ? hex8(before) + " became " + hex8(after) : lookupError) + ")");
}

} // namespace

void audit154(CheckDriver& driver) {
    section("Third audit: majors 39-45, Batch and Actions (" + VintorFile::appName + " 1.53)");
    // Made before anything is changed, so leaving the function at any point below puts the store
    // and the sets back.
    Audit154Kept kept;
    ActionStore::testPath = out / "actions 154.json";

    // The Batch window: another set chosen, then Cancel.
    ActionLibrary& library = ActionLibrary::shared();
    // Both are kept before the library gets the check's two sets. From here on the destructor has
    // sets to restore.
    kept.sets = library.sets();
    kept.chosen = library.chosen();
    ActionRecorder::shared().recordingInto = nullptr;
    // The two sets share no action name and differ in length, so a list left over from the first,
    // or one only added to, cannot be taken for the second.
    library.sets() = {audit154Set("Set One", {"One", "Two"}), audit154Set("Set Two", {"Three", "Four", "Five"})};
    library.choose(std::monostate{});
    // Declared outside the scope below because the answerer writes into it by reference and it is
    // read after the answerer has gone.
    Audit154Answer answer;
    {
        // Gone with the scope, so an answer the window never waited for never comes.
        const DialogAnswer answerer([] { return static_cast<QWidget*>(Batch::dialog.data()); },
                                    [&answer](QWidget* dialog) { audit154Answer(dialog, answer); });
        try {
            Batch::run(nullptr);
        } catch (const std::exception&) {
            // Nothing shown: the check below says so.
        }
        // Nothing to wait for: the window has been answered and closed; this runs what its end posted.
        runPosted();
    }
    // The user's own sets go back as soon as the window has closed. The batches below are handed
    // their action directly and do not need the library.
    kept.putBackSets();
    auto joined = [](const std::vector<std::string>& parts) {
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
        return text;
    };
    check(answer.shown && answer.listsFound &&
              answer.titles == std::vector<std::string>{"Three", "Four", "Five"} && answer.chosen == "Three",
          "major 39: choosing another Set in the Batch window fills the Action list again, the first chosen (shown " +
              value(answer.shown) + ", lists found " + value(answer.listsFound) + ", now " + joined(answer.titles) +
              ", chosen " + answer.chosen + ")");

    // Into its own folder, then with subfolders into a folder inside it.
    const fs::path folder = out / "audit3-batch";
    // With an error code these calls do not throw. A folder that could not be cleared or made
    // shows up in the counts instead.
    std::error_code ignored;
    // Leftovers of an earlier run would be taken for source pictures and raise both counts, so the
    // folder starts empty.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    for (const char* name : {"p1.png", "p2.png"}) {
        Bitmap32 black(20, 10);
        black.fill(0xFF000000);
        try {
            // A failed save is passed over here: the picture is then missing, and the first batch
            // does fewer than 2.
            ImageFiles::save(black, folder / name, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
        } catch (const std::exception&) {
        }
    }
    auto invert = audit154Action("Invert");
    invert->steps.push_back(ActionStep::make("menu", "Invert", "Image/Adjustments/Invert", std::nullopt));
    const Audit154Run same = audit154Batch(folder, false, folder, " out", invert);
    // The first batch leaves its two results beside p1 and p2, so this one finds 4 pictures. Its
    // own destination lies inside the source, and anything taken from there would raise the count
    // above 4.
    const Audit154Run inside = audit154Batch(folder, true, folder / "out", "", invert);
    // The check itself made only the outer folder, so finding "out" there shows that the batch
    // made it.
    check(same.result.done == 2 && same.result.failed == 0 && inside.result.done == 4 && inside.result.failed == 0 &&
              fs::is_directory(folder / "out", ignored),
          "majors 40 and 41: a batch into its own source folder works; with subfolders, a destination inside the "
          "source is left out of it, and made by the batch (same folder " +
              std::to_string(same.result.done) + " done, " + std::to_string(same.result.failed) +
              " failed; with subfolders " + std::to_string(inside.result.done) + " done, " +
              std::to_string(inside.result.failed) + " failed" + audit154WithError(same.error) +
              audit154WithError(inside.error) + ")");

    // A folder without pictures.
    const fs::path empty = out / "audit3-batch-empty";
    // Removed and made again, so the folder exists and holds nothing: what is tested is finding no
    // pictures, not a missing folder.
    fs::remove_all(empty, ignored);
    fs::create_directories(empty, ignored);
    const Audit154Run none = audit154Batch(empty, false, empty / "out", "", invert);
    // Finding nothing is no error: nothing is thrown and nothing is done, and the reason is left
    // in Batch::note.
    check(none.error.empty() && none.result.done == 0 && Batch::note &&
              Batch::note->find("No pictures") != std::string::npos,
          "major 40: a batch that finds no pictures says why (" +
              (Batch::note ? *Batch::note : std::string("said nothing")) + audit154WithError(none.error) + ")");

    // Recorded steps played on a picture.
    const CheckWindow window = driver.show(audit154Tall());
    if (!driver.model(window)) {
        check(false, "a picture to play the steps on opens");
        // Nothing has to be undone by hand here, as the kept object puts the store's path back on
        // the way out.
        return;
    }
    audit154Steps(driver, window);
    note("major 45 (Cancel in a batch's raw-file window stops the batch): needs that window cancelled by hand; not "
         "checked here");
    driver.close(window);
}

} // namespace vintor::SelfTest
