#pragma once

// The open and save panels. Prepared answers (for tests and the self-check
// mode) are taken before any panel is shown, as questions take UIAnswers.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace vintor {

// Sizes a file dialog (before it is shown) so that its list shows the Size,
// Type and Date Modified columns whole beside a readable Name column, within
// the screen, and has the list name the program's own files by their kind.
// Every file and folder panel of the program goes through it.
void fitFilePanel(QFileDialog& panel);

namespace SavePanel {

struct Request {
    std::string title = "Save As";
    // With or without an extension; a name without one gets the chosen type's.
    std::string proposedName;
    // Type identifiers, the first preselected.
    std::vector<std::string> types;
    std::optional<std::filesystem::path> folder;
    // A typed name that ends in the extension of a known type the panel does
    // not offer is turned down while the panel stays open, rather than given
    // the first type's extension too.
    bool turnDownOtherKinds = false;
    // What the panel then says, given that type's identifier; none, or no
    // function, gives the panel's own sentence that names the offered endings.
    std::function<std::optional<std::string>(const std::string& type)> unoffered;
    // Types not listed that a typed name may still end in: the name is taken
    // as that type (a layered picture's GIF, written as a flat copy).
    std::vector<std::string> alsoTaken;
};

struct Choice {
    std::filesystem::path path;
    std::string type;
};

// Each prepared answer is a path, or none for Cancel. A refused path stands
// for a name the panel turned down while it stayed open: the next answer is
// taken, and with none left the panel counts as cancelled.
extern std::deque<std::optional<std::filesystem::path>> prepared;

// The type a path stands for among the offered types: its extension's type
// when offered, else the first type (whose extension is then added).
Choice choiceFor(const std::filesystem::path& path, const std::vector<std::string>& types);
// The offered types' preferred extensions as a list in words (".vcpic or .psd").
std::string endings(const std::vector<std::string>& types);
// Why the panel does not take the name, or none: the request turns down other
// kinds and the name ends in the extension of a type the program knows that
// the request does not offer. Such a name is never given a second extension.
std::optional<std::string> refusal(const std::filesystem::path& path, const Request& request);
// The name the panel's name field starts with: the proposed name with the
// first offered type's extension, unless it already ends with an offered one.
std::string shownName(const Request& request);
std::optional<Choice> run(const Request& request, QWidget* parent);

} // namespace SavePanel

namespace OpenPanel {

extern std::deque<std::vector<std::filesystem::path>> prepared;
// The types the panel offers: what the picture reader opens, then the types the
// file-type table offers in the open panel before they can be read (Photoshop).
std::vector<std::string> types();
// Offers the pictures of types() first, and chosen, then all files; the
// extensions in leftOut are not among the pictures.
void offerPictures(QFileDialog& panel, const std::set<std::string>& leftOut = {});
// The panel carries title ("Open", "Place Embedded").
std::vector<std::filesystem::path> run(QWidget* parent, const std::string& title = "Open");
// One file of any type, or none when cancelled. Takes the prepared answers
// too (its first path; an empty answer is Cancel).
std::optional<std::filesystem::path> runAnyFile(QWidget* parent, const std::string& title);

} // namespace OpenPanel

} // namespace vintor
