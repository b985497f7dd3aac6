/*
 * Asks the feed for a newer version, quietly after a delay or behind a checking dialog, and opens
 * a window that downloads, checks and installs it. The window's handlers, the transfer's callbacks
 * and a checking thread share one UpdateWindowState, whose round and closed values make late
 * answers do nothing. The callbacks and the thread go through ReleaseApp::onMain before they touch
 * a widget. Button 0 starts the download at first and, once a prepared folder is stored, the
 * installation.
 */
#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateError.hpp"
#include "VintorRelease/UpdateFeed.hpp"
#include "VintorRelease/UpdateInstall.hpp"
#include "VintorRelease/UpdateVerify.hpp"
#include "VintorRelease/Widgets/FreeTime.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vintor::Updates {

// An empty function counts as no folder: installPrepared tests it before the call.
std::function<std::optional<std::string>()> installTarget = [] { return runningReleaseFolder(); };
std::function<void()> checkFinished;

namespace {

// The bytes that must arrive before the window is updated again. 262,144 is 256 KiB, so a 100 MiB
// download posts about 400 updates to the main thread, however small its chunks are.
constexpr std::int64_t updateProgressStep = 262'144;
constexpr std::size_t updateNotesShown = 12;
const char* const updateCheckFailed = "The update couldn't be checked. Try again later.";

ReleaseSettings::Date updateNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// A progress bar counts in int; an installer may be up to 4 GiB, so big
// sizes are counted in coarser units.
int updateShift(std::int64_t size) {
    // Finds the smallest shift that fits. 3,000,000,000 is above INT_MAX (2,147,483,647) and one
    // shift halves it to 1,500,000,000, so the answer is 1. A size that fits already gives 0.
    int shift = 0;
    while ((size >> shift) > INT_MAX) ++shift;
    return shift;
}

// Shifts by what the whole size needs, not the bytes, so that values and the bar's maximum share
// one unit: with a size of 3,000,000,000, 1,000,000,000 bytes give 500,000,000 of 1,500,000,000.
// The inner max turns a negative size into 0, because clamp needs an upper bound that isn't below
// its lower one.
int updateBarValue(std::int64_t bytes, std::int64_t size) {
    return static_cast<int>(std::clamp<std::int64_t>(bytes, 0, std::max<std::int64_t>(size, 0)) >> updateShift(size));
}

// What one update window keeps while it is open; its handlers and the
// download's callbacks share it.
struct UpdateWindowState {
    UpdateInfo info;
    // Weak because the dialog's handlers hold this state; a strong pointer here would close a ring
    // and keep both alive.
    std::weak_ptr<ReleaseDialog> dialog;
    QLabel* status = nullptr;
    QProgressBar* bar = nullptr;
    std::weak_ptr<Transfer> download;
    std::optional<std::string> downloaded;
    // The folder prepare gave. Once it is set, button 0 installs instead of downloading.
    std::optional<std::string> prepared;
    // The byte count last shown; written by the download's callback, one chunk at a time.
    std::atomic<std::int64_t> lastShown{0};
    // Which download the callbacks belong to, so a late one changes nothing.
    int round = 0;
    // Set by onClose. Callbacks that still hold the state can outlive the window, so they need to
    // see this.
    bool closed = false;
};
using UpdateWindowShared = std::shared_ptr<UpdateWindowState>;

// The dialog while it is open; none once it closed or went away.
std::shared_ptr<ReleaseDialog> openDialog(const UpdateWindowShared& state) {
    // A closed dialog may still be alive in someone's hands, so a successful lock alone doesn't
    // prove that the window is open.
    if (state->closed) return nullptr;
    return state->dialog.lock();
}

void setStatus(const UpdateWindowShared& state, const std::string& text) {
    if (!state->status) return;
    state->status->setText(QString::fromStdString(text));
    state->status->setVisible(!text.empty());
}

void cancelDownload(const UpdateWindowShared& state) {
    if (std::shared_ptr<Transfer> running = state->download.lock()) running->cancel();
}

// Leads back to a new download: prepared is still empty at this point, so the next press of button
// 0 goes to startDownload again.
void tryAgainState(const UpdateWindowShared& state, const std::string& message) {
    const std::shared_ptr<ReleaseDialog> dialog = openDialog(state);
    if (!dialog) return;
    state->bar->hide();
    setStatus(state, message);
    dialog->fit();
    dialog->buttons()[0]->setText("Try Again");
    dialog->buttons()[0]->setEnabled(true);
    dialog->buttons()[1]->setText("Later");
}

void readyState(const UpdateWindowShared& state, const std::string& folder) {
    const std::shared_ptr<ReleaseDialog> dialog = openDialog(state);
    if (!dialog) return;
    state->prepared = folder;
    state->bar->hide();
    setStatus(state, "Downloaded and checked. " + ReleaseApp::name() + " closes, installs " + state->info.version +
                         " and opens again. " + saveNote);
    dialog->fit();
    dialog->buttons()[0]->setText("Install and Restart");
    dialog->buttons()[0]->setEnabled(true);
    dialog->buttons()[1]->setText("Later");
}

// Checks the download off the main thread; the answer comes back on it.
void checkDownload(const UpdateWindowShared& state, const std::string& file) {
    // Both values are copied on the main thread, so the worker reads none of the state's fields
    // while the main thread may be changing them.
    const int round = state->round;
    const Expected expected = state->info.expected();
    // Detached because the window may close before prepare ends; the captured pointer keeps the
    // state alive until the answer has been handled.
    std::thread([state, round, file, expected] {
        std::string folder;
        std::string problem;
        try {
            folder = prepare(file, expected);
        } catch (const UpdateError& error) {
            // An empty problem means success further down, so an error without a message has to
            // get the general text. No exception may leave the thread's function, as that would
            // end the program.
            problem = error.message.empty() ? updateCheckFailed : error.message;
        } catch (...) {
            problem = updateCheckFailed;
        }
        ReleaseApp::onMain([state, round, folder, problem] {
            if (state->round != round) return;
            if (!problem.empty())
                tryAgainState(state, problem);
            else
                readyState(state, folder);
        });
    }).detach();
}

void downloadDone(const UpdateWindowShared& state, int round, const DownloadResult& result) {
    if (state->round != round) return;
    state->download.reset();
    if (const UpdateError* error = std::get_if<UpdateError>(&result)) {
        // A cancelled download belongs to a window that is closing.
        if (error->message == "Cancelled.") return;
        tryAgainState(state, error->message);
        return;
    }
    const std::shared_ptr<ReleaseDialog> dialog = openDialog(state);
    if (!dialog) return;
    // The result holds either an error or the file's path, and the error case has returned above.
    const std::string& file = std::get<std::string>(result);
    state->downloaded = file;
    setStatus(state, "Checking the new version…");
    dialog->fit();
    checkDownload(state, file);
}

void startDownload(const UpdateWindowShared& state) {
    const std::shared_ptr<ReleaseDialog> dialog = openDialog(state);
    if (!dialog) return;
    const std::vector<QPushButton*>& buttons = dialog->buttons();
    // Stays disabled until tryAgainState or readyState enables it, so a second press can't start
    // another download beside this one.
    buttons[0]->setEnabled(false);
    if (buttons.size() > 2) buttons[2]->hide();
    buttons[1]->setText("Cancel");
    state->bar->setValue(0);
    state->bar->show();
    state->lastShown = 0;
    state->downloaded.reset();
    setStatus(state, "Downloading…");
    dialog->fit();

    // Raised before the callbacks copy it, which cuts off those of an earlier download: after a
    // first Try Again round is 2, and a report still carrying 1 is dropped.
    const int round = ++state->round;
    const std::int64_t size = state->info.size;
    auto progress = [state, round, size](std::int64_t got) {
        const std::int64_t last = state->lastShown.load();
        // With 262,144 last shown, a report of 400,000 is skipped and one of 524,288 passes. The
        // test against size lets the final count through however small its step, so the bar can
        // reach its end.
        if (got - last < updateProgressStep && got < size) return;
        state->lastShown = got;
        ReleaseApp::onMain([state, round, got, size] {
            if (state->round != round || !openDialog(state)) return;
            state->bar->setValue(updateBarValue(got, size));
            setStatus(state, "Downloading… " + mb(got) + " of " + mb(size));
        });
    };
    // The inner capture copies result, so the posted call doesn't depend on how long the transfer
    // keeps it.
    auto done = [state, round](const DownloadResult& result) {
        ReleaseApp::onMain([state, round, result] { downloadDone(state, round, result); });
    };
    state->download = download(state->info.installer(), std::move(progress), std::move(done));
}

void installPrepared(const UpdateWindowShared& state) {
    const std::shared_ptr<ReleaseDialog> dialog = openDialog(state);
    if (!dialog || !state->prepared) return;
    dialog->buttons()[0]->setEnabled(false);
    // Without a release folder of its own (as after make install) there is
    // nothing to replace: the install then refuses, naming where the program
    // runs from and showing the download instead.
    const std::optional<std::string> over = installTarget ? installTarget() : std::nullopt;
    installAndRestart(*state->prepared, state->downloaded, over.value_or(""), [state](const Outcome& outcome) {
        const std::shared_ptr<ReleaseDialog> open = openDialog(state);
        if (!open) return;
        switch (outcome.kind) {
        case Outcome::Kind::installed:
            break;
        case Outcome::Kind::failed:
            setStatus(state, outcome.message);
            open->fit();
            break;
        // prepared is kept, so the next press of button 0 installs without a new download.
        case Outcome::Kind::keptOpen:
            setStatus(state, ReleaseApp::name() +
                                 " is still open, so the update wasn't installed. It's ready whenever you choose "
                                 "Install and Restart.");
            open->fit();
            open->buttons()[0]->setEnabled(true);
            break;
        }
    });
}

// What Check for Updates keeps between its dialog and the fetch's answer.
struct UpdateCheckState {
    bool cancelled = false;
    std::weak_ptr<Transfer> transfer;
};

void checkAnswered(const std::shared_ptr<UpdateCheckState>& check, const std::shared_ptr<ReleaseDialog>& dialog,
                   const FetchResult& result) {
    // A cancelled check shows nothing and leaves the last check's date as it was; checkNow still
    // calls checkFinished afterwards.
    if (check->cancelled) return;
    // Closed first, because ask waits for its answer and the checking dialog would otherwise stay
    // up behind it.
    dialog->close();
    if (const UpdateError* error = std::get_if<UpdateError>(&result)) {
        ReleaseDialog::ask("Couldn't check for updates", error->message, {"OK"});
        return;
    }
    const UpdateInfo& info = std::get<UpdateInfo>(result);
    // Comes after the error case has returned, so a failed check isn't recorded as the last one.
    ReleaseSettings::setLastCheck(updateNow());
    const std::string& running = ReleaseApp::version();
    if (!isNewer(info)) {
        ReleaseDialog::ask(ReleaseApp::name() + " is up to date", "You have the newest version, " + running + ".",
                           {"OK"});
    } else if (info.systemOK()) {
        show(info, true);
    } else {
        ReleaseDialog::ask(ReleaseApp::name() + " " + info.version + " needs a newer system",
                           "It runs on " + info.minSystemName + ". You can keep using " + running + ".", {"OK"});
    }
}

} // namespace

