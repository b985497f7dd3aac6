#pragma once

// Runs a long job on a worker thread with a cancel token and a progress
// callback. A small panel with the title, a progress bar and "Cancel" shows
// over the window only when the job is still running after 0.25 s; the
// outcome comes back once, on the main thread.

#include "VintorEngine/Core/Cancel.hpp"

#include <QObject>
#include <QPointer>
#include <any>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QProgressBar;
class QWidget;

namespace vintor {

class BusySheet : public QObject {
    Q_OBJECT
public:
    // A fraction 0-1; callable from any thread.
    using Progress = std::function<void(double)>;
    template <class T>
    using Job = std::function<T(CancelToken& cancel, const Progress& progress)>;
    // (result, none) on success; (none, error) on a failure; (none, none)
    // when the job was cancelled, by its token or by the user.
    template <class T>
    using Done = std::function<void(std::optional<T> result, std::exception_ptr error)>;

    // Main thread; returns at once. With abandon, Cancel ends the run at once
    // and a late result is dropped; without, the panel stays until the job
    // stops at its next look at the token.
    template <class T>
    static void run(const std::string& title, QWidget* on, bool abandon, Job<T> job, Done<T> done) {
        start(
            title, on, abandon,
            [job = std::move(job)](CancelToken& cancel, const Progress& progress) -> std::any {
                return std::any(job(cancel, progress));
            },
            [done = std::move(done)](std::any* result, std::exception_ptr error) {
                if (!done) return;
                if (result) done(std::any_cast<T>(std::move(*result)), nullptr);
                else done(std::nullopt, error);
            });
    }

    ~BusySheet() override;

    const std::string title;
    // Built only when the panel is about to show (none before); closed at the
    // end of the run and deleted with the sheet.
    QPointer<QDialog> window;
    // From the start; in the panel once it is built.
    QPointer<QProgressBar> bar;
    std::shared_ptr<CancelToken> cancel;
    bool userCancelled = false;
    bool abandon = false;
    // The abandoning end of the run; none once the run has ended.
    std::function<void()> end;

    // The Cancel button's action.
    void stopClicked();

    // The newest sheet while it exists.
    static QPointer<BusySheet> current;
    // Runs started and not yet ended.
    static int64_t running;
    // Jobs still working on their worker threads (any thread may read it): background
    // work such as thumbnails waits for them rather than take their processors.
    static std::atomic<int64_t> working;
    // When set, called on the worker thread before each job starts: the
    // self-check holds a job there until its panel has shown, however fast
    // the processors would finish it.
    static std::function<void(const CancelToken& cancel)> beforeJob;
    // Serves events until no run is left or ms have passed; false on time-out.
    static bool waitForAll(int ms = 60'000);

private:
    explicit BusySheet(std::string title);
    // Builds the panel round the bar over parent, once.
    void build();
    QPointer<QWidget> parent;
    using AnyJob = std::function<std::any(CancelToken&, const Progress&)>;
    using AnyDone = std::function<void(std::any*, std::exception_ptr)>;
    static void start(const std::string& title, QWidget* on, bool abandon, AnyJob job, AnyDone done);
};

} // namespace vintor
