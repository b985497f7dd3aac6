// Content-Aware Scale's dialog and the two warp sheets on this desktop over
// the shared code: the dialog's Cancel and OK, the Puppet Warp sheet's stage,
// pins and count, the Perspective Warp sheet's switch, buttons and plane, and
// sessions ended from outside their sheet.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ContentAwareScaleDialog.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide197Parts {

using Point197 = std::pair<double, double>;

// The channels run from 0 to 1 when read, so -1 marks a colour that could not be read. A test for
// a dark colour must also ask for 0 or more, or an unread point would pass as black.
struct Colour197 {
    double r = -1, g = -1, b = -1;
};

// The colour a view shows at one of its points, as drawn now; -1 each when
// it cannot be read.
Colour197 colour197(QWidget* view, QPointF at) {
    // A view without a size is refused here, because its width and height are divisors below.
    if (!view || view->width() <= 0 || view->height() <= 0) return {};
    const QImage image = view->grab().toImage();
    if (image.isNull()) return {};
    // The grabbed image can hold more pixels than the view has units on a scaled display. With a
    // view 400 wide and an image 800 wide, the point at 100 is read from pixel 200.
    const int x = int(at.x() * double(image.width()) / double(view->width()));
    const int y = int(at.y() * double(image.height()) / double(view->height()));
    // A point outside the image counts as unread instead of being moved to the nearest edge.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return {};
    const QColor c = image.pixelColor(x, y).toRgb();
    return {c.redF(), c.greenF(), c.blueF()};
}

// Matches the whole text and gives the first label found. The caller may keep the pointer and go
// on reading the label after its text has changed.
QLabel* label197(QWidget* side, const QString& text) {
    if (!side) return nullptr;
    for (QLabel* l : viewsOf<QLabel>(side))
        if (l->text() == text) return l;
    return nullptr;
}

bool labelStarting197(QWidget* side, const QString& start) {
    if (!side) return false;
    for (QLabel* l : viewsOf<QLabel>(side))
        if (l->text().startsWith(start)) return true;
    return false;
}

// The buttons come in the order in which the side holds them, not in the order of the titles, so
// callers that want a certain one compare its text.
std::vector<QPushButton*> buttons197(QWidget* side, const std::vector<QString>& titles) {
    std::vector<QPushButton*> found;
    if (!side) return found;
    for (QPushButton* b : viewsOf<QPushButton>(side))
        if (std::find(titles.begin(), titles.end(), b->text()) != titles.end()) found.push_back(b);
    return found;
}

// Writes the parts of a check in order, such as "[true, false]", so that the report shows which
// part failed.
std::string list197(const std::vector<bool>& results) {
    std::string text = "[";
    for (size_t i = 0; i < results.size(); ++i) text += std::string(i ? ", " : "") + (results[i] ? "true" : "false");
    return text + "]";
}

// Positions are computed doubles, so they are compared within a hundredth and not for equality.
bool near197(double a, double b) { return std::abs(a - b) <= 0.01; }

// Upright: point 0 over point 3 and 1 over 2, 0 level with 1 and 2 with 3.
bool upright197(const std::vector<Point197>& q) {
    // The corners run top left, top right, bottom right, bottom left. With the first two at (100,
    // 100) and (300, 60) the top edge is not level, as 100 and 60 differ, and the answer is false.
    return q.size() >= 4 && near197(q[0].first, q[3].first) && near197(q[1].first, q[2].first) &&
           near197(q[0].second, q[1].second) && near197(q[2].second, q[3].second);
}

// A missing model counts as no steps, so callers can compare counts without testing the pointer
// first.
int64_t steps197(PictureWindowModel* m) { return m ? int64_t(m->doc().history().stateList().size()) : 0; }

std::string undoTitle197(PictureWindowModel* m) { return m ? m->doc().history().undoTitle() : std::string(); }

std::shared_ptr<Bitmap32> render197(PictureWindowModel* m) {
    if (!m) return nullptr;
    Document& d = m->doc();
    return Compositor::render(d.layers, d.canvas());
}

// Whether the window still carries a warp sheet's hooks.
bool hooked197(const CheckWindow& w) {
    // Each hook is reached through a pointer to a function that may itself be empty, so the
    // pointer is tested first and then what it holds.
    const QtCheckDriver::WarpPin* pin = QtCheckDriver::puppetPin(w);
    const QtCheckDriver::WarpPlane* set = QtCheckDriver::perspectiveSet(w);
    const QtCheckDriver::WarpLevel* level = QtCheckDriver::perspectiveAuto(w);
    return (pin && *pin) || (set && *set) || (level && *level);
}

