#include "VintorPicture/SelfTest/SelfTest.hpp"

#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vintor::SelfTest {


namespace {

constexpr const char* timedOutLine = "TIMED OUT after 20 minutes";
constexpr const char* onlyVariable = "PICTURE_SELFTEST_ONLY";

std::string padded(int value, int width) {
    std::string text = std::to_string(value);
    return text.size() < size_t(width) ? std::string(size_t(width) - text.size(), '0') + text : text;
}

// "Took 12.3 s." without the C library's locale.
std::string tookLine(double seconds) {
    char buffer[48];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::max(0.0, seconds), std::chars_format::fixed, 1).ptr;
    return "Took " + std::string(buffer, end) + " s.";
}

// One os-release value, its quotes taken off; none when the key is absent.
std::optional<std::string> releaseValue(const std::string& text, const std::string& key) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string plain;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            plain += value[i];
        }
        return plain;
    }
    return std::nullopt;
}

std::string distribution(const std::filesystem::path& osRelease) {
    std::ifstream file(osRelease, std::ios::binary);
    if (!file) return "?";
    // The file is a few lines; a larger one is not what it should be.
    std::string text(64 * 1024, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(file.gcount()));
    if (auto pretty = releaseValue(text, "PRETTY_NAME"); pretty && !pretty->empty()) return *pretty;
    const auto name = releaseValue(text, "NAME");
    const auto version = releaseValue(text, "VERSION_ID");
    if (name && !name->empty()) return version && !version->empty() ? *name + " " + *version : *name;
    return "?";
}

// The watchdog: its own thread, so that a main thread that never turns the
// event loop again still cannot keep the run from ending.
class Watchdog {
public:
    ~Watchdog() { stop(); }

    void arm(std::chrono::steady_clock::duration limit, std::chrono::steady_clock::duration grace,
             std::function<void()> postToMain, std::function<void()> timeOut) {
        stop();
        stopped = false;
        thread = std::thread([this, limit, grace, postToMain = std::move(postToMain), timeOut = std::move(timeOut)] {
            std::unique_lock hold(lock);
            if (woken.wait_for(hold, limit, [this] { return stopped; })) return;
            postToMain();
            if (woken.wait_for(hold, grace, [this] { return stopped; })) return;
            hold.unlock();
            timeOut();
        });
    }

    void stop() {
        {
            std::lock_guard hold(lock);
            stopped = true;
        }
        woken.notify_all();
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
        if (thread.joinable()) thread.detach();
    }

private:
    std::thread thread;
    std::mutex lock;
    std::condition_variable woken;
    bool stopped = true;
};

Watchdog& watchdog() {
    static Watchdog dog;
    return dog;
}

// Set once the run has ended (finished or timed out); the run stops there
// when the exit function returns, as it does in tests.
std::atomic<bool> over{false};
// Set once the exit function was called.
std::atomic<bool> exited{false};
std::atomic<bool> timedOut{false};
// Which run a queued time-out belongs to, so one left from an earlier run
// does nothing.
std::atomic<int> generation{0};

void endRun(int status) {
    exited = true;
    if (Setup& s = setup(); s.exit) s.exit(status);
    else ::_exit(status);
}

// The time-out line and status 3, from whichever thread gets there first;
// also when the run hangs in its own ending.
void timeOut() {
    if (exited || timedOut.exchange(true)) return;
    over = true;
    {
        std::lock_guard hold(reportLock());
        lines.emplace_back(timedOutLine);
        flushLocked();
    }
    endRun(3);
}

// A report folder made inside a working copy (a run of one area, say) is
// never taken for part of the tree.
void keepOutOfGit(const std::filesystem::path& folder) {
    const std::filesystem::path marker = folder / ".gitignore";
    std::error_code error;
    if (std::filesystem::exists(marker, error)) return;
    try {
        static constexpr char everything[] = "*\n";
        writeSafely(marker, everything, sizeof everything - 1);
    } catch (const std::exception&) {
        // The report still goes on; only the marker is missing.
    }
}

