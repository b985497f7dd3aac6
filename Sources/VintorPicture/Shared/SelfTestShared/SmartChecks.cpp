// Smart objects and Smart Filters through a real window: the menus' three
// commands, Convert to Smart Object of one layer and of two picked ones as
// one step that looks the same, no second conversion, a filter run through
// its sheet kept as a Smart Filter with its rows, eyes, dialog, row menu,
// action step and deletion, each undone; File > Place Embedded of a file and
// of a picture's bytes, centred in Free Transform; and the sources that are
// refused before they are read.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/SmartCreate.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

namespace vintor::SharedChecks {

namespace {

namespace SmartCheckParts {

namespace fs = std::filesystem;

// Gives "[true, false]" for a failed second part, so the report shows which part of a check went
// wrong.
std::string results(const std::vector<bool>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) out += std::string(i ? ", " : "") + (list[i] ? "true" : "false");
    return out + "]";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// Each of the four channels within 2.
bool near(uint32_t a, uint32_t b) {
    // The channels are compared as signed int, so a difference below zero does not wrap round.
    // 0xFF30A060 and 0xFF2FA161 are near, with differences of 0, 1, 1 and 1; a single channel 3
    // off is enough to fail.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

// A pixel either way, for bounds that come out of a transform: 169, 170 and 171 all pass for 170.
bool within(int64_t value, int64_t target) { return std::abs(value - target) <= 1; }

// The first layer of that name anywhere, collapsed groups too.
LayerPtr named(const Document& doc, const std::string& name) {
    // The walk's order decides between layers of the same name. An entry without a layer is passed
    // over.
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == name) return entry.layer;
    return nullptr;
}

// The window reached afresh for every look, so a window gone reads as nothing.
struct SmartWindow {
    // Borrowed: the driver has to outlive each SmartWindow made with it.
    CheckDriver& driver;
    CheckWindow window;

