// The crash road from end to end: masking, two real crashes in second copies
// of the program, the reports they leave, the question with scripted answers,
// sending to a receiver on this computer, a failed send kept and resent, the
// production address, and the question and report windows.

#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Mask.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/ReleaseText.hpp"
#include "VintorRelease/Widgets/CrashQuestion.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace vintor::ReleaseChecks {

// Named, not anonymous: the unity build puts this file beside the update checks.
namespace crashCheckParts {

namespace fs = std::filesystem;

// A report is far below this; a bigger file is not one.
constexpr std::int64_t reportReadLimit = 16 * 1024 * 1024;
// A child that fails to crash ends itself after 30 seconds with status 4, so 60 leaves room for
// that before the parent gives up on it.
constexpr double childSeconds = 60;
// The three UTF-8 bytes of the one-character ellipsis, which the masking check expects in place of
// left-out folders.
constexpr const char* ellipsis = "\xE2\x80\xA6";

// Each of these must be present in the exception report. Step 3 relies on "error" being listed
// here before it dereferences that field.
const std::array<const char*, 10> requiredFields = {"app",   "version",  "time",  "os",  "cpu",
                                                    "gpu",   "ramGB",    "displays", "error", "log"};
// The most a report may hold. "where" and "store" are allowed here but not required above, so a
// report without them still passes.
const std::set<std::string> receiverFields = {"schema", "app", "version", "time",     "where", "store", "os",
                                              "cpu",    "gpu", "ramGB",   "displays", "error", "log"};
// A bad memory access can arrive as either signal, so the check takes both.
const std::set<std::string> signalTypes = {"SIGSEGV", "SIGBUS"};
// This program's long and short names and those of the maker's other programs.
const std::set<std::string> receiverApps = {"Vintorcraft Picture", "Vintor Picture", "Vintorcraft Vector",
                                            "Vintor Vector",       "Vintorcraft Paint", "Vintor Paint",
                                            "Vintorcraft Layout",  "Vintor Layout",    "Vintorcraft Video",
                                            "Vintor Video",        "Vintorcraft Sound", "Vintor Sound"};
// One to three digits, a dot, one to three digits: "2.10" matches, "2.1.3" and "2" do not.
const std::regex receiverVersion(R"(^\d{1,3}\.\d{1,3}$)");

// Either name stays empty when the system has none; the leak checks then skip it.
struct User {
    std::string shortName;
    std::string fullName;
};

// Reads the password entry of the real user id. The full name is the part of the gecos field
// before the first comma, so "Full Name,Room 4" gives "Full Name"; without a comma the whole field
// counts. The strings are copied out because getpwuid's result may be overwritten by a later call.
User currentUser() {
    User user;
    if (const passwd* entry = ::getpwuid(::getuid())) {
        if (entry->pw_name) user.shortName = entry->pw_name;
        if (entry->pw_gecos) {
            const std::string gecos = entry->pw_gecos;
            user.fullName = gecos.substr(0, gecos.find(','));
        }
    }
    return user;
}

// Takes the names from the mask's own list, picking those it replaces with "<computer>", so the
// leak checks look for the same names the masking knows.
std::vector<std::string> computerNames() {
    std::vector<std::string> names;
    for (const auto& [name, replacement] : Mask::identity().names)
        if (replacement == "<computer>") names.push_back(name);
    return names;
}

// A name of two characters or more found in the text, whatever its letter case.
bool leaked(const std::string& text, const std::string& name) {
    // An empty name would be found in every text and a single letter in nearly any, so neither can
    // prove a leak.
    if (ReleaseText::graphemeCount(name) < 2) return false;
    return QString::fromStdString(text).contains(QString::fromStdString(name), Qt::CaseInsensitive);
}

// An empty list gives false: with no names there is nothing to leak.
bool leaksAny(const std::string& text, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return leaked(text, name); });
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : std::string()) + items[i];
    return out;
}


std::vector<std::string> endingIn(const std::vector<std::string>& names, const std::string& ending) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (name.ends_with(ending)) out.push_back(name);
    return out;
}

// A file that cannot be read gives an empty text, which json() then turns into none, so callers
// need no separate error path.
std::string readText(const std::string& path) { return ReleaseFiles::read(path, reportReadLimit).value_or(""); }

// The report's field; none when there is no report or no such field.
const nlohmann::json* fieldOf(const std::optional<nlohmann::json>& report, const char* key) {
    // The pointer leads into the report itself, so it holds only while that report lives
    // unchanged. Looking up by key is valid because json() lets nothing but objects through.
    if (!report) return nullptr;
    const auto found = report->find(key);
    return found == report->end() ? nullptr : &*found;
}

