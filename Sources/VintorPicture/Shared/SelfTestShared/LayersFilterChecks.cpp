// The Layers panel's filter on a real window, judged by the rows the panel
// shows for each filter.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"
#include "VintorPicture/Shared/Commands/SmartFilterLines.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vintor::SharedChecks {

namespace {

using FilterNames = std::vector<std::string>;

// Red multiplies, Blue is hidden, Title is text, and Inside sits in a closed
// group, so each criterion picks out a different layer.
std::shared_ptr<Document> filterPicture() {
    // The layers are handed over from bottom to top, Background first, while the panel's rows run
    // from the top down. The expected lists below are therefore in the reverse of this order.
    auto doc = newDocument(300, 200, "Filter 199");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    auto red = newLayer(*doc, "Red");
    red->pixels->fill({20, 20, 60, 60}, 0xFFE5484Du);
    red->blend = BlendMode::multiply;
    auto blue = newLayer(*doc, "Blue");
    blue->pixels->fill({120, 20, 60, 60}, 0xFF2050D0u);
    blue->visible = false;
    auto title = newTextLayer(*doc, "Title", "Hello", 24, 20, 140, [](TextSpec& t) { t.color = 0xFF101010u; });
    auto group = std::make_shared<GroupLayer>();
    group->id = doc->newId();
    group->name = "Group";
    auto inside = newLayer(*doc, "Inside");
    inside->pixels->fill({220, 20, 40, 40}, 0xFF30A060u);
    group->children = {inside};
    group->expanded = false;
    finish(*doc, {background, red, blue, title, group}, red);
    return doc;
}

// Top row first; a row inside a group says so.
FilterNames filterRowNames(const std::vector<Document::WalkEntry>& rows) {
    // The " (in)" mark lets a plain comparison of names also check the nesting: a flat list shows
    // "Inside", a nested one "Inside (in)". An entry without a layer keeps its place as an empty
    // name.
    FilterNames names;
    for (const Document::WalkEntry& row : rows)
        names.push_back((row.layer ? row.layer->name : std::string()) + (row.depth >= 1 ? " (in)" : ""));
    return names;
}

} // namespace