bool startDailyCheck(double delay) {
    // An unconfigured module (a test program) has no product to check for.
    if (ReleaseApp::name().empty() || ReleaseApp::testMode() || ReleaseApp::fromStore()) return false;
    // Placed before the due test, so tidying doesn't depend on a check being due, and on its own
    // thread so that the launch doesn't wait for it.
    std::thread([] { tidy(); }).detach();
    if (!due(updateNow())) return false;
    ReleaseApp::after(delay, [] {
        // Nothing cancels this fetch; the transfer keeps itself until it is done.
        fetch([](const FetchResult& result) {
            const std::optional<UpdateInfo> offer = dailyOffer(result, updateNow());
            if (!offer) return;
            // Goes to the main thread first and leaves the moment to whenFree. The info is copied,
            // since offer ends with this callback.
            ReleaseApp::onMain([info = *offer] { ReleaseApp::whenFree([info] { show(info, false); }); });
        });
    });
    return true;
}

void checkNow() {
    if (ReleaseApp::fromStore()) {
        ReleaseDialog::ask(ReleaseApp::name(), fromPackageManager, {"OK"});
        if (checkFinished) checkFinished();
        return;
    }
    const std::shared_ptr<ReleaseDialog> dialog =
        ReleaseDialog::make(ReleaseApp::name(), "Checking for updates…", {"Cancel"}, 520);
    auto* bar = new QProgressBar;
    // A range from 0 to 0 makes Qt draw a busy bar, as there is no amount to measure.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    dialog->add(bar, 14, true);

    auto check = std::make_shared<UpdateCheckState>();
    dialog->onButton = [check](int) {
        // Set before the cancel, so an answer already posted or still to come is dropped in
        // checkAnswered.
        check->cancelled = true;
        if (std::shared_ptr<Transfer> running = check->transfer.lock()) running->cancel();
        return true;
    };
    dialog->show(true);
    // The answer closes the dialog, so it holds it; the dialog holds only a
    // weak reference to the fetch.
    check->transfer = fetch([check, dialog](const FetchResult& result) {
        ReleaseApp::onMain([check, dialog, result] {
            checkAnswered(check, dialog, result);
            if (checkFinished) checkFinished();
        });
    });
}

