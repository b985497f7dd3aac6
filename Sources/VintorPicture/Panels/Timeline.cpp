/*
 * Shows an animation's frames as a strip of cards over a row of controls, or a button to create
 * one when the document has none. dirty starts a short timer that ends in rebuild, which discards
 * the widgets and makes them anew; markCurrent only moves the mark. Clicks go to the window's
 * timeline host, looked up when they happen. Pictures are filled in separately: thumbsInView picks
 * the cards near the view, reuses kept pictures whose key still holds and hands the rest to
 * drawThumbs, whose callbacks put them on the cards.
 */
#include "VintorPicture/Panels/Timeline.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// The space a frame takes in the strip: the card and the gap after it.
constexpr int pitch = 88;
constexpr int symbolPoints = 13;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundedHalfAway(double v) { return int(std::lround(v)); }

// A menu shown two points below the control that opened it, none preselected.
void popUnder(QMenu* menu, QWidget* from) {
    // popup returns before the user has chosen, so the menu has to delete itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(from->mapToGlobal(QPoint(0, from->height() + 2)));
}

void addItem(QMenu* menu, const QString& title, bool enabled, std::function<void()> run) {
    QAction* item = menu->addAction(buttonTitle(title));
    item->setEnabled(enabled);
    auto* handler = PopupHandler::attach(item, std::move(run));
    QObject::connect(item, &QAction::triggered, handler, &PopupHandler::fire);
}

} // namespace

FrameCard::FrameCard(int64_t frameNumber, double iw, double ih, QWidget* parent)
    : QWidget(parent), number(Theme::label(QString::number(frameNumber), 11, Theme::dim())), thumb(new QLabel),
      delay(new QPushButton) {
    setFixedSize(width, height);
    number->setParent(this);
    number->setGeometry(7, 4, 50, 14);

    thumb->setParent(this);
    thumb->setScaledContents(true);
    thumb->setAutoFillBackground(true);
    QPalette backing = thumb->palette();
    // A faint white, alpha 20 of 255 (20.4 rounded), marks the frame's place until its picture
    // arrives and shows behind transparent parts.
    backing.setColor(QPalette::Window, QColor(255, 255, 255, roundedHalfAway(255 * 0.08)));
    thumb->setPalette(backing);
    // Centred across the card and within a band 54 points high that starts 20 down: a picture 40
    // high begins at 27.
    thumb->setGeometry(roundedHalfAway((width - iw) / 2), roundedHalfAway((54 - ih) / 2 + 20), int(iw), int(ih));
    // A press on the picture is a press on the card.
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    number->setAttribute(Qt::WA_TransparentForMouseEvents);

    delay->setParent(this);
    delay->setFlat(true);
    delay->setFocusPolicy(Qt::NoFocus);
    delay->setFont(Theme::font(11));
    delay->setToolTip("Frame delay: click to choose");
    delay->setGeometry(2, 76, 80, 17);
    Theme::tint(delay, Theme::text());
    connect(delay, &QPushButton::clicked, this, [this] {
        // A copy is run, so the function stays whole even if the command replaces onDelay.
        if (const std::function<void()> run = onDelay) run();
    });
}

void FrameCard::setDelay(const QString& text) { delay->setText(buttonTitle(text + " \u25BE")); }

void FrameCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One point in from the edge, so the smoothed border is not cut off by the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, Theme::bg());
    if (selected) {
        // The 2-point line kept inside the card.
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        painter.setPen(QPen(Theme::blue(), 2));
        painter.drawPath(outline);
    }
}

void FrameCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // The command may rebuild the strip, which deletes this card later.
    if (const std::function<void()> run = onClick) run();
}

