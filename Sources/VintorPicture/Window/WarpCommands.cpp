// Edit > Puppet Warp and Edit > Perspective Warp: a session on the pixel
// target's pixels over the selection's bounds, shown in the warp sheet, which
// hands the session its pointer events; OK applies it as one step. While the
// sheet is up the window's WarpMenu::reach carries the hooks the self-check
// mode drives.

#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/WarpCommands.hpp"
#include "VintorPicture/Window/WindowPart.hpp"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <new>

namespace vintor {

namespace {

WarpSession::Point warpPoint(QPointF p) { return {p.x(), p.y()}; }

// The session's mapping from preview pixels to the stage's points.
WarpSession::ToView warpToView(const QPointer<WarpStage>& stage) {
    // The mapping may be called after the stage is gone, so it holds a guarded pointer and then
    // answers (0, 0) instead of touching a deleted widget.
    return [stage](WarpSession::Point p) {
        return stage ? warpPoint(stage->toView(QPointF(p.first, p.second))) : WarpSession::Point{0, 0};
    };
}

// The host is guarded because the sheet or session may end after the window's controller is gone.
// Clearing a hook that is already empty changes nothing, so more than one ending may call this.
void warpClearPuppetHook(const QPointer<PictureWindowController>& host) {
    if (host) WarpMenu::reach(*host).puppetPin = nullptr;
}

void warpClearPerspectiveHooks(const QPointer<PictureWindowController>& host) {
    if (!host) return;
    WarpMenu::reach(*host).perspectiveSet = nullptr;
    WarpMenu::reach(*host).perspectiveAuto = nullptr;
}

// The three ways a sheet and its session end: Cancel, OK, or the session ended
// elsewhere, which closes the sheet quietly. Each clears the window's hooks first.
void warpEndings(WarpSheet& sheet, const std::shared_ptr<WarpSession>& session, const std::function<void()>& clearHooks) {
    // The sheet's handlers own the session, while the session sees the sheet through a guarded
    // pointer. That keeps ownership one way and lets onEnd run after the sheet has been deleted.
    const QPointer<WarpSheet> sheetRef(&sheet);
    sheet.onCancel = [clearHooks, session] {
        clearHooks();
        session->cancel();
    };
    sheet.onOK = [clearHooks, session] {
        clearHooks();
        session->ok();
    };
    session->onEnd = [clearHooks, sheetRef] {
        clearHooks();
        if (sheetRef) sheetRef->closeQuietly();
    };
}

// The command's session on the pixel target, or none after saying why (a
// mask, no memory) or silently (nothing to warp).
template <class Session>
std::shared_ptr<Session> warpOpenSession(PictureWindowController& w, const char* title) {
    // Finishing the tool comes before the target is read, so the tiles handed to the session
    // include what the tool was still holding.
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("warp");
    if (!target) return nullptr;
    // A mask is refused before a session is made; for Puppet Warp the toast reads "Puppet Warp
    // works on a layer's pixels, not on its mask."
    if (target->onMask) {
        std::string message = title;
        message += " works on a layer's pixels, not on its mask.";
        w.toast(message, false);
        return nullptr;
    }
    std::shared_ptr<Session> session;
    // Running out of memory is the one failure turned into a toast here; other exceptions pass
    // through to the caller.
    try {
        session = Session::make(w, target->tiles);
    } catch (const std::bad_alloc& error) {
        w.toast(PreviewSession::failureText(title, error), false);
        return nullptr;
    }
    // The shared record of the open session is set just for a session that was really made, so a
    // null result leaves it untouched.
    if (session) WarpSession::open = session;
    return session;
}

} // namespace

// Wires sheet and session both ways: the stage's pointer events and the button call into the
// session, and the session's onShown and onMarks refresh the sheet. The session must already be
// made, with its preview ready for the first drawing.
void WarpMenu::runSheet(const std::shared_ptr<PuppetWarpSession>& session, PictureWindowController& host) {
    if (!host.window || !session) return;
    auto* sheet = new WarpSheet(QString::fromStdString(session->title));
    sheet->note("Click to stick pins into the picture, then drag a pin: the picture bends round the pins, as "
                "rigidly as it can. Pins that stay still hold their part in place. Alt-click a pin to take it out.");
    sheet->countLabel = Theme::label("No pins yet", 12, Theme::dim());
    sheet->addToSide(sheet->countLabel);
    sheet->removeAllButton = textButton("Remove All Pins", "Take every pin out", [session] { session->removeAllPins(); });
    sheet->addToSide(sheet->removeAllButton);

    const QPointer<WarpSheet> sheetRef(sheet);
    const QPointer<WarpStage> stageRef(sheet->stage);
    const QPointer<PictureWindowController> hostRef(&host);
    // The hook below is stored with the window, which can outlive the sheet. A weak pointer there
    // lets the session end instead of being kept alive by the window.
    const std::weak_ptr<PuppetWarpSession> weak = session;
    // The callbacks stored inside the session use this raw pointer. A shared pointer would make
    // the session own itself and never be freed.
    PuppetWarpSession* s = session.get();

    s->onShown = [sheetRef, s] {
        if (!sheetRef) return;
        sheetRef->stage->showPicture(s->preview);
        sheetRef->countLabel->setText(QString::fromStdString(s->countText()));
    };
    // A pin stuck in changes the marks only, and must still be counted.
    s->onMarks = [sheetRef, s] {
        if (!sheetRef) return;
        sheetRef->stage->update();
        sheetRef->countLabel->setText(QString::fromStdString(s->countText()));
    };
    WarpStage* stage = sheet->stage;
    // Marks are drawn from the session's live state at each repaint, so moving a pin needs just a
    // stage update and no new preview.
    stage->overlay = [weak](QPainter& painter, const WarpStage::ToView& toView) {
        const auto live = weak.lock();
        if (!live) return;
        for (size_t i = 0; i < live->to.size(); ++i) {
            const QPointF c = toView(QPointF(live->to[i].first, live->to[i].second));
            painter.setPen(QPen(Qt::white, 2));
            // The index is compared as a signed number, so a negative held matches no pin and all
            // are filled black.
            painter.setBrush(int64_t(i) == live->held ? Theme::blue() : QColor(Qt::black));
            // The radius applies after mapping to the view, so pins stay 12 across whatever the
            // picture's scale.
            painter.drawEllipse(c, 6.0, 6.0);
        }
    };
    // The press also gets the mapping to the view, which drag and release do without. Alt is
    // passed as a flag, and the session decides what it does to the pin.
    stage->down = [session, stageRef](QPointF point, Qt::KeyboardModifiers modifiers) {
        session->press(warpPoint(point), modifiers.testFlag(Qt::AltModifier), warpToView(stageRef));
    };
    stage->dragged = [session](QPointF point) { session->drag(warpPoint(point)); };
    stage->up = [session] { session->release(); };
    WarpMenu::reach(host).puppetPin = [weak](std::pair<double, double> from, std::pair<double, double> to) {
        if (const auto live = weak.lock()) live->addPinPair(from, to);
    };

    // The session was made before its callbacks were attached, so the first picture and count are
    // put in by hand.
    stage->showPicture(s->preview);
    sheet->countLabel->setText(QString::fromStdString(s->countText()));

    warpEndings(*sheet, session, [hostRef] { warpClearPuppetHook(hostRef); });
    // The sheet runs last, once events, hooks and endings are all in place.
    sheet->run(host.window);
}

void WarpMenu::runSheet(const std::shared_ptr<PerspectiveWarpSession>& session, PictureWindowController& host) {
    if (!host.window || !session) return;
    auto* sheet = new WarpSheet(QString::fromStdString(session->title));
    const QPointer<WarpSheet> sheetRef(sheet);
    const QPointer<WarpStage> stageRef(sheet->stage);
    const QPointer<PictureWindowController> hostRef(&host);
    const std::weak_ptr<PerspectiveWarpSession> weak = session;
    PerspectiveWarpSession* s = session.get();

    WarpStage* stage = sheet->stage;
    stage->overlay = [weak](QPainter& painter, const WarpStage::ToView& toView) {
        const auto live = weak.lock();
        if (!live) return;
        // Corners are mapped first and then checked for none, since front() on an empty vector is
        // undefined.
        std::vector<QPointF> corners;
        for (const WarpSession::Point& p : live->corners()) corners.push_back(toView(QPointF(p.first, p.second)));
        if (corners.empty()) return;
        QPainterPath plane;
        plane.setFillRule(Qt::WindingFill);
        plane.moveTo(corners.front());
        for (size_t i = 1; i < corners.size(); ++i) plane.lineTo(corners[i]);
        plane.closeSubpath();
        QColor wash = Theme::blue();
        wash.setAlphaF(0.16f);
        painter.fillPath(plane, wash);
        painter.strokePath(plane, QPen(Theme::blue(), 1.5));
        painter.setPen(QPen(Theme::blue(), 2));
        painter.setBrush(Qt::white);
        // Handles are 10 by 10 in view units and centred on the corner: one at (100, 40) covers 95
        // to 105 across and 35 to 45 down.
        for (const QPointF& c : corners) painter.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
    };
    // Modifiers are ignored here; Alt has no meaning for the corners.
    stage->down = [session, stageRef](QPointF point, Qt::KeyboardModifiers) {
        session->press(warpPoint(point), warpToView(stageRef));
    };
    stage->dragged = [session](QPointF point) { session->drag(warpPoint(point)); };
    stage->up = [session] { session->release(); };

    sheet->note("Layout: drag the four corners onto a flat surface in the picture (a wall, a road, a box side). "
                "Warp: drag them to where they should be; the picture follows in perspective.");
    std::vector<QString> titles;
    for (const auto& mode : PerspectiveWarpSession::modes) titles.push_back(QString::fromUtf8(mode.title));
    sheet->modeChoice = choice(titles, 0, [session](int index) { session->choose(index); });
    // The choice may give no button for an index, so each segment is tested before its tip is set.
    for (int i = 0; i < int(PerspectiveWarpSession::modes.size()); ++i)
        if (QAbstractButton* segment = sheet->modeChoice->segment(i))
            segment->setToolTip(QString::fromUtf8(PerspectiveWarpSession::modes[size_t(i)].tip));
    sheet->addToSide(sheet->modeChoice);
    for (const auto& row : PerspectiveWarpSession::straightenings) {
        // The kind is copied so that the button's handler, which runs long after this loop,
        // doesn't depend on the loop's row.
        const int kind = row.kind;
        QPushButton* button = textButton(QString::fromUtf8(row.title), QString::fromUtf8(row.tip),
                                         [session, kind] { session->straighten(kind); });
        // Straightening starts disabled, and onShown below turns the buttons on or off from
        // canStraighten each time the session shows a result.
        button->setEnabled(false);
        sheet->straightenButtons.push_back(button);
        sheet->addToSide(button);
    }

    // The mode choice is set from the session as well as by the user, so it follows the session's
    // own mode if that changes by another route.
    s->onShown = [sheetRef, s] {
        if (!sheetRef) return;
        sheetRef->stage->showPicture(s->preview);
        sheetRef->modeChoice->setSelected(s->mode);
        for (QPushButton* button : sheetRef->straightenButtons) button->setEnabled(s->canStraighten);
    };
    // Moved corners need just the overlay drawn again; the picture, mode and buttons are left to
    // onShown.
    s->onMarks = [stageRef] {
        if (stageRef) stageRef->update();
    };
    WarpMenu::reach(host).perspectiveSet = [weak](int mode, const std::optional<std::vector<std::pair<double, double>>>& corners) {
        if (const auto live = weak.lock()) live->set(mode, corners);
    };
    WarpMenu::reach(host).perspectiveAuto = [weak](int kind) {
        // With the session gone the answer is an empty list, so a caller must be ready for no
        // corners.
        const auto live = weak.lock();
        return live ? live->squared(kind) : std::vector<std::pair<double, double>>();
    };

    stage->showPicture(s->preview);

    warpEndings(*sheet, session, [hostRef] { warpClearPerspectiveHooks(hostRef); });
    sheet->run(host.window);
}

namespace WarpMenu {

// A reference is returned so that the hooks set by runSheet and those cleared at the end belong to
// the same object.
Reach& reach(PictureWindowController& window) { return windowPart<Reach>(window); }

void puppetWarp(PictureWindowController& w) {
    // The local pointer goes away on return; the sheet's handlers hold their own copies, which
    // keep the session alive while the sheet is up.
    if (const auto session = warpOpenSession<PuppetWarpSession>(w, "Puppet Warp")) WarpMenu::runSheet(session, w);
}

void perspectiveWarp(PictureWindowController& w) {
    if (const auto session = warpOpenSession<PerspectiveWarpSession>(w, "Perspective Warp"))
        WarpMenu::runSheet(session, w);
}

} // namespace WarpMenu

// Both commands ask for pixels before they run, yet warpOpenSession still checks the target
// itself, as it must also turn down a mask.
void addWarpCommands(CommandRegistry& r) {
    r.add({.id = Cmd::puppetWarp,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { WarpMenu::puppetWarp(Commands::controller(c)); }});
    r.add({.id = Cmd::perspectiveWarp,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { WarpMenu::perspectiveWarp(Commands::controller(c)); }});
}

} // namespace vintor