const Position* find(const std::vector<Position>& order, int number) {
    for (const Position& p : order)
        if (p.number == number) return &p;
    return nullptr;
}

void runPosition(const std::vector<Position>& order, const Position& position) {
    if (over) return;
    bool hasParts = false;
    for (const Position& part : order) {
        if (part.runBy != position.number || position.number == 0) continue;
        hasParts = true;
        runPosition(order, part);
    }
    if (hasParts) return;
    if (position.area) {
        QtCheckDriver driver;
        position.area(driver);
    } else {
        note("not built yet: " + std::string(position.entry));
    }
}

// Positions first to last inclusive that run on their own, in order.
void runRange(const std::vector<Position>& order, int first, int last) {
    for (const Position& p : order) {
        if (over) return;
        if (p.runBy == 0 && p.number >= first && p.number <= last) runPosition(order, p);
    }
}

void runOne(const std::vector<Position>& order, int number) {
    if (const Position* p = find(order, number)) runPosition(order, *p);
}

// "position:<n>" names one position of the order to run alone, for working on
// one area; anything else is no position.
std::optional<int> onlyPosition(const std::optional<std::string>& only) {
    constexpr std::string_view prefix = "position:";
    if (!only || only->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const char* first = only->data() + prefix.size();
    const char* last = only->data() + only->size();
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return number;
}

} // namespace

Setup standardSetup() {
    Setup s;
    s.exit = [](int status) {
        std::fflush(stdout);
        ::_exit(status);
    };
    s.environment = [](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        return std::nullopt;
    };
#ifdef VINTOR_VERSION
    s.version = VINTOR_VERSION;
#endif
    s.cores = [] { return int64_t(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))); };
    s.memory = [] { return platform::physicalMemory(); };
    s.closeAll = [] {
        const std::vector<PictureDocument*> open = PictureDocumentController::shared().documents();
        for (PictureDocument* document : open) document->close();
    };
    return s;
}

Setup& setup() {
    static Setup s = standardSetup();
    return s;
}

std::optional<CommandLine> parse(const std::vector<std::string>& arguments) {
    const auto shot = std::find(arguments.begin(), arguments.end(), "--shot");
    if (shot == arguments.end() || shot + 1 == arguments.end()) return std::nullopt;
    CommandLine line;
    std::error_code error;
    line.folder = std::filesystem::absolute(*(shot + 1), error);
    if (error) line.folder = *(shot + 1);
    for (auto it = shot + 2; it != arguments.end(); ++it) {
        std::filesystem::path file = std::filesystem::absolute(*it, error);
        if (error) file = *it;
        if (std::filesystem::exists(file, error)) line.files.push_back(file);
    }
    return line;
}