bool isText(const std::optional<nlohmann::json>& report, const char* key) {
    const nlohmann::json* field = fieldOf(report, key);
    return field && field->is_string();
}

// A missing field and one of another type both give an empty string; where that difference
// matters, the checks ask isText first.
std::string textField(const std::optional<nlohmann::json>& report, const char* key) {
    return isText(report, key) ? fieldOf(report, key)->get<std::string>() : std::string();
}

// Items that are not strings are skipped, and a field that is missing or no array gives an empty
// list.
std::vector<std::string> textsField(const std::optional<nlohmann::json>& report, const char* key) {
    std::vector<std::string> out;
    const nlohmann::json* field = fieldOf(report, key);
    if (!field || !field->is_array()) return out;
    for (const auto& item : *field)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// The error object's text field; empty when absent.
std::string errorField(const std::optional<nlohmann::json>& report, const char* key) {
    const nlohmann::json* error = fieldOf(report, "error");
    if (!error || !error->is_object()) return {};
    const auto found = error->find(key);
    return found != error->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// As a set, the names of two reports can be compared whatever order their fields come in; without
// a report it is empty.
std::set<std::string> fieldNames(const std::optional<nlohmann::json>& report) {
    std::set<std::string> names;
    if (report)
        for (const auto& item : report->items()) names.insert(item.key());
    return names;
}

// "https://host/api/crash-report" gives host; anything else none.
std::optional<std::string> productionHost(const std::string& url) {
    const std::string scheme = "https://", path = "/api/crash-report";
    // The size test keeps the unsigned subtraction below from wrapping and refuses an empty host.
    // The scheme has 8 characters and the path 17, so 25 or fewer leave no host; this also catches
    // a text of 24 where both share one slash. A URL of 30 characters leaves a host of 5.
    if (!url.starts_with(scheme) || !url.ends_with(path) || url.size() <= scheme.size() + path.size()) return std::nullopt;
    std::string host = url.substr(scheme.size(), url.size() - scheme.size() - path.size());
    // A slash left over means more path before the expected one, as in "host/v2", so it is not the
    // plain address.
    if (host.find('/') != std::string::npos) return std::nullopt;
    return host;
}

// Wall-clock time since the epoch, not a steady clock, because it goes into a saved report as its
// time.
std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The error_code form keeps a file system error from throwing out of the checks; such an error
// reads as not existing.
bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Stops the receiver and takes back every test value on every way out.
struct CrashCheckCleanUp {
    // Shares ownership, so the server is still there when the destructor stops it.
    std::shared_ptr<TestServer> server;
    ~CrashCheckCleanUp() {
        server->stop();
        ReleaseApp::clearTests();
        ReleaseDialog::testAnswer = nullptr;
    }
};

} // namespace crashCheckParts

// The steps run in order and build on each other: the first child's report text is the reference
// for the later steps, and the one server keeps counting posts, so the expected totals depend on
// which steps came before. The test folder and address set along the way stay in force until a
// later step changes them or the clean-up takes them back.
void crashes(const Check& check, const Shot& shot, const std::string& folder) {
    using namespace crashCheckParts;
    const fs::path work = fs::path(folder) / "release-crashes";
    const fs::path childFolder = work / "child", signalFolder = work / "signal";
    const std::string childReports = (childFolder / "Crash reports").string();
    const std::string signalReports = (signalFolder / "Crash reports").string();
    // Emptied before a child starts, so that the report and note counts below are those of this
    // run alone.
    fresh(work.string());
    const std::shared_ptr<TestServer> server = TestServer::start();
    if (!server) {
        check(false, "crash reports: a receiver on this computer (127.0.0.1) starts");
        return;
    }
    // Made before the first test value is set, so a return or an exception further down still
    // restores the program.
    const CrashCheckCleanUp cleanUp {server};

    // 1. Masking of a prepared text.
    const User user = currentUser();
    const std::string appName = ReleaseApp::name();
    const std::vector<std::string> computers = computerNames();
    std::vector<std::string> people = {user.shortName, user.fullName};
    std::vector<std::string> everyone = people;
    everyone.insert(everyone.end(), computers.begin(), computers.end());
    // Mixes the cases masking has to tell apart: folder and file names with spaces, a mounted
    // share, the user's name inside a path and in plain words, and a file name followed by more of
    // the sentence.
    const std::string prepared = "Could not open '" + picturesFolder() +
                                 "/Clients/Acme Ltd/logo final.psd' or /mnt/nas01/share/" + user.shortName +
                                 "/Sketch 4.png; user " + user.shortName + " (" + user.fullName + ") on " +
                                 joined(computers, " or ") + "; /home/shared/Work/" + user.shortName +
                                 "/Secret plan.vcpic was not found.";
    const std::string masked = Mask::apply(prepared);
    {
        // Two halves: what must be gone, then what must survive. Without the second, a mask that
        // wiped the whole text would pass.
        bool ok = !leaksAny(masked, everyone);
        for (const char* gone : {"Acme", "logo final", "Sketch 4", "Secret plan", "nas01"}) ok = ok && !contains(masked, gone);
        for (const std::string& kept : {std::string("<file>.psd"), std::string("<file>.png"),
                                        std::string("<file>.vcpic was not found"), std::string("~/Pictures/"),
                                        "/mnt/" + std::string(ellipsis) + "/"})
            ok = ok && contains(masked, kept);
        check(ok, "crash reports: names are left out: the user's, the computer's, folders and files (a file keeps "
                  "only its extension) (" + masked + ")");
    }

    // 2-4. A crash by an uncaught exception in a second copy.
    child({"--crashreport-test", childFolder.string()}, childSeconds);
    // The child's exit status is not looked at; the evidence is the file it leaves. A child that
    // did not crash leaves none, and the count of exactly one fails.
    const std::vector<std::string> reportNames = endingIn(namesIn(childReports), ".json");
    std::string reportFile, reportText;
    std::optional<nlohmann::json> report;
    if (reportNames.size() == 1) {
        reportFile = (fs::path(childReports) / reportNames[0]).string();
        // The raw text is kept beside the parsed object because step 7 compares the posted body
        // with it byte for byte, and later steps save copies of it.
        reportText = readText(reportFile);
        report = json(reportText);
    }
    check(reportNames.size() == 1 && report.has_value(),
          "crash reports: a crash leaves a report to ask about at the next start (a self-test's copy never asks) (" +
              std::to_string(reportNames.size()) + " reports)");
    {
        // Every later term is reached only while ok holds, which is what keeps the optional from
        // being dereferenced when there is no report.
        bool ok = report.has_value();
        for (const char* field : requiredFields) ok = ok && report->contains(field);
        ok = ok && isText(report, "app") && textField(report, "app") == appName;
        ok = ok && isText(report, "version") && textField(report, "version") == ReleaseApp::version();
        // No null test is needed on the field: the loop above has already proved "error" present.
        // The type is that of the exception the child throws on purpose.
        ok = ok && fieldOf(report, "error")->is_object() && errorField(report, "type") == "std::logic_error" &&
             !errorField(report, "stack").empty();
        ok = ok && isText(report, "log") && contains(textField(report, "log"), "std::logic_error");
        // The percent sign in the first display's text is taken as proof that its scaling is
        // described.
        const std::vector<std::string> displays = textsField(report, "displays");
        const bool described = !displays.empty() && contains(displays.front(), "%");
        // Only for the printed line: "0" shows when the field is missing or no number, and does
        // not by itself fail the check.
        std::string ram = "0";
        if (const nlohmann::json* field = fieldOf(report, "ramGB"); field && field->is_number()) ram = field->dump();
        check(ok && described, "crash reports: it holds the app and version, the system, processor, graphics, memory, "
                               "display scaling, the error and the log's last lines (" +
                                   textField(report, "os") + "; " + textField(report, "cpu") + "; " +
                                   joined(textsField(report, "gpu"), ", ") + "; " + ram + " GB; " +
                                   joined(displays, ", ") + ")");
    }
    check(!reportText.empty() && reportText.size() < CrashReports::maxBytes && !leaksAny(reportText, everyone) &&
              !contains(reportText, "Beach day") && contains(reportText, "<file>.png"),
          "crash reports: no user, computer or file names in it, and no picture (" + errorField(report, "message") + ")");

    // 5. A real fatal signal in a second copy leaves a note for the next start.
    child({"--crashreport-test", signalFolder.string(), "--signal"}, childSeconds);
    // Counted before pending() is called, because that call turns the note into a report. One note
    // before and none after shows the conversion happened.
    const std::size_t notesBefore = endingIn(namesIn(signalReports), ".crash").size();
    // Points this process at the folder the second child wrote to, so that pending() acts as that
    // copy's next start would.
    ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", signalReports);
    const CrashReports::Pending signalPending = CrashReports::pending();
    std::optional<nlohmann::json> signalReport;
    // Parsed only when there is exactly one report to ask about; otherwise signalReport stays none
    // and the fields read from it below are empty.
    if (signalPending.ask.size() == 1) signalReport = json(readText(signalPending.ask[0]));
    const std::size_t notesAfter = endingIn(namesIn(signalReports), ".crash").size();
    const std::string signalType = errorField(signalReport, "type");
    std::size_t stackLines = 0;
    {
        // Counts the lines that are not empty, the last one with or without a line break. For
        // "a\n\nb" the starts are 0, 2 and 3; the line at 2 is empty, so the count is 2.
        const std::string stack = errorField(signalReport, "stack");
        std::size_t at = 0;
        while (at < stack.size()) {
            std::size_t end = stack.find('\n', at);
            if (end == std::string::npos) end = stack.size();
            if (end > at) ++stackLines;
            at = end + 1;
        }
    }
    check(notesBefore == 1 && signalPending.ask.size() == 1 && notesAfter == 0 && signalTypes.contains(signalType) &&
              stackLines >= 1 && isText(signalReport, "version") &&
              textField(signalReport, "version") == ReleaseApp::version(),
          "crash reports (a desktop check): a fatal signal (a real bad memory access in a second copy) leaves a note, "
          "made into a report at the next start (" +
              (signalType.empty() ? std::string("none") : signalType) + ", " + std::to_string(stackLines) +
              " stack lines)");

    // 6. Only the fields the receiver agreed to, in both kinds of report.
    {
        const std::set<std::string> names = fieldNames(report);
        // The test for no names is needed because all_of holds for an empty set, which would let a
        // missing report pass.
        bool ok = !names.empty() && std::all_of(names.begin(), names.end(),
                                                [](const std::string& name) { return receiverFields.contains(name); });
        const nlohmann::json* schema = fieldOf(report, "schema");
        // Asks for an integer type first, so a schema written as 1.0 or "1" fails.
        ok = ok && schema && schema->is_number_integer() && schema->get<std::int64_t>() == 1;
        ok = ok && receiverApps.contains(appName);
        ok = ok && isText(report, "version") && std::regex_match(textField(report, "version"), receiverVersion);
        // Both ways of crashing must give the same set of fields, so the test against the
        // receiver's list covers the signal report too.
        ok = ok && fieldNames(signalReport) == names;
        check(ok, "crash reports (a desktop check): only the receiver's agreed fields (\"os\" for " + appName +
                      "'s \"windows\" and \"dotnet\"), schema 1, an app and a version it takes (" +
                      joined(std::vector<std::string>(names.begin(), names.end()), ", ") + ")");
    }

    // 7-8. The question, answered Send.
    ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", childReports);
    // From here sends go to the local server; the path given must match the one compared in the
    // posts below.
    ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", server->url("api/crash-report"));
    std::string heard;
    // Stands in for the user: it notes the heading and returns the index of the button to press, 0
    // for Send and 1 for Don't Send. It refers to the local heard, so it must be replaced before
    // this function ends, which step 9 does.
    ReleaseDialog::testAnswer = [&heard](const std::string& heading) {
        heard = heading;
        return 0;
    };
    // The first child's report is still waiting, since step 5 looked only at the other folder. It
    // must come under ask, not approved, as nobody has answered for it yet.
    const CrashReports::Pending first = CrashReports::pending();
    CrashReports::askAbout(first.ask, false);
    const std::string question = appName + " " + CrashReports::question;
    check(heard == question, "crash reports: the question: \"" + question + "\" (" + heard + ")");
    {
        // Read straight after askAbout returns, so the check counts on the send being over by
        // then.
        const std::vector<TestServer::Post> posts = server->posts();
        const std::optional<std::string> error = CrashReports::lastSendError();
        // An error that is unset or empty is printed as "sent".
        const std::string sendError = error && !error->empty() ? *error : "sent";
        // The count of report names is tested again because with any other count reportFile is
        // empty, and an empty path would pass as deleted.
        const bool ok = posts.size() == 1 && posts[0].path == "api/crash-report" &&
                        posts[0].contentType.starts_with("application/json") && posts[0].body == reportText &&
                        reportNames.size() == 1 && !exists(reportFile) && first.approved.empty();
        check(ok, "crash reports: Send: posted to the receiver as JSON, exactly what \"Show what's sent\" shows, then "
                  "deleted (" + std::to_string(posts.size()) + " posted; " +
                      sendError + ")");
    }
    // A copy of the first report, pending from now.
    auto make = [&reportText] { return CrashReports::save(reportText, nowMilliseconds()); };

    // 9. Don't Send deletes and sends nothing.
    {
        const std::string second = make();
        ReleaseDialog::testAnswer = [](const std::string&) { return 1; };
        CrashReports::askAbout({second}, false);
        // Still one post, the one from step 7: the refused report added none.
        check(!exists(second) && server->posts().size() == 1, "crash reports: Don't Send: deleted, nothing sent");
    }

    // 10. A send that fails is kept, then sent at the next start unasked.
    {
        const std::string third = make();
        // The server now answers with status 500, which must count as a failed send although the
        // post itself arrived.
        server->setOnPost([](const std::string&) { return std::pair<int, std::string>(500, "{\"ok\":false}"); });
        ReleaseDialog::testAnswer = [](const std::string&) { return 0; };
        CrashReports::askAbout({third}, false);
        // Stands for the next start: the report has to come back as approved, so that it is sent
        // without a second question.
        const CrashReports::Pending kept = CrashReports::pending();
        server->setOnPost([](const std::string&) { return std::pair<int, std::string>(200, "{\"ok\":true}"); });
        // Gives back the reports that still could not be sent; with the server answering 200 again
        // there must be none.
        const std::vector<std::string> unsent = CrashReports::sendAll(kept.approved);
        const CrashReports::Pending after = CrashReports::pending();
        const std::size_t posts = server->posts().size();
        // The three posts are Send in step 7, the failed try and the resend. The server counts the
        // refused one too.
        check(kept.ask.empty() && kept.approved.size() == 1 && unsent.empty() && posts == 3 && after.ask.empty() &&
                  after.approved.empty(),
              "crash reports: a send that fails is kept and sent at the next start, without asking again (" +
                  std::to_string(posts) + " posts)");
    }

    // 11. The production address.
    {
        // Without the test address endpoint() gives the real one. Only the text is compared here;
        // this step sends nothing.
        ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", std::nullopt);
        const std::string address = CrashReports::endpoint();
        const std::optional<std::string> host = productionHost(ReleaseApp::crashURL());
        // Rebuilt from the host alone, so a configured URL of another shape cannot match: without
        // a host the check fails on has_value.
        const std::string production = "https://" + host.value_or("") + "/api/crash-report";
        check(host.has_value() && address == production,
              "crash reports: they go to " + production + " (a self-test only to its own receiver)");
    }

    // 12. The question window and what it shows as sent.
    {
        const std::string fourth = make();
        // Takes away the scripted answer, since this step needs real windows to photograph.
        ReleaseDialog::testAnswer = nullptr;
        std::vector<std::string> titles;
        if (const std::shared_ptr<ReleaseDialog> asking = CrashReports::questionDialog({fourth})) {
            // The question floats over the pictures; the picture wants it as any window.
            asking->window()->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            asking->show(false);
            // The condition never holds, so the event loop turns for the full 0.4 seconds and the
            // window can draw itself before the picture is taken.
            wait(0.4, [] { return false; });
            shot(asking->window(), "release crash question");
            titles = asking->allButtonTitles();
            asking->close();
        }
        // Stays none when there is no window or no text view, and none never equals the report
        // text, so the check then fails.
        std::optional<std::string> shown;
        if (const std::shared_ptr<ReleaseDialog> sent = CrashReports::showReport(reportText, false)) {
            wait(0.4, [] { return false; });
            shot(sent->window(), "release crash what is sent");
            if (sent->textView) shown = sent->textView->toPlainText().toStdString();
            sent->close();
        }
        // Turns the loop once more so that events left by closing the windows are handled before
        // the step ends.
        wait(0.05, [] { return false; });
        auto has = [&titles](const char* title) { return std::find(titles.begin(), titles.end(), title) != titles.end(); };
        check(has("Send") && has("Don't Send") && has("Show what's sent") && shown == reportText,
              "crash reports: the window: Send, Don't Send and \"Show what's sent\", which shows the report exactly (" +
                  joined(titles, ", ") + ")");
        // The question was closed without an answer, so the copy is removed here rather than left
        // waiting in the folder.
        std::error_code ignored;
        if (!fourth.empty()) fs::remove(fourth, ignored);
    }
}

} // namespace vintor::ReleaseChecks
