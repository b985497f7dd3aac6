// The third audit's minors 136 to 138: an actions file that cannot be read is
// never written over and a wrong-shaped or foreign one is handled gracefully;
// Batch makes a safe name of a suffix with "/" and ":", logs the PDF it passes
// over and shows the picture it began on again; moving between frames keeps
// Redo and a saved picture saved, records a waiting change in its own frame,
// and Align moves a layer in the shown frame only.

#include "VintorPicture/SelfTest/Audit170Check.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/SelfTest/ActionCheckParts.hpp"
#include "VintorPicture/SelfTest/PdfSvg151Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QApplication>
#include <QWidget>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The capability bits that let a thread read and write past the permission bits.
constexpr uint32_t audit170Overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

// Takes two powers away from the calling thread, so that a file's permission bits hold for it even
// when it runs as root. It leaves early, changing nothing, when the powers cannot be read or
// neither is in effect.
PermissionsObeyed::PermissionsObeyed() {
    // Version 3 of this interface spreads 64 capability bits over two records, so the array needs
    // two entries. The pid 0 stands for the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    if ((data[0].effective & audit170Overrides) == 0) return;
    // All six words are saved, the lower record first, each as effective, permitted, inheritable.
    // The destructor reads them back by position, so the order must stay the same in both.
    kept = {data[0].effective, data[0].permitted, data[0].inheritable,
            data[1].effective, data[1].permitted, data[1].inheritable};
    // Only the effective set loses the bits. They stay in the permitted set, without which the
    // destructor could not raise them again. With the mask 0x6, an effective 0xFF becomes 0xF9.
    data[0].effective &= ~audit170Overrides;
    // With the pid 0 only this thread changes.
    lowered = ::syscall(SYS_capset, &header, data) == 0;
}

// Must run on the thread that ran the constructor, since capset changes only the caller. It does
// nothing unless the powers were really lowered.
PermissionsObeyed::~PermissionsObeyed() {
    if (!lowered) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{{kept[0], kept[1], kept[2]}, {kept[3], kept[4], kept[5]}};
    // The power is still permitted, so taking it back cannot be refused.
    (void)::syscall(SYS_capset, &header, data);
}

namespace {

// Valid JSON of the wrong shape: a null list of steps, a null action and a null set. Loading
// should leave one set, "Mine", with one action that has no steps.
const char* const audit170WrongShaped = R"([{"Name":"Mine","Actions":[{"Name":"A","Steps":null},null]},null])";
const char* const audit170ForeignText = "not an actions file";

// What the area changes of the actions store, put back however it ends.
struct Audit170Kept {
    // The members take their values when the object is made, so it has to exist before any of
    // these settings is changed.
    std::optional<fs::path> testPath = ActionStore::testPath;
    bool unreadable = ActionStore::unreadable;
    // The Actions panel would otherwise tell of the check's own damaged file.
    ActionStore::Notices notices = ActionStore::notices();
    std::optional<std::string> timeline = Timeline::setting();

