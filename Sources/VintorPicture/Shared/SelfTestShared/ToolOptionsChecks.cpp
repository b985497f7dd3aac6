// The options as data of six tools: each described, each id once per tool,
// the first item titled with the tool's name, and the Mixer Brush, the Ruler
// and the Pencil offering what they should.

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include <algorithm>
#include <set>

namespace vintor::SharedChecks {

namespace {

// Missing items give an empty list, the same as a tool with no items, so callers can search the
// result without a test.
std::vector<std::string> optionIds(const std::optional<std::vector<OptionItem>>& items) {
    std::vector<std::string> ids;
    if (items)
        for (const OptionItem& item : *items) ids.push_back(item.id);
    return ids;
}

} // namespace

std::vector<std::string> optionsSummary(const std::vector<OptionItem>& items) {
    // The words each item shows on the bar.
    std::vector<std::string> summary;
    for (const OptionItem& item : items) summary.push_back(item.shown());
    return summary;
}

// Gives nullopt when all is well, otherwise a line to print. The missing or empty list is dealt
// with first, because the title test reads the first item.
std::optional<std::string> descriptionNote(const std::string& toolName,
                                           const std::optional<std::vector<OptionItem>>& items) {
    if (!items || items->empty()) return "not described: " + toolName;
    const std::vector<std::string> ids = optionIds(items);
    // A set drops repeats, so a smaller set means a repeated id: three ids of which two are equal
    // leave a set of 2, not 3.
    const bool once = std::set<std::string>(ids.begin(), ids.end()).size() == ids.size();
    if (once && items->front().title == toolName) return std::nullopt;
    // A repeated id and a wrong first title both end here; the ids are printed to tell them apart.
    return toolName + ": " + SelfTest::list(ids);
}

// Selects the six tools one after another in a single window, tests the description of each, and
// keeps three of the lists for closer checks after the loop.
void newToolOptions(CheckDriver& driver) {
    SelfTest::section("Shared code: the options as data for the Pencil, Color Replacement, the Pattern Stamp, "
                      "the Mixer Brush, the Ruler and the Frame tool");
    const CheckWindow window = driver.show(layered(400, 300));
    if (window.expired()) {
        SelfTest::check(false, "a picture opens");
        return;
    }

    static constexpr ToolId order[] = {Tools::pencil,     Tools::colorReplace, Tools::patternStamp,
                                       Tools::mixerBrush, Tools::ruler,        Tools::frame};
    bool allWell = true;
    std::optional<std::vector<OptionItem>> mixer, ruler, pencil;
    for (ToolId row : order) {
        ToolPtr tool;
        // The window is held only for this lookup, so the loop does not keep it alive. If it has
        // gone, the tool stays null.
        if (auto host = window.lock()) tool = host->toolByField(row);
        std::optional<std::vector<OptionItem>> items;
        // Read only once the tool has been selected. If that fails, items stays empty and the tool
        // is noted as not described.
        if (tool && driver.selectTool(window, row)) items = ToolOptions::items(tool, window);
        const std::string name = tool ? tool->name : std::string(row.field);
        // A failing tool is noted and the loop goes on, so one run names all the tools at fault;
        // allWell carries the failure to the single check at the end.
        if (std::optional<std::string> line = descriptionNote(name, items)) {
            allWell = false;
            SelfTest::note(*line);
        }
        if (row == Tools::mixerBrush) mixer = items;
        if (row == Tools::ruler) ruler = items;
        if (row == Tools::pencil) pencil = items;
    }

    // A list that was never read becomes an empty summary, which fails the comparison instead of
    // being dereferenced.
    const std::vector<std::string> mixerSummary = mixer ? optionsSummary(*mixer) : std::vector<std::string>{};
    const std::vector<std::string> rulerSummary = ruler ? optionsSummary(*ruler) : std::vector<std::string>{};
    const std::vector<std::string> pencilIds = optionIds(pencil);
    // Words and order both count, so adding, renaming or moving an option of either tool means
    // changing its list here.
    const std::vector<std::string> mixerExpected = {"Mixer Brush", "(popup)", "Size", "(popup)",
                                                    "Wet",         "Load",    "Mix",  "Clean"};
    const std::vector<std::string> rulerExpected = {"Ruler", "Drag on the picture to measure.", "Straighten Layer",
                                                    "Clear"};
    // Looked up by id, so the Pencil's other options may change without failing this check.
    const bool autoErase = std::find(pencilIds.begin(), pencilIds.end(), "pencil.autoErase") != pencilIds.end();
    SelfTest::check(allWell && mixerSummary == mixerExpected && autoErase && rulerSummary == rulerExpected,
                    "the six tools' options as data, each id once: the Mixer Brush's presets, Wet, Load, Mix and "
                    "Clean; the Ruler's readout or how to make a line, Straighten Layer, Clear; the Pencil's Auto "
                    "Erase (" +
                        SelfTest::list(mixerSummary) + ", " + SelfTest::list(rulerSummary) + ")");

    // The Move tool is put back while the window is still there to take it.
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
