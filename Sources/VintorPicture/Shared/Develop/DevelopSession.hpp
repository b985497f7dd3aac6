#pragma once

// The develop window's model, free of widgets: the picture being developed
// and its reduced proxy, the settings being edited, the view's zoom and pan,
// the before/after mode, and the proxy and detail renders that feed the
// window. Renders run on a worker thread; their results are taken on the main
// thread only while their generation is the newest and the session is open.
// Positions on the picture are source pixels; positions in the view are
// points, origin top left; z is device pixels per source pixel.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"

#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTimer;

namespace vintor {

// One pending piece of main-thread work after a delay; starting it again
// replaces what was pending. Driven by hand (manual) nothing runs until fire().
class DevelopDelay {
public:
    DevelopDelay();
    ~DevelopDelay();
    DevelopDelay(const DevelopDelay&) = delete;
    DevelopDelay& operator=(const DevelopDelay&) = delete;

    void start(double seconds, std::function<void()> work);
    void cancel();
    bool pending() const { return bool(work); }
    // Runs the pending work now, as the timer would; nothing when none is pending.
    void fire();

    // No timer: tests run the work through fire().
    bool manual = false;

private:
    std::function<void()> work;
    std::unique_ptr<QTimer> timer;
};

class DevelopSession : public std::enable_shared_from_this<DevelopSession> {
public:
    // Called once by finish: the chosen settings (none on Cancel) and a context for a full-size develop.
    using Done = std::function<void(std::shared_ptr<DevelopSettings>, DevelopContext)>;
    // Runs job away from the main thread, then the completion it returns on the main thread.
    using Runner = std::function<void(std::function<std::function<void()>()> job)>;

    // What the window must refresh.
    struct Change {
        // The order of the cases is part of the type; keep it.
        enum class Kind { value, settings, mode, picking, placed, drawn, preview, status };
        Kind kind = Kind::settings;
        // The setting's id, for value.
        std::string id;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // Builds the proxy, its haze and the starting settings; starts no render.
    static std::shared_ptr<DevelopSession> make(DevelopSource src, std::string title, Done done);
    ~DevelopSession();

    // The session of the develop window that is open.
    static inline std::shared_ptr<DevelopSession> current;
    // The window's zoom choices; 0 stands for Fit in View.
    static constexpr std::array<double, 6> zoomValues = {0, 0.25, 0.5, 1, 2, 4};
    static constexpr std::array<const char*, 6> zoomNames = {"Fit in View", "25%", "50%", "100%", "200%", "400%"};
    // The histogram's red, green and blue as 0xRRGGBB.
    static constexpr std::array<uint32_t, 3> histogramColours = {0xE5484D, 0x46C26B, 0x4D8DF0};
    // The longest side and the most pixels a proxy has.
    static constexpr int64_t proxySide = 1600;
    static constexpr int64_t proxyPixels = proxySide * proxySide;
    // A proxy of more pixels than this has a draft: rendering it whole on every move of a
    // slider would miss frames.
    static constexpr int64_t draftFrom = 512 * 1024;

    // The factor a w x h picture's proxy is reduced by: its long side down to
    // 1600 but its thin side kept at 8 pixels (or all it has), and never more
    // than 1600 x 1600 pixels in all.
    static double reduction(int64_t w, int64_t h);

