#pragma once

// Edit > Puppet Warp and Edit > Perspective Warp without their sheet: the
// pixels being warped, a reduced copy (long side at most 1200 pixels) that the
// marks live on and the preview is made from, the marks themselves and the
// warp of the full-size pixels on OK. A sheet only draws a session and passes
// its pointer events on; the self-check mode and the tests drive the same
// calls. Marks and pointer positions are in preview pixels unless a call says
// document pixels. Main thread only; every call runs to its end at once.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"

#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class Document;
class PictureWindowModel;

class WarpSession {
public:
    using Point = std::pair<double, double>;
    // Preview pixels to the stage's view points.
    using ToView = std::function<Point(Point)>;

    // Preview pixels on the long side.
    static constexpr double previewSide = 1200;

    virtual ~WarpSession();
    WarpSession(const WarpSession&) = delete;
    WarpSession& operator=(const WarpSession&) = delete;

    // The window whose document is edited; empty once it is gone, and then
    // OK changes nothing.
    QPointer<PictureWindowModel> host;
    // The undo step's and the sheet's title.
    std::string title;
    // The target plane, the selection, the area and the area's pixels as they
    // were when the session began. The area is the selection's bounds within
    // the picture, or the whole picture.
    std::shared_ptr<PreviewSession> original;
    // Preview scale: min(1, 1200 / long side of the area).
    double k = 1;
    // Preview size.
    int64_t pw = 1;
    int64_t ph = 1;
    // The area's pixels at preview size (the source itself when k is 1).
    std::shared_ptr<const Bitmap32> small;
    // What the stage shows; starts as small.
    std::shared_ptr<const Bitmap32> preview;
    // The pin or corner being dragged; -1 for none.
    int64_t held = -1;
    // After preview changed; after the marks changed without a new preview;
    // once, when the session ends.
    std::function<void()> onShown;
    std::function<void()> onMarks;
    std::function<void()> onEnd;
    // Set by OK or Cancel, so a session is applied or cancelled at most once.
    bool ended = false;

    // The full-size pixels over the area, never changed.
    const Bitmap32& source() const { return *original->source; }
    RectI area() const { return original->area; }

    // The session a command opened last, while it is open; the self-check
    // mode reaches it here. end() clears it.
    static std::weak_ptr<WarpSession> open;

    // The area a session on the document would warp; empty when there is
    // nothing to warp (a session is then not made).
    static RectI areaFor(const Document& doc);

    // Document pixels to preview pixels, and back.
    Point inCopy(Point p) const;
    Point inPicture(Point p) const;
    // The first mark whose view position lies less than reach view points
    // from the point's; -1 when none is that close.
    int64_t mark(Point near, const std::vector<Point>& marks, double reach, const ToView& toView) const;

    // OK: apply() then end(); Cancel: end() only. Either runs once at most.
    void ok();
    void cancel();
    // Writes the warp into the layer as one undo step, when there is one.
    virtual void apply();
    // Lets go of open and runs onEnd, which is then unset: a second call does nothing.
    void end();

protected:
    // Takes the area's pixels from tiles now. The area must not be empty.
    WarpSession(PictureWindowModel& host, std::shared_ptr<Tiles> tiles, RectI area, std::string title);
    // The host is still there and still holds the document the session began
    // on (a revert may have replaced it); else OK has nothing to write into.
    bool hostHolds() const;

private:
    // Keeps the document PreviewSession writes into alive.
    std::shared_ptr<Document> keptDoc;
};

using WarpSessionPtr = std::shared_ptr<WarpSession>;

class PuppetWarpSession : public WarpSession {
public:
    // Radius of a pin's hit test, in view points.
    static constexpr double pinReach = 10;

    // A session on tiles over the document's area; none when the area is
    // empty. May throw std::bad_alloc.
    static std::shared_ptr<PuppetWarpSession> make(PictureWindowModel& host, std::shared_ptr<Tiles> tiles);
    PuppetWarpSession(PictureWindowModel& host, std::shared_ptr<Tiles> tiles, RectI area);