// Two single-shot timers gather work here: pending leads to rebuild, viewChanged to thumbsInView.
// The scroll bar's signals feed the second and steer followCurrent, which says whether the strip
// should keep the current card in view.
TimelinePanel::TimelinePanel(QWidget* parent)
    : FilledView(Theme::panel(), parent), scroll(new QScrollArea(this)), strip(new QWidget), controls(new QWidget(this)),
      frameLabel(Theme::label("", 12, Theme::dim())), playing(new TimelinePlayer(this)), pending(new QTimer(this)),
      thumbsCancel(std::make_shared<CancelToken>()), thumbRange(std::make_shared<ThumbRange>()),
      viewChanged(new QTimer(this)) {
    topLine = true;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    // The scroll area takes ownership of the strip; the cards are placed in it by hand, without a
    // layout.
    scroll->setWidget(strip);
    scroll->hide();

    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    controls->hide();
    // Made once and used again by each rebuild, which is why clear spares it when it empties the
    // row.
    frameLabel->setParent(controls);
    frameLabel->hide();

    pending->setSingleShot(true);
    pending->setInterval(rebuildDelayMs);
    QPointer<TimelinePanel> weak(this);
    connect(pending, &QTimer::timeout, this, [weak] {
        if (weak) weak->rebuild();
    });
    playing->onFrameRecorded = [weak](const DocStatePtr& replaced, const DocStatePtr& replacement) {
        if (weak) weak->frameRecorded(replaced, replacement);
    };

    // A burst of scrolling looks at the view once, when the event loop comes round.
    viewChanged->setSingleShot(true);
    viewChanged->setInterval(0);
    connect(viewChanged, &QTimer::timeout, this, &TimelinePanel::thumbsInView);
    QScrollBar* bar = scroll->horizontalScrollBar();
    // Wheel events over the cards and over the bar both go through eventFilter, so they move the
    // strip the same way.
    scroll->viewport()->installEventFilter(this);
    bar->installEventFilter(this);
    connect(bar, &QScrollBar::valueChanged, this, &TimelinePanel::thumbsInViewSoon);
    // The strip's room changes as the window is laid out, after a rebuild made
    // in a window not yet shown: the current card is shown then.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (followCurrent) scrollToCurrent();
        thumbsInViewSoon();
    });
    // Sent when the user works the bar, not when setValue moves it. From then on a change of range
    // no longer pulls the strip back to the current card.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { followCurrent = false; });
}

// Tells a drawing still under way to stop. Its callbacks test a weak pointer to the panel, so one
// that comes late does nothing.
TimelinePanel::~TimelinePanel() { thumbsCancel->cancel(); }

TimelinePlayer& TimelinePanel::player() { return *playing; }

bool TimelinePanel::stopPlayer() { return playing->stop(); }

bool TimelinePanel::rebuildPending() const { return pending->isActive(); }

void TimelinePanel::dirty() {
    // Restarting replaces the rebuild still pending: a burst rebuilds once.
    pending->start();
}

// A plain pointer into the document, null without a window or an animation. Callbacks fetch it
// anew instead of capturing it, since the animation may have been replaced by then.
const Animation* TimelinePanel::animation() const { return host ? host->doc().animation.get() : nullptr; }

// Null when there is no window or it has no timeline host; the callers test for that and drop the
// click.
TimelinePanelHost* TimelinePanel::commands() const { return host ? host->timelineHost : nullptr; }

// The event is posted, not sent, so the window is laid out after the current rebuild has finished
// and not in the middle of it.
void TimelinePanel::askLayout() {
    // The root view lays the window out again, with this panel's new height.
    if (QWidget* root = parentWidget()) QCoreApplication::postEvent(root, new QEvent(QEvent::LayoutRequest));
}

// Removes the cards, the controls and the empty state, but leaves keptThumbs alone so that the
// next strip can use its pictures again. Widgets are deleted later, because a click on one of them
// may be what led here.
void TimelinePanel::clear() {
    for (FrameCard* card : cards) {
        card->hide();
        card->deleteLater();
    }
    cards.clear();
    // The jobs are indices into cards, so they mean nothing once the cards are gone.
    thumbJobs.clear();
    QLayout* row = controls->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* view = item->widget(); view && view != frameLabel) {
            view->hide();
            view->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which was dealt with above.
        delete item;
    }
    frameLabel->hide();
    if (emptyView) {
        emptyView->hide();
        emptyView->deleteLater();
    }
    emptyView = nullptr;
    createButton = nullptr;
    loopsPopup = nullptr;
    playButton = nullptr;
    menuButton = nullptr;
}

