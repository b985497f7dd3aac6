#pragma once

// What `make install` lays out, as the release check sees it: the build
// installed into a staging folder (DESTDIR) of its own, the desktop entry and
// the MIME package read back, and the desktop's own validators run over them.
// Child programs run with a time limit while the event loop turns.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor::InstallStage {

// How a child program ended: its exit status; -1 when it could not be started
// (or crashed), -2 when it was stopped at its time limit. Its standard output
// and error together.
struct ToolResult {
    int status = -1;
    std::string output;
};

// Runs program (a path, or a name looked up on PATH) with the arguments and
// the extra environment, for at most seconds, turning the event loop meanwhile.
ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments, double seconds,
                   const std::vector<std::pair<std::string, std::string>>& environment = {});

// What this build installs, as it was configured.
struct Build {
    std::filesystem::path cmake;
    std::filesystem::path folder;
    // The schema the MIME package is validated against.
    std::filesystem::path mimeSchema;
    // The prefix `make install` uses by default, and the folders under it.
    std::string prefix = "/usr/local";
    std::string binDir = "bin";
    std::string dataDir = "share";
    std::string desktopId;
    std::string program;
};
const Build& thisBuild();

// The build installed with DESTDIR into folder (made afresh; an older one is
// removed). The build's own install manifest is put back as it was, so a later
// uninstall still removes what the last real install wrote. The folder is
// removed when the stage goes.
class Stage {
public:
    Stage(const Build& build, std::filesystem::path folder, double seconds);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The install's exit status as runTool gives it, and its output.
    int status = -1;
    std::string log;
    // The files the install wrote, as its manifest lists them, each under the
    // prefix (absolute, as the installed program sees them), sorted.
    std::vector<std::string> written;

    const std::filesystem::path& folder() const { return root; }
    // A path under the prefix ("share/applications/...") inside the stage.
    std::filesystem::path file(const std::string& underPrefix) const;

private:
    std::filesystem::path root;
    std::string prefix;
};

// Every file and symbolic link under folder, relative to it, sorted; none when
// the folder cannot be read.
std::vector<std::string> filesUnder(const std::filesystem::path& folder);

// The keys of a desktop entry's [Desktop Entry] group with their values as
// written (localised keys keep their brackets: "Name[de]"). Comments, blank
// lines and other groups are skipped.
std::map<std::string, std::string> desktopEntry(std::string_view text);
// A list value ("a;b;c;"), split at each ';' that is not escaped, unescaping
// "\;"; empty items are left out.
std::vector<std::string> entryList(std::string_view value);

// One type of a shared-mime-info package.
struct MimeType {
    std::string type;
    std::vector<std::string> globs;
    std::vector<std::string> parents;
    // Other names of the type (alias elements).
    std::vector<std::string> aliases;
    // The comment in no particular language; empty without one.
    std::string comment;
    // The package describes the type (a comment): it defines it rather than
    // only adding to a type the desktop already has.
    bool described = false;
};
struct MimePackage {
    // Well-formed XML whose root is mime-info in the shared-mime-info namespace.
    bool valid = false;
    std::vector<MimeType> types;
};
MimePackage mimePackage(std::string_view xml);
// The package's first type with the glob "*.<extension>" (letter case aside);
// null when none has it.
const MimeType* typeForExtension(const MimePackage& package, std::string_view extension);

// The desktop's validators: desktop-file-validate over an entry, xmllint over
// a MIME package against the schema; status 0 when they accept the file.
ToolResult validateEntry(const std::filesystem::path& entry, double seconds = 60);
ToolResult validatePackage(const std::filesystem::path& package, const std::filesystem::path& schema,
                           double seconds = 60);

std::string readText(const std::filesystem::path& file);

} // namespace vintor::InstallStage
