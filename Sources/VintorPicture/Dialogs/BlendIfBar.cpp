/*
 * Draws one bar of split-able sliders, turns mouse drags into slider values, and builds the block
 * that ties two such bars and a channel pop-up to a layer. A press picks a handle, each move
 * writes it into the bar's points and calls its changed hook, and a release lets go. In the block
 * both hooks lead to one function, which copies the points into shared working ranges, hands the
 * layer a fresh copy and then reports the edit. Choosing a channel goes the other way, loading the
 * bars from those ranges.
 */
#include "VintorPicture/Dialogs/BlendIfBar.hpp"

#include "VintorPicture/Controls/Theme.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vintor {

namespace {

constexpr double blendBarPad = 8;
constexpr double blendBarRampTop = 20;
constexpr double blendBarRampHeight = 12;

// The ramp's right end for each channel: grey, red, green, blue.
QColor blendIfTint(int channel) {
    // The channel number is the pop-up's index, so these cases must stay in the order of its
    // items; 0 and anything unexpected give white.
    switch (channel) {
    case 1: return QColor::fromRgbF(1, 40 / 255.0f, 40 / 255.0f);
    case 2: return QColor::fromRgbF(40 / 255.0f, 220 / 255.0f, 40 / 255.0f);
    case 3: return QColor::fromRgbF(60 / 255.0f, 110 / 255.0f, 1);
    default: return Qt::white;
    }
}

BlendIfSliders blendIfSlidersOf(const BlendRanges::Range& r) { return {r.b0, r.b1, r.w0, r.w1}; }

} // namespace

