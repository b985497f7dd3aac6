// Crash reporting in the running program: capture installed from the start
// and writing into the run's own folder, the terminate handler still the
// crash reports' once the window is up, an exception caught on the window's
// thread logged while the program carries on; then the release module's own
// checks of the whole crash road, in the same section.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include <QCoreApplication>

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace release179Parts {

// Larger than any errors.log, which keeps itself under a megabyte.
constexpr std::int64_t release179LogLimit = 8 * 1024 * 1024;

std::string release179Log() { return ReleaseFiles::read(ReleaseApp::errorLog(), release179LogLimit).value_or(""); }

} // namespace release179Parts

void release179(CheckDriver&) {
    using namespace release179Parts;
    section("Crash reports (" + VintorFile::appName + " 1.78)");

    const bool installed = CrashReports::isInstalled();
    const std::string folder = CrashReports::folder();
    check(installed && folder.starts_with(out.string()),
          "1.78: the crash handlers are in place from the start, and a self-test's reports go to its own folder (" +
              std::filesystem::path(folder).filename().string() + ")");

    const std::terminate_handler atStart = PictureRelease::handlerAtStart;
    check(atStart != nullptr && std::get_terminate() == atStart,
          std::string("2.04: once the app is up, the handler for exceptions that escape is still the crash reports' "
                      "(the toolkit's own one put back over: ") +
              (PictureRelease::restoredAtLaunch ? "yes" : "no, none was set") + ")");

    {
        const std::string reason = "Self-test: an exception the window's thread caught";
        const std::string before = release179Log();
        // The program tells the user on its next turn; this run answers that itself.
        const std::size_t answered = UIAnswers::asked.size();
        UIAnswers::queued.push_back(0);
        if (PictureApp* application = app()) application->reportException("std::exception", reason);
        const std::string after = release179Log();
        ReleaseChecks::wait(2, [answered] { return UIAnswers::asked.size() > answered; });
        const bool told = UIAnswers::asked.size() > answered;
        if (!told && !UIAnswers::queued.empty()) UIAnswers::queued.pop_back();
        check(after.size() > before.size() && after.find(reason) != std::string::npos && told &&
                  QCoreApplication::instance() && !QCoreApplication::closingDown(),
              "1.78: an exception on the window's thread is caught (the app and its pictures carry on) and written "
              "to errors.log for the next crash report");
    }

    ReleaseChecks::crashes([](bool passed, const std::string& line) { check(passed, line); },
                           [](QWidget* window, const std::string& name) { shot(window, name); }, out.string());
}

} // namespace vintor::SelfTest
