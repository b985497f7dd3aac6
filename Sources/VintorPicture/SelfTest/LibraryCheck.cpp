// The Library: every look a .cube table the program reads (Golden Hour loaded
// into a colour lookup and warming grey), the 512 x 512 patterns in the
// pattern list, the overlays File > Place from Library lists, and two of them
// placed on a picture as smart objects in their own blend modes.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vintor::SelfTest {

namespace {

// The items of File > Place from Library in the front main window's bar (a
// picture's or the start window's), separators left out; 0 without one.
int64_t libraryMenuCount() {
    QAction* place = menuItem(nullptr, {"File", "Place from Library"});
    if (!place || !place->menu()) return 0;
    const QList<QAction*> items = place->menu()->actions();
    // Separators are actions of the menu as well, so the plain size of the list would come out
    // higher than the number of overlays library152 compares it with.
    return std::count_if(items.begin(), items.end(), [](QAction* a) { return !a->isSeparator(); });
}

// The blend mode as the code names it ("screen", "colorBurn").
std::string libraryBlendName(BlendMode mode) {
    std::string name(fileName(mode));
    // Only the first letter is lowered, so a capital inside the name stays. The cast matters
    // because tolower is undefined for a negative char, and the empty test keeps the write off a
    // string with no first letter.
    if (!name.empty()) name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

// Parses each look and counts the successes, then takes one look through the same loading steps as
// a user's file and applies it to a single colour.
void libraryLooks() {
    const std::vector<LibraryFiles::Entry> looks = LibraryFiles::files("Looks", "cube");
    int64_t read = 0;
    for (const LibraryFiles::Entry& look : looks) {
        // With an error code file_size does not throw. A file that cannot be measured is still
        // handed to the parser, which then decides.
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(look.url, error);
        // A file at or above the limit is passed over without being counted, so it makes the check
        // below fail just as an unreadable one does.
        if (!error && size >= LutFiles::largestFile) continue;
        if (Lut3D::parseCubeFile(look.url, look.name)) ++read;
    }
    // The 48 is a floor that leaves room for more looks; the equality is what catches a single bad
    // file. With 50 looks and 49 read, the check fails.
    check(looks.size() >= 48 && read == int64_t(looks.size()),
          "the Library's looks are there and every one is a .cube table Picture reads (" + std::to_string(read) +
              " of " + std::to_string(looks.size()) + ")");

    const auto golden = std::find_if(looks.begin(), looks.end(), [](const auto& l) { return l.name == "Golden Hour"; });
    // A look that is not listed and a look that cannot be read both end as a null table, and so in
    // the same failed check.
    const std::shared_ptr<const Lut3D> table = golden == looks.end() ? nullptr : LutFiles::readCube(golden->url);
    if (!table) {
        check(false, "the look Golden Hour is in the Library");
        return;
    }
    Adjustment lookup("colorlookup");
    LutFiles::loadLut(lookup, table);
    // The first value is the index of the chosen look. Built-in looks take 0 to size - 1, so a
    // loaded table is the index just past them: with 6 built-in looks it would be 6. Values are
    // doubles, hence the rounding.
    const bool loaded = !lookup.v.empty() && std::lround(lookup.v[0]) == long(Lut3D::builtIn().size()) && lookup.lut;
    check(loaded, "a look is loaded as a .cube file is: the choice \"Loaded .cube file\", the table kept with the "
                  "adjustment");
    // The input has 128 in red, green and blue, so a difference between the channels comes from
    // the table alone. Red 140 with blue 125 passes; red 134 with blue 125 does not, as 135 is not
    // below 134.
    const uint32_t warmed = table->apply(0xFF808080u);
    const int red = int(warmed >> 16 & 0xFF), blue = int(warmed & 0xFF);
    check(blue + 10 < red,
          "Golden Hour warms a middle grey (red " + std::to_string(red) + ", blue " + std::to_string(blue) + ")");
}

void libraryPatterns() {
    const std::vector<PatternLibrary::Pattern> library = PatternLibrary::library();
    std::vector<std::string> names;
    for (const auto& p : Fills::builtIn()) names.push_back(p.name);
    for (const auto& p : library) names.push_back(p.name);
    for (const auto& p : PatternLibrary::user()) names.push_back(p.name);
    // The pointer is tested before its size is read. all_of is true for an empty list, so the
    // check below needs its floor of 16 patterns as well.
    const bool tiles = std::all_of(library.begin(), library.end(), [](const PatternLibrary::Pattern& p) {
        return p.pattern && p.pattern->w == 512 && p.pattern->h == 512;
    });
    const auto has = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    check(library.size() >= 16 && tiles && has("Canvas") && has("Wood Grain"),
          "the Library's " + std::to_string(library.size()) +
              " patterns (512 x 512 tiles) are in the pattern list after the built-in ones");
}

// A middle grey "Background" of 600 x 400 to place the overlays on.
std::shared_ptr<Document> libraryPicture() {
    auto picture = SharedChecks::newDocument(600, 400, "Library overlays");
    auto background = SharedChecks::newLayer(*picture, "Background");
    // Middle grey leaves room both ways for a blend mode to show; Screen over white, for one,
    // would change nothing.
    background->pixels->fill(picture->canvas(), 0xFF808080u);
    SharedChecks::finish(*picture, {background}, background);
    return picture;
}

// Places the overlay and lets the window settle as a user's choice would.
void libraryPlace(const CheckWindow& window, PictureWindowModel& c, const std::string& name) {
    // The layer active before the command is the mark to wait against: placing is taken as done
    // once another layer is active and the window is no longer busy.
    const LayerPtr before = c.doc().active;
    QtCheckDriver::placeOverlay(window, name);
    wait(5, [&] { return c.doc().active != before && !c.busy; });
    // The tool is finished only after the new layer has arrived, and the second wait covers work
    // that finishing may start.
    c.finishTool();
    wait(5, [&] { return !c.busy; });
}

} // namespace

// Looks and patterns are checked first because they need no window. The overlays then share one
// window, placed one after the other, so the second lands on a picture that already holds the
// first.
void library152(CheckDriver& driver) {
    section("Vintorcraft Picture 15.2: the Library (looks, patterns, overlays)");
    libraryLooks();
    libraryPatterns();

    // Every picture window carries the menu bar: the overlay picture's is read
    // when no other main window is up.
    const CheckWindow window = driver.show(libraryPicture());
    PictureWindowModel* c = driver.model(window);
    const std::vector<LibraryFiles::Overlay> overlays = LibraryFiles::overlays();
    const int64_t listed = libraryMenuCount();
    check(overlays.size() >= 14 && listed == int64_t(overlays.size()),
          "File > Place from Library lists the " + std::to_string(overlays.size()) + " overlays (" +
              std::to_string(listed) + " in the menu)");

    // Tested ahead of placing, since libraryPlace needs both a model and an overlay of that name.
    // The window is closed on this way out too.
    const bool warm = std::any_of(overlays.begin(), overlays.end(), [](const auto& o) { return o.name == "Light Leak Warm"; });
    if (!c || !warm) {
        check(false, "a picture for the overlays opens");
        driver.close(window);
        return;
    }
    // Waiting lets events run, and the window may go meanwhile. The QPointer then turns null and
    // picture() gives null, so the checks fail instead of reading a deleted model.
    const QPointer<PictureWindowModel> alive(c);
    const auto picture = [&alive]() -> Document* { return alive ? &alive->doc() : nullptr; };
    const int64_t before = picture() ? int64_t(picture()->layers.size()) : 0;
    libraryPlace(window, *c, "Light Leak Warm");
    const Document* d = picture();
    const LayerPtr placed = d ? d->active : nullptr;
    // Stays 0 when the picture is gone, which fails the check below. Otherwise one layer before
    // and two after give 1.
    const int64_t added = d ? int64_t(d->layers.size()) - before : 0;
    check(added == 1 && placed && placed->blend == BlendMode::screen && placed->kind() == LayerKind::smartObject,
          "placing Light Leak Warm adds a smart object on Screen (" + std::to_string(added) + " new, " +
              (placed ? libraryBlendName(placed->blend) : std::string("none")) + ")");
    if (alive) libraryPlace(window, *alive, "Film Grain Fine");
    // Asked for again because the pointer taken before the second placement may no longer hold.
    d = picture();
    check(d && d->active && d->active->blend == BlendMode::overlay, "film grain goes on Overlay");
    if (alive) shot(QtCheckDriver::widgets(window).window, "152 library overlays");
    driver.close(window);
}

} // namespace vintor::SelfTest