BlendIfBar::BlendIfBar(QWidget* parent) : QWidget(parent) {
    setToolTip("Drag the black or white slider; Alt-drag one to split it, so the layer fades in between the halves");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize BlendIfBar::sizeHint() const { return {340, 50}; }

void BlendIfBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    // Kept at 1 or more so a very narrow widget still has a ramp to paint. At the usual width of
    // 340 the ramp is 340 - 16 = 324 wide.
    const double ramp = std::max(w - 2 * blendBarPad, 1.0);

    p.setFont(Theme::font(12));
    p.setPen(Theme::text());
    const QString left = QString::fromStdString(points.leftText());
    const QString right = QString::fromStdString(points.rightText());
    const QFontMetricsF metrics(p.font());
    p.drawText(QPointF(blendBarPad, metrics.ascent()), left);
    // Drawn from its left edge, so the text's own width is taken off to end it at the right pad:
    // 50 wide in a 340 bar, it starts at 282.
    p.drawText(QPointF(w - blendBarPad - metrics.horizontalAdvance(right), metrics.ascent()), right);

    const QRectF rampRect(blendBarPad, blendBarRampTop, ramp, blendBarRampHeight);
    QLinearGradient gradient(rampRect.topLeft(), rampRect.topRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, tint);
    p.fillRect(rampRect, gradient);
    p.setPen(QPen(Theme::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rampRect);

    for (const BlendIfSliders::Mark& m : points.marks()) {
        const double x = BlendIfSliders::position(m.v, w);
        const double base = 44.2;
        // A half keeps only its own side of the triangle.
        const QPointF right(m.half == 1 ? x : x + 7, base);
        const QPointF left(m.half == 2 ? x : x - 7, base);
        // The tip sits at 33, just under the ramp, which ends at 20 + 12 = 32. With x at 100 a
        // whole handle spans 93 to 107, half 1 spans 93 to 100 and half 2 spans 100 to 107.
        const QPolygonF triangle({QPointF(x, 33), right, left});
        p.setPen(QPen(Theme::dim(), 1));
        p.setBrush(m.black ? Qt::black : Qt::white);
        p.drawPolygon(triangle);
    }
}

void BlendIfBar::mousePressEvent(QMouseEvent* event) {
    const bool split = event->modifiers() & Qt::AltModifier;
    // A press that hits no handle leaves drag at -1, and the moves that follow are then ignored.
    if (const auto handle = points.press(event->position().x(), width(), split)) drag = *handle;
}

void BlendIfBar::mouseMoveEvent(QMouseEvent* event) {
    if (drag < 0) return;
    // The points are updated before changed runs, because the block's hook reads the new values
    // straight from them.
    points.put(drag, BlendIfSliders::v(event->position().x(), width()));
    update();
    if (changed) changed();
}

void BlendIfBar::mouseReleaseEvent(QMouseEvent*) { drag = -1; }

BlendIfBars addBlendIfBlock(QVBoxLayout& stack, const LayerPtr& layer, std::function<void()> edited) {
    // Tops the layout's own spacing up to 14: a spacing of 6 adds 8, and 14 or more adds nothing.
    // A negative spacing counts as 0.
    if (stack.count() > 0) stack.addSpacing(std::max(0, 14 - std::max(0, stack.spacing())));
    QLabel* title = Theme::label("Blend If", 13, Theme::text());
    title->setFont(Theme::font(13, QFont::DemiBold));
    stack.addWidget(title);

    // The working values and the channel shown live as long as the block.
    struct Working {
        BlendRanges ranges;
        int channel = 0;
    };
    auto work = std::make_shared<Working>();
    // Copies the values out, so dragging works on the block's own ranges and not on the object the
    // layer holds.
    if (layer && layer->blendIf) work->ranges.v = layer->blendIf->v;

    BlendIfBars bars;
    bars.thisLayer = new BlendIfBar;
    bars.underlying = new BlendIfBar;
    for (BlendIfBar* bar : {bars.thisLayer.data(), bars.underlying.data()}) bar->setFixedSize(340, 50);
    bars.thisLayer->points = blendIfSlidersOf(work->ranges.range(0, false));
    bars.underlying->points = blendIfSlidersOf(work->ranges.range(0, true));

    // The hooks are stored inside the bars and each reaches both of them, so they hold guarded
    // pointers that turn null once a bar is deleted.
    const QPointer<BlendIfBar> own = bars.thisLayer;
    const QPointer<BlendIfBar> under = bars.underlying;
    const auto dragged = [work, own, under, layer, edited] {
        // Both bars are written back for the channel shown, whichever one moved; the still one
        // just stores the values it was loaded with.
        const int c = work->channel;
        if (own) work->ranges.set(c, false, own->points.b0, own->points.b1, own->points.w0, own->points.w1);
        if (under)
            work->ranges.set(c, true, under->points.b0, under->points.b1, under->points.w0, under->points.w1);
        // Every change gives the layer a new copy, so a kept one is never edited.
        if (layer) layer->blendIf = work->ranges.isOpen() ? nullptr : work->ranges.clone();
        if (edited) edited();
    };
    bars.thisLayer->changed = dragged;
    bars.underlying->changed = dragged;

    auto* popup = new QComboBox;
    popup->setFocusPolicy(Qt::NoFocus);
    popup->addItems({"Gray", "Red", "Green", "Blue"});
    bars.channel = popup;
    const QPointer<QComboBox> popupRef = popup;
    // Connected after the items are added, so filling the pop-up does not trigger it.
    QObject::connect(popup, &QComboBox::currentIndexChanged, popup, [work, own, under, popupRef](int) {
        work->channel = popupRef ? std::clamp(popupRef->currentIndex(), 0, 3) : 0;
        for (const auto& [bar, below] : {std::pair{own, false}, std::pair{under, true}}) {
            if (!bar) continue;
            // Assigning points directly does not call changed, which is why switching channels
            // leaves the layer alone. Edits to the previous channel are already in the working
            // ranges and come back when it is chosen again.
            bar->points = blendIfSlidersOf(work->ranges.range(work->channel, below));
            bar->tint = blendIfTint(work->channel);
            bar->update();
        }
    });

    auto* channelRow = new QWidget;
    auto* channelLayout = new QHBoxLayout(channelRow);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    channelLayout->addWidget(Theme::label("Channel", 12, Theme::text()));
    channelLayout->addWidget(popup);
    channelLayout->addStretch();
    stack.addWidget(channelRow);
    stack.addWidget(Theme::label("This Layer", 12, Theme::text()));
    stack.addWidget(bars.thisLayer);
    stack.addWidget(Theme::label("Underlying Layer", 12, Theme::text()));
    stack.addWidget(bars.underlying);

    QLabel* help = Theme::label("This Layer: only its tones between the sliders show. Underlying Layer: it shows "
                                "only over tones between them. Alt-drag a slider to split it, so the change fades in.",
                                11, Theme::dim());
    help->setWordWrap(true);
    help->setFixedWidth(360);
    help->setMaximumHeight(help->fontMetrics().lineSpacing() * 4);
    stack.addWidget(help);
    return bars;
}

} // namespace vintor
