// Brush Settings as data, checked through the sheet's model over a real
// window: what each page offers, what its rows change in the brush in hand,
// and what turning pages off and on, the preview and Cancel do.

#include "VintorPicture/Shared/SelfTestShared/BrushSettingsChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"

#include <cmath>
#include <optional>
#include <set>

namespace vintor::SharedChecks {

namespace {

constexpr int64_t brushSettingsWidth = 300;
constexpr int64_t brushSettingsHeight = 120;

std::shared_ptr<Document> brushSettingsPicture() {
    auto doc = newDocument(brushSettingsWidth, brushSettingsHeight, "Brush Settings 200");
    auto background = newLayer(*doc, "Background");
    // White throughout, so any dark row counted later comes from the stroke.
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    finish(*doc, {background}, background);
    return doc;
}

// The first row of the page with that name; none when the page has none.
std::optional<BrushSettingItem> brushSettingsRow(BrushSettingsModel& model, int page, const std::string& name) {
    // The row is returned as a copy. Its value is the one at the time of asking, so a caller that
    // sets something must fetch the row again to see the new value.
    for (BrushSettingItem& item : model.items(page))
        if (item.name == name) return item;
    return std::nullopt;
}

// A row the model lacks is skipped.
void brushSettingsSet(BrushSettingsModel& model, int page, const std::string& name, double value) {
    if (std::optional<BrushSettingItem> row = brushSettingsRow(model, page, name))
        if (row->set) row->set(value);
}

// Gives null once the window is gone, so callers test the result before using the tool.
std::shared_ptr<PaintTool> brushSettingsTool(const CheckWindow& window, ToolId tool) {
    if (auto host = window.lock()) return toolOf<PaintTool>(*host, tool);
    return nullptr;
}

// The kinds of stroke for which Texture and Dual Brush are expected on offer; the Clone Stamp must
// fall outside them.
bool brushSettingsPaintsOrErases(const PaintTool& tool) {
    const StrokeKind kind = tool.strokeKind(false);
    return kind == StrokeKind::paint || kind == StrokeKind::erase;
}

// Rows of column 150 of the top-level raster layer "Background" whose luminance is at most 127.
int64_t brushSettingsDarkRows(Document& doc) {
    for (const LayerPtr& layer : doc.layers) {
        auto* raster = as<RasterLayer>(layer.get());
        if (!raster || raster->name != "Background") continue;
        int64_t rows = 0;
        // The comparison adds 1 or 0. The limit at half brightness counts a soft edge pixel only
        // when it is at least about half covered by black. Column 150 is the middle of the
        // picture, away from the stroke's round ends.
        for (int64_t y = 0; y < brushSettingsHeight; ++y) rows += Px::lum(raster->pixels->get(150, y)) <= 127;
        return rows;
    }
    // Without such a layer the count is 0, which strokeRight refuses.
    return 0;
}

} // namespace

namespace BrushSettingsJudging {

bool sectionsRight(const std::vector<std::vector<BrushSettingItem>>& pages) {
    // An empty list means that page's names are not compared. It is held only to its entry in
    // counts, 3 rows for page 4 and 4 rows for page 5, and to having distinct ids.
    static const std::vector<std::vector<std::string>> expected = {
        {"Size", "Hardness", "Angle", "Roundness", "Spacing"},
        {"Size Jitter", "Minimum Diameter", "Angle Jitter", "Pen pressure sets the size"},
        {"Scatter", "Both Axes", "Count"},
        {"Pattern", "Scale", "Depth"},
        {},
        {},
        {"Opacity Jitter"}};
    static const size_t counts[] = {5, 4, 3, 3, 3, 4, 1};
    // Must come first, as both tables are indexed by page below.
    if (pages.size() != expected.size()) return false;
    for (size_t page = 0; page < pages.size(); ++page) {
        std::vector<std::string> names;
        std::set<std::string> ids;
        for (const BrushSettingItem& item : pages[page]) {
            names.push_back(item.name);
            ids.insert(item.id);
        }
        // A set drops duplicates, so fewer ids than rows means two rows share one.
        if (ids.size() != pages[page].size() || names.size() != counts[page]) return false;
        if (!expected[page].empty() && names != expected[page]) return false;
    }
    return true;
}

bool sizeRowExpected(const std::optional<BrushSettingItem>& row) {
    return row && row->kind == BrushSettingItem::Kind::slider && row->min == 1 && row->max == 2000 &&
           row->unit == " px";
}

bool strokeRight(int64_t darkRows, const std::string& undoTitle) {
    // The brush is 20 px, and 18 to 22 rows pass because its edge may fall between pixels. The
    // undo title shows that the stroke was the last thing recorded.
    return std::abs(darkRows - 20) <= 2 && undoTitle == "Brush";
}

int64_t darkSamples(const Bitmap32& preview) {
    int64_t dark = 0;
    // Looks at one pixel in seven, running on through the rows. A total of 21 thus needs at least
    // 21 separate dark pixels, so a stray mark is not taken for a stroke.
    for (int64_t i = 0; i < preview.count(); i += 7) dark += Px::lum(preview.px[size_t(i)]) <= 199;
    return dark;
}

// The five changes match the five setOn calls made once counting begins: scattering off and on,
// Color Dynamics on and off, texture on. The rows set in between are not expected to add to them.
bool previewRight(const Bitmap32& preview, int64_t changes) {
    return preview.w == BrushSettingsModel::previewWidth && preview.h == BrushSettingsModel::previewHeight &&
           darkSamples(preview) >= 21 && changes == 5;
}

bool textureChosen(const std::vector<Fills::Pattern>& patterns, const BrushSettings& brush) {
    if (patterns.empty()) return false;
    const std::string& last = patterns.back().name;
    // The brush holds the pattern both by name and as the grain itself, and the two must agree.
    return brush.textureName == last && brush.grain && brush.grain->name == last;
}

} // namespace BrushSettingsJudging

void brushSettings(CheckDriver& driver) {
    using namespace BrushSettingsJudging;
    SelfTest::section("Shared code: Brush Settings as data (the same checks on every edition)");
    const CheckWindow window = driver.show(brushSettingsPicture());
    const std::shared_ptr<PaintTool> brushTool = brushSettingsTool(window, Tools::brush);
    const std::shared_ptr<ToolHost> host = window.lock();
    if (!host || !brushTool) {
        SelfTest::check(false, "a picture for Brush Settings opens");
        if (host) driver.close(window);
        return;
    }

    driver.selectTool(window, Tools::brush);
    // A separate copy, since the brush is changed in place from here on. It serves as the measure
    // for Cancel and puts the tool back at the end.
    const BrushSettingsPtr kept = brushTool->brush.clone();
    // Made after the brush is selected and before any change: the model takes the tool in hand as
    // its owner and keeps the state it finds in before, which restore() returns to.
    BrushSettingsModel model(*host);
    BrushSettings& brush = brushTool->brush;

    // Sections.
    std::vector<std::vector<BrushSettingItem>> pages;
    for (int page = 0; page < 7; ++page) pages.push_back(model.items(page));
    // The model must work on the tool's own brush, not on a copy. Comparing addresses proves it,
    // and the later tests read brush and model.b interchangeably because of it.
    const bool sections = sectionsRight(pages) && model.owner == brushTool && &model.b == &brush;

    // Size and Hardness through the rows.
    brushSettingsSet(model, 0, "Size", 20);
    brushSettingsSet(model, 0, "Hardness", 100);
    const std::optional<BrushSettingItem> sizeRow = brushSettingsRow(model, 0, "Size");
    // Rows speak in percent while the brush keeps fractions, so Hardness 100 arrives as 1.0.
    const bool sizeAndHardness = brush.size == 20 && brush.hardness == 1.0 && sizeRow && sizeRow->value == 20;
    if (!sizeRowExpected(sizeRow)) SelfTest::note("Brush Settings' Size is not 1 to 2000 px");

    // A stroke of that size, in black.
    brush.opacity = 1.0;
    brush.flow = 1.0;
    brush.smoothing = 0;
    brush.pressureSize = false;
    brush.pressureOpacity = false;
    brush.spacing = 0.1;
    const uint32_t keptForeground = host->foreground();
    host->setForeground(0xFF000000u);
    // Runs level through y 60 and crosses column 150, where the rows are counted. A 20 px brush
    // should darken about rows 50 to 69.
    driver.drag(window, {40, 60}, {260, 60}, 0);
    host->setForeground(keptForeground);
    Document& doc = host->document();
    const int64_t darkRows = brushSettingsDarkRows(doc);
    const bool stroke = strokeRight(darkRows, doc.history().undoTitle());

    // Pen pressure.
    brushSettingsSet(model, 1, "Pen pressure sets the size", 1);
    const std::optional<BrushSettingItem> pressureRow = brushSettingsRow(model, 1, "Pen pressure sets the size");
    const bool pressure = brush.pressureSize && pressureRow && pressureRow->value == 1;

    SelfTest::check(sections && sizeAndHardness && stroke && pressure,
                    "Brush Settings as data: seven sections, each page's settings in order (each with a name of its "
                    "own); Size and Hardness set through it change the brush in hand, and a stroke is that size (" +
                        SelfTest::list(std::vector<bool>{sections, sizeAndHardness, stroke, pressure}) + ", " +
                        std::to_string(darkRows) + " rows)");

    int64_t changes = 0;
    // Counting starts only here, so the edits above do not enter the total that previewRight
    // expects.
    model.changed = [&changes] { ++changes; };

    // Scattering off and on again.
    brushSettingsSet(model, 2, "Scatter", 30);
    brushSettingsSet(model, 2, "Count", 5);
    const bool scatteringOn = model.b.scatter > 0 || model.b.scatterCount >= 2;
    // Off writes neutral values into the brush, scatter 0 and count 1, so the model itself has to
    // remember 0.3 and 5 to give them back.
    model.setOn(BrushSettingsModel::scattering, false);
    const bool off =
        brush.scatter == 0 && brush.scatterCount == 1 && !(model.b.scatter > 0) && model.b.scatterCount < 2;
    model.setOn(BrushSettingsModel::scattering, true);
    const bool back = std::abs(brush.scatter - 0.3) <= 1e-9 && brush.scatterCount == 5;

    // Color Dynamics from its start.
    model.setOn(BrushSettingsModel::colourDynamics, true);
    const bool colour = brush.colourDynamics() && std::abs(brush.foreBackJitter - 0.5) <= 1e-9;
    model.setOn(BrushSettingsModel::colourDynamics, false);

    // Texture from a pattern.
    const bool textureOffered =
        model.owner && brushSettingsPaintsOrErases(*model.owner) && !BrushSettingsModel(*host).items(3).empty();
    model.setOn(BrushSettingsModel::texture, true);
    const bool textureOn = brush.grain && model.b.grain;
    // The row's value is an index into patterns, and the last is chosen to differ from a default
    // at the front. The test for empty keeps size() - 1 from wrapping.
    if (!model.patterns.empty()) brushSettingsSet(model, 3, "Pattern", double(model.patterns.size() - 1));
    const bool textureIsChosen = textureChosen(model.patterns, brush);

    // Dual Brush's size.
    brushSettingsSet(model, 4, "Size", 30);
    const bool dual = brush.dual && brush.dualSettings == "30.0;40.0" && model.b.dual;

    // The preview.
    const std::shared_ptr<Bitmap32> preview =
        BrushSettingsModel::previewStroke(model.b, model.b.colourDynamics() ? 0xFFC03030u : 0xFF202020u);
    const bool previewShown = preview && previewRight(*preview, changes);

    SelfTest::check(scatteringOn && off && back && colour && textureOffered && textureOn && textureIsChosen && dual &&
                        previewShown,
                    "a section turned off and on again gets back its values (Scattering 30%, 5); Color Dynamics from "
                    "its start; Texture from a pattern, chosen; Dual Brush's size; the preview's stroke (" +
                        SelfTest::list(std::vector<bool>{scatteringOn, off, back, colour, textureOffered, textureOn,
                                                         textureIsChosen, dual, previewShown}) +
                        ", " + std::to_string(changes) + " changes)");

    // The Clone Stamp, then Cancel.
    driver.selectTool(window, Tools::stamp);
    const std::shared_ptr<PaintTool> stampTool = brushSettingsTool(window, Tools::stamp);
    bool notOffered = false;
    if (stampTool) {
        // A model binds to the tool in hand when it is made, so this one gets the stamp while the
        // earlier model still belongs to the brush.
        const BrushSettingsModel stampModel(*host);
        notOffered = stampModel.owner == stampTool && !brushSettingsPaintsOrErases(*stampTool);
    }
    driver.selectTool(window, Tools::brush);
    model.restore();
    // Texture was on until now, so an empty grain shows that more than the size went back. The
    // brush reference is still good because restore() writes into the same object.
    const bool putBack = model.owner == brushTool && brush.size == model.before->size && brush.size == kept->size &&
                         !brush.grain && brush.grain == model.before->grain;
    SelfTest::check(notOffered && putBack,
                    "Texture and Dual Brush are not offered for the Clone Stamp; Cancel puts the brush back as it "
                    "was (" +
                        SelfTest::list(std::vector<bool>{notOffered, putBack}) + ")");

    // The callback refers to changes, which is destroyed before model at the end of this function.
    model.changed = nullptr;
    // The tool outlives these checks, so its brush goes back to the copy taken at the start,
    // whatever Cancel has already restored.
    brushTool->brush = *kept;
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
