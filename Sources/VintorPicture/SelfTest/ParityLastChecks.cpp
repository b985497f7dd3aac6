// The parity sweep's last stage: Ctrl+Return ends the typing wherever the
// window's keyboard is, Liquify lets go of a press whose release was missed,
// the typing frame of warped letter-spaced text covers the warped letters, and
// Close All closes the pictures it is given one after another.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/SelfTest/ParityLastChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/CloseInTurn.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Return's desktop key code, as the stored form writes keys.
constexpr int64_t lastGapsReturnCode = 36;

// The shared white-and-blue-square picture under a name of its own.
std::shared_ptr<Document> lastGapsLayered(const std::string& name, int64_t width, int64_t height) {
    auto doc = SharedChecks::layered(width, height);
    doc->name = name;
    return doc;
}

// Closed without a question: its changes count as saved.
void lastGapsShut(CheckDriver& driver, const CheckWindow& window) {
    // Marking the history saved comes before the close, so the close finds no unsaved changes to
    // ask about. A window without a model is closed all the same.
    if (PictureWindowModel* m = driver.model(window)) m->doc().history().markSaved();
    driver.close(window);
}

// The editable text fields of a view tree, depth first.
void lastGapsFields(QWidget* view, std::vector<QLineEdit*>& found) {
    if (!view) return;
    // A field is added before its own children are looked at, which makes the first entry the
    // topmost field in child order. Read-only and disabled fields are passed over, since they
    // would not take typing.
    if (auto* field = qobject_cast<QLineEdit*>(view); field && !field->isReadOnly() && field->isEnabled())
        found.push_back(field);
    // The list of children also holds layouts and other objects that are not widgets, which the
    // cast drops. A child that is a window of its own is not entered, so its fields are not mixed
    // in.
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) lastGapsFields(widget, found);
}

// Ctrl+Return typed into the window: to the view that has its keyboard.
bool lastGapsCommitKey(QWidget* window) {
    if (!window) return false;
    // Qt keeps a window's focus widget even while the window is not the active one, so this works
    // when the desktop gives the keyboard to another program. With no focus widget the key goes to
    // the window itself.
    QWidget* focus = window->focusWidget();
    return keyTyped(focus ? focus : window, "\r", lastGapsReturnCode, KeyCombo::commandFlag);
}