// A sheet is gone only when three things agree: no current warp sheet, nothing attached to the
// window, and no hook left on it. Waits use this, so a sheet that closes but leaves a hook behind
// runs into the time limit.
bool noSheet197(const CheckWindow& w) {
    return !WarpSheet::current && !attachedSheet(QtCheckDriver::widgets(w).window) && !hooked197(w);
}

// A warp command run and its sheet waited for.
void openWarp197(const CheckWindow& w, CommandId command) {
    QtCheckDriver::run(w, command);
    // The wait may run out with no sheet, so callers test WarpSheet::current themselves.
    wait(5, [] { return bool(WarpSheet::current); });
}

void scale197(CheckDriver& driver) {
    Bitmap32 picture(200, 100);
    // Fills the picture with grey checks, 5 wide and 7 high, so there is detail everywhere for the
    // scaling to work on.
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 200; ++x) picture(x, y) = (y / 7 + x / 5) % 2 ? 0xFFC0C0C0u : 0xFF404040u;
    // A red block covers x 30 to 59 and y 30 to 69, 30 by 40 pixels; its width is measured again
    // after the scaling.
    for (int64_t y = 30; y <= 69; ++y)
        for (int64_t x = 30; x <= 59; ++x) picture(x, y) = 0xFFD02020u;
    const CheckWindow w = driver.show(SharedChecks::oneLayer197("Scale dialog 197", picture));
    PictureWindowModel* m = driver.model(w);
    if (!m) {
        check(false, "a picture for Content-Aware Scale's dialog opens");
        return;
    }
    const std::shared_ptr<Bitmap32> before = render197(m);
    // The selection covers exactly the red block. It is made before the steps are counted, so a
    // step it may record is not taken for one of the dialog's.
    m->setSelection(Select::rect(200, 100, RectI{30, 30, 30, 40}), "Rectangular Marquee");
    // The prepare hook is shared by the whole program. It is kept here and put back later, because
    // the ones set below refer to variables of this function.
    const auto keptPrepare = UIAnswers::prepared<ContentAwareScaleDialog::Prepare>();

    // Cancel, pressed in the dialog as it is about to show.
    bool cancelSeen = false;
    UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = [&cancelSeen](ContentAwareScaleDialog::Form& form) {
        // The form is cancelled only while the dialog exists, so cancelSeen proves that a dialog
        // really came up.
        if (!ContentAwareScaleDialog::shown) return;
        cancelSeen = true;
        form.cancel();
    };
    const int64_t stepsBefore = steps197(m);
    QtCheckDriver::run(w, Cmd::contentAwareScaleMenu);
    wait(5, [] { return BusySheet::running == 0 && !ContentAwareScaleDialog::shown; });
    // An unchanged count of steps shows that Cancel recorded nothing, and cancelSeen keeps a
    // command that never opened its dialog from passing.
    const bool cancelled = cancelSeen && steps197(m) == stepsBefore && BusySheet::running == 0 &&
                           !ContentAwareScaleDialog::shown;

    // OK with a width of 150, after reading what the dialog starts from.
    std::string message;
    std::vector<int64_t> starts;
    bool protect = false;
    UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = [&](ContentAwareScaleDialog::Form& form) {
        QDialog* dialog = ContentAwareScaleDialog::shown;
        if (!dialog) return;
        message = dialog->windowTitle().toStdString();
        const std::vector<ParamRow*> rows = viewsOf<ParamRow>(dialog);
        // The starting values are rounded to whole pixels and read before the width is changed;
        // the expected pair is 200 and 100, the size of the layer.
        for (const ParamRow* row : rows) starts.push_back(int64_t(std::lround(row->value)));
        for (const QCheckBox* box : viewsOf<QCheckBox>(dialog))
            if (box->text() == "Protect what is selected" && box->isChecked()) protect = true;
        if (!rows.empty()) {
            // Only the first row, the width, is changed, so the height must still be 100 after OK.
            rows.front()->value = 150;
            rows.front()->showValue();
        }
        form.ok();
    };
    QtCheckDriver::run(w, Cmd::contentAwareScaleMenu);
    // An idle window alone is not enough, as the work may not have begun yet; the wait also asks
    // for a new step.
    wait(30, [&] { return BusySheet::running == 0 && !driver.busy(w) && steps197(m) > stepsBefore; });
    // Put back once the second run is over, before the variables that the hook refers to go out of
    // scope.
    UIAnswers::prepared<ContentAwareScaleDialog::Prepare>() = keptPrepare;

    // Stays empty when the active layer is not a raster layer, and then the comparison with 150 by
    // 100 fails.
    RectI bounds{0, 0, 0, 0};
    int64_t block = 0;
    if (const auto* layer = as<RasterLayer>(m->doc().active.get())) {
        bounds = layer->pixels->bounds();
        for (int64_t x = 0; x < 200; ++x) {
            // Row 50 runs through the block. Its red is 208 and its green 32, so it counts; the
            // light grey has 192 in both and fails on green, the dark grey has 64 and fails on
            // red. An unscaled block gives 30.
            const uint32_t p = layer->pixels->get(x, 50);
            if (Px::r(p) > 180 && Px::g(p) < 70) ++block;
        }
    }
    const std::string step = undoTitle197(m);
    std::string startText = "[";
    for (size_t i = 0; i < starts.size(); ++i) startText += (i ? ", " : "") + std::to_string(starts[i]);
    startText += "]";
    check(cancelled && message == "Content-Aware Scale" && starts == std::vector<int64_t>{200, 100} && protect &&
              bounds.x == 0 && bounds.w == 150 && bounds.h == 100 && block == 30 && step == "Content-Aware Scale" &&
              steps197(m) == stepsBefore + 1,
          "Edit > Content-Aware Scale… asks in this desktop's own dialog (ContentAwareScaleDialog): Cancel changes "
          "nothing; Width and Height start at the layer's contents' size and Protect what is selected is ticked; OK "
          "with a width of 150 scales the layer, the selected block kept whole, as one step (" +
              startText + ", " + std::to_string(bounds.w) + " × " + std::to_string(bounds.h) + ", block " +
              std::to_string(block) + " of 30 wide, step " + step + ")");
    QtCheckDriver::undoStep(w);
    const std::shared_ptr<Bitmap32> after = render197(m);
    // Undo is judged on the pixels, against the render taken before the selection was made.
    check(before && after && flatEqual(*before, *after), "Undo puts the layer back as it was");
    driver.close(w);
}