    Audit170Kept() = default;
    // A copy would put the settings back a second time, perhaps over newer values, so copying is
    // ruled out.
    Audit170Kept(const Audit170Kept&) = delete;
    Audit170Kept& operator=(const Audit170Kept&) = delete;
    ~Audit170Kept() {
        ActionStore::testPath = testPath;
        ActionStore::unreadable = unreadable;
        ActionStore::setNotices(notices);
        Timeline::setSetting(timeline);
    }
};

void audit170Write(const fs::path& file, const std::string& text) {
    // The stream is a temporary and closes at the end of the statement, so the whole text is in
    // the file before anything reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The file's text; empty when it cannot be read.
std::string audit170Read(const fs::path& file) {
    // A stream that did not open is at its end at once, so the two iterators are equal and the
    // text comes out empty without an exception.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string audit170Fixed(double v) { return fixedDecimals(v, 2); }

// Loads a wrong-shaped file, then the same file with no permissions, and then tries to save over
// it. The save must be held back by the failed load alone.
void audit170Unreadable() {
    const fs::path file = out / "actions-170.json";
    std::error_code ignored;
    fs::remove(file, ignored);
    audit170Write(file, audit170WrongShaped);
    const std::vector<ActionSetPtr> sets = ActionStore::load();
    // The size is tested before each element, so a store that drops too much or keeps a null fails
    // the check instead of crashing it.
    const bool whole = sets.size() == 1 && sets[0] && sets[0]->name == "Mine" && sets[0]->actions.size() == 1 &&
                       sets[0]->actions[0] && sets[0]->actions[0]->steps.empty();

    fs::permissions(file, fs::perms::none, ignored);
    {
        // Mode 0 keeps out whoever runs the check, root too.
        const PermissionsObeyed obeyed;
        (void)ActionStore::load();
    }
    const std::string state = ActionStore::unreadable ? "unreadable" : "read";
    // The permissions come back before the save. Otherwise the file system itself could refuse the
    // write, and the check would not show that the store held back.
    fs::permissions(file, fs::perms(0644), ignored);
    auto empty = std::make_shared<ActionSet>();
    empty->name = "Empty";
    empty->open = true;
    ActionStore::save({empty});
    // The set being saved is called "Empty", so "Mine" can only still be found if the old text was
    // left in place.
    const bool kept = audit170Read(file).find("Mine") != std::string::npos;
    check(whole && state == "unreadable" && kept,
          "minor 136: actions.json that cannot be read at start is never written over; a wrong-shaped one opens, "
          "made whole (made whole " +
              value(whole) + ", " + state + ", kept " + value(kept) + ")");
    // The next check expects a store that is not marked unreadable, so the mark must not carry
    // over.
    ActionStore::unreadable = false;
}

void audit170Foreign() {
    const fs::path file = out / "actions-170.json";
    const fs::path damaged = out / "actions-170.damaged";
    std::error_code ignored;
    // A damaged copy left by an earlier run would look like a success, so it goes first.
    fs::remove(damaged, ignored);
    audit170Write(file, audit170ForeignText);
    const std::vector<ActionSetPtr> sets = ActionStore::load();
    // The whole text is compared, so a copy that was cut short or changed does not count as kept
    // aside.
    const bool aside = audit170Read(damaged) == audit170ForeignText;
    std::string names;
    for (const ActionSetPtr& set : sets) names += (names.empty() ? "" : ", ") + (set ? set->name : std::string());
    const bool fresh = sets.size() == 1 && sets[0] && sets[0]->name == "My Actions" && sets[0]->actions.empty();
    check(fresh && aside && !ActionStore::unreadable,
          "minor 136 (a desktop check): a file that is not an actions file is kept aside as actions.damaged and the "
          "app starts with an empty set (" +
              names + ", kept aside " + value(aside) + ")");
    ActionStore::unreadable = false;
}

// The id comes from the document the layer is meant for. The caller still has to add the layer to
// that document's list.
std::shared_ptr<RasterLayer> audit170Layer(Document& doc, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    return layer;
}

// Closes a shown picture without a save question.
void audit170Shut(CheckDriver& driver, const CheckWindow& window) {
    // A window without a model has nothing to mark and is only closed.
    if (PictureWindowModel* m = driver.model(window)) m->doc().history().markSaved();
    driver.close(window);
}

// Runs a batch over a folder with one picture and one PDF while another picture is open, then
// looks at the files written, the log and the active window.
void audit170Batch(CheckDriver& driver) {
    const fs::path source = out / "batch170-in";
    const fs::path destination = out / "batch170-out";
    // Both folders start fresh, so output from an earlier run cannot pass for this one's.
    freshFolders({source, destination});
    Bitmap32 one(10, 10);
    one.fill(0xFF336699u);
    // Not written, the batch finds no picture: the check says so.
    savedPng(one, source / "one.png");
    audit170Write(source / "two.pdf", testPdf151());

    auto home = std::make_shared<Document>(40, 30, 72.0);
    home->name = "Home";
    auto background = audit170Layer(*home, "Background");
    home->layers.push_back(background);
    home->active = background;
    home->history().reset("New");
    const CheckWindow window = driver.show(home);
    PictureWindowModel* m = driver.model(window);
    if (!m) {
        check(false, "minor 137: a picture to begin the batch on opens");
        return;
    }

    // The action has no steps, so the batch only opens, renames and writes, and the check does not
    // depend on any command.
    auto nothing = std::make_shared<PictureAction>();
    nothing->name = "Nothing";
    nothing->open = false;
    // On Linux a "/" in a file name would point into another folder. The suffix has one "/" and
    // one ":" to see both replaced.
    const BatchOptions options = pngBatch(nothing, source, destination, "-a:b/c");
    BatchResult result;
    std::string error;
    // Whatever is thrown becomes text at the end of the check's message, so the picture is still
    // closed below.
    try {
        result = Batch::runBatch(options, m);
    } catch (...) {
        error = "; " + friendly(std::current_exception());
    }
    // The desktop's stacking order is not to be read; the active window is
    // the one in front of the user.
    const auto homeActive = [&window] {
        QWidget* shown = QtCheckDriver::widgets(window).window;
        return shown && QApplication::activeWindow() == shown;
    };
    // The window system reports activation some time after it is asked for, so events run until it
    // arrives or the limit passes. The state is then read once for the check.
    driver.spinUntil(5, homeActive);
    const bool back = homeActive();
    std::error_code ignored;
    // The picture's name is "one", and each of the two characters in "-a:b/c" turns into "_",
    // which gives one-a_b_c.png.
    const bool safe = fs::is_regular_file(destination / "one-a_b_c.png", ignored);
    const bool logged = audit170Read(destination / "Batch log.txt").find("two.pdf") != std::string::npos;
    // Exactly one file may count as done. A PDF that was also counted would make it two.
    check(result.done == 1 && safe && logged && back,
          "minor 137: Batch keeps the suffix to the file's name, says in its log that a PDF was passed over, and "
          "shows the picture it began on again (" +
              value(result.done) + " done, safe name " + value(safe) + ", log names the PDF " + value(logged) +
              ", back on its picture " + value(back) + error + ")");
    audit170Shut(driver, window);
}

// The picture of the frame checks: a white background and a 10 x 10 red
// ball at (10, 20), the ball active.
std::shared_ptr<Document> audit170FramesPicture() {
    auto doc = std::make_shared<Document>(100, 60, 72.0);
    doc->name = "Frames 2";
    auto background = audit170Layer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 100, 60), 0xFFFFFFFFu);
    auto ball = audit170Layer(*doc, "Ball");
    // The ball covers x 10 to 20 on a canvas 100 wide, so an alignment to the right edge moves it
    // by a distance that is easy to see.
    ball->pixels->fill(RectI(10, 20, 10, 10), 0xFFE5484Du);
    doc->layers = {background, ball};
    doc->active = ball;
    doc->history().reset("New");
    return doc;
}

// The first top-level layer named "Ball", if it is a raster layer.
std::shared_ptr<RasterLayer> audit170Ball(Document& doc) {
    // The first layer of that name decides: if it is not a raster layer the answer is null, and
    // later ones are not tried. Layers inside groups are not searched.
    for (const LayerPtr& layer : doc.layers)
        if (layer && layer->name == "Ball")
            return layer->kind() == LayerKind::raster ? std::static_pointer_cast<RasterLayer>(layer) : nullptr;
    return nullptr;
}

RectI audit170BallBounds(Document& doc) {
    const auto ball = audit170Ball(doc);
    return ball ? ball->pixels->bounds() : RectI::empty();
}

// Ball's opacity in the look a frame keeps for it; -1 when there is none.
double audit170LookOpacity(const Document& doc, size_t frame, int64_t id) {
    // With fewer than two frames there is no answer. That also keeps the index in range, as the
    // callers pass only 0 or 1. No opacity is -1, so the caller's comparison fails.
    if (!doc.animation || doc.animation->frames.size() < 2 || !doc.animation->frames[frame]) return -1;
    const auto& looks = doc.animation->frames[frame]->looks;
    const auto found = looks.find(id);
    return found == looks.end() ? -1 : found->second.opacity;
}

void audit170Frames(CheckDriver& driver) {
    const CheckWindow window = driver.show(audit170FramesPicture());
    PictureWindowModel* m = driver.model(window);
    if (!m || !m->timelineHost) {
        // Reported twice because the full run makes two checks, so the number of checks stays the
        // same when the picture does not open.
        check(false, "minor 138: a picture with frames opens");
        check(false, "minor 138: a picture with frames opens");
        audit170Shut(driver, window);
        return;
    }
    Document& doc = m->doc();
    History& history = doc.history();
    TimelinePanelHost& timeline = *m->timelineHost;

    timeline.createFrameAnimation();
    // A player that is running would change frames during the check, so it is stopped and the
    // panel told to refresh.
    if (TimelinePanel* panel = QtCheckDriver::widgets(window).timeline; panel && panel->stopPlayer()) panel->dirty();
    m->finishTool();
    if (doc.animation) {
        // The copy gives the second frame, recorded as a step of its own before the marks below.
        doc.animation->duplicate();
        m->commit("New Frame");
    }
    // Committing a step and undoing it leaves "Mark" as the one to redo. The picture is marked
    // saved only after that, so any change the switch of frames records would show in either
    // reading.
    m->commit("Mark");
    QtCheckDriver::undoStep(window);
    history.markSaved();
    timeline.selectFrame(0);
    const bool redoKept = history.redoTitle() == "Mark";
    const bool saved = !history.modified();

    timeline.selectFrame(1);
    // The ball is looked up again because undo and the change of frame may have put other layer
    // objects in the document. Clearing the picked layers leaves the active one alone to be
    // aligned.
    doc.active = audit170Ball(doc);
    doc.picked.clear();
    // Right edges: with nothing selected, the canvas's right edge.
    driver.perform(window, Cmd::alignMenu, 2);
    const RectI second = audit170BallBounds(doc);
    timeline.selectFrame(0);
    const RectI first = audit170BallBounds(doc);
    // The ball is 10 wide, so in frame 2 it should start at 90 and end at 100. In frame 1 it
    // should still start at 10.
    check(redoKept && saved && second.x + second.w == 100 && first.x == 10,
          "minor 138: looking at another frame keeps Redo and leaves a saved picture saved; Align moves a layer in "
          "the shown frame only (redo kept " +
              value(redoKept) + ", saved " + value(saved) + ", frame 2 at " + value(second.x) + ", frame 1 at " +
              value(first.x) + ")");

    timeline.selectFrame(1);
    if (const auto ball = audit170Ball(doc)) {
        ball->opacity = 0.5;
        doc.invalidateAll();
    }
    // The opacity is set directly on the layer and its step is left waiting. Changing frames on
    // the next line, with no wait between, is what puts the order to the test.
    m->commitSoon("Layer Opacity");
    timeline.selectFrame(0);
    const auto ball = audit170Ball(doc);
    // Without a ball the id is -1; both lookups and the shown value are then expected to miss, and
    // the check fails instead of following a null pointer.
    const int64_t id = ball ? ball->id : -1;
    const double two = audit170LookOpacity(doc, 1, id);
    const double one = audit170LookOpacity(doc, 0, id);
    const double shown = ball ? ball->opacity : -1;
    const std::string step = history.undoTitle();
    // Frame 2 must keep 0.5 while frame 1 and the layer now shown have 1. Were the step recorded
    // after the switch, the change could be lost or land in frame 1.
    check(step == "Layer Opacity" && std::abs(two - 0.5) < 0.01 && std::abs(one - 1) < 0.01 &&
              std::abs(shown - 1) < 0.01,
          "minor 138 (a desktop check): a change waiting to be recorded is recorded first, in the frame it was made "
          "in (step " +
              step + "; frame 2 " + audit170Fixed(two) + ", frame 1 " + audit170Fixed(one) + ", shown " +
              audit170Fixed(shown) + ")");

    note("minor 137 (the Batch window refusing a suffix with / or :) and 138 (Free Transform in every frame) need "
         "the dialog or a hand; not checked here");
    audit170Shut(driver, window);
}

} // namespace

void audit170(CheckDriver& driver) {
    section("Third audit: minors 136, 137, 138 (" + VintorFile::appName + " 1.69)");
    const Audit170Kept kept;
    // The store works on a scratch file during the first two checks, so the user's own actions are
    // not touched. The path goes back before the batch, and the kept object restores everything
    // again at the end, even after an exception.
    ActionStore::testPath = out / "actions-170.json";
    audit170Unreadable();
    audit170Foreign();
    ActionStore::testPath = kept.testPath;
    audit170Batch(driver);
    audit170Frames(driver);
}

} // namespace vintor::SelfTest