std::optional<int> prepare(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--shot") == arguments.end()) return std::nullopt;
    const auto line = parse(arguments);
    if (!line) {
        std::puts(usageLine);
        std::fflush(stdout);
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(line->folder, ignored);
    // Everything the program keeps of the user's (settings, data, caches,
    // recent files, recovery copies) stays inside the report folder.
    const std::filesystem::path home = line->folder / "home";
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"}};
    for (const auto& [variable, name] : folders) ::setenv(variable, (home / name).c_str(), 1);
    // The settings the run changes live in memory only and go with it.
    UserDefaults::keepInMemory(true);
    return std::nullopt;
}

std::string productLine(const std::string& version, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    const std::string date = padded(utc.tm_year + 1900, 4) + "-" + padded(utc.tm_mon + 1, 2) + "-" +
                             padded(utc.tm_mday, 2) + " " + padded(utc.tm_hour, 2) + ":" + padded(utc.tm_min, 2) +
                             ":" + padded(utc.tm_sec, 2) + " +0000";
    return "Vintorcraft Picture " + (version.empty() ? std::string("?") : version) + " self-test, " + date;
}

std::string systemLine(const std::filesystem::path& osRelease, int64_t cores, uint64_t memory) {
    return "Linux " + distribution(osRelease) + ", " + std::to_string(cores) + " cores, " +
           std::to_string(memory >> 30) + " GB";
}

void start(const std::vector<std::string>& arguments) {
    const auto line = parse(arguments);
    if (!line) {
        std::puts(usageLine);
        endRun(2);
        return;
    }
    out = line->folder;
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);
    keepOutOfGit(out);
    files = line->files;

    over = false;
    exited = false;
    timedOut = false;
    const int run = ++generation;
    const Setup& s = setup();
    watchdog().arm(
        s.limit, s.grace,
        [run] {
            // The usual way: the main thread takes the line at its next turn
            // of the event loop, which every wait of the checks gives it.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [run] { if (generation == run) timeOut(); }, Qt::QueuedConnection);
        },
        [] { timeOut(); });
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(s.startDelay);
    QTimer::singleShot(delay, QCoreApplication::instance(), [run] {
        if (generation == run) SelfTest::run();
    });
}

void run() {
    const Setup& s = setup();
    {
        std::lock_guard hold(reportLock());
        lines = {productLine(s.version, s.date ? s.date() : std::chrono::system_clock::now()),
                 systemLine(s.osRelease, s.cores ? s.cores() : 1, s.memory ? s.memory() : 0)};
    }
    const auto started = s.clock();
    const auto seconds = [&] { return std::chrono::duration<double>(s.clock() - started).count(); };
    const std::vector<Position>& order = s.order.empty() ? fullOrder() : s.order;
    const std::optional<std::string> only = s.environment ? s.environment(onlyVariable) : std::nullopt;

    if (only == "182") {
        runRange(order, 84, 146);
        if (!over) append(tookLine(seconds()));
    } else if (only == "151") {
        runOne(order, 79);
    } else if (only == "library") {
        runOne(order, 147);
    } else if (only == "guide") {
        runPosition(order, guidePosition());
    } else if (const std::optional<int> number = onlyPosition(only)) {
        runOne(order, *number);
    } else {
        runRange(order, 1, 148);
        if (!over) {
            append("");
            append(tookLine(seconds()));
        }
    }
    finish();
}

void finish() {
    if (over.exchange(true)) return;
    {
        std::lock_guard hold(reportLock());
        // A run that checked nothing proves nothing, so it never reads as passed.
        if (checks == 0)
            lines.push_back("NO CHECKS RAN");
        else
            lines.push_back(failures == 0 ? "ALL CHECKS PASSED (" + std::to_string(checks) + " checks)"
                                          : std::to_string(failures) + " OF " + std::to_string(checks) +
                                                " CHECKS FAILED");
        flushLocked();
    }
    if (const Setup& s = setup(); s.closeAll) s.closeAll();
    // The run never went back to the event loop, so what closing handed to
    // it for deletion goes now, before the process ends.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    endRun(failures > 0 || checks == 0 ? 1 : 0);
}

bool ended() { return over; }

void reset() {
    watchdog().stop();
    ++generation;
    over = false;
    exited = false;
    timedOut = false;
    std::lock_guard hold(reportLock());
    lines.clear();
    files.clear();
    checks = 0;
    failures = 0;
}

void shot(QWidget* window, const std::string& name) {
    if (!window) return;
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    shotView(window, name);
}

void shotView(QWidget* view, const std::string& name) {
    if (!view) return;
    const QPixmap picture = view->grab();
    if (!picture.isNull()) writePicture(picture.toImage(), name);
}

void writePicture(const QImage& picture, const std::string& name) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG")) return;
    try {
        writeSafely(out / (name + ".png"), png.constData(), size_t(png.size()));
    } catch (const std::exception&) {
        // A picture that cannot be written leaves the report as it is.
    }
}

} // namespace vintor::SelfTest