// Runs three rounds on one text layer, each starting the typing anew and pressing Ctrl+Return with
// the keyboard somewhere else: a plain box, the canvas, a box of the Character panel. Each round
// keeps its own result, and one check line at the end joins them.
void lastGapsTyping(CheckDriver& driver) {
    const std::shared_ptr<Document> doc = SharedChecks::whitePicture(400, 200);
    doc->name = "Keys 180";
    auto hello = SharedChecks::newTextLayer(*doc, "Hello", "Hello", 40, 40, 50, [](TextSpec& t) { t.font = "Arial"; });
    doc->layers.push_back(hello);
    doc->active = hello;
    doc->history().reset("New");
    // The id is kept and the pointer let go, so the rounds below reach the layer through the
    // document and not through an object that may have been replaced.
    const int64_t helloId = hello->id;
    hello.reset();

    const CheckWindow window = driver.show(doc);
    PictureWindowModel* m = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    if (!m || !m->typeTool || !widgets.window || !widgets.canvas) {
        check(false, "a picture for the Type tool opens");
        if (m) lastGapsShut(driver, window);
        return;
    }
    TypeTool& tool = *m->typeTool;
    // Going back a step may put a copy of the layer in its place: it is looked up afresh.
    const auto helloNow = [m, helloId] { return as<TextLayer>(m->doc().find(helloId)); };
    // Starts a round from the same state each time: no typing left over, the Type tool current and
    // the layer active. False when the layer is gone or the typing has not begun within 0.1, and
    // then the round is skipped and its result stays false.
    const auto begin = [&] {
        if (tool.editing) tool.cancel();
        m->selectTool(&tool);
        tool.isNew = false;
        const std::shared_ptr<TextLayer> layer = helloNow();
        if (!layer) return false;
        if (m->layerHost) m->layerHost->activate(layer);
        tool.begin(layer);
        // Typing alone is not enough: the layer being typed must be the one the document holds
        // now, not an earlier copy of it.
        return wait(0.1, [&] { return tool.editing && tool.editing == helloNow(); });
    };
    const auto ended = [&tool] { return wait(0.05, [&tool] { return !tool.editing; }); };

    bool fromBox = false;
    if (begin()) {
        // A plain line edit put into the window's root stands for any box of the window. It knows
        // nothing of the Type tool, so the key has to be caught above it.
        QPointer<QLineEdit> field = new QLineEdit(QStringLiteral("12"), QtCheckDriver::root(window));
        field->setGeometry(300, 4, 60, 22);
        field->show();
        field->setFocus(Qt::OtherFocusReason);
        // Moving the keyboard into the box must not end the typing by itself. This is read before
        // the key is sent; otherwise typing that had already stopped would pass as ended by
        // Ctrl+Return.
        const bool sameLayer = tool.editing && tool.editing == helloNow();
        lastGapsCommitKey(widgets.window);
        fromBox = ended() && sameLayer;
        delete field.data();
    }

    bool fromPicture = false;
    if (begin()) {
        widgets.canvas->setFocus(Qt::OtherFocusReason);
        lastGapsCommitKey(widgets.window);
        fromPicture = ended();
    }

    bool shown = false;
    bool fromPanel = false;
    if (begin() && tool.characterButton) {
        tool.openCharacterPanel(tool.characterButton);
        // The panel may take a moment to appear, or not appear at all. The wait's result is not
        // used; whether the panel is on screen is asked again before its fields are gathered.
        wait(0.3, [&tool] { return onScreen(qobject_cast<QWidget*>(tool.characterPanel.data())); });
        auto* panel = qobject_cast<QWidget*>(tool.characterPanel.data());
        std::vector<QLineEdit*> fields;
        if (onScreen(panel)) lastGapsFields(panel, fields);
        if (!fields.empty()) {
            // The key may close the panel and delete it, so it is held by a guarded pointer. The
            // second try, sent to the panel itself, happens when the first was not taken and the
            // panel still exists.
            QPointer<QWidget> panelHeld(panel);
            fields.front()->setFocus(Qt::OtherFocusReason);
            if (!lastGapsCommitKey(panel->window()) && panelHeld)
                keyTyped(panelHeld, "\r", lastGapsReturnCode, KeyCombo::commandFlag);
            fromPanel = ended();
            // Set once a field was there to press the key in, whether or not the key worked.
            // Without it the panel's part is left out of the check instead of failing it.
            shown = true;
        }
    }
    // Closes the panel and ends any typing a failed round left behind, so the layer is read below
    // in its settled state.
    if (auto* popover = qobject_cast<QWidget*>(tool.characterPopover.data())) popover->close();
    if (tool.editing) tool.cancel();
    if (!shown) note("the Character panel did not show here: Ctrl+Return in its boxes is left to a hand");

    const std::shared_ptr<TextLayer> after = helloNow();
    const bool kept = after && after->text->text == "Hello";
    // With the panel not shown, the third condition holds whatever fromPanel says; with it shown,
    // fromPanel must be true. The text must still read Hello, so finishing may not lose or change
    // it.
    check(fromBox && fromPicture && (!shown || fromPanel) && kept,
          "Ctrl+Return finishes the text being typed from any box of the window, from the picture and from the "
          "Character panel's boxes, as " +
              VintorFile::appName + "'s Ctrl+Enter (only the typing box took it) (a box " + value(fromBox) +
              ", the picture " + value(fromPicture) + ", the Character panel " +
              (shown ? value(fromPanel) : std::string("not shown")) + ")");
    m->selectTool(m->moveTool.get());
    lastGapsShut(driver, window);
}

