#pragma once

// The Timeline under the canvas: the empty state, or the frame cards above a
// row of controls.

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QWheelEvent;

namespace vintor {

class DocState;
class PictureWindowModel;
class TimelinePanelHost;

// One frame of the strip: its number, its small picture and its delay button.
class FrameCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 84;
    static constexpr int height = 96;

    FrameCard(int64_t number, double iw, double ih, QWidget* parent = nullptr);
    // The delay button reads the text and " ▾".
    void setDelay(const QString& text);

    QLabel* number;
    QLabel* thumb;
    QPushButton* delay;
    std::function<void()> onClick;
    std::function<void()> onDelay;
    bool selected = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class TimelinePanel : public FilledView, public TimelineStrip {
    Q_OBJECT
public:
    explicit TimelinePanel(QWidget* parent = nullptr);
    ~TimelinePanel() override;
    PictureWindowModel* host = nullptr;
    // Whether the strip shows for the host's document.
    bool shown = false;
    // 156 with an animation, else 52.
    double wantedHeight = 52;

    // How long dirty() waits for the last of a burst of changes.
    static constexpr int rebuildDelayMs = 120;
    // On each side of the cards in view, as many cards again, and at least
    // this many, get their small pictures drawn and kept.
    static constexpr int64_t thumbMarginLeast = 4;

    TimelinePlayer& player() override;
    // A rebuild 0.12 s after the last call.
    void dirty() override;
    void markCurrent() override;
    // The pictures kept for the replaced step hold for its replacement.
    void frameRecorded(const std::shared_ptr<const DocState>& replaced,
                       const std::shared_ptr<const DocState>& replacement) override;
    void rebuild();
    // Stops playback; true when it was playing.
    bool stopPlayer();
    // Scrolls the least way that shows the current frame's card; again as the
    // strip's room changes (the window laid out), until the user scrolls.
    void scrollToCurrent();
    // The panel menu; the caller owns it.
    QMenu* panelMenu();
    // Pops up the delay menu of the frame under the button and gives it; none
    // for a frame that is gone.
    QMenu* delayMenu(int64_t index, QWidget* from);
    // One 28-point symbol button of the control row.
    static QToolButton* icon(const QString& symbol, const QString& tip, std::function<void()> action);

    // What the last rebuild made, for the window and its checks.
    std::vector<FrameCard*> cards;
    QScrollArea* scroll;
    QWidget* strip;
    QWidget* controls;
    QLabel* frameLabel;
    QPointer<QWidget> emptyView;
    QPointer<QPushButton> createButton;
    QPointer<QComboBox> loopsPopup;
    QPointer<QToolButton> playButton;
    QPointer<QToolButton> menuButton;
    // The frames whose small pictures were last queued for drawing, those in
    // view first; a frame whose kept picture still holds is not among them.
    std::vector<int64_t> thumbJobs;
    // The cards whose pictures are drawn and kept: those in view and the
    // margin, first and last index (last below first for none).
    int64_t thumbsFirst = 0;
    int64_t thumbsLast = -1;
    // Rebuilds since the panel was made.
    int64_t rebuilds = 0;
    // The rebuild dirty() has scheduled, when one is pending.
    bool rebuildPending() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The wheel over the strip or its scroller.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a frame's small picture was drawn from. A new history step, other
    // looks for the frame, another picture or size each make it stale; so does
    // a document without history, whose edits leave no trace.
    struct ThumbKey {
        std::weak_ptr<const DocState> state;
        std::map<int64_t, LayerLook> looks;
        int64_t docWidth = 0;
        int64_t docHeight = 0;
        int64_t width = 0;
        int64_t height = 0;
        bool holds(const ThumbKey& now) const;
    };
    struct KeptThumb {
        ThumbKey key;
        QPixmap picture;
    };
    static std::optional<ThumbKey> thumbKey(const Document& doc, const Animation& anim, int64_t index, int64_t w,
                                            int64_t h);

    void layoutContents();
    void clear();
    void buildEmptyState();
    void buildStrip(const Document& doc, const Animation& anim);
    void fillControls(const Animation& anim);
    void drawThumbs(const Document& doc, const Animation& anim, int64_t w, int64_t h);
    // Draws the small pictures of the cards in view and of a margin on each
    // side, and drops those beyond; also while playing, as the strip follows.
    void thumbsInView();
    void thumbsInViewSoon();
    void wheelAlong(QWheelEvent& event);
    // The least scroll from left that shows the current frame's card whole.
    int showingCurrent(int left) const;
    void askLayout();
    const Animation* animation() const;
    TimelinePanelHost* commands() const;

    TimelinePlayer* playing;
    QTimer* pending;
    std::shared_ptr<CancelToken> thumbsCancel;
    // By frame: the small picture last drawn and what it was drawn from, so a
    // rebuild redraws only the frames that changed. Only the cards from
    // thumbsFirst to thumbsLast keep theirs.
    std::vector<std::optional<KeptThumb>> keptThumbs;
    // The range the drawing thread still draws for, read there before each frame.
    struct ThumbRange {
        std::atomic<int64_t> first{0};
        std::atomic<int64_t> last{-1};
    };
    std::shared_ptr<ThumbRange> thumbRange;
    // One batch of small pictures at a time; a change of view meanwhile
    // looks again when it ends.
    bool thumbsDrawing = false;
    bool thumbsStale = false;
    QTimer* viewChanged;
    // Set by scrollToCurrent, cleared by the user's own scrolling.
    bool followCurrent = false;
    // The part of a point the wheel has turned and not yet moved the strip by.
    double wheelRest = 0;
};

} // namespace vintor
