// The Camera Raw check's second half: a develop window on a very thin
// picture, then Filter > Camera Raw Filter on a picture window: the window's
// size, the live preview, Before and Before / After, the keys, 100% and fit,
// the panels, a double-click reset, the white balance eyedropper and As Shot,
// OK as one step, Undo, Cancel, a selection limiting the change and the
// refusal on a layer's mask.

#include "VintorPicture/SelfTest/CameraRaw117Check.hpp"

#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWheelEvent>

#include <cmath>
#include <string>

namespace vintor::SelfTest::cameraRaw117Parts {

namespace {

// The slider row of a setting, or null.
ParamRow* rawRow(DevelopWindow* w, const std::string& id) {
    // Gives null for a window that has gone as well as for an unknown id, so callers holding a
    // QPointer can pass it on untested and check only the row.
    if (!w) return nullptr;
    const auto found = w->fields.find(id);
    return found == w->fields.end() ? nullptr : found->second;
}

// The row is in the window and shows (nothing above it hidden or folded away).
bool rawRowShows(DevelopWindow* w, const std::string& id) {
    ParamRow* row = rawRow(w, id);
    // isVisibleTo answers as if the window itself were shown, so the window's own visibility is
    // asked separately. A row merely scrolled out of the panel's view still counts as showing.
    return row && row->window() == w && row->isVisibleTo(w) && w->isVisible();
}

// A key-down as the window's key handler gets it; Ctrl stands for Command.
bool rawKey(DevelopWindow* w, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!w) return false;
    // The event goes straight to the window's key handler rather than through Qt's event queue, so
    // the result doesn't depend on which widget has the focus.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return w->key(event);
}

int64_t rawRenders(const QPointer<DevelopWindow>& w) { return w ? w->session->renders : 0; }

// Until a preview newer than n has been shown, or 10 s.
void rawNextPreview(const QPointer<DevelopWindow>& w, int64_t n) {
    // The count n has to be read before the change that asks for the render; read afterwards, it
    // could already include that render and the wait would run out. The wait also ends when the
    // window goes, so callers test the pointer again before using it.
    wait(10, [&] { return !w || w->session->renders > n; });
}

// The full-size develop after OK: until its step has replaced the state the
// history had before the OK and the busy sheet has gone, or 30 s.
void rawWaitForJob(const History& history, const DocStatePtr& before) {
    // Both conditions are needed: the history may already hold the new state while the busy sheet
    // is still up, and no sheet is running before the job has started.
    wait(30, [&history, before] { return history.current() != before && BusySheet::running == 0; });
}

// The picture the filter is tried on: the test picture scaled up to
// 2000 x 1300, nearest neighbour, with a warm grey card on it.
std::shared_ptr<Document> rawDocument(const Bitmap32& test) {
    auto doc = SharedChecks::newDocument(2000, 1300, "Camera Raw");
    auto background = SharedChecks::newLayer(*doc, "Background");
    Bitmap32 layer(2000, 1300);
    // Integer division maps the last column to 1999 * 512 / 2000 = 511 and the last row to 1299 *
    // 300 / 1300 = 299, so the test picture must be at least 512 x 300.
    for (int64_t y = 0; y < 1300; ++y)
        for (int64_t x = 0; x < 2000; ++x) layer(x, y) = test(x * 512 / 2000, y * 300 / 1300);
    // The card covers x 1500 to 1699 and y 80 to 239. rawEditing picks its white balance at (1600,
    // 160), the card's centre, so the two must move together.
    for (int64_t y = 80; y < 240; ++y)
        for (int64_t x = 1500; x < 1700; ++x) layer(x, y) = 0xFFC8AA82u;
    background->pixels->writeRect(0, 0, layer);
    SharedChecks::finish(*doc, {background}, background);
    doc->history().reset("Open");
    return doc;
}

// A develop window made on a zeroed 6000 x 20 picture and never shown.
void thinWindow() {
    // Scaling 6000 down to 2400 takes the 20 rows to exactly 8, so these sizes sit right on both
    // limits checked below. Any smaller copy in proportion would be thinner than 8.
    auto thinPicture = std::make_shared<Bitmap32>(6000, 20);
    QPointer<DevelopWindow> thin(
        new DevelopWindow(DevelopSource(thinPicture), "Thin", nullptr,
                          [](std::shared_ptr<DevelopSettings>, DevelopContext) {}));
    const auto& proxy = thin->session->proxy;
    // With no preview copy both sizes read 0, so the check fails with a report instead of
    // following a null pointer.
    const int64_t pw = proxy ? proxy->w : 0, ph = proxy ? proxy->h : 0;
    check(proxy && ph >= 8 && pw <= 2400, "minor 133: a very thin picture's preview copy is at least 8 pixels thick (" +
                                              std::to_string(pw) + " x " + std::to_string(ph) + ")");

    auto tip = [&](const std::string& id) -> std::optional<std::string> {
        // A missing row and an empty tip both give no value, which compares unequal to each
        // expected text and prints as "none".
        ParamRow* row = rawRow(thin, id);
        if (!row || row->toolTip().isEmpty()) return std::nullopt;
        return row->toolTip().toStdString();
    };
    check(tip("SharpenDetail") == "Double-click to set back to 25" &&
              tip("SharpenRadius") == "Double-click to set back to 1" &&
              tip("Exposure") == "Double-click to set back to 0",
          "minor 133: a slider's tip says the value a double-click sets it back to (" +
              tip("SharpenDetail").value_or("none") + ")");

    if (ParamRow* row = rawRow(thin, "Exposure"); row && row->slider) {
        // Five lines of one wheel, as a mouse wheel gives them.
        const QPointF at(row->slider->width() / 2.0, row->slider->height() / 2.0);
        // Qt counts 120 units of angle for one notch of a wheel, so 5 * 120 is five notches. The
        // pixel delta stays empty, as it does for a plain mouse.
        QWheelEvent wheel(at, row->slider->mapToGlobal(at), QPoint(), QPoint(0, 5 * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The slider's position and the row's own value are both kept, since a change to either
        // one would mean the wheel had reached the setting. sendEvent delivers at once, so they
        // can be compared right after it.
        const int position = row->slider->value();
        const double before = row->value;
        QCoreApplication::sendEvent(row->slider, &wheel);
        check(row->slider->value() == position && row->value == before,
              "minor 133: the wheel over a Camera Raw slider leaves it as it is (it scrolls the panel)");
    }
    thin->cancel();
    // The QPointer turns null when the window is destroyed, so the delete below runs only if the
    // window is still there after the pending deletions.
    flushDeletions();
    // The window lets itself go once cancelled; make sure it has gone.
    if (thin) delete thin.data();
    DevelopSettings brighter;
    brighter.exposure = 1;
    const DevelopContext context;
    note("minor 134 (the memory a pixel of a full-size develop takes) is measured by an allocation counter this "
         "desktop's build has none of, so it is not checked here (the develop's own reckoning for Exposure alone: at most " +
         fixed(double(Develop::renderBytes(2000, 1300, brighter, context)) / (2000.0 * 1300.0), 1) +
         " bytes a pixel)");
}

// Opens the filter again on the window and waits for its first preview;
// null when no develop window came.
QPointer<DevelopWindow> rawOpenFilter(CheckDriver& driver, const CheckWindow& w) {
    driver.perform(w, Cmd::cameraRawFilter);
    QPointer<DevelopWindow> dw = DevelopWindow::current;
    // The window is returned even when no preview came within the 10 s; windowChecks tests the
    // render count itself.
    if (dw) wait(10, [&] { return !dw || dw->session->renders >= 1; });
    return dw;
}

// Tries the ways of looking at the preview. The session reference is good only while the window
// lives, hence the return after the waits that may outlast it. Exposure is left at 1 on purpose
// for what follows: rawEditing sets its other sliders back to 0, so this is the change its OK
// applies.
void rawViewing(QPointer<DevelopWindow>& dw) {
    DevelopSession& s = *dw->session;
    const double a0 = avgL(s.shown);
    if (rawRow(dw, "Exposure")) {
        const int64_t n = s.renders;
        s.set("Exposure", 1);
        rawNextPreview(dw, n);
    }
    if (!dw) return;
    const double a1 = avgL(s.shown);
    shot(dw->window(), "07a camera raw");
    // Switches the session directly: the mode is stored first, then the views are told, then a
    // render is asked for. The modes used are 0 for the developed picture, 1 for before and after,
    // and 2 for before. The render count is read first so that rawNextPreview waits for this
    // switch's render.
    auto showMode = [&](int mode) {
        const int64_t n = s.renders;
        s.mode = mode;
        if (s.shows) s.shows(DevelopSession::Change{DevelopSession::Change::Kind::mode, {}});
        s.changed();
        rawNextPreview(dw, n);
    };
    showMode(2);
    if (!dw) return;
    const double d = std::fabs(avgL(s.shown) - a0);
    showMode(1);
    if (!dw) return;
    shot(dw->window(), "07b camera raw before after");
    showMode(0);
    if (!dw) return;
    // The two limits leave room for rounding: Exposure 1 must raise the mean luminance by more
    // than 15, while Before must come within 1.5 of the mean taken before any change.
    const bool brighter = a1 > a0 + 15, before = d < 1.5;
    check(brighter && before, "in it, a slider changes the preview at once; Before shows the picture as it was; "
                              "Before / After side by side (brighter " +
                                  value(brighter) + ", before " + value(before) + ")");

    rawKey(dw, Qt::Key_P, "p");
    const int m1 = s.mode;
    rawKey(dw, Qt::Key_P, "p");
    const int m2 = s.mode;
    rawKey(dw, Qt::Key_Q, "q");
    const int m3 = s.mode;
    rawKey(dw, Qt::Key_I, "i");
    const bool p1 = s.picking;
    rawKey(dw, Qt::Key_I, "i");
    dw->setMode(0);
    check(m1 == 2 && m2 == 0 && m3 == 1 && p1 && !s.picking,
          "keys: P shows the picture before and back, Q steps through before and after, I takes the white balance "
          "eyedropper");

    const QRect frame = dw->geometry();
    const QSize viewSize = dw->view ? dw->view->size() : QSize();
    // At its smallest the window can't hold the 2000 pixel wide picture at 100%, so the detail
    // render must cover less than the full width. On a large screen the whole picture might
    // otherwise fit and prove nothing.
    dw->resize(dw->minimumSize());
    wait(5, [&] { return !dw || !dw->view || dw->view->size() != viewSize; });
    // Detail renders have a counter of their own, read before the zoom so that the wait ends on
    // the render the zoom asks for.
    const int64_t n = s.details;
    dw->zoom(1.0);
    wait(8, [&] { return !dw || dw->session->details > n; });
    if (!dw) return;
    const bool arrived = s.details > n;
    shot(dw->window(), "07c camera raw 100pc");
    const QRectF vb = s.viewBounds();
    check(arrived && s.detailRect && s.detailRect->w < 2000,
          "zoomed to 100%, the part in view is developed again at full size (" +
              (s.detailRect ? s.detailRect->description() : std::string("none")) + "; the view " +
              std::to_string(int64_t(vb.width())) + " x " + std::to_string(int64_t(vb.height())) + " points at " +
              value(dw->backing()) + "x)");
    // The earlier frame is put back and the view's layout awaited before the fit is tried, so
    // later pictures and checks see the window at its first size.
    dw->setGeometry(frame);
    wait(5, [&] { return !dw || !dw->view || dw->view->size() == viewSize; });
    if (!dw) return;

    rawKey(dw, Qt::Key_0, "0", Qt::ControlModifier);
    check(s.fit, "Ctrl+0 fits the picture in the window again");
}

// Works through the panels, reset, white balance, OK, Undo, Cancel, selection and mask in that
// order, each step relying on the state the last one left. The window may already have gone: the
// checks that need it are then reported as failed rather than left out. The picture in before is
// the flattened document from before the filter's first use.
void rawEditing(CheckDriver& driver, const CheckWindow& w, QPointer<DevelopWindow> dw,
                const std::shared_ptr<Bitmap32>& before) {
    PictureWindowModel* model = driver.model(w);
    if (!model) return;
    Document& doc = model->doc();
    // Hands back a copy, so values read earlier don't follow later changes; without a window it
    // gives default settings.
    auto settings = [&]() -> DevelopSettings {
        return dw && dw->session->s ? *dw->session->s->clone() : DevelopSettings();
    };

    if (dw) {
        // Read before the headings are toggled: the check must show that the slider was folded
        // away and that the heading brought it out.
        const bool closed = !rawRowShows(dw, "CurveShadows");
        dw->toggle("Tone Curve");
        dw->toggle("Detail");
        dw->toggle("Color Mixer");
        // The mixer's mode is set before Mix5 is written, because the check looks for the value in
        // sat[5], the saturation of the colour picked.
        dw->setMixMode(1);
        const int64_t n = rawRenders(dw);
        if (rawRow(dw, "CurveShadows") && rawRow(dw, "Mix5")) {
            dw->session->set("CurveShadows", 60);
            dw->session->set("Mix5", -80);
        }
        rawNextPreview(dw, n);
        const DevelopSettings now = settings();
        const bool works = closed && rawRowShows(dw, "CurveShadows") && rawRowShows(dw, "Mix7") &&
                           rawRowShows(dw, "NoiseColor") && now.sat[5] == -80 && now.curveShadows == 60;
        if (dw) {
            if (const auto heading = dw->sections.find("Tone Curve");
                heading != dw->sections.end() && dw->panelScroll) {
                const QPointer<QWidget> shown(heading->second);
                dw->panelScroll->ensureWidgetVisible(shown, 0, 0);
                // Scrolling may take effect only after events have run, so the picture waits until
                // some part of the heading can be seen.
                wait(5, [&shown] { return !shown || !shown->visibleRegion().isEmpty(); });
            }
            if (dw) shot(dw->window(), "07e camera raw panels");
        }
        check(works, "the Tone Curve, Detail and Color Mixer panels open from their headings and their sliders work "
                     "(Saturation of a colour picked in the mixer)");
    } else {
        check(false, "the Tone Curve, Detail and Color Mixer panels open from their headings and their sliders work "
                     "(Saturation of a colour picked in the mixer)");
    }

    if (dw) {
        // Mix5 goes back to 0 while the mixer is still in the mode it was set in; the mode is
        // changed only afterwards. A value left here would be carried into the OK further down.
        dw->set("CurveShadows", 0);
        dw->set("Mix5", 0);
        dw->setMixMode(0);
        dw->set("Contrast", 40);
        ParamRow* row = rawRow(dw, "Contrast");
        // Calls the row's double-click handler directly, after Contrast was moved to 40 so that
        // there is something to set back.
        if (row && row->doubleClicked) row->doubleClicked();
        check(settings().contrast == 0 && row && row->value == 0, "a double-click on a slider sets it back");
    } else {
        check(false, "a double-click on a slider sets it back");
    }

    if (dw) {
        dw->pick(1600, 160);
        const DevelopSettings now = settings();
        const int chosen = dw->wbPopup ? dw->wbPopup->currentIndex() : -1;
        const std::string title = dw->wbPopup ? dw->wbPopup->currentText().toStdString() : std::string();
        check(now.temperature < -5 && chosen == 2,
              "the white balance eyedropper on a warm grey card turns Temperature cooler (" +
                  fixed(now.temperature, 1) + ", " + title + ")");
        // QComboBox sends its activated signal only for a user's choice, so the handler is called
        // by hand after the index is set in code.
        if (dw->wbPopup) dw->wbPopup->setCurrentIndex(0);
        dw->whiteChosen();
        const DevelopSettings asShot = settings();
        check(asShot.temperature == 0 && asShot.tint == 0, "White balance As Shot puts Temperature and Tint back");
        // Temperature and Tint are written as 0 and a render awaited, so that OK starts from a
        // neutral white balance and a settled preview.
        const int64_t n = rawRenders(dw);
        for (const char* id : {"Temperature", "Tint"})
            if (rawRow(dw, id)) dw->session->set(id, 0);
        rawNextPreview(dw, n);
    } else {
        check(false, "the white balance eyedropper on a warm grey card turns Temperature cooler (0.0, )");
        check(false, "White balance As Shot puts Temperature and Tint back");
    }

    // Taken before OK, as rawWaitForJob knows the job's end by the history having moved on from
    // this state.
    const DocStatePtr beforeOK = doc.history().current();
    if (dw) dw->ok();
    rawWaitForJob(doc.history(), beforeOK);
    {
        const auto now = doc.flatten();
        const double brighter = mean(*now, 0, 2000, 0, 1300) - mean(*before, 0, 2000, 0, 1300);
        const std::string last = doc.history().undoTitle();
        check(brighter > 15 && last == "Camera Raw Filter",
              "OK develops the layer at full size, as one undo step named Camera Raw Filter (brighter by " +
                  fixed(brighter, 1) + "; last step " + last + ")");
    }

    const DocStatePtr beforeUndo = doc.history().current();
    QtCheckDriver::undoStep(w);
    wait(5, [&doc, beforeUndo] { return doc.history().current() != beforeUndo; });
    check(flatEqual(*before, *doc.flatten()), "Undo puts the layer back exactly");
    // Kept after the Undo, when a redo is waiting. A step added by Cancel would show up in these
    // titles, so both are compared as well as the pixels.
    const std::string u = doc.history().undoTitle(), r = doc.history().redoTitle();

    if (QPointer<DevelopWindow> again = rawOpenFilter(driver, w)) {
        const int64_t n = rawRenders(again);
        again->set("Exposure", 2);
        rawNextPreview(again, n);
        if (again) again->cancel();
        // The next opening reads DevelopWindow::current, so the cancelled window has to be gone
        // from it first.
        wait(5, [] { return !DevelopWindow::current; });
    }
    check(flatEqual(*before, *doc.flatten()) && doc.history().undoTitle() == u && doc.history().redoTitle() == r &&
              !DevelopWindow::current,
          "Cancel leaves the layer as it was and adds no step");

    model->setSelection(Select::rect(2000, 1300, RectI(200, 200, 600, 400)), "Rectangle");
    if (QPointer<DevelopWindow> selected = rawOpenFilter(driver, w)) {
        const int64_t n = rawRenders(selected);
        selected->set("Exposure", -1);
        rawNextPreview(selected, n);
        // Read after the selection was set, so that a state made by the selection itself can't be
        // taken for the finished develop.
        const DocStatePtr beforeSelectedOK = doc.history().current();
        if (selected) selected->ok();
        rawWaitForJob(doc.history(), beforeSelectedOK);
    }
    {
        const auto now = doc.flatten();
        int64_t inside = 0, outside = 0;
        // The selection spans x 200 to 799 and y 200 to 599, which is 600 * 400 = 240000 pixels.
        // At least half must change, allowing for pixels that Exposure -1 leaves alike, such as
        // black; outside, not one may.
        for (int64_t y = 0; y < 1300; ++y)
            for (int64_t x = 0; x < 2000; ++x)
                if ((*now)(x, y) != (*before)(x, y)) ++(x >= 200 && x < 800 && y >= 200 && y < 600 ? inside : outside);
        check(inside > 120000 && outside == 0, "with a selection, only the selected part changes (" +
                                                   std::to_string(inside) + " changed inside, " +
                                                   std::to_string(outside) + " outside)");
    }

    model->setSelection(nullptr, "Deselect");
    driver.perform(w, Cmd::maskRevealAll);
    // A refusal only counts when there is a mask being edited to refuse.
    const bool masked = doc.active && doc.active->mask;
    doc.editMask = true;
    // Performed directly instead of through rawOpenFilter, since here the right result is that no
    // window comes. One that does come is cancelled below so it doesn't outlive the check.
    driver.perform(w, Cmd::cameraRawFilter);
    check(masked && !DevelopWindow::current, "Camera Raw Filter refuses a layer's mask (it works on pixels)");
    if (DevelopWindow::current) DevelopWindow::current->cancel();
    wait(5, [] { return !DevelopWindow::current; });
}

} // namespace

void windowChecks(CheckDriver& driver, const std::shared_ptr<Bitmap32>& picture) {
    thinWindow();

    const CheckWindow w = driver.show(rawDocument(*picture));
    PictureWindowModel* model = driver.model(w);
    if (!model) {
        check(false, "a picture for Camera Raw opens");
        return;
    }
    waitUntilShown(5, QtCheckDriver::widgets(w).window);
    // Flattened before the filter is first opened; rawEditing measures OK, Undo, Cancel and the
    // selection against this one picture.
    const std::shared_ptr<Bitmap32> before = model->doc().flatten();

    QAction* item = menuItem(QtCheckDriver::widgets(w).window, {"Filter", "Camera Raw Filter…"});
    check(item && item->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
          "Filter > Camera Raw Filter… is in the menu, on Ctrl+Shift+A");

    QPointer<DevelopWindow> dw = rawOpenFilter(driver, w);
    if (!dw) {
        check(false, "Filter > Camera Raw Filter opens the develop window");
        driver.close(w);
        return;
    }
    {
        const QScreen* screen = dw->screen() ? dw->screen() : QGuiApplication::primaryScreen();
        // Grown by one pixel on each side so that rounding of the frame doesn't fail the check.
        // Without a screen the rectangle is empty, contains no frame, and the check fails.
        const QRect visible = screen ? screen->availableGeometry().adjusted(-1, -1, 1, 1) : QRect();
        const QRect frame = dw->frameGeometry();
        // Mapped into the window's own coordinates, because it is compared with dw->rect(), which
        // starts at (0, 0).
        const QRect ok = dw->okButton ? QRect(dw->okButton->mapTo(dw.data(), QPoint(0, 0)), dw->okButton->size())
                                      : QRect();
        check(visible.contains(frame) && dw->okButton && dw->rect().contains(ok) && rawRenders(dw) > 0 &&
                  frame.width() >= 720 && dw->isVisible(),
              "Filter > Camera Raw Filter opens a big window with the layer in it, which fits its screen (" +
                  std::to_string(frame.width()) + " x " + std::to_string(frame.height()) + ")");
    }
    // Takes the pointer by reference and may return early with the window gone; rawEditing is
    // called regardless and copes with null.
    rawViewing(dw);
    rawEditing(driver, w, dw, before);
    driver.close(w);
}

} // namespace vintor::SelfTest::cameraRaw117Parts
