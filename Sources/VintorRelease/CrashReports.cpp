/*
 * Turns a crash into a JSON report in the crash folder, by two routes. An uncaught exception
 * reaches the terminate handler, which builds and saves the report inside the dying process. A
 * fatal signal only leaves a small .crash note, written from buffers prepared at install;
 * finishSignalNotes later parses such notes, passes them through the same build and save, and
 * unlinks them. install gathers the system facts before it sets the handlers, and uninstall puts
 * back what install found.
 */
#include "VintorRelease/Release.hpp"
#include "VintorRelease/Mask.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/ReleaseText.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace vintor {

namespace {

// The position in this list is also the index into Note::previous, so installSignals and uninstall
// must walk it in the same order.
constexpr int fatalSignalList[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr int fatalSignalCount = int(std::size(fatalSignalList));
constexpr int maxFrames = 128;
// Reports and notes are small; anything bigger is not ours.
constexpr std::int64_t maxReadBytes = 1 << 20;
// The log is kept near a megabyte; an entry may take it somewhat past that.
constexpr std::int64_t maxLogReadBytes = 8 << 20;

std::int64_t nowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Names in the folder with the given ending, newest (largest) first.
std::vector<std::string> listEnding(const std::string& folder, std::string_view ending) {
    // A folder that can't be opened gives an empty list. Hidden names are skipped, and so is a
    // name that is nothing but the ending. Largest first means newest first because the names
    // begin with the fixed-order UTC stamp from timeName.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > ending.size() && name[0] != '.' && endsWith(name, ending)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// The signal handler's state, all prepared before it is registered

namespace Note {
// path and head are malloc'd by installSignals and freed by uninstall. The handler can't allocate,
// so it only reads these. head has no terminating zero; headCount gives its length.
char* path = nullptr;
char* head = nullptr;
std::size_t headCount = 0;
char digits[32];
void* frames[maxFrames];
// Nonzero means a report is already taken care of, so the handler writes no note. uncaughtHandler
// sets it before its closing abort.
std::atomic<int> written {0};
// Claimed by the first fatal signal to arrive and not released by the handler. A second one, even
// from inside writeNote, skips the note and goes straight to the default action.
std::atomic<int> busy {0};
volatile std::sig_atomic_t testChild = 0;
struct sigaction previous[fatalSignalCount];
void* stack = nullptr;
stack_t previousStack {};
bool stackSet = false;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
} // namespace Note

// Writes the note as header lines, the signal number, a "--" line and then the stack frames.
// finishNote reads this same layout, so the two must change together.
void writeNote(int signal) {
    // O_NOFOLLOW refuses a symbolic link at this path, and mode 0600 keeps the note private to the
    // user. If the file can't be opened, the crash goes on without a note.
    int fd = ::open(Note::path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, Note::head, Note::headCount);
    // The last four bytes hold the separator and the digits are filled in backwards before it. For
    // signal 11, '1' lands at 27 and again at 26, so the write starts at 26 and sends the six
    // bytes "11\n--\n". They complete the "signal=" line that ends head.
    std::memcpy(Note::digits + 28, "\n--\n", 4);
    int at = 28;
    unsigned value = signal > 0 ? unsigned(signal) : 0u;
    do {
        Note::digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    (void)!::write(fd, Note::digits + at, std::size_t(32 - at));
    // The frames go to a static buffer, and backtrace_symbols_fd writes straight to the
    // descriptor, where the backtrace_symbols used by stackText would call malloc.
    int count = ::backtrace(Note::frames, maxFrames);
    ::backtrace_symbols_fd(Note::frames, count, fd);
    ::close(fd);
}

// Only async-signal-safe calls: open, write, close, backtrace (loaded at
// install), _exit, signal, raise.
extern "C" void fatalSignal(int signal) {
    int expected = 0;
    if (Note::busy.compare_exchange_strong(expected, 1)) {
        if (Note::written.load() == 0 && Note::path && Note::head) writeNote(signal);
        // A test child leaves here with the shell's convention for a signal death, for example 128
        // + 11 = 139 for SIGSEGV, and so never reaches the default action below.
        if (Note::testChild) ::_exit(128 + signal);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Does everything the handler needs in advance: file name, header text, unwinder and stack. The
// handlers are registered last, so none can run against half-filled state.
void installSignals(const std::string& folder, const std::string& version, bool testChild) {
    Note::testChild = testChild ? 1 : 0;
    // The process id keeps two instances that start in the same millisecond from sharing a note.
    // The .crash ending is what finishSignalNotes searches for.
    std::string path = ReleaseFiles::join(
        folder, CrashReports::timeName(nowMilliseconds()) + "-" + ReleaseFiles::digits(::getpid(), 0) + ".crash");
    std::string head = "app=" + ReleaseApp::name() + "\nversion=" + version + "\nsignal=";
    Note::path = ::strdup(path.c_str());
    Note::head = static_cast<char*>(std::malloc(head.size()));
    if (Note::head) std::memcpy(Note::head, head.data(), head.size());
    Note::headCount = head.size();
    // The first backtrace loads the unwinder; it must not happen in the handler.
    ::backtrace(Note::frames, maxFrames);
    // Cleared here so that an install after an uninstall starts fresh.
    Note::written = 0;
    Note::busy = 0;
    // A stack overflow leaves no room on the thread's own stack for the handler.
    std::size_t stackBytes = std::max<std::size_t>(FatalSignals::alternateStackBytes,
                                                   std::size_t(std::max(0L, ::sysconf(_SC_MINSIGSTKSZ))) * 4);
    // If this allocation or sigaltstack fails, stackSet stays false and the handlers run on the
    // ordinary stack. previousStack keeps what was registered before, for uninstall.
    Note::stack = std::malloc(stackBytes);
    Note::stackSet = false;
    if (Note::stack) {
        stack_t alternate {};
        alternate.ss_sp = Note::stack;
        alternate.ss_size = stackBytes;
        Note::stackSet = ::sigaltstack(&alternate, &Note::previousStack) == 0;
    }
    struct sigaction action {};
    action.sa_handler = fatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the handler is entered, so the same signal
    // raised again can't loop through it. SA_ONSTACK is asked for only when the alternate stack
    // was really registered.
    action.sa_flags = SA_RESETHAND | (Note::stackSet ? SA_ONSTACK : 0);
    for (int i = 0; i < fatalSignalCount; ++i) ::sigaction(fatalSignalList[i], &action, &Note::previous[i]);
}

// The terminate handler

std::atomic<bool> installed {false};
// A snapshot taken at install, which build prefers over a fresh lookup. It stays empty until then,
// and noteDisplays refreshes the displays part.
SystemReport::Facts installedFacts;
bool testChildProcess = false;
std::thread::id mainThread;
std::terminate_handler foundHandler = nullptr;     // put back by uninstall
std::terminate_handler previousHandler = nullptr;  // called after the report
std::atomic<bool> terminating {false};
std::atomic<std::thread::id> terminatingThread;

// Must run while the exception is still current, as it is inside a terminate handler. With no
// exception, as after a direct std::terminate call, it returns that name instead.
std::string currentExceptionType() {
    std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "std::terminate";
    int status = 0;
    // The demangled text is malloc'd and owned here, so it is copied into name before being freed.
    // If demangling fails, the raw type name is used; free accepts the null.
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type->name();
    std::free(demangled);
    return name;
}

std::string currentExceptionReason() {
    // Rethrowing is the way to reach what() from an exception_ptr. An exception not derived from
    // std::exception has no message to ask for and gives an empty reason.
    std::exception_ptr current = std::current_exception();
    if (!current) return "terminate was called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

std::string stackText() {
    void* frames[maxFrames];
    int count = ::backtrace(frames, maxFrames);
    std::string text;
    // backtrace_symbols returns one malloc'd block holding both the pointers and the strings, so
    // only the outer pointer is freed. If it returns null, the text stays empty.
    if (char** symbols = ::backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; ++i) {
            if (i > 0) text += '\n';
            text += symbols[i];
        }
        std::free(symbols);
    }
    return text;
}

void report() {
    CrashReports::ErrorInfo error {currentExceptionType(), currentExceptionReason(), stackText()};
    ReleaseApp::log(error.type + ": " + error.message + "\n" + error.stack);
    std::string where = std::this_thread::get_id() == mainThread ? "the main thread (the app closed)"
                                                                   : "a background thread (the app closed)";
    // One clock reading serves both the file name, in milliseconds, and the time inside the
    // report, in seconds, so the two agree.
    std::int64_t now = nowMilliseconds();
    CrashReports::save(CrashReports::build(error, where, ReleaseApp::version(), std::time_t(now / 1000)), now);
}

[[noreturn]] void uncaughtHandler() {
    if (terminating.exchange(true)) {
        // A second thread waits for the first to finish its report and end
        // the process; the same thread failing again inside it gives up.
        if (terminatingThread != std::this_thread::get_id()) std::this_thread::sleep_for(std::chrono::seconds(10));
        std::abort();
    }
    // Stored before the report starts, so a terminate raised from inside report on this thread is
    // recognised above and aborts without the ten-second wait.
    terminatingThread = std::this_thread::get_id();
    // The abort that follows must not write a second report as a signal note.
    Note::written = 1;
    // An exception from the report itself is dropped, so the process still goes on to its exit.
    try {
        report();
    } catch (...) {
    }
    if (testChildProcess) ::_exit(70);
    // A handler found at install still gets its turn. The abort below ends the process if there
    // was none or if it returns.
    if (previousHandler) previousHandler();
    std::abort();
}

// Reports

std::string kernelName() {
    // Stands in for the os entry when the facts have none, in the form of system name, space,
    // release.
    utsname names {};
    if (::uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.release;
}

std::string jsonTexts(const std::vector<std::string>& texts, bool masked) {
    if (texts.empty()) return "[]";
    std::string out = "[\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += "    " + ReleaseFiles::jsonString(masked ? CrashReports::mask(texts[i]) : texts[i]);
        out += i + 1 < texts.size() ? ",\n" : "\n";
    }
    return out + "  ]";
}

std::string jsonNumber(double value) {
    // JSON has no NaN or infinity, so these become 0. Other values keep one decimal whatever the
    // locale: 16 gives "16.0" and 15.94 gives "15.9". A value too long for the buffer also gives
    // "0".
    if (!std::isfinite(value) || value == 0) return "0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string isoTime(std::time_t time);

// Frames read "/folder/object(symbol+0x1) [0x2]": the object and the symbol
// say where it failed and name nobody, so only the folders are masked (as a
// path the object's name would be lost). Lines past the limit are cut anyway.
std::string maskStack(const std::string& stack) {
    std::string out;
    std::string_view rest = stack;
    // Even empty lines add a newline each, so after this many turns the text has already reached
    // maxStackChars and build would cut the rest.
    for (std::size_t lines = 0; lines <= CrashReports::maxStackChars; ++lines) {
        std::size_t feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        std::size_t open = line.find('(');
        // The last slash before the parenthesis ends the folder part. In
        // "/usr/lib/libx.so(run+0x1) [0x2]" the pieces masked separately are "/usr/lib/" and
        // "libx.so(run+0x1) [0x2]". Searching back from the parenthesis keeps a slash in a symbol
        // from moving the split. A line without either mark is masked whole.
        std::size_t slash = open == std::string_view::npos ? std::string_view::npos : line.rfind('/', open);
        if (lines > 0) out += '\n';
        if (line.starts_with('/') && slash != std::string_view::npos)
            out += CrashReports::mask(line.substr(0, slash + 1)) + CrashReports::mask(line.substr(slash + 1));
        else
            out += CrashReports::mask(line);
        if (feed == std::string_view::npos) return out;
        rest.remove_prefix(feed + 1);
    }
    return out;
}

// Writes the keys by hand in alphabetical order. errorText must already be valid JSON, either an
// object or null, since it goes in unquoted. log must already be masked, which logTail does;
// where, cpu, gpu and os are masked here.
std::string encodeReport(const SystemReport::Facts& facts, const std::string& errorText, const std::string& log,
                         const std::string& where, const std::string& version, std::time_t time) {
    using ReleaseFiles::jsonString;
    std::string text = "{\n";
    text += "  \"app\" : " + jsonString(ReleaseApp::name()) + ",\n";
    text += "  \"cpu\" : " + jsonString(facts.cpu ? CrashReports::mask(*facts.cpu) : std::string()) + ",\n";
    text += "  \"displays\" : " + jsonTexts(facts.displays.value_or(std::vector<std::string>()), false) + ",\n";
    text += "  \"error\" : " + errorText + ",\n";
    text += "  \"gpu\" : " + jsonTexts(facts.gpu.value_or(std::vector<std::string>()), true) + ",\n";
    text += "  \"log\" : " + jsonString(log) + ",\n";
    text += "  \"os\" : " + jsonString(CrashReports::mask(facts.os ? *facts.os : kernelName())) + ",\n";
    text += "  \"ramGB\" : " + jsonNumber(facts.ramGB.value_or(0)) + ",\n";
    text += "  \"schema\" : 1,\n";
    text += "  \"store\" : " + std::string(ReleaseApp::fromStore() ? "true" : "false") + ",\n";
    text += "  \"time\" : " + jsonString(isoTime(time)) + ",\n";
    text += "  \"version\" : " + jsonString(version.empty() ? ReleaseApp::version() : version) + ",\n";
    text += "  \"where\" : " + jsonString(CrashReports::mask(where)) + "\n";
    text += "}\n";
    return text;
}

std::string isoTime(std::time_t time) {
    std::tm t {};
    gmtime_r(&time, &t);
    using ReleaseFiles::digits;
    return digits(t.tm_year + 1900, 4) + "-" + digits(t.tm_mon + 1, 2) + "-" + digits(t.tm_mday, 2) + "T" +
           digits(t.tm_hour, 2) + ":" + digits(t.tm_min, 2) + ":" + digits(t.tm_sec, 2) + "Z";
}

// The whole text must be a number: "11" gives 11, while "11x", an empty text or an overflow gives
// 0. The plus sign is removed first because from_chars doesn't accept one.
int readSignal(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

void finishNote(const std::string& path) {
    struct stat st {};
    // The note's own modification time tells when the crash happened, since the note is turned
    // into a report later. It is read before anything else touches the file, and the current time
    // is used only if lstat fails.
    bool dated = ::lstat(path.c_str(), &st) == 0;
    auto bytes = ReleaseFiles::read(path, maxReadBytes);
    if (bytes && !bytes->empty()) {
        // The running app's version is only a default. The note's own version line replaces it,
        // because the app may have been updated between the crash and this call.
        std::string version = ReleaseApp::version();
        int signal = 0;
        std::string stack;
        bool inStack = false;
        std::string_view rest = *bytes;
        while (true) {
            auto lineFeed = rest.find('\n');
            std::string_view piece = rest.substr(0, lineFeed);
            // Once "--" is seen, every later line belongs to the stack, so a frame that looks like
            // a header can't change version or signal. Blank lines are dropped. Before the
            // separator, other lines such as "app=" are ignored.
            if (inStack) {
                if (!piece.empty()) {
                    if (!stack.empty()) stack += '\n';
                    stack += piece;
                }
            } else if (piece == "--") {
                inStack = true;
            } else if (piece.substr(0, 8) == "version=") {
                version = piece.substr(8);
            } else if (piece.substr(0, 7) == "signal=") {
                signal = readSignal(piece.substr(7));
            }
            if (lineFeed == std::string_view::npos) break;
            rest.remove_prefix(lineFeed + 1);
        }
        std::int64_t when = dated ? std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000
                                  : nowMilliseconds();
        std::string type = FatalSignals::name(signal);
        CrashReports::ErrorInfo error {type, "The app was stopped by " + type + " (" + FatalSignals::meaning(signal) + ").",
                                       stack};
        CrashReports::save(CrashReports::build(error, "a fatal signal (the app closed)", version, std::time_t(when / 1000)),
                           when);
    }
    ::unlink(path.c_str());
}

} // namespace

namespace CrashReports {

void install(bool testChild) {
    // A second call while installed changes nothing, not even the testChild choice.
    if (installed.exchange(true)) return;
    testChildProcess = testChild;
    mainThread = std::this_thread::get_id();
    std::string crashFolder = folder();
    ReleaseFiles::makeFolders(crashFolder);
    foundHandler = std::get_terminate();
    // If our handler is already the current one, calling it as the previous one would send
    // uncaughtHandler back into itself, so nothing is chained.
    previousHandler = foundHandler == uncaughtHandler ? nullptr : foundHandler;
    terminating = false;
    // Taken now: a report built while crashing should not have to look.
    installedFacts = SystemReport::describe();
    (void)Mask::identity();
    // The package lookup reads dpkg's lists once; a crash should not be the first time.
    (void)ReleaseApp::fromStore();
    // From here on a failure can read the facts, the thread id and the handlers stored above, so
    // they have to be filled in first.
    std::set_terminate(uncaughtHandler);
    installSignals(crashFolder, ReleaseApp::version(), testChild);
}

bool isInstalled() { return installed; }

void uninstall() {
    if (!installed) return;
    // The signal handlers go first, because fatalSignal reads the path, the header and the
    // alternate stack released below.
    for (int i = 0; i < fatalSignalCount; ++i) ::sigaction(fatalSignalList[i], &Note::previous[i], nullptr);
    if (Note::stackSet) {
        // If the old stack can't be put back, the system may still hold the address of ours, so
        // the memory is kept rather than freed.
        if (::sigaltstack(&Note::previousStack, nullptr) == 0) std::free(Note::stack);
    } else {
        std::free(Note::stack);
    }
    Note::stack = nullptr;
    Note::stackSet = false;
    std::set_terminate(foundHandler);
    std::free(Note::path);
    std::free(Note::head);
    Note::path = nullptr;
    Note::head = nullptr;
    Note::headCount = 0;
    installed = false;
}

std::string folder() {
    if (auto test = ReleaseApp::testEnv("VINTOR_TEST_CRASH_FOLDER")) return *test;
    return ReleaseFiles::join(ReleaseApp::dataFolder(), "Crash reports");
}

std::string timeName(std::int64_t unixMilliseconds) {
    std::int64_t ms = unixMilliseconds % 1000;
    std::int64_t seconds = unixMilliseconds / 1000;
    // C++ division rounds toward zero, so times before 1970 need a borrow. For -1 ms the remainder
    // -1 becomes 999 and the seconds go from 0 to -1, giving 19691231-235959-999.
    if (ms < 0) {
        ms += 1000;
        seconds -= 1;
    }
    std::time_t time = std::time_t(seconds);
    std::tm t {};
    gmtime_r(&time, &t);
    using ReleaseFiles::digits;
    return digits(t.tm_year + 1900, 4) + digits(t.tm_mon + 1, 2) + digits(t.tm_mday, 2) + "-" + digits(t.tm_hour, 2) +
           digits(t.tm_min, 2) + digits(t.tm_sec, 2) + "-" + digits(ms, 3);
}

std::string build(const ErrorInfo& error, const std::string& where, const std::string& version, std::time_t time,
                  const std::optional<SystemReport::Facts>& facts) {
    return build(std::optional<ErrorInfo>(error), where, version, time, facts);
}

std::string build(const std::optional<ErrorInfo>& error, const std::string& where, const std::string& version,
                  std::time_t time, const std::optional<SystemReport::Facts>& given) {
    // Facts passed in by the caller win, then the install-time snapshot. Only without both is the
    // system examined now.
    const SystemReport::Facts chosen =
        given ? *given : !installedFacts.empty() ? installedFacts : SystemReport::describe();
    std::string errorText = "null";
    if (error) {
        using ReleaseFiles::jsonString;
        errorText = "{\n";
        // Masking comes before cutting, so a cut can't split a name or path and leave a piece that
        // the mask no longer recognises.
        errorText += "    \"message\" : " + jsonString(ReleaseText::cutGraphemes(mask(error->message), maxMessageChars)) + ",\n";
        errorText += "    \"stack\" : " + jsonString(ReleaseText::cutGraphemes(maskStack(error->stack), maxStackChars)) + ",\n";
        errorText += "    \"type\" : " + jsonString(error->type) + "\n";
        errorText += "  }";
    }
    std::string text = encodeReport(chosen, errorText, logTail(), where, version, time);
    // The log is the part given up when the report is too large: the text is built again with
    // logLeftOut in its place, and the error and system facts stay.
    if (text.size() <= maxBytes) return text;
    return encodeReport(chosen, errorText, logLeftOut, where, version, time);
}

std::string logTail() {
    auto bytes = ReleaseFiles::read(ReleaseApp::errorLog(), maxLogReadBytes);
    if (!bytes) return {};
    std::string_view text = *bytes;
    // Walks back from the end until maxLogLines newlines are passed. A newline at the very end
    // counts as one: with a limit of 2, "a\nb\nc\n" leaves "c\n". With fewer newlines, start
    // reaches 0 and the whole log is kept.
    std::size_t start = text.size();
    for (int feeds = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++feeds == maxLogLines) break;
    }
    return ReleaseText::cutGraphemes(mask(text.substr(start)), maxLogChars);
}

std::string mask(std::string_view text) { return Mask::apply(text); }

const SystemReport::Facts& facts() { return installedFacts; }

void noteDisplays() {
    if (installed) installedFacts.displays = SystemReport::displays();
}

// Returns the path written, or an empty string if no name was free or the write failed.
std::string save(const std::string& report, std::int64_t unixMilliseconds) {
    std::string crashFolder = folder();
    ReleaseFiles::makeFolders(crashFolder);
    std::string stamp = timeName(unixMilliseconds);
    std::string path = ReleaseFiles::join(crashFolder, stamp + ".json");
    struct stat st {};
    // Two reports can share a millisecond, so the names tried are stamp.json, then stamp-2.json up
    // to stamp-1000.json. lstat also counts a dangling link as taken.
    for (int n = 2; ::lstat(path.c_str(), &st) == 0; ++n) {
        if (n > 1000) return {};
        path = ReleaseFiles::join(crashFolder, stamp + "-" + ReleaseFiles::digits(n, 0) + ".json");
    }
    return ReleaseFiles::writeAtomically(path, report) ? path : std::string();
}

// The names are collected before any note is handled, so unlinking notes doesn't disturb the
// directory listing.
void finishSignalNotes() {
    std::string crashFolder = folder();
    for (const std::string& name : listEnding(crashFolder, ".crash")) finishNote(ReleaseFiles::join(crashFolder, name));
}

} // namespace CrashReports

namespace FatalSignals {

// The result becomes the error type in the report. A note whose number couldn't be read arrives as
// 0 and falls to the default.
std::string name(int signal) {
    switch (signal) {
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    default: return "signal " + ReleaseFiles::digits(signal, 0);
    }
}

// Completes finishNote's message in plain words, as in "The app was stopped by SIGSEGV (a bad
// memory access)."
std::string meaning(int signal) {
    switch (signal) {
    case SIGILL:
    case SIGTRAP: return "a check in the code failed";
    case SIGABRT: return "the app stopped itself";
    case SIGFPE: return "a bad calculation";
    case SIGBUS:
    case SIGSEGV: return "a bad memory access";
    default: return "a fatal signal";
    }
}

} // namespace FatalSignals

} // namespace vintor