    const DevelopSource src;
    std::shared_ptr<const DevelopImage> proxy;
    double proxyScale = 1; // proxy width / source width
    // The proxy at half its sides, shown while a slider moves; none for a small proxy.
    std::shared_ptr<const DevelopImage> draft;
    double draftScale = 0; // draft width / source width
    std::array<float, 3> haze = {1, 1, 1};
    std::string title;
    std::shared_ptr<DevelopSettings> s;
    std::shared_ptr<const DevelopSettings> neutral;
    // The proxy developed with neutral, made by the first proxy render and kept.
    std::shared_ptr<const Bitmap32> before;
    // The draft developed with neutral, made by the first draft render and kept.
    std::shared_ptr<const Bitmap32> draftBefore;
    int mode = 0;         // 0 After, 1 Before / After, 2 Before
    int mixMode = 0;      // 0 hue, 1 sat, anything else lum
    int whiteBalance = 0; // 0 As Shot, 1 Auto, 2 Custom
    bool picking = false;
    bool isOpen = true;
    Done done;
    // The last proxy result and the last detail result, straight-alpha
    // 0xAARRGGBB (QImage::Format_ARGB32 memory); null for none.
    std::shared_ptr<const Bitmap32> baseImage;
    std::shared_ptr<const Bitmap32> detailImage;
    std::optional<RectI> detailRect; // the source rectangle detailImage covers
    std::vector<std::vector<int64_t>> hist; // red, green, blue: 256 counts each
    std::string status;
    int64_t renders = 0; // proxy results accepted
    int64_t drafts = 0;  // draft results accepted
    int64_t details = 0; // detail results accepted
    std::shared_ptr<const Bitmap32> shown;
    double z = 1.0;
    double ox = 0, oy = 0; // the picture's top-left corner in view points
    bool fit = true;
    std::function<QRectF()> viewBounds = [] { return QRectF(); };
    std::function<double()> backing = [] { return 1.0; };
    std::function<void(const Change&)> shows;
    std::function<void()> onClose;
    int64_t generation = 0;
    int64_t detailGeneration = 0;
    std::shared_ptr<CancelToken> running;
    std::shared_ptr<CancelToken> detailRunning;
    DevelopDelay debounce;   // the pending proxy (or, while a slider moves, draft) render
    DevelopDelay settle;     // the pending proxy render after a draft
    DevelopDelay detailWait; // the pending detail render
    std::pair<int64_t, double> detailFor = {-1, 0.0};

    // Where renders run: the thread pool, results posted to the main thread.
    Runner runner = threadRunner();
    static Runner threadRunner();
    // Runs the job and its completion at once, on the calling thread.
    static Runner inlineRunner();

    DevelopContext context(double scale, std::shared_ptr<CancelToken> cancel) const;

    // A slider's current value: "Mix" and a band 0...7 reads mixArray().
    double value(const std::string& id) const;
    const DevelopSettings::Bands& mixArray() const;
    // The user moved a slider (unrounded).
    void slid(const std::string& id, double value);
    // A typed value, rounded and clamped; ignored for an id that is no slider.
    void set(const std::string& id, double value);
    // Back to the starting value, which it returns.
    double reset(const std::string& id);
    std::string resetTip(const std::string& id) const;
    void resetPanel(const std::string& name);
    void defaults();
    void autoTones();
    void setWhite(double temperature, double tint, int mode);
    // The eyedropper at a view point, or at a source position.
    void pick(QPointF point);
    void pick(double x, double y);

    // A proxy render 0.035 s after the last change; a detail render 0.16 s after.
    void changed();
    // A slider's move: a draft 0.035 s after it, where there is a draft, and the proxy
    // once the slider has rested settleWait more.
    void moved();
    void kickDetail();
    void renderProxy();
    // Renders the draft, or the proxy where no draft stands in for it.
    void renderDraft();
    void renderDetail();

    void place();
    double fitZoom() const;
    void zoomTo(double zoom, QPointF point);
    int zoomIndex() const;
    std::string zoomWords() const;
    QRectF frame() const;
    std::optional<QRectF> detailFrame() const;

    // The window's keys; true when used.
    bool key(const std::string& characters, bool command, bool option);
    // OK (true) or Cancel (false); only the first call does anything.
    void finish(bool ok);

    // before left of the split column, developed from it on.
    static std::shared_ptr<Bitmap32> compose(const Bitmap32& developed, const Bitmap32& before, double split);
    static std::vector<std::vector<int64_t>> histogramOf(const Bitmap32& bitmap);
    static std::vector<std::vector<double>> histogramHeights(const std::vector<std::vector<int64_t>>& counts);

    static constexpr double proxyWait = 0.035;
    static constexpr double settleWait = 0.08;
    static constexpr double detailDelay = 0.16;

private:
    struct Made {};

public:
    DevelopSession(Made, DevelopSource src, std::string title, Done done);

private:
    void put(const std::string& id, double value);
    // Renders rows (the proxy or the draft) at scale for the preview; kept is its neutral
    // render, made here when none. taken runs first when the result is accepted.
    using Taken = void (*)(DevelopSession&, std::shared_ptr<const Bitmap32> neutral);
    void renderPreview(std::shared_ptr<const DevelopImage> rows, double scale, std::shared_ptr<const Bitmap32> kept,
                       Taken taken);
    void send(Change::Kind kind, std::string id = {});
};

} // namespace vintor