// Hands the driver one filter after another and compares the names of the rows that come back. The
// unfiltered rows are read first and serve as the measure for every case in which the filter
// should have no effect.
void layersFilter(CheckDriver& driver) {
    SelfTest::section("Shared code: the Layers panel's filter (the same checks on every edition)");
    std::shared_ptr<Document> picture = filterPicture();
    const CheckWindow window = driver.show(picture);
    // Gives up the test's own reference, so it doesn't keep the picture alive once the window has
    // closed.
    picture.reset();
    // Every filter starts as the panel's does: by Kind, nothing chosen, Multiply, off.
    const LayersFilter start;
    // An absent result means there are no rows to read at all, which differs from an empty list,
    // where a filter matched nothing. Only the first ends the checks here, and the window is
    // closed only if it still exists.
    const std::optional<std::vector<Document::WalkEntry>> first = driver.filteredLayerRows(window, start);
    if (!first) {
        SelfTest::check(false, "a picture for the layer filter opens");
        if (!window.expired()) driver.close(window);
        return;
    }
    // The rows as the panel shows them; none once it has gone.
    std::optional<std::vector<Document::WalkEntry>> last = first;
    // Also keeps the raw rows in last for the later count. When the panel has gone it returns no
    // names, and since none of the expected lists is empty, the checks fail as they should.
    const auto shown = [&](const LayersFilter& filter) {
        last = driver.filteredLayerRows(window, filter);
        return last ? filterRowNames(*last) : FilterNames{};
    };

    const FilterNames all = filterRowNames(*first);

    // By Kind and by Name, and the switch.
    {
        // Chooses a kind while the switch is still off, which must change nothing. Only then is
        // the same filter switched on, so the two results differ by the switch alone.
        LayersFilter textKind = start;
        textKind.kinds[2] = true;
        const bool off = shown(textKind) == all;
        textKind.on = true;
        const FilterNames kind = shown(textKind);
        const PictureWindowModel* m = driver.model(window);
        // Runs the filter straight on the document as well, to show that the panel's rows agree
        // with what the filter itself works out.
        const FilterNames model = m ? filterRowNames(textKind.rows(m->doc())) : FilterNames{};
        LayersFilter byName = start;
        // The number is a position in byNames: 1 is Name, and further down 3 is Mode and 4 is
        // Attribute.
        byName.by = 1;
        byName.on = true;
        // Capitals against the layer name "Blue" show that case is ignored. The later "ins" is in
        // small letters and finds "Inside", which the closed group keeps out of the unfiltered
        // rows.
        byName.name = "BLU";
        const FilterNames blu = shown(byName);
        byName.name = "ins";
        const FilterNames ins = shown(byName);
        // The filter stays on here with no text to look for, which must count as no filter and not
        // as a filter that nothing passes.
        byName.name.clear();
        const bool empty = shown(byName) == all;
        // The unfiltered list has five rows for six layers, because the closed group hides
        // "Inside". In the result for "ins" it carries no " (in)", which proves that filtered rows
        // are flat.
        SelfTest::check(all == FilterNames{"Group", "Title", "Blue", "Red", "Background"} && off &&
                            kind == FilterNames{"Title"} && model == kind && blu == FilterNames{"Blue"} &&
                            ins == FilterNames{"Inside"} && empty,
                        "the Layers panel's filter, by Kind (text): only the text layer is in the rows; by Name (any "
                        "case): only those with the letters, a layer in a closed group too, the list flat; off, or "
                        "with nothing to filter by, all show (" +
                            SelfTest::list(all) + ", " + SelfTest::list(kind) + ", " + SelfTest::list(blu) + ", " +
                            SelfTest::list(ins) + ")");
    }

    // By Mode and by Attribute, the switch off again, and the names as data.
    {
        LayersFilter byMode = start;
        byMode.by = 3;
        // Red is the one layer in the picture set to multiply, so it must be the only row left.
        byMode.mode = rawValue(BlendMode::multiply);
        byMode.on = true;
        const FilterNames mode = shown(byMode);
        // Finds an attribute by its name, so the check doesn't depend on the order of the list. A
        // name that isn't there gives the list's size, one past the last valid position.
        const auto attributeIndex = [](std::string_view name) {
            const auto& list = LayersFilter::attributes;
            return int64_t(std::find(list.begin(), list.end(), name) - list.begin());
        };
        LayersFilter byAttribute = start;
        byAttribute.by = 4;
        byAttribute.on = true;
        byAttribute.attribute = attributeIndex("Hidden");
        const FilterNames hidden = shown(byAttribute);
        // Visible must give every layer but Blue. "Inside" is listed right after its group, so the
        // filter reaches into the closed group here too.
        byAttribute.attribute = attributeIndex("Visible");
        const FilterNames visible = shown(byAttribute);
        // Leaves the attribute chosen and turns off only the switch, so a filter that ignored the
        // switch would still be missing Blue.
        byAttribute.on = false;
        const FilterNames switchedOff = shown(byAttribute);

        // Called for its effect on last, not for the names it returns. The line after it then
        // compares the number of rows with the unfiltered list.
        shown(start);
        const bool rowsBack = last && int64_t(last->size()) == int64_t(all.size());

        const FilterNames byNames(LayersFilter::byNames.begin(), LayersFilter::byNames.end());
        const FilterNames effects(StyleSession::names.begin(), StyleSession::names.end());
        const std::string textTip = "Show " + asciiLower(LayersFilter::kindIcons[2].second);
        // The order counts as well as the wording, since by holds a position in byNames. Moving an
        // entry would change what the numbers used above select.
        const bool names = byNames == FilterNames{"Kind", "Name", "Effect", "Mode", "Attribute"} &&
                           effects == FilterNames{"Drop Shadow", "Inner Shadow", "Outer Glow", "Inner Glow",
                                                  "Bevel & Emboss", "Satin", "Stroke", "Color Overlay",
                                                  "Gradient Overlay", "Pattern Overlay"} &&
                           textTip == "Show text layers";
        SelfTest::check(mode == FilterNames{"Red"} && hidden == FilterNames{"Blue"} &&
                            visible == FilterNames{"Group", "Inside", "Title", "Red", "Background"} &&
                            switchedOff == all && rowsBack && names,
                        "by Mode (Multiply) and by Attribute (Hidden, Visible), flat; the switch off shows every "
                        "layer again; the filter's names and tips as data (" +
                            SelfTest::list(mode) + ", " + SelfTest::list(hidden) + ", " + SelfTest::list(visible) +
                            ", " + SelfTest::value(names) + ")");
    }

    driver.close(window);
}

} // namespace vintor::SharedChecks