    // Null once the window is gone. The methods below test for it, so a lost window makes a check
    // fail instead of crashing the run.
    PictureWindowModel* model() const { return driver.model(window); }
    Document* doc() const { return pictureIn(driver, window); }
    LayerPtr square() const { return doc() ? named(*doc(), "Square") : nullptr; }
    // Null while Square is a plain layer as well as when it is missing, so this also tells whether
    // the layer is converted at the moment.
    std::shared_ptr<SmartObjectLayer> smart() const { return as<SmartObjectLayer>(square()); }
    std::shared_ptr<Bitmap32> picture() const { return doc() ? doc()->flatten() : nullptr; }
    // A picture missing on either side counts as not the same, so a failed flatten cannot pass for
    // a match.
    bool shows(const std::shared_ptr<Bitmap32>& expected) const {
        const std::shared_ptr<Bitmap32> now = picture();
        return now && expected && flatEqualShared(*now, *expected);
    }
    std::string step() const { return undoTitleIn(driver, window); }
    // The length of the history's list of states. The checks compare it with a count taken
    // earlier, never with a fixed number, so they do not depend on how many steps came before.
    int64_t steps() const { return doc() ? int64_t(doc()->history().stateList().size()) : 0; }
    int64_t layerCount() const { return doc() ? int64_t(doc()->walk(true).size()) : 0; }
    // Also 0 when Square is no smart object. A check that the filters are gone therefore asks for
    // smart() as well.
    size_t filterCount() const {
        const auto s = smart();
        return s ? s->filters.size() : 0;
    }
    LayerPanelHost* layers() const { return model() ? model()->layerHost : nullptr; }
    void undo() const { driver.perform(window, Cmd::undoStep); }
    void redo() const { driver.perform(window, Cmd::redoStep); }
    // Until the window is not busy and shows no sheet, and done (when given)
    // holds, at most 20 s.
    void idle(const std::function<bool()>& done = nullptr) const {
        // The extra condition is asked only once the window is quiet. Running out of time is not
        // reported here; the check that follows finds the state wrong.
        driver.spinUntil(20, [&] { return !driver.busy(window) && !driver.sheetShown(window) && (!done || done()); });
    }
    // Until a sheet is up on the screen over the window, or 5 s.
    void sheetOpens() const { driver.waitForSheet(window, true, 5); }
    // Until the window shows no sheet and the one it showed has left the screen, or 5 s.
    void sheetGoes() const { driver.waitForSheet(window, false, 5); }
    void activate(const LayerPtr& layer) const {
        if (layer && layers()) layers()->activate(layer);
    }
    // What a click on a line's eye does in the Layers panel.
    void toggleLine(const SmartFilterLine& line) const {
        // The head line switches all the filters through the layer, any other line only the filter
        // at its index.
        if (!layers()) return;
        if (line.head) layers()->toggleSmartFilters(line.layer);
        else layers()->toggleSmartFilter(line.layer, line.index);
    }
    // What a line's menu item does.
    void runLine(SmartFilterLine::Command item, const SmartFilterLine& line) const {
        if (!layers()) return;
        // Goes by what the line makes of the item, not by the item itself; none does nothing. The
        // line's index is the filter's place when the lines were made, so lines are fetched again
        // after each change.
        switch (line.command(item)) {
        case SmartFilterLine::Command::edit: layers()->editSmartFilter(line.layer, line.index); break;
        case SmartFilterLine::Command::remove: layers()->deleteSmartFilter(line.layer, line.index); break;
        case SmartFilterLine::Command::none: break;
        }
    }
    std::vector<SmartFilterLine> lines() const { return SmartFilterLine::lines(smart()); }
    bool transforming() const {
        PictureWindowModel* m = model();
        // Both sides are tested for null first, so no tool and no transform tool do not count as a
        // match. The cast lets the two pointers be compared as the same base type.
        return m && m->tool && m->transformTool && m->tool == static_cast<Tool*>(m->transformTool.get());
    }
    // A placing: whether Free Transform took the placed picture, which is
    // then kept as fitted; the active smart object and its pixels' bounds.
    struct Placed {
        bool transform = false;
        std::shared_ptr<SmartObjectLayer> layer;
        RectI bounds;
    };
    // Order matters: whether Free Transform is on is read before finishTool ends it, and the layer
    // and its bounds only after the tool has been handed back and no step is pending.
    Placed placing(const std::function<void()>& place) const {
        place();
        Placed placed;
        placed.transform = transforming();
        if (PictureWindowModel* m = model()) m->finishTool();
        // The transform hands the window back to the earlier tool on the next turn.
        driver.spinUntil(5, [&] {
            // A window that has gone ends the wait at once instead of using up the five seconds.
            const PictureWindowModel* m = model();
            return !m || (m->pendingStep().empty() && !transforming());
        });
        // The placed picture is expected to be the active layer. If that is no smart object, the
        // layer stays null and the bounds keep their default.
        placed.layer = doc() ? as<SmartObjectLayer>(doc()->active) : nullptr;
        if (placed.layer) placed.bounds = placed.layer->pixels->bounds();
        return placed;
    }
};

// 120 x 80: white "Background", red "A" and blue "B" overlapping, B active and A picked.
std::shared_ptr<Document> twoToPick() {
    std::shared_ptr<Document> doc = newDocument(120, 80, "Shared checks 196");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFFFFFFF);
    auto a = newLayer(*doc, "A");
    // A covers 10 to 39 both ways and B 30 to 59, so they overlap from 30 to 39 and together span
    // 10 to 59, which is 50 pixels. The check of the joined original relies on this size.
    a->pixels->fill(RectI(10, 10, 30, 30), 0xFFE02020);
    auto b = newLayer(*doc, "B");
    b->pixels->fill(RectI(30, 30, 30, 30), 0xFF2050D0);
    finish(*doc, {background, a, b}, b);
    // Only A is listed as picked. B is the active layer and is expected to be converted along with
    // it.
    doc->picked = {a->id};
    return doc;
}

// 60 x 40: green on the left half, blue on the right.
Bitmap32 placePicture() {
    Bitmap32 picture(60, 40);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 60; ++x) picture(x, y) = x < 30 ? 0xFF30A060u : 0xFF2050D0u;
    return picture;
}

std::string hex(uint32_t value) {
    // Eight hexadecimal digits and the closing zero fit in the 16 characters. There is no "0x" in
    // front: 0xFF30A060 gives "ff30a060".
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(value));
    return text;
}

} // namespace SmartCheckParts

} // namespace