    // Where each pin was stuck in and where it is now; always the same count.
    std::vector<Point> from;
    std::vector<Point> to;

    // A press: takes the pin within reach (takeOut removes it instead), or
    // sticks a new pin in and holds it.
    void press(Point point, bool takeOut, const ToView& toView);
    // A drag moves the held pin there and makes a new preview.
    void drag(Point point);
    // A release lets the pin go.
    void release();
    // Takes every pin out.
    void removeAllPins();
    // Sticks in a pin at from and moves it to to, both in document pixels.
    void addPinPair(Point fromInPicture, Point toInPicture);
    // "No pins yet", "1 pin", "2 pins".
    std::string countText() const;
    // small bent by the pins into preview, then onShown.
    void show();
    void apply() override;

private:
    // The last two pictures drawn: the older is drawn into again once nothing
    // else holds it (the stage lets go when it shows the newer), so a drag does
    // not make a new picture every step.
    std::shared_ptr<Bitmap32> drawn;
    std::shared_ptr<Bitmap32> spare;
    // small's channels times its alpha (alpha times 255 last), four a pixel,
    // made at the first preview where the wide mixes read them.
    std::vector<uint16_t> weighed;
};

class PerspectiveWarpSession : public WarpSession {
public:
    // Radius of a corner's hit test, in view points.
    static constexpr double cornerReach = 12;

    struct ModeRow {
        const char* title;
        const char* tip;
    };
    // Layout (0) and Warp (1), in mode order.
    static constexpr std::array<ModeRow, 2> modes{{
        {"Layout", "Put the corners on a flat surface"},
        {"Warp", "Move the corners to change the perspective"},
    }};
    struct Straightening {
        const char* title;
        int kind;
        const char* tip;
    };
    // The straighten buttons, in button order.
    static constexpr std::array<Straightening, 3> straightenings{{
        {"Straighten Verticals", 1, "Make the plane's sides stand upright"},
        {"Level Horizontals", 2, "Make its top and bottom level"},
        {"Both", 3, "Upright and level"},
    }};

    // A session on tiles over the document's area; none when the area is
    // empty. May throw std::bad_alloc.
    static std::shared_ptr<PerspectiveWarpSession> make(PictureWindowModel& host, std::shared_ptr<Tiles> tiles);
    PerspectiveWarpSession(PictureWindowModel& host, std::shared_ptr<Tiles> tiles, RectI area);

    // 0 Layout: the plane is placed on the picture; 1 Warp: its corners are
    // moved to their new places.
    int mode = 0;
    // The plane as laid out and as warped: top-left, top-right, bottom-right,
    // bottom-left.
    std::vector<Point> layout;
    std::vector<Point> warp;
    // Set the first time Warp is chosen, never cleared.
    bool canStraighten = false;

    // The corners the current mode moves.
    const std::vector<Point>& corners() const { return mode == 1 ? warp : layout; }
    // A press holds the corner within reach, or none.
    void press(Point point, const ToView& toView);
    // A drag moves the held corner there, held within one picture size of
    // the preview; in Layout the warped plane follows the laid-out one.
    void drag(Point point);
    // A release lets the corner go; nothing is redrawn.
    void release();
    // The Layout | Warp switch.
    void choose(int newMode);
    // A straighten button: Warp mode, then squared(kind).
    void straighten(int kind);
    // The mode and, when given, the corners in document pixels (both quads in
    // Layout, the warped one in Warp).
    void set(int newMode, const std::optional<std::vector<Point>>& cornersInPicture);
    // The warped plane made upright (1), level (2) or both (3); returns its
    // corners in document pixels.
    std::vector<Point> squared(int kind);
    // Layout shows small; Warp shows small through the plane's homography
    // (transparent when the corners make none). Then onShown.
    void show();
    void apply() override;
};

} // namespace vintor
