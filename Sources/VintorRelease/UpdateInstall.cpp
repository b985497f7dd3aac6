#include "VintorRelease/UpdateInstall.hpp"

namespace vintor::Updates {

std::function<void(std::function<void(bool)>)> closeApp;
std::function<void(const std::string&)> showFolder;
std::function<void()> quitApp;

Outcome Outcome::installed(std::vector<std::string> command) { return {Kind::installed, std::move(command), {}}; }
Outcome Outcome::failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }
Outcome Outcome::keptOpen() { return {Kind::keptOpen, {}, {}}; }

std::optional<std::string> releaseFolderOf(const std::string&) { return std::nullopt; }
std::optional<std::string> runningReleaseFolder() { return std::nullopt; }
bool canReplace(const std::string&) { return false; }
void install(const std::string&, const std::string&) { throw UpdateError("Being built."); }
std::vector<std::string> relaunchCommand(const std::string&, int) { return {}; }
std::string keepMessage(const std::string&, const std::optional<std::string>&) { return "Being built."; }
void installAndRestart(const std::string&, const std::optional<std::string>&, const std::string&,
                       std::function<void(const Outcome&)> done) {
    if (done) done(Outcome::failed("Being built."));
}
void tidy() {}

} // namespace vintor::Updates