void TimelinePanel::rebuild() {
    // A direct call does the work of a rebuild still waiting, so the timer need not fire as well.
    pending->stop();
    ++rebuilds;
    // Small pictures still being drawn belong to the cards about to go.
    thumbsCancel->cancel();
    thumbsCancel = std::make_shared<CancelToken>();
    // Reset so that buildStrip can start a new drawing at once; left set, thumbsInView would only
    // mark the strip stale and wait for the cancelled one.
    thumbsDrawing = false;
    thumbsStale = false;
    clear();

    const Document* doc = host ? &host->doc() : nullptr;
    const bool wasShown = shown;
    const double wasWanted = wantedHeight;
    shown = Timeline::shown(doc);
    // 156 holds the cards and the controls under them, 52 just the button and note of the empty
    // state.
    wantedHeight = doc && doc->animation ? 156 : 52;
    // Without a window the panel stays cleared, and no new layout is asked for.
    if (!host) return;
    // The window is laid out again only when the panel's place in it changes.
    if (shown != wasShown || wantedHeight != wasWanted) askLayout();
    if (!shown) {
        scroll->hide();
        controls->hide();
        return;
    }
    if (!doc->animation) {
        buildEmptyState();
        return;
    }
    buildStrip(*doc, *doc->animation);
}

void TimelinePanel::buildEmptyState() {
    scroll->hide();
    controls->hide();
    auto* empty = new QWidget(this);
    auto* row = new QHBoxLayout(empty);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QPointer<TimelinePanel> weak(this);
    createButton = textButton("Create Frame Animation", "The picture as it is now becomes the first frame", [weak] {
        if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->createFrameAnimation();
    });
    auto* note = new QLabel("Each frame shows the layers its own way (which are shown, their opacity, where they "
                            "are). Play the frames, then save them with File > Export > Save for Web (Legacy) as an "
                            "animated GIF.");
    note->setWordWrap(true);
    note->setFont(Theme::font(12));
    Theme::tint(note, Theme::dim());
    // The explanation gives way first when the panel is narrow.
    QSizePolicy give = note->sizePolicy();
    give.setHorizontalPolicy(QSizePolicy::Ignored);
    note->setSizePolicy(give);
    row->addWidget(createButton, 0, Qt::AlignVCenter);
    row->addWidget(note, 1, Qt::AlignVCenter);
    emptyView = empty;
    empty->show();
    // Places the new view now, as the panel's size may not change and so bring no resize event.
    layoutContents();
}

QToolButton* TimelinePanel::icon(const QString& symbol, const QString& tip, std::function<void()> action) {
    QToolButton* button = Theme::iconButton(symbol, tip, std::move(action));
    button->setIconSize(QSize(symbolPoints, symbolPoints));
    button->setFixedWidth(28);
    return button;
}

// Fills the emptied row from left to right: the loop choice, the groups of buttons with a thin
// line before each, the panel menu and the frame label. It relies on clear having run, or the
// controls would appear twice.
void TimelinePanel::fillControls(const Animation& anim) {
    auto* row = static_cast<QHBoxLayout*>(controls->layout());
    QPointer<TimelinePanel> weak(this);

    auto* loops = new QComboBox;
    const SaveForWeb::LoopChoices choices = SaveForWeb::loopChoices(anim.loops);
    for (const std::string& name : choices.names) loops->addItem(qtext(name));
    loops->setCurrentIndex(int(choices.index));
    loops->setFont(Theme::font(11));
    loops->setFixedWidth(106);
    loops->setFocusPolicy(Qt::NoFocus);
    loops->setToolTip("How many times the animation plays (Looping Options)");
    // activated comes only from the user's choice, so setting the index above sends no command. It
    // also comes when the same entry is picked again, hence the comparison with the present count
    // below.
    connect(loops, &QComboBox::activated, this, [weak, value = choices.value](int index) {
        // The entry of an unusual count only shows it.
        if (!weak || index < 0 || index > 2) return;
        const Animation* now = weak->animation();
        TimelinePanelHost* to = weak->commands();
        if (now && to && value(index) != now->loops) to->setLoops(value(index));
    });
    loopsPopup = loops;
    row->addWidget(loops);

    // The buttons depend on whether the player is running, so starting or stopping it shows here
    // only after a rebuild.
    for (const std::vector<Timeline::Button>& buttons : Timeline::buttons(playing->playing())) {
        auto* line = new FilledView(Theme::line());
        line->setFixedSize(1, 18);
        row->addWidget(line);
        for (const Timeline::Button& b : buttons) {
            QToolButton* button = icon(qtext(b.symbol), qtext(b.tip), [weak, command = b.command] {
                if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->timelineCommand(command);
            });
            if (b.command == Timeline::Command::play) playButton = button;
            row->addWidget(button);
        }
    }

    QToolButton* more = icon("ellipsis.circle", "Timeline panel menu", {});
    // Connected by hand because the menu hangs from the button itself, which does not exist yet
    // when icon takes its action.
    connect(more, &QToolButton::clicked, this, [weak] {
        if (!weak || !weak->menuButton) return;
        popUnder(weak->panelMenu(), weak->menuButton);
    });
    menuButton = more;
    row->addWidget(more);
    // The layout already leaves 4 points between widgets, so 8 more make a gap of 12 before the
    // label.
    row->addSpacing(12 - row->spacing());

    frameLabel->setText(qtext(Timeline::frameLabel(anim)));
    row->addWidget(frameLabel);
    // Shown now, so the row's fitting width counts them at once.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* view = row->itemAt(i)->widget()) view->show();
}