// One long story on a single window: each block starts from the history and the layers the block
// before left, so a block moved, or an Undo without its Redo, upsets the ones after it.
void smart(CheckDriver& driver) {
    using namespace SmartCheckParts;
    SelfTest::section("Shared code: smart objects and Smart Filters (the same checks on every edition)");
    const FilterKindPtr gaussian = Filters::get("gaussian");
    // Almost everything below needs this filter, so the checks end here with one clear failure
    // when it is missing.
    if (!gaussian) {
        SelfTest::check(false, "Gaussian Blur is there");
        return;
    }
    std::vector<double> chosen = Filters::defaults(*gaussian);
    // Sets the first value and leaves the rest at their defaults. The same list is compared with
    // the filter's stored values after the sheet, the edit and the Undo.
    if (!chosen.empty()) chosen[0] = 5;

    // The menus as data.
    {
        std::vector<std::string> paths;
        for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar())) {
            // Picks the commands by their action, so any further menu place running the same
            // action is found too. Convert to Smart Object stands in two menus, which makes three
            // paths for two commands.
            if (command.item.action != Cmd::convertToSmartObject.action &&
                command.item.action != Cmd::placeEmbedded.action)
                continue;
            std::string path;
            // Joins the titles as they are, ellipsis included, which is why the expected File path
            // ends in one.
            for (const std::string& title : command.titles) path += (path.empty() ? "" : " > ") + title;
            paths.push_back(path);
        }
        const std::set<std::string> expected = {"File > Place Embedded\u2026",
                                                "Layer > Smart Objects > Convert to Smart Object",
                                                "Filter > Convert for Smart Filters"};
        std::string said;
        for (const std::string& path : paths) said += (said.empty() ? "" : "; ") + path;
        // The count is tested besides the set, because a set would swallow a path that is listed
        // twice.
        SelfTest::check(paths.size() == 3 && std::set<std::string>(paths.begin(), paths.end()) == expected,
                        "the menus as data have File \u203A Place Embedded\u2026, Layer \u203A Smart Objects \u203A "
                        "Convert to Smart Object and Filter \u203A Convert for Smart Filters (" +
                            said + ")");
    }

    const SmartWindow w{driver, driver.show(layered(400, 300))};
    if (!w.model()) {
        SelfTest::check(false, "a picture for smart objects opens");
        return;
    }
    // Kept from before any change. Each later "as before the filter" or "looks the same" is
    // measured against this picture.
    const std::shared_ptr<Bitmap32> start = w.picture();

    // Converted.
    driver.perform(w.window, Cmd::convertToSmartObject);
    {
        const auto s = w.smart();
        // A smart object found means there is a document, so its active layer can be read. The
        // original must have the size of the layer, 120 by 90, not that of the 400 by 300 picture.
        const bool made = s && w.doc()->active == LayerPtr(s) && s->source && s->source->width == 120 &&
                          s->source->height == 90 && s->source->fileName == "Square.png" && s->canRedraw();
        const std::string size =
            s && s->source ? std::to_string(s->source->width) + " \u00D7 " + std::to_string(s->source->height)
                           : std::string("not made");
        SelfTest::check(made && w.shows(start) && w.step() == "Convert to Smart Object",
                        "Convert to Smart Object makes the layer a smart object that looks the same, its original the "
                        "layer's pixels, as one step (" +
                            size + ", step " + w.step() + ")");
    }

    // Not made again; Undo and Redo.
    {
        // Taken after the first conversion, so an unchanged count shows that the second one added
        // no step.
        const int64_t before = w.steps();
        driver.perform(w.window, Cmd::convertToSmartObject);
        const bool once = w.steps() == before;
        // As the second command left no step, this Undo reaches the conversion itself. Had it left
        // one, the smart object would still be here and the check would fail.
        w.undo();
        const LayerPtr square = w.square();
        const bool pixels = square && square->kind() == LayerKind::raster && !w.smart() && w.shows(start);
        w.redo();
        const bool again = w.smart() != nullptr;
        SelfTest::check(once && pixels && again,
                        "a smart object is not made one again; Undo makes it the layer of pixels it was, Redo the "
                        "smart object again (" +
                            results({once, pixels}) + ")");
    }

    // A filter through its sheet becomes a Smart Filter.
    w.activate(w.smart());
    // The filter's sheet starts from the values the window holds under the filter's id, so
    // pressing OK unchanged has to store exactly these.
    if (PictureWindowModel* m = w.model()) m->filterValues[gaussian->id] = chosen;
    std::shared_ptr<Bitmap32> filtered;
    {
        const int64_t before = w.steps();
        driver.runFilter(w.window, gaussian, false);
        w.sheetOpens();
        const bool sheet = driver.sheetShown(w.window);
        if (sheet) driver.sheetOK(w.window);
        // Waits for the filter on the layer and then for the sheet to leave. The picture is taken
        // only after both, because it is what later blocks compare with as the filtered one.
        driver.spinUntil(20, [&] { return !driver.busy(w.window) && w.filterCount() == 1; });
        w.sheetGoes();
        filtered = w.picture();
        const auto s = w.smart();
        std::string titles;
        if (s)
            for (const auto& f : s->filters) titles += (titles.empty() ? "" : ", ") + f->title;
        const bool kept = s && !s->filters.empty() && s->filters[0]->id == "gaussian" &&
                          s->filters[0]->values == chosen && s->filters[0]->on;
        // The original must keep its size and its plain colour at (10, 10), which shows that the
        // blur went into the layer's rendering and not into the source.
        const std::shared_ptr<Bitmap32> original = s && s->source ? s->source->pictureNow() : nullptr;
        const bool untouched =
            original && original->w == 120 && original->h == 90 && (*original)(10, 10) == 0xFF3060C0u;
        // Without this a filter that was stored but never drawn would pass.
        const bool changed = filtered && start && !flatEqualShared(*filtered, *start);
        SelfTest::check(sheet && kept && changed && untouched && w.step() == "Gaussian Blur" &&
                            w.steps() == before + 1 && !driver.sheetShown(w.window),
                        "a filter on a smart object, through its sheet, is kept as a Smart Filter with its settings, "
                        "as one step; the original is untouched (" +
                            (s ? (titles.empty() ? std::string("none") : titles) : std::string("none")) + ", step " +
                            w.step() + ")");
    }

    // Undo and Redo of the filter.
    {
        w.undo();
        // Asks for the smart object as well as for no filters: undoing too far would also give a
        // count of 0.
        const bool off = w.smart() && w.filterCount() == 0 && w.shows(start);
        w.redo();
        // Leaves the filter in place, as the rows, the eyes and the dialog below need it.
        const bool on = w.filterCount() == 1 && w.shows(filtered);
        SelfTest::check(off && on, "Undo takes the Smart Filter off, Redo puts it back");
    }

    // The rows as data.
    {
        const std::vector<SmartFilterLine> lines = w.lines();
        std::string texts;
        for (const SmartFilterLine& line : lines) texts += (texts.empty() ? "" : " / ") + line.text;
        bool ok = lines.size() == 2;
        // The texts and menus are read only when there are exactly two lines, so a wrong count
        // fails without reading past the end.
        if (ok) {
            ok = lines[0].text == "Smart Filters" && lines[1].text == "Gaussian Blur" && lines[0].head &&
                 !lines[1].head && lines[0].shown && lines[1].shown && lines[1].index == 0 &&
                 lines[1].values == chosen && lines[0].menu.empty() &&
                 lines[1].menuTitles() == std::vector<std::string>{"Edit Smart Filter\u2026", "Delete Smart Filter"} &&
                 !lines[0].tip && lines[1].tip == std::optional<std::string>("Double-click to change its settings");
        }
        // A layer that is no smart object has to give no rows at all.
        const Document* d = w.doc();
        ok = ok && d && !d->layers.empty() && SmartFilterLine::lines(d->layers.front()).empty();
        SelfTest::check(ok,
                        "the rows under it in the Layers panel as data: Smart Filters (the eye for them all), then "
                        "the filter with its settings and menu (" +
                            texts + ")");
    }

    // Two flags can hide the filter: its own, read here, and the one for the whole smart object,
    // read by filtersOn. Each eye must change its own flag.
    const auto firstOn = [&] {
        const auto s = w.smart();
        return s && !s->filters.empty() && s->filters[0]->on;
    };
    const auto filtersOn = [&] {
        const auto s = w.smart();
        return s && s->filtersOn;
    };

    // An eye closed (the Smart Filters row's on the head, else the filter's),
    // Undo and Redo, then opened again by a click on its line: hidden,
    // undone and shown again.
    const auto eyeRound = [&](bool head, const std::function<bool()>& isOn, const std::string& what) {
        if (LayerPanelHost* host = w.layers()) {
            if (head) host->toggleSmartFilters(w.smart());
            else host->toggleSmartFilter(w.smart(), 0);
        }
        // For the head the line's own shown mark must follow the flag as well. With the filter
        // hidden either way, the picture must be the one from before the filter.
        const std::vector<SmartFilterLine> off = w.lines();
        const bool hidden = w.smart() && !isOn() && (!head || (!off.empty() && !off[0].shown)) && w.shows(start) &&
                            w.step() == "Hide " + what;
        w.undo();
        const bool undone = isOn() && w.shows(filtered);
        // Back to hidden, so that the click below has something to open.
        w.redo();
        // Read again after Undo and Redo, so the click goes to the layer as it now stands. With
        // one filter the first line is the head and the last is the filter's.
        const std::vector<SmartFilterLine> lines = w.lines();
        if (!lines.empty()) w.toggleLine(head ? lines.front() : lines.back());
        const bool shown = isOn() && w.shows(filtered) && w.step() == "Show " + what;
        return std::vector<bool>{hidden, undone, shown};
    };
    {
        const std::vector<bool> eye = eyeRound(false, firstOn, "Smart Filter");
        SelfTest::check(eye == std::vector<bool>{true, true, true},
                        "a Smart Filter's eye hides it (the picture as before the filter) and shows it again, each a "
                        "step; Undo of hiding shows it (" +
                            results(eye) + ")");
    }
    {
        const std::vector<bool> eye = eyeRound(true, filtersOn, "Smart Filters");
        SelfTest::check(eye == std::vector<bool>{true, true, true},
                        "the Smart Filters row's eye hides and shows them all; Undo of hiding shows them (" +
                            results(eye) + ")");
    }

    // The filter's own dialog, from the layer and from its row's menu.
    {
        // The dialog is opened twice, but only OK may add a step, so the count must be base + 1
        // after both.
        const int64_t base = w.steps();
        if (LayerPanelHost* host = w.layers()) host->editSmartFilter(w.smart(), 0);
        w.sheetOpens();
        bool edited = false;
        if (driver.sheetShown(w.window)) {
            driver.sheetOK(w.window);
            // The sheet closing is not enough: the edit counts as done only once its step is in
            // the history.
            w.idle([&] { return w.steps() > base; });
            const auto s = w.smart();
            // The settings were not touched in the dialog, so the values and the picture stay the
            // same while the edit is still a step of its own.
            edited = w.step() == "Edit Gaussian Blur" && w.steps() == base + 1 && s && s->filters.size() == 1 &&
                     s->filters[0]->values == chosen && w.shows(filtered);
        } else {
            w.idle();
        }
        const std::vector<SmartFilterLine> lines = w.lines();
        // The second way in, through the row's menu. The lines are fetched after the first edit,
        // so they describe the filter as it is now.
        if (!lines.empty()) w.runLine(SmartFilterLine::Command::edit, lines.back());
        w.sheetOpens();
        const bool opened = driver.sheetShown(w.window);
        driver.sheetCancel(w.window);
        w.sheetGoes();
        const bool cancelled =
            opened && !driver.sheetShown(w.window) && w.steps() == base + 1 && w.shows(filtered);
        w.undo();
        const auto s = w.smart();
        // The step left on top after this Undo is the last one of the eye checks, "Show Smart
        // Filters", so this block has to come after them.
        const bool undone = w.step() == "Show Smart Filters" && s && !s->filters.empty() &&
                            s->filters[0]->values == chosen && w.shows(filtered);
        w.redo();
        SelfTest::check(edited && cancelled && undone,
                        "a Smart Filter's own dialog opens again with its settings: OK keeps them as a step, Edit "
                        "Gaussian Blur; from its row's menu too, where Cancel leaves it; Undo of the edit (" +
                            results({edited, cancelled, undone}) + ")");
    }

    // A filter step of an action.
    {
        w.activate(w.smart());
        const size_t base = w.filterCount();
        auto step = std::make_shared<ActionStep>();
        step->kind = "filter";
        step->title = "Gaussian Blur";
        // Gives the filter's first value as 2, unlike the 5 of the filter already there, so the
        // last filter's values tell whether the step added a new one with its own setting.
        step->params = JSON::object({{"id", JSON::string("gaussian")}, {"v", JSON::array({JSON::real(2.0)})}});
        std::string error;
        bool threw = false;
        try {
            driver.playOneStep(w.window, step);
        } catch (...) {
            // The error is kept for the report and the run goes on, so one failed step does not
            // end the remaining checks.
            threw = true;
            error = friendly(std::current_exception());
        }
        // A step that threw will add no filter, so the wait does not hold out for one.
        w.idle([&] { return threw || w.filterCount() > base; });
        bool added = false;
        if (!threw) {
            const auto s = w.smart();
            added = s && s->filters.size() == base + 1 && !s->filters.back()->values.empty() &&
                    s->filters.back()->values[0] == 2.0 && w.step() == "Gaussian Blur";
        }
        w.undo();
        // Back to the one earlier filter and its picture, which the deletion below starts from.
        const bool undone = w.filterCount() == base && w.shows(filtered);
        SelfTest::check(!threw && added && undone,
                        "a filter step of an action played onto a smart object adds a Smart Filter; Undo takes it "
                        "off (" +
                            std::to_string(w.filterCount()) + " filters" + (threw ? "; " + error : std::string()) +
                            ")");
    }

    // Delete Smart Filter.
    {
        const std::vector<SmartFilterLine> lines = w.lines();
        if (!lines.empty()) w.runLine(SmartFilterLine::Command::remove, lines.back());
        // With its last filter gone the layer stays a smart object, but the Smart Filters row goes
        // too, so there are no lines.
        const bool gone = w.smart() && w.filterCount() == 0 && w.shows(start) && w.step() == "Delete Smart Filter" &&
                          w.lines().empty();
        w.undo();
        // The Undo also serves what follows: Square is again a smart object with a filter when
        // pictures are placed above it.
        const bool back = w.filterCount() == 1 && w.shows(filtered);
        SelfTest::check(gone && back,
                        "Delete Smart Filter takes it off (the picture as before it), and Undo brings it back (" +
                            results({gone, back}) + ")");
    }

    // Two picked layers.
    if (const SmartWindow two{driver, driver.show(twoToPick())}; !two.model()) {
        SelfTest::check(false, "a picture with two layers to pick opens");
    } else {
        const std::shared_ptr<Bitmap32> before = two.picture();
        driver.perform(two.window, Cmd::convertToSmartObject);
        const Document* d = two.doc();
        std::vector<std::string> names;
        if (d)
            for (const LayerPtr& layer : d->layers) names.push_back(layer ? layer->name : std::string());
        // Layers are listed from the bottom up. Background stays at 0 and the joined object takes
        // the place of B, the upper of the two, at 1.
        const auto s = d && d->layers.size() == 2 ? as<SmartObjectLayer>(d->layers[1]) : nullptr;
        // The original is just the two squares' joint span, 10 to 59 both ways, so 50 by 50. (15,
        // 15) lies in A alone and (45, 45) in B alone, so both colours there prove that both
        // layers went in.
        const bool one = s && s->name == "B" && s->source && s->source->width == 50 && s->source->height == 50 &&
                         s->pixels->get(15, 15) == 0xFFE02020u && s->pixels->get(45, 45) == 0xFF2050D0u &&
                         d->picked.empty();
        std::string said;
        for (const std::string& name : names) said += (said.empty() ? "" : ", ") + name;
        SelfTest::check(one && two.shows(before) && two.step() == "Convert to Smart Object",
                        "Convert to Smart Object with two layers picked makes one smart object of both, in the top "
                        "one's place, as one step (" +
                            said + ")");

        two.undo();
        bool apart = false;
        if (const Document* u = two.doc()) {
            std::vector<std::string> now;
            bool noneSmart = true;
            for (const LayerPtr& layer : u->layers) {
                now.push_back(layer ? layer->name : std::string());
                // A missing layer also makes this false. The names alone would not do, as the
                // joined object is called B too.
                noneSmart = noneSmart && layer && layer->kind() != LayerKind::smartObject;
            }
            apart = now == std::vector<std::string>{"Background", "A", "B"} && noneSmart && two.shows(before);
        }
        SelfTest::check(apart, "Undo gives the two layers back as they were");
        // Closed here, as only the first window is used from now on.
        driver.close(two.window);
    }

    // Place Embedded from a file.
    const Bitmap32 place = placePicture();
    const fs::path placed = SelfTest::out / "place 196.png";
    try {
        ImageFiles::save(place, placed, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
        // The checks below fail on a missing file.
    }
    std::vector<uint8_t> bytes;
    try {
        // If this throws, the bytes stay empty and the check of a picture given as bytes fails in
        // its place.
        bytes = ImageFiles::encode(place, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
    } catch (const std::exception&) {
    }
    // The placed picture goes above the active layer, so Square is made active to fix where it
    // must turn up.
    w.activate(w.smart());
    const int64_t layersBefore = w.layerCount();
    {
        const SmartWindow::Placed result = w.placing([&] { driver.placeFile(w.window, placed); });
        const bool transform = result.transform;
        const auto& active = result.layer;
        const RectI& bounds = result.bounds;
        const Document* d = w.doc();
        // With Square at 1, the placed layer has to be at 2 and active. Square must still be a
        // smart object, so the picture was neither put into it nor put in its place.
        const bool above = d && d->layers.size() == 3 && d->layers[2] == d->active && d->layers[1] &&
                           d->layers[1]->name == "Square" && d->layers[1]->kind() == LayerKind::smartObject;
        // Centred, the picture covers 170 to 229 across and 130 to 169 down, and its colours
        // change at 200. 180 is therefore in the green half and 220 in the blue one.
        const uint32_t left = active ? active->pixels->get(180, 150) : 0;
        const uint32_t right = active ? active->pixels->get(220, 150) : 0;
        const bool made = active && active->name == "place 196" && active->source &&
                          active->source->fileName == "place 196.png" && active->source->width == 60 &&
                          active->source->height == 40;
        // The centre of 400 by 300 gives x = (400 - 60) / 2 = 170 and y = (300 - 40) / 2 = 130.
        // Position, size and colours are allowed a small difference, as the picture has been
        // through a transform.
        SelfTest::check(made && above && w.layerCount() == layersBefore + 1 && transform && within(bounds.x, 170) &&
                            within(bounds.y, 130) && within(bounds.w, 60) && within(bounds.h, 40) &&
                            near(left, 0xFF30A060u) && near(right, 0xFF2050D0u) && w.step() == "Place Embedded",
                        "File \u203A Place Embedded puts a picture from a file in a new smart object above the active "
                        "layer, centred, in Free Transform, as one step (" +
                            (active ? active->name : std::string("none")) + ", " + std::to_string(bounds.x) + "," +
                            std::to_string(bounds.y) + " " + std::to_string(bounds.w) + " \u00D7 " +
                            std::to_string(bounds.h) + ", transform " + flag(transform) + ", above " + flag(above) +
                            ", " + hex(left) + ", step " + w.step() + ")");
    }

    // Undone, and a picture given as bytes.
    {
        // A single Undo has to remove the layer, although placing also went through Free
        // Transform.
        w.undo();
        const bool undone = w.layerCount() == layersBefore && w.doc() && !named(*w.doc(), "place 196");
        const SmartWindow::Placed result = w.placing([&] { driver.placeBytes(w.window, bytes, "From Photos.png"); });
        const bool transform = result.transform;
        const auto& active = result.layer;
        const RectI& bounds = result.bounds;
        // The layer takes the given name without its extension, while the source keeps the full
        // file name.
        const bool placedBytes = active && active->name == "From Photos" && active->source &&
                                 active->source->fileName == "From Photos.png" && active->source->width == 60 &&
                                 transform && within(bounds.x, 170) && within(bounds.w, 60) &&
                                 w.step() == "Place Embedded";
        // Taken off again, so the document ends as it was before anything was placed.
        w.undo();
        const bool gone = w.doc() && !named(*w.doc(), "From Photos");
        SelfTest::check(undone && placedBytes && gone,
                        "Undo takes the placed picture away; a picture given as its bytes and name (as a photo library "
                        "gives one) is placed the same way, named after it (" +
                            results({undone, placedBytes}) + ")");
    }

    // Sources refused.
    {
        // The first three readers mark that they were asked; none may be.
        bool read = false;
        const auto refusal = [&read](const std::string& name, const std::string& ext, std::vector<uint8_t> given,
                                     bool marks) -> std::string {
            try {
                // The reader is handed over as a function, so a kind can be refused by its
                // extension before it is called. Only the error matters here; a source that is
                // accepted is dropped and an empty text returned.
                SmartCreate::placedSource(name, ext, [&read, &given, marks] {
                    if (marks) read = true;
                    return given;
                });
            } catch (...) {
                return friendly(std::current_exception(), "");
            }
            return {};
        };
        const std::string own = refusal("a.vinpic", "vinpic", {}, true);
        const std::string other = refusal("a.vcpic", "vcpic", {}, true);
        // The text is not looked at for this one. It counts through the shared mark, which must
        // still be false after all three.
        refusal("x.dng", "dng", {}, true);
        // Does not mark, because these eight bytes have to be read before they can be found to be
        // no picture.
        const std::string damaged = refusal("bad.png", "png", {1, 2, 3, 4, 5, 6, 7, 8}, false);
        // One and the same text is expected for both extensions of the app's files.
        const std::string unplaceable =
            "Camera raw files and " + VintorFile::appName + " files cannot be placed; open them, then copy and paste.";
        SelfTest::check(own == unplaceable && other == unplaceable && !read &&
                            damaged == "It is not a kind of picture " + VintorFile::appName +
                                           " can place, or the file is damaged.",
                        "a " + VintorFile::appName +
                            " file (.vcpic or .vinpic) or camera raw file is refused before it is read, and a damaged "
                            "picture with its reason (" +
                            own + " / " + damaged + ")");
    }

    driver.close(w.window);
}

} // namespace vintor::SharedChecks
