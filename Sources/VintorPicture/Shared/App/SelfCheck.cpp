/*
 * Holds the process's arguments and a pointer to the current report, through which notes and
 * failures are passed on. active() searches the arguments at each call, so replacing them takes
 * effect at once.
 */
#include "VintorPicture/Shared/App/SelfCheck.hpp"

#include <algorithm>

namespace vintor::SelfCheck {

namespace {
std::vector<std::string>& stored() {
    static std::vector<std::string> args;
    return args;
}

// Not owned: whoever sets it must keep it alive until another or null is set.
Report* report = nullptr;
} // namespace

void setArguments(std::vector<std::string> arguments) { stored() = std::move(arguments); }

const std::vector<std::string>& arguments() { return stored(); }

bool active() {
    const auto& args = stored();
    return std::find(args.begin(), args.end(), "--shot") != args.end();
}

void setReport(Report* given) { report = given; }

void note(const std::string& text) {
    if (report) report->note(text);
}

void fail(const std::string& text) {
    if (report) report->fail(text);
}

} // namespace vintor::SelfCheck