// The order at the end matters. The strip gets its size and the scroll view its place before
// scrollToCurrent reckons with them, and thumbsInView comes last because it reads where the strip
// then stands.
void TimelinePanel::buildStrip(const Document& doc, const Animation& anim) {
    scroll->show();
    controls->show();
    fillControls(anim);

    const auto [w, h] = Timeline::thumbSize(doc);
    QPointer<TimelinePanel> weak(this);
    for (const Timeline::Card& c : Timeline::cards(anim)) {
        auto* card = new FrameCard(c.index + 1, double(w), double(h), strip);
        card->selected = c.chosen;
        card->setToolTip(qtext(c.tip()));
        card->setDelay(qtext(c.delay));
        const int64_t index = c.index;
        // The card keeps its index, not the frame. A change in the number or order of frames
        // therefore needs a rebuild before the clicks are right again.
        card->onClick = [weak, index] {
            if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->selectFrame(index);
        };
        QPointer<QPushButton> button(card->delay);
        card->onDelay = [weak, index, button] {
            if (weak && button) weak->delayMenu(index, button);
        };
        card->setGeometry(int(pitch * index), 0, FrameCard::width, FrameCard::height);
        card->show();
        cards.push_back(card);
    }
    // Pictures stay at their index across a rebuild and new places start empty. Whether an old
    // picture still fits its frame is settled later by its key.
    keptThumbs.resize(cards.size());
    // The gap after the last card is counted too: 5 cards make a strip 440 wide.
    strip->setFixedSize(int(pitch * int64_t(cards.size())), FrameCard::height);
    layoutContents();
    scrollToCurrent();
    thumbsInView();
}

void TimelinePanel::thumbsInViewSoon() {
    // Playback scrolls the strip too: the cards it brings into view are drawn as they come.
    viewChanged->start();
}