void puppet197(CheckDriver& driver) {
    Bitmap32 picture(400, 300);
    picture.fill(0xFFFFFFFFu);
    // A dark bar, x 190 to 209 and y 40 to 259, stands on white. The pins below go in along its
    // middle, at x 200.
    for (int64_t y = 40; y <= 259; ++y)
        for (int64_t x = 190; x <= 209; ++x) picture(x, y) = 0xFF000000u;
    const CheckWindow w = driver.show(SharedChecks::oneLayer197("Puppet sheet 197", picture));
    PictureWindowModel* m = driver.model(w);
    if (!m) {
        check(false, "a picture for Puppet Warp's sheet opens");
        return;
    }
    QWidget* window = QtCheckDriver::widgets(w).window;
    openWarp197(w, Cmd::puppetWarp);
    WarpSheet* sheet = WarpSheet::current;
    // The open session is held weakly by the program, so it is locked here, and the cast also
    // makes sure that it is a puppet session.
    auto session = std::dynamic_pointer_cast<PuppetWarpSession>(WarpSession::open.lock());
    if (!sheet || !session) {
        if (sheet) sheet->cancel();
        check(false, "Puppet Warp's sheet opens on a shared session");
    } else {
        // The layout is worked out now and the stage drawn, since the clicks and colour readings
        // below need a stage with its real size.
        if (QLayout* layout = sheet->layout()) layout->activate();
        waitUntilDrawn(5, sheet->stage);
        WarpStage* stage = sheet->stage;
        QWidget* side = sheet->sideView;
        // The label is found by its first text and the pointer is kept, so the later counts are
        // read from the same label as it changes.
        QLabel* count = label197(side, "No pins yet");
        const auto countIs = [&count](const char* text) { return count && count->text() == text; };
        QtCheckDriver::WarpPin* pin = QtCheckDriver::puppetPin(w);
        const bool shown = attachedSheet(window) == sheet && stage->picture == session->preview && count &&
                           pin && *pin && stage->width() > 100 &&
                           labelStarting197(side, "Click to stick pins into the picture");

        stage->down(QPointF(200, 50), Qt::NoModifier);
        stage->up();
        // The second press is left without a release, so that this pin is still held while the
        // colours are read.
        stage->down(QPointF(200, 150), Qt::NoModifier);
        // Copied now, because releasing sets it back to -1. Pins are numbered from 0, so the
        // second one is 1.
        const int64_t held = session->held;
        stage->repaint();
        const Colour197 heldPin = colour197(stage, stage->toView(QPointF(200, 150)));
        const Colour197 otherPin = colour197(stage, stage->toView(QPointF(200, 50)));
        const bool heldOne = held == 1;
        // The held pin must look blue and the other dark. The last test, 0 or more, rules out a
        // point that could not be read.
        const bool blue = heldPin.b > 0.8 && heldPin.r < 0.6 && otherPin.r < 0.2 && otherPin.g < 0.2 &&
                          otherPin.b < 0.2 && otherPin.r >= 0;

        // Only the second pin moves, from x 200 to 230, and after the release no pin is held.
        stage->dragged(QPointF(230, 150));
        stage->up();
        const bool drag = session->to.size() == 2 && near197(session->to[1].first, 230) && session->held == -1 &&
                          stage->picture == session->preview && countIs("2 pins");

        // With Alt the press on the first pin takes it out, so one pin is left and the count
        // changes to the singular.
        stage->down(QPointF(200, 50), Qt::AltModifier);
        const bool option = session->to.size() == 1 && countIs("1 pin");

        const std::vector<QPushButton*> removeAll = buttons197(side, {"Remove All Pins"});
        if (!removeAll.empty()) removeAll.front()->click();
        const bool remove = session->to.empty() && countIs("No pins yet");

        check(shown && heldOne && blue && drag && option && remove,
              "Puppet Warp's sheet shows the shared session: its preview on the stage, the pins drawn (the held one "
              "blue), the count beside it; the stage's click, drag and Alt-click and Remove All Pins drive the "
              "session (" +
                  list197({shown, heldOne, blue, drag, option, remove}) + ")");

        // The hook is used on a session that Remove All Pins has emptied. The first pair of points
        // is equal and the second lies 40 apart, which gives OK a warp to apply.
        if (pin && *pin) (*pin)({200, 50}, {200, 50});
        if (pin && *pin) (*pin)({200, 150}, {240, 150});
        const bool pins = session->to.size() == 2 && countIs("2 pins");
        // Counted after the pins are in, so the one further step expected is the one that OK
        // makes.
        const int64_t stepsBefore = steps197(m);
        sheet->ok();
        wait(5, [&w] { return noSheet197(w); });
        // The session is still held by the local variable here, so an empty WarpSession::open
        // means that ending the session cleared it, not merely that the object was destroyed.
        const bool closed = noSheet197(w) && !WarpSession::open.lock();
        const std::string step = undoTitle197(m);
        check(pins && closed && step == "Puppet Warp" && steps197(m) == stepsBefore + 1,
              "the older checks' word (puppetPin) adds pins to the session while the sheet is open; the sheet's OK "
              "warps the layer as one step, closes the sheet and ends the session (" +
                  list197({pins, closed}) + ", step " + step + ")");
        // Takes the warp back, so the second session opens on the unwarped layer.
        QtCheckDriver::undoStep(w);
    }
    // The closed sheet is really deleted before the next one opens.
    flushDeletions();

    // Ended from elsewhere, as the session's own Cancel ends it.
    openWarp197(w, Cmd::puppetWarp);
    const bool opened = bool(WarpSheet::current);
    const int64_t stepsBefore = steps197(m);
    // A session that has ended already is left alone, so it is not ended twice. The mark is set
    // before end() is called, so whatever end() sets off finds the session ended.
    if (auto live = std::dynamic_pointer_cast<PuppetWarpSession>(WarpSession::open.lock()); live && !live->ended) {
        live->ended = true;
        live->end();
    }
    wait(5, [&w] { return noSheet197(w); });
    check(opened && noSheet197(w) && steps197(m) == stepsBefore,
          "a Puppet Warp session cancelled from elsewhere closes its sheet, and the sheet's own Cancel is not called "
          "again (no step)");
    // If the sheet stayed open, the check above has failed already; closing it here keeps it from
    // reaching the checks that follow.
    if (WarpSheet::current) WarpSheet::current->closeQuietly();
    flushDeletions();
    driver.close(w);
}

