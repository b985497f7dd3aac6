#include "VintorPicture/Dialogs/BusySheet.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPlatform/Processors.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vintor {

namespace {

// The panel: Escape and the close box press Cancel instead of closing it.
class BusyWindow : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> stop;

protected:
    void reject() override {
        if (stop) stop();
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (stop) stop();
    }
};

// The state of one run, touched on the main thread only.
struct Run {
    QPointer<BusySheet> sheet;
    QPointer<QWidget> parent;
    // Whether the run was given a window to show over (gone by now, maybe).
    bool over = false;
    bool shown = false;
    bool finished = false;
    std::function<void(std::any*, std::exception_ptr)> done;
};

bool isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Ends the run once: by the job's outcome, or abandoned (neither result nor error).
void finish(const std::shared_ptr<Run>& run, std::any* result, std::exception_ptr error, bool abandoned) {
    if (run->finished) return;
    run->finished = true;
    bool stoppedByUser = false;
    if (BusySheet* sheet = run->sheet) {
        stoppedByUser = sheet->userCancelled;
        sheet->end = nullptr;
        sheet->cancel->cancel();
        if (sheet->window) sheet->window->hide();
        sheet->deleteLater();
    }
    --BusySheet::running;
    const auto done = std::move(run->done);
    run->done = nullptr;
    if (!done) return;
    if (abandoned || stoppedByUser || isCancellation(error)) done(nullptr, nullptr);
    else if (error) done(nullptr, error);
    else done(result, nullptr);
}

} // namespace

QPointer<BusySheet> BusySheet::current;
int64_t BusySheet::running = 0;
std::function<void(const CancelToken&)> BusySheet::beforeJob;
std::atomic<int64_t> BusySheet::working{0};

BusySheet::BusySheet(std::string title) : title(std::move(title)), cancel(std::make_shared<CancelToken>()) {}

BusySheet::~BusySheet() {
    // A panel never built leaves its bar on its own.
    if (!window) delete bar.data();
    delete window.data();
}

void BusySheet::stopClicked() {
    userCancelled = true;
    cancel->cancel();
    if (abandon && end) {
        // Moved out first: ending the run clears end while it runs.
        auto ending = std::move(end);
        end = nullptr;
        ending();
    }
}

bool BusySheet::waitForAll(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (running > 0) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void BusySheet::build() {
    if (window) return;
    auto* panel = new BusyWindow(parent);
    panel->setWindowTitle(QString());
    panel->setWindowFlags(panel->windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(12);
    stack->setContentsMargins(22, 18, 22, 18);
    auto* label = Theme::label(QString::fromStdString(title) + QString::fromUtf8("\u2026"), 13, Theme::text());
    auto* button = new QPushButton("Cancel");
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, this, [this] { stopClicked(); });
    stack->addWidget(label);
    stack->addWidget(bar);
    stack->addWidget(button, 0, Qt::AlignLeft);
    setDarkContent(panel, content);
    panel->stop = [s = QPointer<BusySheet>(this)] {
        if (s) s->stopClicked();
    };
    window = panel;
}

void BusySheet::start(const std::string& title, QWidget* on, bool abandon, AnyJob job, AnyDone done) {
    auto* sheet = new BusySheet(title);
    sheet->abandon = abandon;
    sheet->parent = on;
    // The bar is there at once for whoever follows the progress; the panel round it waits.
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(290);
    sheet->bar = bar;

    current = sheet;
    ++running;

    auto run = std::make_shared<Run>();
    run->sheet = sheet;
    run->parent = on;
    run->over = on != nullptr;
    run->done = std::move(done);

    QTimer::singleShot(250, sheet, [run] {
        BusySheet* s = run->sheet;
        if (!s || s->cancel->isCancelled() || run->shown || (run->over && !run->parent)) return;
        // Most jobs end before this; only a job still running gets its panel.
        s->build();
        if (!s->window) return;
        run->shown = true;
        if (run->parent) {
            SheetPlacement::open(*s->window);
        } else {
            s->window->show();
            s->window->raise();
            s->window->activateWindow();
        }
    });
    sheet->end = [run] { finish(run, nullptr, nullptr, true); };

    QPointer<QProgressBar> progressBar = bar;
    auto token = sheet->cancel;
    ++working;
    workThreads().start([job = std::move(job), token, progressBar, run, before = beforeJob]() mutable {
        // A pool thread is born with the vector state the main thread had, Qt's leavings included.
        platform::clearUpperVectorHalves();
        if (before) before(*token);
        const Progress progress = [progressBar](double v) {
            QMetaObject::invokeMethod(
                qApp,
                [progressBar, v] {
                    if (progressBar) progressBar->setValue(int(toInt(std::clamp(v, 0.0, 1.0) * 1000)));
                },
                Qt::QueuedConnection);
        };
        std::any result;
        std::exception_ptr error;
        bool ok = false;
        try {
            result = job(*token, progress);
            ok = true;
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;
        --working;
        // Always posted, never run here, even when the job ended at once.
        QMetaObject::invokeMethod(
            qApp,
            [run = std::move(run), result = std::move(result), error, ok]() mutable {
                finish(run, ok ? &result : nullptr, error, false);
            },
            Qt::QueuedConnection);
    });
}

} // namespace vintor
