/*
 * Shows a histogram for one channel of one source, counting pixels off the GUI thread. Each
 * refresh takes a job from the document, hands it to the shared worker queue and posts the result
 * back to the GUI thread, where showCounts fills the graph and the label. A generation number ties
 * each result to its request, so a late one is discarded. Edits go through refreshSoon, which
 * delays the count or, on a hidden page, marks it stale for showEvent to pick up.
 */
#include "VintorPicture/Panels/HistogramTab.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Shared/Adjusting/HistogramData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace vintor {

namespace {

QComboBox* histogramPopup(const QStringList& items, const QString& tip, QWidget* parent) {
    auto* popup = new QComboBox(parent);
    popup->addItems(items);
    popup->setCurrentIndex(0);
    popup->setFont(Theme::font(11));
    popup->setToolTip(tip);
    return popup;
}

// Channels 1 to 3 have their own fill; 0 and 4 both fall back to entry 0. Entries are packed with
// alpha in the top byte, then red, green and blue, while QColor takes alpha last.
QColor histogramFill(int64_t channel) {
    const uint32_t c = HistogramData::fills[size_t(channel >= 1 && channel <= 3 ? channel : 0)];
    return QColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255), int(c >> 24));
}

} // namespace

HistogramTab::HistogramTab(QWidget* parent) : QWidget(parent) {
    const auto names = [](const std::vector<std::string>& items) {
        QStringList out;
        for (const std::string& item : items) out << QString::fromStdString(item);
        return out;
    };
    channelPopup = histogramPopup(names(HistogramData::channels), "Channel", this);
    sourcePopup = histogramPopup(names(HistogramData::sources), "Source", this);
    QPointer<HistogramTab> weak(this);
    auto* channelHandler = PopupHandler::attach(channelPopup, [weak] {
        if (weak) weak->chooseChannel(weak->channelPopup->currentIndex());
    });
    // The activated signal comes from a user's choice only, so the setCurrentIndex calls in
    // chooseChannel and chooseSource do not come back here and start a second count.
    QObject::connect(channelPopup, &QComboBox::activated, channelHandler, &PopupHandler::fire);
    auto* sourceHandler = PopupHandler::attach(sourcePopup, [weak] {
        if (weak) weak->chooseSource(weak->sourcePopup->currentIndex());
    });
    QObject::connect(sourcePopup, &QComboBox::activated, sourceHandler, &PopupHandler::fire);

    again = Theme::iconButton("arrow.clockwise", "Draw it again from the picture as it is now", [weak] {
        if (weak) weak->againClicked();
    });
    again->setParent(this);
    graph = new HistogramView(this);
    // A plain label: the figures wrap rather than end in an ellipsis.
    stats = new QLabel(this);
    QPalette dim = stats->palette();
    dim.setColor(QPalette::WindowText, Theme::dim());
    stats->setPalette(dim);
    stats->setWordWrap(true);
    stats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont digits = Theme::font(11);
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({"DejaVu Sans Mono", "Liberation Mono", digits.family()});
    stats->setFont(digits);

    queued = new QTimer(this);
    queued->setSingleShot(true);
    // A coarse timer may fire a little early; the wait is the point.
    queued->setTimerType(Qt::PreciseTimer);
    queued->setInterval(soonMilliseconds);
    QObject::connect(queued, &QTimer::timeout, this, [this] { refresh(); });
    // The label starts at 110 and is given the height less 112, so this minimum leaves room for
    // four lines of figures: with a line spacing of 14 it is 168, and the label gets 56.
    setMinimumHeight(112 + 4 * QFontMetrics(digits).lineSpacing());
    placeControls();
}

void HistogramTab::placeControls() {
    const int w = width(), h = height();
    channelPopup->setGeometry(8, 0, 96, 24);
    sourcePopup->setGeometry(108, 0, 120, 24);
    again->setGeometry(w - 34, 0, 26, 24);
    graph->setGeometry(10, 30, std::max(w - 20, 0), 76);
    stats->setGeometry(12, 110, std::max(w - 22, 0), std::max(h - 112, 20));
}

void HistogramTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

void HistogramTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale) refresh();
}

void HistogramTab::clearShown() {
    graph->histogram.reset();
    graph->update();
    stats->setText("");
    data.reset();
}

// Starts a count at once, replacing a delayed one. Without a host, or when memory runs out, the
// page is emptied and the generation still marked finished.
void HistogramTab::refresh() {
    stale = false;
    queued->stop();
    // Every refresh takes a new number. If count 5 is running when a channel change starts count
    // 6, the result of 5 finds generation at 6 and is dropped.
    const int64_t g = ++generation;
    if (!host) {
        clearShown();
        finished = g;
        return;
    }
    HistogramData::Job job;
    try {
        job = HistogramData::job(host->doc(), source);
    } catch (const std::bad_alloc&) {
        clearShown();
        finished = g;
        return;
    }
    QPointer<HistogramTab> self(this);
    // The worker owns its job and reads neither the tab nor the document, so both may change while
    // it counts. It carries self along without looking inside it.
    HistogramCount::queue().start([job = std::move(job), g, self] {
        std::optional<HistogramCount::Result> result;
        try {
            result = HistogramCount::count(job);
        } catch (const std::bad_alloc&) {
            result.reset();
        }
        // Posted to the application object, since the tab may be gone by the time the count ends.
        // The tab is destroyed on the GUI thread, so self has to be tested there, inside the
        // posted call.
        QMetaObject::invokeMethod(
            qApp,
            [self, g, result = std::move(result), what = job.what] {
                if (!self || self->generation != g) return;
                self->finished = g;
                if (result) self->showCounts(result->counts, result->k, what);
                else self->clearShown();
            },
            Qt::QueuedConnection);
    });
}

void HistogramTab::refreshSoon() {
    if (!isVisible()) {
        stale = true;
        return;
    }
    // Starting a running timer begins the wait again: requests at 0, 200 and 400 ms give one
    // refresh at about 850 ms.
    queued->start(soonMilliseconds);
}

void HistogramTab::againClicked() { refresh(); }

void HistogramTab::chooseChannel(int64_t index) {
    // An empty popup reports -1, which becomes 0 here.
    channel = std::clamp<int64_t>(index, 0, 4);
    channelPopup->setCurrentIndex(int(channel));
    refresh();
}

void HistogramTab::chooseSource(int64_t index) {
    source = std::clamp<int64_t>(index, 0, 1);
    sourcePopup->setCurrentIndex(int(source));
    refresh();
}

void HistogramTab::showCounts(const std::vector<std::vector<int64_t>>& counts, int64_t k,
                              const std::optional<std::string>& what) {
    ++shows;
    HistogramData::Numbers figures = HistogramData::numbers(counts, channel);
    numbers = {figures.mean, figures.std, figures.median, figures.pixels};
    // Copied before the levels are moved into the graph below; in the other order data could end
    // up empty.
    data = figures.hist;
    graph->fill = histogramFill(channel);
    graph->histogram = std::move(figures.hist);
    graph->update();
    stats->setText(QString::fromStdString(HistogramData::words(figures, k, what)));
}

} // namespace vintor