void perspective197(CheckDriver& driver) {
    Bitmap32 picture(400, 300);
    // All transparent but for a block at x 100 to 299 and y 100 to 199, so a pixel that is opaque
    // outside it later can only come from the warp.
    picture.fill(0);
    for (int64_t y = 100; y <= 199; ++y)
        for (int64_t x = 100; x <= 299; ++x) picture(x, y) = 0xFFF59E0Bu;
    const CheckWindow w = driver.show(SharedChecks::oneLayer197("Perspective sheet 197", picture));
    PictureWindowModel* m = driver.model(w);
    if (!m) {
        check(false, "a picture for Perspective Warp's sheet opens");
        return;
    }
    // Same order as in upright197. Against the block's own corners only the top right one differs,
    // raised from y 100 to 60.
    const std::vector<Point197> corners = {{100, 100}, {300, 60}, {300, 200}, {100, 200}};
    openWarp197(w, Cmd::perspectiveWarp);
    WarpSheet* sheet = WarpSheet::current;
    auto session = std::dynamic_pointer_cast<PerspectiveWarpSession>(WarpSession::open.lock());
    if (!sheet || !session) {
        if (sheet) sheet->cancel();
        check(false, "Perspective Warp's sheet opens on a shared session");
    } else {
        if (QLayout* layout = sheet->layout()) layout->activate();
        waitUntilDrawn(5, sheet->stage);
        WarpStage* stage = sheet->stage;
        QWidget* side = sheet->sideView;
        // The first choice control on the side is taken as the Layout and Warp switch.
        const std::vector<ChoiceControl*> switches = viewsOf<ChoiceControl>(side);
        ChoiceControl* modeSwitch = switches.empty() ? nullptr : switches.front();
        const std::vector<QPushButton*> buttons =
            buttons197(side, {"Straighten Verticals", "Level Horizontals", "Both"});
        // This is also true of an empty list, so the check that uses it asks for three buttons as
        // well.
        const auto noneEnabled = [&buttons] {
            return std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
        };
        const auto allEnabled = [&buttons] {
            return !buttons.empty() &&
                   std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
        };
        const QtCheckDriver::WarpPlane* set = QtCheckDriver::perspectiveSet(w);
        const QtCheckDriver::WarpLevel* level = QtCheckDriver::perspectiveAuto(w);
        // The pointers are tested before they are used, so a missing switch or segment makes this
        // false. The three buttons must be there but not yet offered, and both hooks must be set.
        const bool layoutFirst = modeSwitch && modeSwitch->count() == 2 && modeSwitch->segment(0) &&
                                 modeSwitch->segment(1) && modeSwitch->segment(0)->text() == "Layout" &&
                                 modeSwitch->segment(1)->text() == "Warp" && modeSwitch->selected() == 0 &&
                                 modeSwitch->segment(1)->toolTip() == "Move the corners to change the perspective" &&
                                 buttons.size() == 3 && noneEnabled() && stage->picture == session->preview && set &&
                                 *set && level && *level;

        stage->repaint();
        // Read where the plane's first corner lies. The block has almost no blue there (11 of
        // 255), so a nearly white reading has to come from the drawn plane.
        const Colour197 corner = colour197(stage, stage->toView(QPointF(100, 100)));
        const bool plane = corner.r > 0.9 && corner.g > 0.9 && corner.b > 0.9;

        // Choosing through the control, not through the session, shows that the switch reaches the
        // session.
        if (modeSwitch) modeSwitch->choose(1);
        const bool warp = session->mode == 1 && buttons.size() == 3 && allEnabled();

        // The top right corner is dragged up from y 100 to 60 in Warp. The layout's corner must
        // stay at 100, since only the warped plane follows the drag.
        stage->down(QPointF(300, 100), Qt::NoModifier);
        stage->dragged(QPointF(300, 60));
        stage->up();
        const bool drag = session->warp.size() >= 2 && session->layout.size() >= 2 &&
                          near197(session->warp[1].second, 60) && near197(session->layout[1].second, 100) &&
                          stage->picture == session->preview;

        // Back in Layout the stage shows the session's small picture instead of its preview.
        if (modeSwitch) modeSwitch->choose(0);
        // Once offered in Warp the buttons stay offered (the session keeps canStraighten), so Both works from
        // Layout too.
        const bool layoutAgain =
            session->mode == 0 && session->canStraighten && allEnabled() && stage->picture == session->small;

        for (QPushButton* b : buttons)
            if (b->text() == "Both") {
                b->click();
                break;
            }
        // Both was pressed in Layout, so the session must have gone to Warp by itself, the switch
        // must have followed, and the corners must now be upright.
        const bool both = modeSwitch && session->mode == 1 && modeSwitch->selected() == 1 && upright197(session->warp);

        check(layoutFirst && plane && warp && drag && layoutAgain && both,
              "Perspective Warp's sheet shows the shared session: Layout | Warp (Layout first), the three buttons "
              "offered once in Warp, the plane drawn over the preview; the stage's drag moves a corner, the switch "
              "and Both drive the session and follow it (" +
                  list197({layoutFirst, plane, warp, drag, layoutAgain, both}) + ")");

        // Both has just evened out the corners, so the uneven ones are set again through the hook;
        // OK then has a known plane to warp to.
        if (set && *set) (*set)(1, corners);
        const bool setRight = session->mode == 1 && session->warp.size() >= 2 &&
                              near197(session->warp[1].first, 300) && near197(session->warp[1].second, 60);
        const int64_t stepsBefore = steps197(m);
        sheet->ok();
        wait(5, [&w] { return noSheet197(w); });
        const bool closed = noSheet197(w) && !WarpSession::open.lock();
        // Rendered after the sheet has closed, so the pixel read below is the layer's and not the
        // preview's.
        const std::shared_ptr<Bitmap32> after = render197(m);
        const std::string step = undoTitle197(m);
        // At x 295 the raised top edge lies at 100 - 40 * 195 / 200 = 61, so the point (295, 75)
        // is inside the warped block, while the block as drawn began only at y 100. An opaque
        // pixel there proves the warp.
        check(setRight && closed && after && Px::a((*after)(295, 75)) > 200 && step == "Perspective Warp" &&
                  steps197(m) == stepsBefore + 1,
              "the older checks' words (perspectiveSet, perspectiveAuto) set the session while the sheet is open; "
              "the sheet's OK warps the layer as one step and closes the sheet (" +
                  list197({setRight, closed}) + ", step " + step + ")");
        // Leaves an undone step ahead in the history, which the second session's step has to
        // replace.
        QtCheckDriver::undoStep(w);
    }
    flushDeletions();

    // Given OK from elsewhere, as the session's own OK gives it.
    openWarp197(w, Cmd::perspectiveWarp);
    const bool opened = bool(WarpSheet::current);
    // The place in the history is compared this time. One further on, with nothing left to redo,
    // means that the warp was recorded once and replaced the undone step.
    const int64_t position = m->doc().history().position();
    if (auto live = std::dynamic_pointer_cast<PerspectiveWarpSession>(WarpSession::open.lock())) {
        live->set(1, corners);
        if (!live->ended) {
            // The mark comes first, then the warp is applied and the session ended last, so the
            // sheet that closes on end() finds the session finished with its result in place.
            live->ended = true;
            live->apply();
            live->end();
        }
    }
    wait(5, [&w] { return noSheet197(w); });
    const History& history = m->doc().history();
    check(opened && noSheet197(w) && history.undoTitle() == "Perspective Warp" && history.position() == position + 1 &&
              !history.canRedo(),
          "a Perspective Warp session given OK from elsewhere warps the layer once and closes its sheet (the sheet's "
          "own OK is not called again)");
    // As for Puppet Warp, a sheet that did not close is taken down here before the picture is
    // closed.
    if (WarpSheet::current) WarpSheet::current->closeQuietly();
    flushDeletions();
    driver.close(w);
}

} // namespace desktopSide197Parts

// The parts run one after another because the prepare hook, the current warp sheet and the open
// session are shared by the whole program; each part has to leave them free for the next.
void desktopSide197(CheckDriver& driver) {
    using namespace desktopSide197Parts;
    section("Content-Aware Scale's dialog and the warps' sheets on this desktop over the shared code (1.97)");
    scale197(driver);
    puppet197(driver);
    perspective197(driver);
}

} // namespace vintor::SelfTest