std::shared_ptr<ReleaseDialog> show(const UpdateInfo& info, bool manual) {
    // The order here fixes the indexes that onButton and the state functions use: 0 installs, 1 is
    // Later or Cancel, 2 skips.
    std::vector<std::string> buttons{"Install Update", "Later"};
    if (!manual) buttons.emplace_back("Skip This Version");
    const std::shared_ptr<ReleaseDialog> dialog =
        ReleaseDialog::make("Update available", ReleaseApp::name() + " " + info.version + " is available", buttons, 540);

    auto state = std::make_shared<UpdateWindowState>();
    state->info = info;
    state->dialog = dialog;

    dialog->addText("You have " + ReleaseApp::version() + ". The update is a " + mb(info.size) + " download.", 13,
                    false, true, 6);
    if (!info.notes.empty()) {
        dialog->addText("What's new", 14, true, false, 14);
        const std::size_t shown = std::min(info.notes.size(), updateNotesShown);
        for (std::size_t i = 0; i < shown; ++i) dialog->addText("•  " + info.notes[i], 13, false, false, 4);
    }
    state->status = dialog->addText("", 13, false, true, 12);
    if (state->status) state->status->hide();
    state->bar = new QProgressBar;
    // The maximum goes through the same conversion as the values, so a full download lands exactly
    // on it.
    state->bar->setRange(0, updateBarValue(info.size, info.size));
    state->bar->setValue(0);
    state->bar->setTextVisible(false);
    state->bar->hide();
    dialog->add(state->bar, 8, true);

    dialog->onButton = [state](int index) {
        switch (index) {
        case 2:
            ReleaseSettings::setSkipped(state->info.version);
            return true;
        case 1:
            // The same button reads Later or Cancel; without a running download there is nothing
            // to cancel and the window just closes.
            cancelDownload(state);
            return true;
        case 0:
            if (state->prepared)
                installPrepared(state);
            else
                startDownload(state);
            // Keeps the window open, because the download and the installation go on after the
            // press and report their progress or problem in it.
            return false;
        default:
            return true;
        }
    };
    dialog->onClose = [state] {
        // Set before the cancel, so that whatever the cancelled download still reports finds the
        // window closed.
        state->closed = true;
        cancelDownload(state);
    };
    dialog->show(true);
    return dialog;
}

} // namespace vintor::Updates