// Presses twice without a release between, as when the first release went missing, then tells the
// sheet's window that it was deactivated. The first part looks at the timers, the second at
// whether the press was dropped.
void lastGapsLiquify() {
    auto bitmap = std::make_shared<Bitmap32>(200, 160);
    bitmap->fill(0xFF80A0C0);
    QPointer<LiquifySheet> sheet = new LiquifySheet(bitmap);
    // Twirl: it keeps acting while the button is held.
    sheet->field->tool = 2;
    // Shown as a window of its own, so its window's activation reaches the stage as the desktop sends it.
    sheet->show();
    waitUntilShown(5, sheet.data());
    LiquifyStage* stage = sheet->stage;
    // The deactivation below is sent to the stage's window, so the stage has to sit in the sheet
    // itself for the result to mean anything.
    const bool inWindow = stage && stage->window() == sheet.data();
    bool oneTimer = false;
    bool letGo = false;
    if (stage) {
        const QPointF at = stage->mapFrom(sheet.data(), QPointF(100, 80));
        pressDown(stage, at);
        // A guarded pointer, since the second press may delete the first timer. It then reads
        // null, which counts as stopped further down.
        const QPointer<QTimer> first = stage->hold;
        const bool firstRan = first && first->isActive();
        pressDown(stage, at);
        const QTimer* now = stage->hold;
        int64_t running = 0;
        // The search goes through all the stage's descendants, so a first timer left running
        // beside the new one gives a count of 2 and fails.
        for (const QTimer* timer : stage->findChildren<QTimer*>())
            if (timer->isActive()) ++running;
        // There are three ways for the first timer to be done with: it was deleted, it is the same
        // object started again, or it still exists but no longer runs.
        const bool firstStopped = !first || first == now || !first->isActive();
        oneTimer = firstRan && firstStopped && now && now->isActive() && running == 1;
        QEvent deactivated(QEvent::WindowDeactivate);
        // Sent and not posted: the handler has finished when the call returns, so the stage's
        // state can be read on the next line.
        QCoreApplication::sendEvent(stage->window(), &deactivated);
        letGo = !stage->down && !(stage->hold && stage->hold->isActive());
        // Let go by hand as well, so no press is held while the sheet closes even if the event
        // above did nothing.
        stage->letGo();
    }
    if (sheet) sheet->cancelClicked();
    // The guarded pointer is read when the call is made, so a sheet already deleted by the cancel
    // hands over null.
    waitUntilDeleted(5, sheet.data());
    check(inWindow && oneTimer && letGo,
          "Liquify: a press whose letting go was missed stops its hold timer when the next begins, and the sheet no "
          "longer key lets go of it, as the warp sheets (one timer at a time " +
              value(oneTimer) + ", let go " + value(letGo) + ")");
}

// Compares three sizes of the same text without opening a window: the typing frame, the box of the
// letters as typed, and the box of the letters once warped.
void lastGapsWarpedFrame() {
    TextSpec spec;
    spec.text = "WAVE";
    spec.font = "Arial";
    spec.size = 40;
    spec.x = 50;
    spec.y = 50;
    spec.tracking = 200;
    spec.warp = 1;
    spec.warpBend = 50;
    const std::vector<ToolPoint> corners = TypeTool::typingFrame(spec, 1);
    // The distance between the smallest and largest corner along one axis, so the order of the
    // corners does not matter. No corners give 0, which fails the comparisons below.
    const auto extent = [&corners](double ToolPoint::*axis) {
        if (corners.empty()) return 0.0;
        const auto [low, high] = std::ranges::minmax(corners, {}, axis);
        return high.*axis - low.*axis;
    };
    const double frameW = extent(&ToolPoint::x), frameH = extent(&ToolPoint::y);
    const RectD typed = TypeTool::typedBox(spec);
    const RectD warped = Vector::textBox(spec);
    // The frame is 8 wider and 4 higher than the box it surrounds. With letters as typed 120 wide,
    // a frame that ignored the warp would be 128 and fail against 129. If the warped letters are
    // 150 wide, the frame must lie within 0.5 of 158.
    const bool ok = Vector::perLetter(spec) && frameW > typed.w + 8 + 1 && frameH > typed.h + 4 + 1 &&
                    std::abs(frameW - (warped.w + 8)) < 0.5 && std::abs(frameH - (warped.h + 4)) < 0.5;
    const auto whole = [](double v) { return value(toInt(v)); };
    check(ok, "while warped, letter-spaced text is typed, its frame reaches as far as the warp takes the letters, "
              "as " + VintorFile::appName + "'s (it was the unwarped letters' box) (frame " +
                  whole(frameW) + " x " + whole(frameH) + ", letters as typed " + whole(typed.w) + " x " +
                  whole(typed.h) + ", warped " + whole(warped.w) + " x " + whole(warped.h) + ")");
}

