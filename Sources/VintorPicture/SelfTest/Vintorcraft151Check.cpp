// The product's name, version and About as this desktop shows them (the
// installed desktop entry, the program's names, the menus, the start window
// and Help > About), then the native document types as the installed MIME
// package and desktop entry declare them, staged from `make install` into a
// folder of the run's own: what GIO makes of them once registered, a new
// picture saved as .vcpic and opened again, an old .vinpic opened and saved
// as a new file, and the programs offered to open both.

#include "VintorBase/Ascii.hpp"
#include "VintorPicture/SelfTest/Vintorcraft151Check.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/SelfTestShared/InstallStage.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/SmartCreate.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorRelease/Release.hpp"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef VINTOR_VERSION
// Used only when the build passes no version of its own. Check 2 compares this text with
// ReleaseApp::version() and PictureRelease::bundleVersion, so the build has to hand all of them
// the same one.
#define VINTOR_VERSION ""
#endif
#ifndef VINTOR_BUILD
// The same fallback for the build number, which stays text: check 2 parses it, and About prints it
// in brackets after the version.
#define VINTOR_BUILD ""
#endif

namespace vintor::SelfTest {

namespace Vintorcraft151 {

// Takes the type out of what "gio info" prints. The key is searched for anywhere in the line
// because gio indents its attributes: "  standard::content-type: application/zip" gives
// "application/zip". The first line holding the key decides, and output without it gives an empty
// text.
std::string contentType(std::string_view gioInfo) {
    const std::string key = "standard::content-type: ";
    std::istringstream lines{std::string(gioInfo)};
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        // getline drops only the line feed, so a carriage return or trailing blank would stay on
        // the type and make the exact comparison with a MIME name fail.
        std::string type = line.substr(at + key.size());
        while (!type.empty() && (type.back() == ' ' || type.back() == '\r')) type.pop_back();
        return type;
    }
    return {};
}

// Reads the output of "gio mime" with one bit of state: whether the current line is still in the
// tabbed list under "Registered applications:". The headings are matched in English, which is why
// Desktop151 runs gio with LC_ALL set to a C locale.
TypeApps typeApps(std::string_view gioMime) {
    TypeApps apps;
    bool inRegistered = false;
    std::istringstream lines{std::string(gioMime)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Default application for ", 0) == 0) {
            // The last ": " is the one before the desktop ID, so a line ending in ": a.desktop"
            // gives "a.desktop". When gio reports no default, the line begins differently and
            // defaultApp stays empty.
            const size_t colon = line.rfind(": ");
            if (colon != std::string::npos) apps.defaultApp = line.substr(colon + 2);
            inRegistered = false;
        } else if (line == "Registered applications:") {
            inRegistered = true;
        } else if (inRegistered && !line.empty() && line.front() == '\t') {
            apps.registered.push_back(line.substr(1));
        } else {
            // Another heading, such as the one for recommended applications, closes the list.
            // Without this its tabbed lines would be counted as registered ones too.
            inRegistered = false;
        }
    }
    return apps;
}

// Writes the shortest text that reads back as the same double, with a fraction on whole numbers: 1
// becomes "1.0", while 0.75 stays as it is. to_chars takes no notice of the locale, so the point
// is never a comma.
std::string doubleText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the text is built from the end pointer it returns.
    // The 64 bytes are ample, as the shortest form of a double needs at most 24.
    std::string text(buffer, result.ptr);
    // An exponent already marks the number as a double, and the "n" catches both "nan" and "inf",
    // so none of these gets ".0" appended.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace Vintorcraft151

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace vintorcraft151Parts {

namespace fs = std::filesystem;

// The expected names are spelled out here and not read from the program, so the checks below
// compare the program's own constants, menus and files with a separate copy. A change of name has
// to be made here as well.
const std::string productName = "Vintorcraft Picture";
const std::string oldProductName = "Vintor Picture";
const std::string newMime = "application/x-vintorcraft-vcpic";
const std::string oldMime = "application/x-vintorcraft-vinpic";
// Both native types carry this one description. Check 9 looks for it in the MIME package, and
// check 14 in the save panel's file type.
const std::string kindName = "Vintorcraft Picture document";

// The separator goes before every item but the first, so an empty list gives an empty text and a
// single item comes back alone.
std::string joined151(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : std::string()) + items[i];
    return out;
}