// Works out which cards are in view or near it, lets go of pictures outside that range and fills
// the cards still bare, from keptThumbs where the key holds and by drawing otherwise. It can be
// called at any time; cards that already have a picture are left as they are.
void TimelinePanel::thumbsInView() {
    // This look covers whatever a waiting timer was started for.
    viewChanged->stop();
    const Animation* anim = animation();
    // Cards of another frame count wait for the rebuild already pending.
    if (!host || !anim || cards.empty() || cards.size() != anim->frames.size()) return;
    const Document& doc = host->doc();
    const int64_t n = int64_t(cards.size());
    const int64_t view = std::max(scroll->width(), 1);
    int64_t left = scroll->horizontalScrollBar()->value();
    // Where the strip is about to stand when its room has not caught up yet.
    if (followCurrent) left = showingCurrent(int(left));
    // A card is in view when any of it is; the gap after it is not.
    const int64_t inFirst = std::clamp<int64_t>((left + pitch - FrameCard::width) / pitch, 0, n - 1);
    // The last visible point is left + view - 1: from 0 with a view of 440 that is 439, so card 4
    // and not card 5, which starts at 440.
    const int64_t inLast = std::clamp<int64_t>((left + view - 1) / pitch, inFirst, n - 1);
    // As many cards again on either side as are in view, but no fewer than thumbMarginLeast, so a
    // short scroll finds its pictures ready.
    const int64_t margin = std::max(inLast - inFirst + 1, thumbMarginLeast);
    const int64_t first = std::max<int64_t>(inFirst - margin, 0);
    const int64_t last = std::min(inLast + margin, n - 1);

    // What lies beyond the margin is let go, so the pictures held stay few.
    for (int64_t i = std::max<int64_t>(thumbsFirst, 0); i <= thumbsLast && i < int64_t(keptThumbs.size()); ++i) {
        // Walking the range of the last look is enough, as pictures are put only on cards inside
        // it.
        if (i >= first && i <= last) continue;
        keptThumbs[size_t(i)].reset();
        if (i < n) cards[size_t(i)]->thumb->clear();
    }
    thumbsFirst = first;
    thumbsLast = last;
    // A drawing under way reads this range to pass over cards no longer wanted. Relaxed order will
    // do: should it see one old and one new bound, the put callback checks the range again and the
    // stale mark below brings another look.
    thumbRange->first.store(first, std::memory_order_relaxed);
    thumbRange->last.store(last, std::memory_order_relaxed);
    if (thumbsDrawing) {
        // No second drawing is started beside the first. Its finish callback sees this mark and
        // calls thumbsInView again, with the range as it is then.
        thumbsStale = true;
        return;
    }

    // The cards in view first, then the margin outwards.
    std::vector<int64_t> order;
    // With cards 5 to 7 in view and a margin of 3 the order is 5, 6, 7, 8, 4, 9, 3, 10, 2, so far
    // as those cards exist.
    for (int64_t i = inFirst; i <= inLast; ++i) order.push_back(i);
    for (int64_t d = 1; d <= margin; ++d) {
        if (inLast + d <= last) order.push_back(inLast + d);
        if (inFirst - d >= first) order.push_back(inFirst - d);
    }
    // The cards of one strip share a picture size, so the first one speaks for all of them.
    const int64_t w = cards.front()->thumb->width(), h = cards.front()->thumb->height();
    thumbJobs.clear();
    for (int64_t index : order) {
        FrameCard* card = cards[size_t(index)];
        if (!card->thumb->pixmap().isNull()) continue;
        const std::optional<KeptThumb>& kept = keptThumbs[size_t(index)];
        // The key is made only where a picture is kept, since there is nothing to compare it with
        // otherwise.
        const std::optional<ThumbKey> key = kept ? thumbKey(doc, *anim, index, w, h) : std::nullopt;
        if (key && kept->key.holds(*key))
            card->thumb->setPixmap(kept->picture);
        else
            thumbJobs.push_back(index);
    }
    if (!thumbJobs.empty()) drawThumbs(doc, *anim, w, h);
}

// Gives the scroll position nearest to left that shows the current card whole, without moving
// anything. From 200, card 1 starts at 88 and gives 88; a card past the right edge is brought in
// just far enough to touch it; one already in view gives left back.
int TimelinePanel::showingCurrent(int left) const {
    const Animation* anim = animation();
    if (!anim || anim->current < 0 || anim->current >= int64_t(cards.size())) return left;
    const int x = int(pitch * anim->current);
    const int view = scroll->width();
    // A card wider than the view shows its left edge.
    if (x < left || FrameCard::width > view) return x;
    if (x + FrameCard::width > left + view) return x + FrameCard::width - view;
    return left;
}