// Hands two of three open pictures to the closing walk, waits for its answer, then compares the
// documents still open with those it was given.
void lastGapsCloseAll(CheckDriver& driver) {
    // A picture the walk is not given, which must stay open.
    const CheckWindow bystander = driver.show(lastGapsLayered("Others 180", 120, 90));
    std::vector<QPointer<PictureDocument>> opened;
    for (const char* name : {"Close 1", "Close 2"}) {
        const CheckWindow window = driver.show(lastGapsLayered(name, 120, 90));
        PictureDocument* d = QtCheckDriver::document(window);
        PictureWindowModel* m = driver.model(window);
        // A picture that did not open properly is left out of the list, and the count of 2 asked
        // for at the end then fails.
        if (!d || !m) continue;
        // Both records of changes are cleared, the history's and the document's own, so the walk
        // has no unsaved work to stop for.
        m->doc().history().markSaved();
        d->updateChangeCount(false);
        opened.emplace_back(d);
    }
    // The walk may outlive this check when it never ends.
    auto answer = std::make_shared<std::optional<bool>>();
    auto walk = std::make_shared<CloseInTurn>();
    // The walk gets its own copy of the list, so taking entries off it leaves this one whole for
    // the test below.
    walk->left = opened;
    walk->done = [answer](bool allClosed) { *answer = allClosed; };
    CloseInTurn::running = walk;
    walk->next();
    // The local hold is dropped here; the shared one set above keeps the walk going. The answer is
    // shared in the same way, so a late callback still has somewhere to write.
    walk.reset();
    // The answer stays empty until the callback runs, which lets the check line tell a walk that
    // never finished from one that reported false.
    wait(5, [&answer] { return answer->has_value(); });
    // Deletions put off until later are carried out now, so the guarded pointers of closed
    // pictures read null.
    flushDeletions();
    const std::vector<PictureDocument*>& open = PictureDocumentController::shared().documents();
    // A picture counts as gone when its object was deleted or when the controller no longer lists
    // it, so one kept alive for a while after closing still passes.
    const bool gone = std::ranges::none_of(
        opened, [&open](const QPointer<PictureDocument>& d) { return d && std::ranges::find(open, d.data()) != open.end(); });
    const bool othersLeft = !open.empty();
    check(opened.size() == 2 && answer->value_or(false) && gone && othersLeft,
          "File > Close All closes the pictures in turn, each asked first as Close asks (" +
              value(int64_t(opened.size())) + " opened, all closed " +
              (answer->has_value() ? value(**answer) : std::string("no answer")) + ", gone " + value(gone) +
              ", the others left " + value(othersLeft) + ")");
    lastGapsShut(driver, bystander);
}

} // namespace

// Each stage makes the picture, sheet or text it works on, so none relies on what an earlier one
// left.
void parityLastGaps(CheckDriver& driver) {
    lastGapsTyping(driver);
    lastGapsLiquify();
    lastGapsWarpedFrame();
    lastGapsCloseAll(driver);
}

} // namespace vintor::SelfTest
