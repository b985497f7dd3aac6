#pragma once

// What the release self-checks share: waiting with the event loop turning, a
// work folder made afresh and listed, a JSON object from text, and a second
// copy of the application as a child process.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vintor::ReleaseChecks {

// Turns the event loop in 0.02 s slices until condition holds or seconds pass.
void wait(double seconds, const std::function<bool()>& condition);
// Removes folder with everything in it and makes it again; errors ignored.
void fresh(const std::string& folder);
// Every name in the folder, hidden ones too, sorted; none when it cannot be listed.
std::vector<std::string> namesIn(const std::string& folder);
// The object the text holds; none for anything else.
std::optional<nlohmann::json> json(const std::string& text);
// Runs this program's own executable with arguments, output to /dev/null;
// its exit status, or none when it could not start or ran past seconds
// (it is then asked to end).
std::optional<int> child(const std::vector<std::string>& arguments, double seconds);
// The same for another program (a path); child runs /proc/self/exe through it.
// A child a signal ended gives 128 and the signal.
std::optional<int> runChild(const std::string& program, const std::vector<std::string>& arguments, double seconds);

using Check = std::function<void(bool passed, const std::string& line)>;
using Shot = std::function<void(QWidget* window, const std::string& name)>;

// The update road against a server on this machine; work in
// "<folder>/release-updates.noindex".
void updates(const Check& check, const Shot& shot, const std::string& folder);
// The crash road; work in "<folder>/release-crashes".
void crashes(const Check& check, const Shot& shot, const std::string& folder);

} // namespace vintor::ReleaseChecks