// Starts the drawing of the cards in thumbJobs. The callbacks hold the panel and the labels
// weakly, since a rebuild or a closed window may take them away before a picture arrives.
void TimelinePanel::drawThumbs(const Document& doc, const Animation& anim, int64_t w, int64_t h) {
    std::vector<Timeline::ThumbJob> jobs;
    jobs.reserve(thumbJobs.size());
    QPointer<TimelinePanel> weak(this);
    // Shared, not reached through the panel, so the wanted test can still read the range after the
    // panel has gone.
    const std::shared_ptr<ThumbRange> range = thumbRange;
    for (int64_t index : thumbJobs) {
        QPointer<QLabel> target(cards[size_t(index)]->thumb);
        keptThumbs[size_t(index)].reset();
        // Kept only once drawn: a cancelled picture leaves nothing that looks done.
        std::optional<ThumbKey> key = thumbKey(doc, anim, index, w, h);
        const auto put = [weak, target, index, key = std::move(key), w, h](std::shared_ptr<Bitmap32> picture) {
            // The label is tested as well as the panel: after a rebuild the panel lives on, but
            // this index belongs to another card.
            if (!weak || !target || !picture) return;
            // A card scrolled beyond the margin meanwhile holds no picture.
            if (index < weak->thumbsFirst || index > weak->thumbsLast) return;
            const QImage image = imageOf(*picture, false);
            if (image.isNull()) return;
            // The picture fills its place, however the resample rounded.
            const QPixmap pixmap =
                QPixmap::fromImage(image.scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            target->setPixmap(pixmap);
            if (key && size_t(index) < weak->keptThumbs.size())
                weak->keptThumbs[size_t(index)] = KeptThumb{*key, pixmap};
        };
        jobs.push_back({index, put});
    }
    const auto wanted = [range](int64_t index) {
        return index >= range->first.load(std::memory_order_relaxed) &&
               index <= range->last.load(std::memory_order_relaxed);
    };
    // Set before the call, so that a finish coming straight back would clear it and not be
    // overwritten.
    thumbsDrawing = true;
    Timeline::drawThumbs(
        anim, doc, w, h, std::move(jobs), thumbsCancel, wanted,
        [weak] {
            if (!weak) return;
            weak->thumbsDrawing = false;
            // The view moved during the drawing, so the cards now near it are looked at once more.
            if (!weak->thumbsStale) return;
            weak->thumbsStale = false;
            weak->thumbsInView();
        },
        playing->playing());
}

bool TimelinePanel::ThumbKey::holds(const ThumbKey& now) const {
    // Neither state coming before the other means they share one owner, which is tested without
    // locking either. The expired test rules out a state that is gone, and also two empty
    // pointers, which would otherwise compare equal.
    const bool sameState = !state.owner_before(now.state) && !now.state.owner_before(state) && !state.expired();
    return sameState && looks == now.looks && docWidth == now.docWidth && docHeight == now.docHeight &&
           width == now.width && height == now.height;
}

// Names what a frame's picture depends on: the document state, the frame's looks, and the sizes of
// document and picture. Without a current history state or a valid frame there is no key, and the
// picture is then drawn but not kept.
std::optional<TimelinePanel::ThumbKey> TimelinePanel::thumbKey(const Document& doc, const Animation& anim,
                                                               int64_t index, int64_t w, int64_t h) {
    // A frame's picture is drawn relative to the offsets applied now, so showing
    // another frame moves the layers without changing any frame's picture.
    const History* history = doc.madeHistory();
    DocStatePtr state = history ? history->current() : nullptr;
    if (!state || index < 0 || index >= int64_t(anim.frames.size()) || !anim.frames[size_t(index)]) return std::nullopt;
    return ThumbKey{state, anim.frames[size_t(index)]->looks, doc.width(), doc.height(), w, h};
}

// Carries kept pictures over when one document state takes the place of another by showing a
// frame. Pictures keyed to the replaced state are keyed to its replacement, so playback does not
// make them all be drawn again.
void TimelinePanel::frameRecorded(const DocStatePtr& replaced, const DocStatePtr& replacement) {
    if (!replaced || !replacement || replaced == replacement) return;
    // Showing a frame moves layers relative to the offsets applied, so no frame's
    // picture differs between the two steps.
    for (std::optional<KeptThumb>& kept : keptThumbs)
        if (kept && kept->key.state.lock() == replaced) kept->key.state = replacement;
}

// Moves the selection without a rebuild, so the cards keep their pictures. It suits a change of
// current frame only: added or removed frames need rebuild.
void TimelinePanel::markCurrent() {
    const Animation* anim = animation();
    if (!anim) return;
    for (size_t i = 0; i < cards.size(); ++i) {
        cards[i]->selected = int64_t(i) == anim->current;
        cards[i]->update();
    }
    frameLabel->setText(qtext(Timeline::frameLabel(*anim)));
    scrollToCurrent();
}

void TimelinePanel::scrollToCurrent() {
    const Animation* anim = animation();
    if (!anim || anim->current < 0 || anim->current >= int64_t(cards.size())) return;
    // Set before the bar moves, because setValue is held to the bar's present range. If the strip
    // has no room yet, the later rangeChanged finds this flag and comes back here.
    followCurrent = true;
    QScrollBar* bar = scroll->horizontalScrollBar();
    bar->setValue(showingCurrent(bar->value()));
}

QMenu* TimelinePanel::panelMenu() {
    auto* menu = new QMenu(this);
    const Animation* anim = animation();
    QPointer<TimelinePanel> weak(this);
    for (const std::optional<Timeline::MenuEntry>& entry : Timeline::menu(anim ? int64_t(anim->frames.size()) : 0)) {
        // An empty entry stands for a separator.
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        addItem(menu, qtext(entry->title), entry->enabled, [weak, command = entry->command] {
            if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->timelineCommand(command);
        });
    }
    return menu;
}

QMenu* TimelinePanel::delayMenu(int64_t index, QWidget* from) {
    const Animation* anim = animation();
    // The card may be older than the animation, so its index is checked against the frames there
    // are now. Nothing is shown, and null returned, when it no longer fits.
    if (!from || !commands() || !anim || index < 0 || index >= int64_t(anim->frames.size())) return nullptr;
    const double d = anim->frames[size_t(index)]->delay;
    auto* menu = new QMenu(this);
    QPointer<TimelinePanel> weak(this);
    for (const Timeline::Delay& choice : Timeline::delays()) {
        QAction* item = menu->addAction(qtext(choice.name));
        item->setCheckable(true);
        // Compared with a tolerance, as the seconds are floating-point: 0.1004 still ticks an
        // entry of 0.1, while 0.15 does not. A delay not in the list leaves the entries unticked.
        item->setChecked(std::abs(choice.seconds - d) < 0.001);
        auto* handler = PopupHandler::attach(item, [weak, index, seconds = choice.seconds] {
            if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->setFrameDelay(index, seconds);
        });
        connect(item, &QAction::triggered, handler, &PopupHandler::fire);
    }
    menu->addSeparator();
    addItem(menu, "Other\u2026", true, [weak, index, d] {
        if (TimelinePanelHost* to = weak ? weak->commands() : nullptr) to->askFrameDelay(index, d);
    });
    popUnder(menu, from);
    return menu;
}

// Returning true keeps the event from the scroll area and its bar, which would otherwise scroll a
// second time by their own rules.
bool TimelinePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == scroll->viewport() || watched == scroll->horizontalScrollBar())) {
        wheelAlong(*static_cast<QWheelEvent*>(event));
        return true;
    }
    return FilledView::eventFilter(watched, event);
}