bool contains151(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every text a window shows, its own first, then its children's depth first,
// each ending in a line feed; hidden ones count too.
std::string allText151(const QWidget* view) {
    std::string text;
    if (!view) return text;
    // A label, a line edit and a button each add their text, even an empty one, so the result can
    // hold blank lines; nonEmptyLines151 drops those where they would matter.
    if (const auto* label = qobject_cast<const QLabel*>(view)) text += label->text().toStdString() + "\n";
    else if (const auto* field = qobject_cast<const QLineEdit*>(view)) text += field->text().toStdString() + "\n";
    else if (const auto* button = qobject_cast<const QAbstractButton*>(view)) text += button->text().toStdString() + "\n";
    // Children that are windows themselves, such as a dialog owned by this one, are skipped, so a
    // text found here belongs to this window and not to one on top of it.
    for (const QObject* child : view->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow()) text += allText151(w);
    return text;
}

// The first label in the same order whose text holds the words.
const QLabel* labelHolding151(const QWidget* view, const std::string& words) {
    if (!view) return nullptr;
    // The label itself is returned and not just a yes, so that check 8 can go on to ask whether
    // the label says anything besides the words looked for.
    if (const auto* label = qobject_cast<const QLabel*>(view); label && contains151(label->text().toStdString(), words))
        return label;
    for (const QObject* child : view->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow())
            if (const QLabel* found = labelHolding151(w, words)) return found;
    return nullptr;
}

std::vector<std::string> nonEmptyLines151(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The titles of a menu's items in order, separators left out.
std::vector<std::string> itemTitles151(const QMenu* menu) {
    std::vector<std::string> titles;
    // A menu that was not found counts as one without items. The checks test for an empty list
    // before they call front() or back() on it.
    if (!menu) return titles;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
            titles.push_back(MenuBarBuilder::plainText(action->text()).toStdString());
    return titles;
}

// Finds a menu by the title the user reads. The result is null for a missing bar, an unknown title
// or an entry that opens no menu, and itemTitles151 accepts null.
const QMenu* topMenu151(const QMenuBar* bar, const std::string& title) {
    if (!bar) return nullptr;
    for (const QAction* action : bar->actions())
        if (MenuBarBuilder::plainText(action->text()).toStdString() == title) return action->menu();
    return nullptr;
}

// Boils a document down to one line for each layer walked: its name, opacity and blend mode. The
// layer made in check 11 gives a line that begins "Dots 151 0.75". Two documents with equal lists
// agree in these three values and in layer order; the pixels are left to flatSame151.
std::vector<std::string> layerLines151(const Document& doc) {
    std::vector<std::string> lines;
    for (const auto& entry : doc.walk(true)) {
        std::string blend(fileName(entry.layer->blend));
        // std::tolower is undefined for negative values, which a plain char may hold, hence the
        // step through unsigned char.
        if (!blend.empty()) blend[0] = char(std::tolower(static_cast<unsigned char>(blend[0])));
        lines.push_back(entry.layer->name + " " + Vintorcraft151::doubleText(entry.layer->opacity) + " " + blend);
    }
    return lines;
}

// Compares what the eye would see: both layer stacks are rendered over their own full canvas and
// the flat results compared. If either render yields nothing the answer is false, so two failed
// renders don't pass as equal.
bool flatSame151(const Document& a, const Document& b) {
    const auto one = Compositor::render(a.layers, RectI{0, 0, a.width(), a.height()});
    const auto two = Compositor::render(b.layers, RectI{0, 0, b.width(), b.height()});
    return one && two && flatEqual(*one, *two);
}

// Keeps a file that can't be read (nullopt) apart from an empty one (an empty string). Check 15
// relies on this: it compares the old file's bytes only when both readings succeeded.
std::optional<std::string> bytesOf151(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Clears away what an earlier run may have left, so that a file found later was written by this
// run. The overload with an error code doesn't throw, and a file that isn't there is no error.
void removeQuietly151(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Save As into the file as the type, as the document machinery does it.
bool saveAsNew151(PictureDocument& document, const fs::path& file, const std::string& type) {
    return saveAs(document, file, type);
}

// Closes a document of the controller and waits until it is off the list of open ones. The pointer
// must not be used afterwards, so callers set their copy to null or let it go out of scope. Null
// is accepted, as when opening failed.
void closeDocument151(PictureDocument* document) {
    if (!document) return;
    document->updateChangeCount(false);
    document->close();
    // Out of the open documents; then its window's deferred deletion.
    wait(5, [document] {
        // The pointer is only compared with the list here and never followed, since the document
        // may already be gone while this polls.
        const auto& open = PictureDocumentController::shared().documents();
        return std::find(open.begin(), open.end(), document) == open.end();
    });
    flushDeletions();
}

// The desktop as the staged install makes it, for GIO run as a child: its
// data folders the stage's share and the system's, the user's own folders
// empty ones of the stage (no one's defaults), the staged program on PATH
// (the entry's TryExec looks for it).
struct Desktop151 {
    // Both are references, so the stage and the build have to outlive this object. In
    // vintorcraft151 the stage is declared earlier in the same function and therefore goes later.
    const InstallStage::Stage& stage;
    const InstallStage::Build& build;
    // Run again for every child process. Making the user folders each time does no harm, as
    // create_directories accepts folders that already exist.
    std::vector<std::pair<std::string, std::string>> environment() const {
        const fs::path share = stage.file(build.dataDir);
        const fs::path bin = stage.file(build.binDir);
        const fs::path user = stage.folder() / "user";
        std::error_code ignored;
        for (const char* folder : {"data", "config", "configdirs"}) fs::create_directories(user / folder, ignored);
        const char* path = std::getenv("PATH");
        // The stage's share comes first, so its entries win over installed ones of the same ID.
        // The rest of PATH is kept because gio and the database tools are found there.
        // GIO_USE_VFS=local keeps gio to plain file access without the desktop's file services,
        // and LC_ALL keeps its headings in the English that typeApps looks for.
        return {{"XDG_DATA_DIRS", share.string() + ":/usr/local/share:/usr/share"},
                {"XDG_DATA_HOME", (user / "data").string()},
                {"XDG_CONFIG_HOME", (user / "config").string()},
                {"XDG_CONFIG_DIRS", (user / "configdirs").string()},
                {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                {"GIO_USE_VFS", "local"},
                {"LC_ALL", "C.UTF-8"}};
    }
    // The type GIO gives the file; empty when it gives none.
    std::string typeOf(const fs::path& file) const {
        // A failed run gives an empty text, which equals neither MIME name, so the check fails
        // instead of stopping the whole run.
        const auto result =
            InstallStage::runTool("gio", {"info", "-a", "standard::content-type", file.string()}, 30, environment());
        return result.status == 0 ? Vintorcraft151::contentType(result.output) : std::string();
    }
    // Asks gio which programs are registered for a type and which one is the default. The answer
    // depends on the index that check 10 builds in the stage, so it has to be asked after that.
    Vintorcraft151::TypeApps appsFor(const std::string& type) const {
        const auto result = InstallStage::runTool("gio", {"mime", type}, 30, environment());
        return result.status == 0 ? Vintorcraft151::typeApps(result.output) : Vintorcraft151::TypeApps{};
    }
    // The Name of a desktop entry by its id, from the folders GIO was given.
    std::string nameOf(const std::string& id) const {
        // The folders are walked in the order XDG_DATA_DIRS lists them, so the entry read is the
        // one GIO would prefer. The first file found decides, even when it has no Name, because it
        // hides any later one with the same ID.
        for (const fs::path& folder : {stage.file(build.dataDir), fs::path("/usr/local/share"), fs::path("/usr/share")}) {
            const auto text = bytesOf151(folder / "applications" / id);
            if (!text) continue;
            const auto entry = InstallStage::desktopEntry(*text);
            const auto it = entry.find("Name");
            return it == entry.end() ? std::string() : it->second;
        }
        return {};
    }
};

// The visible file dialog of a window; null when none is up.
QFileDialog* savePanelOf151(QWidget* window) {
    if (!window) return nullptr;
    // Only a visible dialog in save mode counts, so an open panel, or a save panel already
    // dismissed but not yet deleted, is passed over. The panel has to be a descendant of the
    // window for this to find it.
    for (QFileDialog* panel : window->findChildren<QFileDialog*>())
        if (panel->isVisible() && panel->acceptMode() == QFileDialog::AcceptSave) return panel;
    return nullptr;
}

} // namespace vintorcraft151Parts

// The checks run in a fixed order because later ones use what earlier ones leave behind. The
// staged install feeds 1, 9, 10 and 16; the start window shown before 3 is needed up to 8; the
// picture made in 11 is saved and reopened in 12; and the old file opened in 13 is the one that 14
// and 15 save.
void vintorcraft151(CheckDriver&) {
    using namespace vintorcraft151Parts;
    section(productName + " 15.1: the name, About, and .vcpic files");

    const std::string version = VINTOR_VERSION;
    const std::string buildNumber = VINTOR_BUILD;
    const std::string copyright = AboutText::copyright;
    const InstallStage::Build& build = InstallStage::thisBuild();
    // One ID names the desktop entry, the icon and the MIME package, so both staged paths below
    // are built from it.
    const std::string id = build.desktopId;
    const std::string entryPath = build.dataDir + "/applications/" + id + ".desktop";
    const std::string packagePath = build.dataDir + "/mime/packages/" + id + ".xml";

    // The install, staged into a folder of the run's own that goes with it.
    InstallStage::Stage stage(build, out / "install-151.stage", 180);
    // A failed install is noted but doesn't end the run: the checks that need no staged files
    // still give their results, and the status explains the others.
    if (stage.status != 0) note("the staged install ended with " + std::to_string(stage.status));
    const auto entry = InstallStage::desktopEntry(InstallStage::readText(stage.file(entryPath)));
    // A key missing from the entry reads as an empty text, so a check comparing it with a name
    // fails without a special case.
    const auto value = [&entry](const std::string& key) {
        const auto it = entry.find(key);
        return it == entry.end() ? std::string() : it->second;
    };
    const InstallStage::MimePackage package = InstallStage::mimePackage(InstallStage::readText(stage.file(packagePath)));
    // The pointer leads into package.types, which is const and lives to the end of the function,
    // so check 9 can keep it for check 10. It is null for a type the package doesn't declare.
    const auto typeNamed = [&package](const std::string& name) -> const InstallStage::MimeType* {
        for (const auto& type : package.types)
            if (type.type == name) return &type;
        return nullptr;
    };

    // 1. The names the desktop knows the program by.
    {
        const fs::path entryFile = stage.file(entryPath);
        std::error_code ec;
        const bool program = fs::is_regular_file(stage.file(build.binDir + "/" + build.program), ec);
        const std::string exec = value("Exec");
        // Exec has to begin with the program's name and a space. "prog %F" passes for a program
        // called prog, while "prog" alone or "prog-x %F" doesn't.
        const bool ok = value("Name") == productName && value("Icon") == id &&
                        exec.rfind(build.program + " ", 0) == 0 && value("TryExec") == build.program && program &&
                        entryFile.filename() == id + ".desktop" &&
                        QCoreApplication::applicationName().toStdString() == productName &&
                        QGuiApplication::desktopFileName().toStdString() == id &&
                        id == std::string(PictureRelease::bundleIdentifier) && ReleaseApp::bundleID() == id;
        check(ok, "the app is " + productName + " to this desktop (its desktop entry's name, the program " +
                      build.program + " and " + entryFile.filename().string() + "); its ID is still " +
                      PictureRelease::bundleIdentifier);
    }

    // 2. The version and the build number.
    {
        const auto two = [](const std::string& text) { return std::optional<std::string>(text); };
        // The form is digits, a point and exactly two digits: "2.10" fits, "2.1" and "2.10.1"
        // don't.
        const bool form = std::regex_search(version, std::regex("^[0-9]+\\.[0-9]{2}$"));
        const auto read = ReleaseApp::ver(two(version));
        int64_t number = 0;
        // std::from_chars rejects a leading plus sign, so one is stepped over first: "+12" and
        // "12" both read as 12.
        const auto parsed =
            std::from_chars(buildNumber.data() + (buildNumber.rfind('+', 0) == 0 ? 1 : 0),
                            buildNumber.data() + buildNumber.size(), number);
        // The parse has to reach the end of the text, since from_chars stops quietly at the first
        // character it can't use: "12a" would otherwise pass as 12. A number too large for 64 bits
        // sets ec, and zero and negative numbers fail the last test.
        const bool whole = !buildNumber.empty() && parsed.ec == std::errc() &&
                           parsed.ptr == buildNumber.data() + buildNumber.size() && number > 0;
        // The comparison is asked both ways round, so a compare that ignores the order of its
        // arguments fails. A version equal to 2.02 fails as well, because both results must be
        // strict.
        check(form && read.first >= 2 &&
                  ReleaseApp::compare(two(version), two("2.02")) > 0 &&
                  ReleaseApp::compare(two("2.02"), two(version)) < 0 && ReleaseApp::version() == version &&
                  PictureRelease::bundleVersion == version && whole,
              "the version " + version + " is read as after 2.02 (whole numbers either side of the point), and the "
              "build number a whole number that only goes up (\"" + version + "\", build \"" + buildNumber + "\")");
    }

    // The start window carries the menu bar while no picture is open; it is
    // hidden again after About when it was not up before.
    const bool startWasUp = StartWindow::shown && StartWindow::shown->isVisible();
    // The menu bar read in check 3 and the About item triggered in check 8 both belong to this
    // window. The result of the wait isn't used; check 6 tests for itself whether the window is
    // up.
    StartWindow::showNow();
    wait(5, [] { return StartWindow::shown && StartWindow::shown->isVisible(); });

    // 3. The menus. This desktop has no menu named after the program: About
    // ends Help and Quit ends File; the menus as data keep the application menu.
    {
        const QMenuBar* bar = mainMenuBar(StartWindow::shown);
        const std::vector<std::string> help = itemTitles151(topMenu151(bar, "Help"));
        const std::vector<std::string> file = itemTitles151(topMenu151(bar, "File"));
        bool named = false;
        // Without a bar the loop runs over an empty list, so named stays false. The check still
        // fails then, because the Help and File lists are empty too.
        for (const QAction* action : bar ? bar->actions() : QList<QAction*>())
            if (MenuBarBuilder::plainText(action->text()).toStdString() == productName) named = true;
        // The menus as data differ from the bar on purpose: their first entry is the application
        // menu, which starts with About and ends with Quit plus the program's name, while the bar
        // shows a plain "Quit" under File.
        const std::vector<MenuEntry> data = MenuSpec::menuBar();
        std::vector<std::string> dataTitles;
        if (!data.empty())
            for (const MenuEntry& item : data.front().children)
                if (!item.title.empty()) dataTitles.push_back(item.title);
        const bool ok = !help.empty() && help.back() == "About " + productName && !file.empty() &&
                        file.back() == "Quit" && !named && !data.empty() && data.front().title == productName &&
                        !dataTitles.empty() && dataTitles.front() == "About " + productName &&
                        dataTitles.back() == "Quit " + productName;
        check(ok, "the menus name it " + productName + ": Help \u2026 About " + productName +
                      ", File \u2026 Quit, and no menu of its own name (Help: " + joined151(help, ", ") +
                      "; File ends " + (file.empty() ? std::string() : file.back()) + ")");
    }

    // 4. The names inside the code.
    {
        const auto formats = Batch::formats();
        const std::string shapes = ShapeLibrary::userFolder().string();
        const std::string shapesEnd = "/" + productName + "/Shapes";
        // The length is tested before the tail is compared. With a shorter text the subtraction
        // would wrap round to a huge position and compare would throw out_of_range.
        const bool ok = VintorFile::appName == productName && ReleaseApp::name() == productName &&
                        !formats.empty() && formats.back() == std::pair<std::string, std::string>(productName, ".vcpic") &&
                        shapes.size() >= shapesEnd.size() &&
                        shapes.compare(shapes.size() - shapesEnd.size(), shapesEnd.size(), shapesEnd) == 0;
        check(ok, "the engine, the update and crash-report parts and Batch know the app as " + productName +
                      "; its own shapes are kept in ~/.local/share/" + productName +
                      "/Shapes; its feed is vintorcraft-picture-linux.json");
    }

    // 5. The application's words.
    {
        // Filled in by hand, so no crash is needed to get the words. Only the first of the two
        // texts that offerWords returns is looked at.
        Recovery::Found found;
        found.name = "A";
        found.file = out;
        found.note = out;
        const std::string offer = Recovery::offerWords({found}).first;
        const auto gifPicture = PictureDocument::blank(4, 4, 72, 0xFFFFFFFFu);
        const std::string gif = gifPicture ? PictureSaving::gifNotice(*gifPicture, "A.gif") : std::string();
        std::string refused;
        // A refusal may come as an empty result or as an exception, and both count. The loader
        // passed in returns no bytes, so there is no picture that could be placed.
        try {
            if (!SmartCreate::placedSource("a.vcpic", "vcpic", [] { return std::vector<uint8_t>(); }))
                refused = "refused";
        } catch (const std::exception&) {
            refused = "refused";
        }
        const std::string gifEnd = "also save as a " + productName + " file.";
        const bool ok = offer.rfind(productName + " did not close properly last time.", 0) == 0 &&
                        gif.size() >= gifEnd.size() &&
                        gif.compare(gif.size() - gifEnd.size(), gifEnd.size(), gifEnd) == 0 && refused == "refused" &&
                        !contains151(offer + gif + refused, oldProductName);
        // The texts go into the report in full, so a changed wording can be read there directly.
        check(ok, "the app's words name it " + productName + ": \"" + offer + "\" / \"" + gif + "\"");
    }

    // 6. The start screen.
    {
        StartWindow* start = StartWindow::shown;
        const std::string text = start ? allText151(start->centralWidget()) : std::string();
        const std::string title = start ? start->windowTitle().toStdString() : std::string("none");
        std::vector<std::string> first = nonEmptyLines151(text);
        // Only ever shortened: resize on a shorter list would add empty lines to the report.
        if (first.size() > 3) first.resize(3);
        check(start && start->isVisible() && title == productName && contains151(text, productName) &&
                  !contains151(text, oldProductName),
              "the start screen is titled and headed " + productName + " (title " + title + "; " +
                  joined151(first, " | ") + ")");
    }

    // 7. About's lines.
    {
        // The third, empty line is part of what is expected. The comparison is of whole lists, so
        // an extra, missing or reordered line fails.
        const std::vector<std::string> expected = {productName, "Version " + version + " (" + buildNumber + ")", "",
                                                   copyright};
        check(AboutText::lines(version, buildNumber) == expected,
              "About's lines are the user's word for word: the name, \"Version " + version + " (" + buildNumber +
                  ")\", a blank line, \"" + copyright + "\"");
    }

    // 8. Help > About.
    {
        QDialog* about = nullptr;
        // The real menu action is triggered, so the path from menu to box is tested too. trigger()
        // has to return while the box is up; a box with a blocking loop of its own would hold the
        // run here.
        if (QAction* item = StartWindow::shown ? menuItem(StartWindow::shown, {"Help", "About " + productName}) : nullptr)
            item->trigger();
        wait(5, [&about, &copyright] {
            about = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && contains151(allText151(d), copyright)) {
                    about = d;
                    return true;
                }
            return false;
        });
        const std::string text = allText151(about);
        const QLabel* credits = labelHolding151(about, copyright);
        const std::vector<std::string> creditLines =
            nonEmptyLines151(credits ? credits->text().toStdString() : std::string());
        // The window's words line by line; its picture's empty label left out.
        const std::string spaced = joined151(nonEmptyLines151(text), " | ");
        const bool ok = about && about->windowTitle().toStdString() == "About " + productName &&
                        contains151(text, productName) &&
                        contains151(text, "Version " + version + " (" + buildNumber + ")") &&
                        creditLines == std::vector<std::string>{copyright} && !contains151(text, oldProductName) &&
                        !contains151(text, "Also from") && !contains151(text, "LLC") &&
                        !contains151(text, "is a trademark") && !contains151(text, "@");
        check(ok, "About shows the name, the version and build, then only the copyright line (" + spaced + ")");
        // Everything the check needs was copied into strings before this point, since the dialog
        // and its labels are gone after closing. The picture of it is taken first for the same
        // reason.
        if (about) {
            shot(about, "151 about");
            about->close();
            // It deletes itself on closing, a deletion only the outer loop would run.
            flushDeletions();
            wait(5, [] { return !AboutBox::shown(); });
        }
        // Hidden only when this run brought the window up, so later areas find the desktop as it
        // was.
        if (StartWindow::shown && !startWasUp) StartWindow::shown->hide();
    }

    // 9. The declared types: the MIME package defines the two native types by
    // the program's one name, the old one keeping its old MIME name, and the
    // desktop entry opens them for editing, the new one first.
    const InstallStage::MimeType* fresh = typeNamed(newMime);
    // Null when the package lacks the type, which is why every use of both pointers tests them
    // first.
    const InstallStage::MimeType* old = typeNamed(oldMime);
    {
        const std::vector<std::string> claimed = InstallStage::entryList(value("MimeType"));
        const std::string exec = value("Exec");
        // The four field codes of a desktop entry stand for one or several files or URLs. Without
        // one of them a launcher has no place to pass the file, and the program would open without
        // it.
        const bool editsFiles = contains151(exec, "%F") || contains151(exec, "%f") || contains151(exec, "%U") ||
                                contains151(exec, "%u");
        // The size is tested before the first two items are read. Further types may follow, but
        // the new type has to come first and the old one second.
        const bool entryOk = value("Name") == productName && claimed.size() >= 2 && claimed[0] == newMime &&
                             claimed[1] == oldMime && editsFiles;
        const std::vector<std::string> zip{"application/zip"};
        // The lists are compared whole, so a second pattern or parent fails as much as a missing
        // one. The zip parent matches the container, which check 12 opens with ZipReader.
        const bool freshOk = fresh && fresh->described && fresh->comment == kindName &&
                             fresh->globs == std::vector<std::string>{"*.vcpic"} && fresh->parents == zip;
        // The alias keeps the type's former MIME name leading to the same type, so programs that
        // still ask by that name are understood.
        const bool oldOk = old && old->described && old->comment == kindName &&
                           old->globs == std::vector<std::string>{"*.vinpic"} && old->parents == zip &&
                           old->aliases == std::vector<std::string>{"application/x-vintor-picture"};
        check(package.valid && entryOk && freshOk && oldOk,
              "the desktop entry and MIME package: \"" + kindName + "\" is .vcpic (" + newMime +
                  ", new) and the old .vinpic (" + oldMime +
                  ", its MIME type application/x-vintor-picture kept), both Picture's own");
    }

    // 10. The types the desktop knows, once the staged package is registered
    // (the desktop's MIME database made in the stage).
    const Desktop151 desktop{stage, build};
    const fs::path probes = stage.folder() / "probes";
    {
        // As a package's hooks do after installing: the MIME database and the
        // desktop entries' index of the types they open, made in the stage.
        const auto types = InstallStage::runTool(
            "update-mime-database", {stage.file(build.dataDir + "/mime").string()}, 120, desktop.environment());
        const auto entries = InstallStage::runTool(
            "update-desktop-database", {"-q", stage.file(build.dataDir + "/applications").string()}, 120,
            desktop.environment());
        // Both tools have to run before gio is asked anything. The first makes the patterns known
        // by which the probes are recognised; the second writes the index from which "gio mime"
        // takes the programs in check 16.
        const bool registered = types.status == 0 && entries.status == 0;
        std::error_code ignored;
        fs::create_directories(probes, ignored);
        // The probes hold plain text and no picture, so the right type can only come from the file
        // name. The capital extension shows that the pattern is matched regardless of case.
        for (const char* name : {"a.vcpic", "b.VCPIC", "c.vinpic"}) std::ofstream(probes / name) << "probe\n";
        const std::string lower = desktop.typeOf(probes / "a.vcpic");
        const std::string upper = desktop.typeOf(probes / "b.VCPIC");
        const std::string oldType = desktop.typeOf(probes / "c.vinpic");
        const std::vector<std::string> readable = ImageFiles::readableTypes();
        const auto reads = [&readable](const std::string& type) {
            return std::find(readable.begin(), readable.end(), type) != readable.end();
        };
        // The two paths given to canOpen point to no real file, so the answer has to come from the
        // extension alone.
        const bool ok = registered && VintorFile::fileType() == VintorFile::vcpicType &&
                        lower == newMime && upper == newMime && oldType == oldMime && fresh && !fresh->globs.empty() &&
                        fresh->globs.front() == "*.vcpic" &&
                        FileTypes::preferredExtension(VintorFile::vcpicType) == std::optional<std::string>("vcpic") &&
                        reads(VintorFile::vcpicType) && reads(VintorFile::vinpicType) &&
                        ImageFiles::canOpen(fs::path("/x/a.vcpic")) && ImageFiles::canOpen(fs::path("/x/a.vinpic"));
        // The raw answers are written out only on failure: the two exit codes and the type given
        // for each probe show whether registering or recognising went wrong.
        if (!ok)
            note("      registered " + std::to_string(types.status) + " " + std::to_string(entries.status) +
                 "; the desktop gives .vcpic " + lower + ", .VCPIC " + upper + ", .vinpic " + oldType);
        check(ok, "this desktop knows .vcpic as " + newMime + " (" + (fresh ? fresh->comment : std::string("-")) +
                      "), and .vinpic as before; Picture opens both, and new pictures are .vcpic");
    }

    // 11. A new picture.
    const fs::path saved = out / "Saved 151.vcpic";
    auto picture = PictureDocument::blank(96, 64, 72, 0xFFFFFFFFu);
    {
        auto dots = std::make_shared<RasterLayer>();
        dots->id = picture->newId();
        dots->name = "Dots 151";
        // An opacity below one and a blend mode other than normal are used so that a value lost in
        // saving shows up in layerLines151 and in the flat result. The filled rectangle covers
        // just part of the canvas, so a shifted layer would show too.
        dots->opacity = 0.75;
        dots->blend = BlendMode::multiply;
        dots->pixels->fill(RectI{20, 10, 50, 20}, 0xFF2080E0u);
        picture->layers.push_back(dots);
        picture->active = dots;
    }
    auto owned = std::make_unique<PictureDocument>(picture);
    // The plain pointer is taken before the move, because owned is empty afterwards and the
    // controller holds the document from then on. picture stays held here, as check 12 compares
    // the reopened file with it.
    PictureDocument* fresh151 = owned.get();
    PictureDocumentController::shared().addDocument(std::move(owned));
    {
        const std::vector<std::string> writable = PictureSaving::writableTypes(*fresh151->doc);
        const bool ok = fresh151->fileType == VintorFile::vcpicType && !writable.empty() &&
                        writable.front() == VintorFile::vcpicType &&
                        std::find(writable.begin(), writable.end(), VintorFile::vinpicType) == writable.end() &&
                        fresh151->fileNameExtension(VintorFile::vcpicType) == std::optional<std::string>("vcpic");
        // The smaller of 3 and the list's size keeps the end of the range inside a shorter list.
        std::vector<std::string> firstThree(writable.begin(), writable.begin() + std::min<size_t>(3, writable.size()));
        check(ok, "a new picture is a .vcpic; Save As offers .vcpic first, and not the old .vinpic (" +
                      joined151(firstThree, ", ") + ")");
    }

    // 12. Saved and opened again.
    {
        removeQuietly151(saved);
        const bool wrote = saveAsNew151(*fresh151, saved, VintorFile::vcpicType);
        std::string json;
        try {
            // The file is read as a bare zip, past the program's own loader, so that the stored
            // text itself is seen. A broken or missing file throws, which leaves json empty and
            // fails the check.
            const ZipReader zip(saved);
            if (const auto bytes = zip.data("document.json", uint64_t(1) << 30))
                json = QString::fromUtf8(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()))
                           .toStdString();
        } catch (const std::exception&) {
        }
        // Closed before the file is opened again, so that what open returns comes from the disk
        // and isn't the document still in memory.
        closeDocument151(fresh151);
        fresh151 = nullptr;
        PictureDocument* again = open(saved);
        // Compared as a prefix, character by character, so the order of the first two members and
        // the lack of spaces are part of the test.
        const std::string head = "{\"format\":1,\"app\":\"" + productName + "\",";
        const bool ok = wrote && json.rfind(head, 0) == 0 && again && again->fileType == VintorFile::vcpicType &&
                        layerLines151(*again->doc) == layerLines151(*picture) && flatSame151(*again->doc, *picture) &&
                        again->doc->isLayered() &&
                        PictureSaving::step(*again->doc, VintorFile::vcpicType, saved).kind ==
                            PictureSaving::Step::Kind::save;
        // The layers that were read back are listed only when they differ; a difference in pixels
        // alone leaves no such note.
        if (again && layerLines151(*again->doc) != layerLines151(*picture))
            note("      layers read back " + joined151(layerLines151(*again->doc), ", "));
        check(ok, "a picture saved as .vcpic (the same file inside, naming " + productName +
                      ") opens again unchanged: its layers and every pixel; Save then saves it in place");
        closeDocument151(again);
    }

    // 13. An old file opens.
    const fs::path oldFile = out / "Old 151.vinpic";
    const fs::path oldSaved = out / "Old 151.vcpic";
    removeQuietly151(oldFile);
    // Also serves as the flag: if it still reads "made here" after the loop, no old file was given
    // and one has to be made.
    std::string oldName = "made here";
    for (const fs::path& given : files) {
        // The extension is compared in lower case, so "A.VINPIC" counts too. Only the first such
        // file is used.
        if (asciiLower(given.extension().string()) != ".vinpic") continue;
        std::error_code ignored;
        // The run works on a copy, so the file it was given stays untouched whatever the later
        // saves do. If copying fails, the missing file shows up in the checks that follow.
        fs::copy_file(given, oldFile, fs::copy_options::overwrite_existing, ignored);
        oldName = given.filename().string();
        break;
    }
    if (oldName == "made here") {
        // This document lives on the stack and is never handed to the controller, so it needs no
        // closing and is gone before the file is opened below. Writing the old type still works
        // when asked for directly, though Save As doesn't offer it.
        PictureDocument maker(PictureDocument::blank(40, 30, 72, 0xFFFFFFFFu));
        saveAsNew151(maker, oldFile, VintorFile::vinpicType);
    }
    // Read before the document is opened, so check 15 would also notice a change made by merely
    // opening the file.
    const std::optional<std::string> oldBytes = bytesOf151(oldFile);
    PictureDocument* oldDocument = open(oldFile);
    {
        bool ok = false;
        if (oldDocument) {
            // Stays empty when the document has no type or one that FileTypes doesn't know, so the
            // saving rule is asked only with a known type or with none.
            std::optional<std::string> type;
            if (!oldDocument->fileType.empty() && FileTypes::byIdentifier(oldDocument->fileType))
                type = oldDocument->fileType;
            const auto rule = PictureSaving::step(*oldDocument->doc, type, oldDocument->fileURL);
            const std::vector<std::string> writable = PictureSaving::writableTypes(*oldDocument->doc);
            ok = oldDocument->fileType == VintorFile::vinpicType && rule.kind == PictureSaving::Step::Kind::saveAs &&
                 !writable.empty() && writable.front() == VintorFile::vcpicType &&
                 std::find(writable.begin(), writable.end(), VintorFile::vinpicType) == writable.end();
        }
        check(ok, "an old .vinpic (" + oldName + ") opens; its Save is a Save As offering .vcpic, never .vinpic");
    }

    // 14. Save on the old file: the save panel comes, and is cancelled. The
    // panel runs its own event loop, so it is read from inside it.
    {
        std::string suggested, kind;
        // A QPointer turns null by itself if the window is destroyed while the probe waits, and
        // savePanelOf151 then answers null.
        QPointer<QWidget> window = QtCheckDriver::widgets(QtCheckDriver::windowOf(oldDocument)).window;
        if (window) {
            // Shared with the probe, which runs inside the panel's loop, or
            // after Save when no panel came.
            struct Probe {
                // Set last, after the texts are filled in, so whoever sees it true can read them.
                // The struct is held by shared pointer because the timer's function may outlive
                // this block.
                bool done = false;
                std::string suggested, kind;
            };
            const auto probe = std::make_shared<Probe>();
            // Queued before save() is called, since save() doesn't return while the panel is up;
            // the panel's own loop then runs this. With the window as context, Qt drops the call
            // if the window is gone by then.
            QTimer::singleShot(0, window, [probe, window] {
                const bool came = wait(5, [window] {
                    const QFileDialog* panel = savePanelOf151(window);
                    // "fileNameEdit", like "treeView" below, is the object name Qt gives this
                    // widget in its own file dialog. The check therefore needs Qt's dialog; a
                    // native one of the platform has no such children.
                    const QLineEdit* field = panel ? panel->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                    return field && !field->text().isEmpty();
                });
                // The panel lists its folder in the background; the picture waits for the list.
                wait(5, [window] {
                    const QFileDialog* panel = savePanelOf151(window);
                    const QTreeView* list = panel ? panel->findChild<QTreeView*>("treeView") : nullptr;
                    return list && list->model() && list->model()->rowCount(list->rootIndex()) > 0;
                });
                if (QFileDialog* panel = came ? savePanelOf151(window) : nullptr) {
                    if (const QLineEdit* field = panel->findChild<QLineEdit*>("fileNameEdit"))
                        probe->suggested = field->text().toStdString();
                    const std::string filter = panel->selectedNameFilter().toStdString();
                    // Cuts the filter at its last " (": "Vintorcraft Picture document (*.vcpic)"
                    // becomes the bare description. A filter without brackets is kept whole,
                    // because substr takes npos as "to the end".
                    probe->kind = filter.substr(0, filter.rfind(" ("));
                    shot(panel, "151 save old vinpic");
                    // Ends the panel's loop, which lets save() return, and cancels, so nothing is
                    // written and check 15 starts from an unsaved old file.
                    panel->reject();
                }
                probe->done = true;
            });
            oldDocument->save();
            // When no panel came, save() returns before the timer has fired, and the probe runs
            // during this wait instead. When one did come, done is already true or about to be.
            wait(10, [probe] { return probe->done; });
            wait(5, [window] { return !savePanelOf151(window); });
            suggested = probe->suggested;
            kind = probe->kind;
        }
        const std::string vcpic = ".vcpic";
        check(suggested.size() >= vcpic.size() &&
                  suggested.compare(suggested.size() - vcpic.size(), vcpic.size(), vcpic) == 0 &&
                  suggested.rfind("Old 151", 0) == 0 && kind == kindName,
              "Save on an old .vinpic offers \"" + suggested + "\", as a " + (kind.empty() ? std::string("-") : kind));
    }

    // 15. Saved as a new file, the old one left as it was.
    {
        bool ok = false;
        if (oldDocument) {
            removeQuietly151(oldSaved);
            const bool wrote = saveAsNew151(*oldDocument, oldSaved, VintorFile::vcpicType);
            const std::optional<std::string> after = bytesOf151(oldFile);
            std::shared_ptr<Document> loaded;
            // Loaded straight from the disk and not through a document, so the comparison is with
            // the saved file itself.
            try {
                loaded = VintorFile::load(oldSaved);
            } catch (const std::exception&) {
            }
            // The open document has to have moved over to the new file, in path and in type, while
            // the old file's bytes equal those read before it was opened. Both readings must
            // exist, so two failed ones don't pass as equal.
            ok = wrote && oldDocument->fileURL == std::optional<fs::path>(oldSaved) &&
                 oldDocument->fileType == VintorFile::vcpicType && after && oldBytes && *after == *oldBytes && loaded &&
                 flatSame151(*loaded, *oldDocument->doc);
        }
        check(ok, "saved, it becomes \"Old 151.vcpic\" with the same picture, and the old .vinpic is left exactly as "
                  "it was");
        closeDocument151(oldDocument);
        oldDocument = nullptr;
    }

    // 16. Open With: the programs the desktop offers for each kind, and the
    // one it opens them with.
    {
        std::vector<std::string> forNew, forOld;
        const Vintorcraft151::TypeApps newApps = desktop.appsFor(newMime);
        const Vintorcraft151::TypeApps oldApps = desktop.appsFor(oldMime);
        const auto names = [&desktop](const Vintorcraft151::TypeApps& apps) {
            // A set sorts the names and merges programs that share one under different IDs. IDs
            // whose entry can't be found, or has no Name, are left out.
            std::set<std::string> out;
            for (const std::string& app : apps.registered)
                if (const std::string name = desktop.nameOf(app); !name.empty()) out.insert(name);
            return std::vector<std::string>(out.begin(), out.end());
        };
        forNew = names(newApps);
        forOld = names(oldApps);
        // Gives the default program by its Name, with a dash when there is none or its entry can't
        // be read. The dash never equals the product's name, so the check fails and the report
        // still reads well.
        const auto opener = [&desktop](const Vintorcraft151::TypeApps& apps) {
            const std::string name = apps.defaultApp.empty() ? std::string() : desktop.nameOf(apps.defaultApp);
            return name.empty() ? std::string("-") : name;
        };
        const std::string newOpener = opener(newApps), oldOpener = opener(oldApps);
        const auto has = [](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), productName) != list.end();
        };
        // Being listed and being the default are tested apart, since a program can be registered
        // for a type while another one opens it. The stage's user folders hold no defaults, so no
        // one's own choice of program can sway the answer.
        check(has(forNew) && has(forOld) && newOpener == productName && oldOpener == productName,
              "Open With lists " + productName +
                  " for a .vcpic and for an old .vinpic, and opens both with it (.vcpic: " + joined151(forNew, ", ") +
                  "; .vinpic: " + joined151(forOld, ", ") + "; double-click: " + newOpener + ", " + oldOpener + ")");
    }

    removeQuietly151(oldSaved);
}

} // namespace vintor::SelfTest