void TimelinePanel::wheelAlong(QWheelEvent& event) {
    event.accept();
    // The strip only runs sideways: whichever way the wheel turns, Shift or not,
    // moves it along. A touchpad gives points; a wheel gives notches of 120,
    // each as many steps as the desktop scrolls lines.
    const bool precise = !event.pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    // The stronger direction counts, and the vertical one when both are equal, so a slanted swipe
    // is not added up twice.
    const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = scroll->horizontalScrollBar();
    // With 3 lines and a single step of 20, one notch is 60 points. Turning the wheel down gives a
    // negative delta, which the subtraction below makes a move to the right.
    const double step = precise ? 1.0 : double(QApplication::wheelScrollLines()) * bar->singleStep();
    // Fine wheels send parts of a notch: what a part leaves over waits for the next.
    wheelRest -= d * step;
    // An eighth of such a notch is 7.5: the bar moves 7 and 0.5 stays in wheelRest. Without it,
    // turns of less than a point would be lost.
    const double whole = std::trunc(wheelRest);
    wheelRest -= whole;
    if (whole == 0) return;
    // The user has taken over the scrolling, so a later change of range must not jump back to the
    // current card.
    followCurrent = false;
    bar->setValue(int(std::clamp<double>(bar->value() + whole, bar->minimum(), bar->maximum())));
}

void TimelinePanel::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    layoutContents();
}

// Places either the empty state or the strip and its controls. It runs on a resize and also at the
// end of a build, when new widgets have no place yet.
void TimelinePanel::layoutContents() {
    const QRect area = rect().adjusted(10, 8, -10, -8);
    if (emptyView) {
        emptyView->setGeometry(area.x(), area.y(), area.width(), std::max(area.height(), 24));
        return;
    }
    // In a panel 156 high the area is 140: the cards get 110, the controls the lowest 26, and 4
    // stay free between them.
    scroll->setGeometry(area.x(), area.y(), area.width(), std::max(area.height() - 30, 10));
    // The row takes the width its widgets ask for, but no more than the panel has.
    const int rowWidth = std::min(controls->sizeHint().width(), area.width());
    controls->setGeometry(area.x(), area.y() + area.height() - 26, std::max(rowWidth, 0), 26);
    // A wider strip shows more cards.
    if (!cards.empty()) thumbsInViewSoon();
}

} // namespace vintor
