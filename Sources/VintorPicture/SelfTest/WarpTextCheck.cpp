// Warp Text: the engine's fifteen warps, Bend both ways, Vertical, Bend 0 and a
// distortion alone; then the Warp Text sheet from the Type tool on a window:
// a style chosen, OK as one step, kept in the native file, Undo, and Cancel.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/TypeChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QComboBox>

#include <functional>
#include <limits>

namespace vintor::SelfTest {

namespace TypeChecks {

// The y, in the layer's coordinates, of the highest ink more than half opaque within 40 columns of
// x. Rows are read from the top, so the first hit is the answer; without any, it is the largest
// int64_t.
int64_t inkTop(const TextLayer& layer, int64_t x) {
    constexpr int64_t none = std::numeric_limits<int64_t>::max();
    const RectI bounds = layer.pixels ? layer.pixels->bounds() : RectI{};
    // The band is cut to the layer's bounds: with bounds.x 80 and x 100, columns 80 to 140 are
    // read. A band wholly outside gives from > to and counts as no ink.
    const int64_t from = std::max(x - 40, bounds.x), to = std::min(x + 40, bounds.right() - 1);
    if (bounds.w < 1 || bounds.h < 1 || from > to) return none;
    // The copy starts at 0, 0, so the loop takes bounds.x off the column and adds bounds.y to the
    // row it returns.
    const std::shared_ptr<Bitmap32> ink = layer.pixels->readRect(bounds);
    if (!ink) return none;
    for (int64_t row = 0; row < bounds.h; ++row)
        for (int64_t col = from; col <= to; ++col)
            if (((*ink)(col - bounds.x, row) >> 24) > 128) return bounds.y + row;
    return none;
}

} // namespace TypeChecks

namespace {

// The flat text that the cases start from; the setter runs last, so it can override any of these
// values.
TextSpec warpSpec(const std::function<void(TextSpec&)>& set = {}) {
    TextSpec spec;
    spec.text = "WARPED TEXT";
    spec.font = "Segoe UI";
    spec.size = 60;
    spec.x = 40;
    spec.y = 60;
    spec.color = 0xFF202020u;
    spec.bold = true;
    if (set) set(spec);
    return spec;
}

std::shared_ptr<TextLayer> warpDrawn(const TextSpec& spec) {
    // The spec is assigned through the layer's text pointer, so this relies on a new TextLayer
    // already having one.
    auto layer = std::make_shared<TextLayer>();
    *layer->text = spec;
    Vector::render(*layer);
    return layer;
}

// For a layer that has been rendered: its pixels must not be null.
RectI warpBounds(const TextLayer& layer) { return layer.pixels->bounds(); }

TextSpec warpArc(double bend) {
    return warpSpec([bend](TextSpec& s) {
        s.warp = 1;
        s.warpBend = bend;
    });
}

std::string warpTopText(int64_t top) { return decimal(top); }

// Compares the ink's top at the middle and near an end of the text. Rows count downwards, so a
// smaller top is higher: 40 in the middle against 70 at the end passes for Bend +, as 40 < 60.
void warpArcCheck(int64_t mid, int64_t edge, const RectI& flat) {
    const auto up = warpDrawn(warpArc(50)), down = warpDrawn(warpArc(-50));
    const int64_t upMid = TypeChecks::inkTop(*up, mid), upEdge = TypeChecks::inkTop(*up, edge);
    const int64_t downMid = TypeChecks::inkTop(*down, mid), downEdge = TypeChecks::inkTop(*down, edge);
    // Subtracted, never added: "no ink" is the largest integer.
    const bool raised = upMid < upEdge - 10;
    const bool lowered = downEdge < downMid - 10;
    check(raised && lowered && warpBounds(*up).h > flat.h + 10,
          "Arc with Bend + raises the middle of the text above its ends, Bend - lowers it (middle / end tops: + " +
              warpTopText(upMid) + " / " + warpTopText(upEdge) + ", - " + warpTopText(downMid) + " / " +
              warpTopText(downEdge) + ")");
}

// Renders each style without a window and compares it with the flat text, by bounds first and by
// pixels where the bounds agree.
void warpStylesCheck(const TextLayer& flatLayer) {
    const RectI flat = warpBounds(flatLayer);
    const std::shared_ptr<Bitmap32> flatPixels = flatLayer.pixels->readRect(flat);
    int64_t bending = 0;
    std::string unchanged;
    // Entry 0 is skipped, as it stands for no warp. The check below expects exactly 15 styles that
    // bend, so a change to the list's length needs that number changed too.
    for (size_t k = 1; k < Vector::warpStyles.size(); ++k) {
        const auto styled = warpDrawn(warpSpec([k](TextSpec& s) {
            s.warp = int64_t(k);
            s.warpBend = 50;
        }));
        const RectI b = warpBounds(*styled);
        // Empty bounds count as unchanged, so a style that draws nothing is named in the report.
        // Different bounds already prove a change; pixels are read only when the rectangles match.
        const bool same = b.w < 1 || b.h < 1 ||
                          (b == flat && flatPixels && flatEqual(*styled->pixels->readRect(b), *flatPixels));
        if (!same) ++bending;
        else unchanged += (unchanged.empty() ? "" : ", ") + std::string(Vector::warpStyles[k]);
    }
    const RectI up = warpBounds(*warpDrawn(warpArc(50)));
    const RectI vertical = warpBounds(*warpDrawn(warpSpec([](TextSpec& s) {
        s.warp = 1;
        s.warpBend = 50;
        s.warpVertical = true;
    })));
    // Only the style is set, so Bend keeps the TextSpec's default; the result must stay close to
    // the flat text.
    const RectI zero = warpBounds(*warpDrawn(warpSpec([](TextSpec& s) { s.warp = 8; })));
    const RectI distorted = warpBounds(*warpDrawn(warpSpec([](TextSpec& s) {
        s.warp = 1;
        s.warpH = 60;
    })));
    // Bend 0 may move the left edge by 2 pixels and change width and height by 3: a flat width of
    // 300 passes from 297 to 303. The other two cases need only bounds that differ.
    check(bending == 15 && vertical != up && std::abs(zero.x - flat.x) <= 2 && std::abs(zero.w - flat.w) <= 3 &&
              std::abs(zero.h - flat.h) <= 3 && distorted != flat,
          "all 15 styles bend the text; Vertical bends it the other way; Bend 0 leaves it as it was; a distortion "
          "alone still changes it (" +
              decimal(bending) + " styles bend it" + (unchanged.empty() ? "" : ", not: " + unchanged) + "; bend 0 " +
              zero.description() + " vs " + flat.description() + ")");
}

// The spec differs from the flat layer's only in colour, which is why warpOK can hold this text's
// bounds against the flat ones.
std::shared_ptr<Document> warpPicture() {
    return SharedChecks::textPicture(700, 300, "Warp", 0xFFF4F1EAu, "WARPED TEXT",
                                     warpSpec([](TextSpec& s) { s.color = 0xFF1E3A8Au; }));
}

// Chooses a style in the sheet's menu as a user's choice does.
void warpChoose(TypeTool& tool, int index) {
    auto* popup = qobject_cast<QComboBox*>(tool.warpStylePopup.data());
    // A missing menu or an index past its end leaves the text as it is; the caller's wait for a
    // preview then runs out and its check fails.
    if (!popup || index >= popup->count()) return;
    popup->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the handler
    // is fired, or the signal emitted, by hand.
    if (PopupHandler* handler = PopupHandler::of(popup)) handler->fire();
    else Q_EMIT popup->activated(index);
}

// The active layer's spec, or null when that is not a text layer. The pointer is borrowed from the
// layer, so callers ask again after a step such as Undo.
const TextSpec* warpActive(const PictureWindowModel& c) {
    const auto* text = as<TextLayer>(c.doc().active.get());
    return text ? text->text.get() : nullptr;
}

// Takes one warp through sheet, preview, OK, file and Undo. It leaves the text unwarped and the
// Type tool selected, and warpCancel builds on both.
void warpOK(const CheckWindow& window, PictureWindowModel& c, const RectI& flat) {
    TypeTool& tool = *c.typeTool;
    c.selectTool(&tool);
    tool.warpText();
    wait(5, [&window] { return QtCheckDriver::activeSheet(window) != nullptr; });
    // Menu index and style number agree: index 9 is expected as warp 9 in the spec below.
    warpChoose(tool, 9);
    // The sheet previews the style chosen on the text.
    wait(5, [&c] { return warpActive(c) && warpActive(c)->warp != 0; });
    shot(QtCheckDriver::widgets(window).window, "12a warp text");
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) sheet->ok();
    // The document is read only after the sheet has gone, so that the values are those OK left and
    // not a preview's.
    wait(5, [&window] { return QtCheckDriver::activeSheet(window) == nullptr; });

    Document& doc = c.doc();
    const TextSpec* after = warpActive(c);
    const auto* layer = as<TextLayer>(doc.active.get());
    // The check never sets a Bend, so the 50 must come with the choice of a style. A non-null spec
    // also shows that the active layer is text, which makes the dereference of layer valid.
    const bool warped = after && after->warp == 9 && after->warpBend == 50 && doc.history().undoTitle() == "Warp Text" &&
                        warpBounds(*layer) != flat;

    const std::filesystem::path file = out / "warp.vinpic";
    // A save or load that throws a std::exception does not end the run: kept stays false and the
    // check below reports it.
    try {
        VintorFile::save(doc, file);
    } catch (const std::exception&) {
    }
    bool kept = false;
    try {
        if (const std::shared_ptr<Document> loaded = VintorFile::load(file))
            for (const Document::WalkEntry& entry : loaded->walk(true))
                if (const auto* text = as<TextLayer>(entry.layer.get())) {
                    // The first text layer in the walk decides, which is enough for a picture made
                    // with one text. Its words are compared too, to show that it was kept as text
                    // and not only as pixels.
                    kept = text->text->warp == 9 && text->text->warpBend == 50 && text->text->text == "WARPED TEXT";
                    break;
                }
    } catch (const std::exception&) {
    }

    QtCheckDriver::undoStep(window);
    wait(5, [&doc] { return doc.history().undoTitle() != "Warp Text"; });
    const TextSpec* undone = warpActive(c);
    const bool back = undone && undone->warp == 0;
    check(warped && kept && back,
          "Warp Text from the Type tool's options bar: the style chosen (Wave) shows on the text, OK is one step, the "
          "text stays text and is kept in the file, Undo takes the warp off (warped " +
              value(warped) + ", kept " + value(kept) + ", undone " + value(back) + ", step " +
              doc.history().undoTitle() + ")");
}

// Expects the unwarped text that warpOK's Undo leaves; the whole composite is compared, so a
// change to any visible layer would show.
void warpCancel(const CheckWindow& window, PictureWindowModel& c) {
    TypeTool& tool = *c.typeTool;
    Document& doc = c.doc();
    const std::shared_ptr<Bitmap32> before = Compositor::render(doc.layers, doc.canvas());
    tool.warpText();
    wait(5, [&window] { return QtCheckDriver::activeSheet(window) != nullptr; });
    warpChoose(tool, 1);
    // The sheet previews the style chosen on the text.
    wait(5, [&c] { return warpActive(c) && warpActive(c)->warp != 0; });
    // Cancelled only after the wait for a preview: with nothing to take back, an unchanged picture
    // would prove little.
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) sheet->cancel();
    wait(5, [&window] { return QtCheckDriver::activeSheet(window) == nullptr; });
    const std::shared_ptr<Bitmap32> after = Compositor::render(doc.layers, doc.canvas());
    const TextSpec* text = warpActive(c);
    // Pixels and spec are both tested, since either could be restored while the other still held
    // the preview.
    check(before && after && flatEqual(*before, *after) && text && text->warp == 0,
          "Cancel in Warp Text puts the text back as it was");
}

} // namespace

void warpText123With(CheckDriver& driver) {
    section("Warp Text (" + VintorFile::appName + " 1.22)");
    const auto flatLayer = warpDrawn(warpSpec());
    const RectI flat = warpBounds(*flatLayer);
    // The end is measured 40 in from the left, so its band of 40 either side begins at the flat
    // text's edge: with flat.x 40 and width 400 the centres are 240 and 80, the end's band 40 to
    // 120.
    warpArcCheck(flat.x + flat.w / 2, flat.x + 40, flat);
    warpStylesCheck(*flatLayer);

    const CheckWindow window = driver.show(warpPicture());
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->typeTool) {
        check(false, "a picture for Warp Text opens");
        return;
    }
    // The order matters: warpOK selects the tool and undoes its step before warpCancel takes its
    // own picture of the text.
    warpOK(window, *c, flat);
    warpCancel(window, *c);
    c->selectTool(c->moveTool.get());
    driver.close(window);
}

void warpText123(CheckDriver& driver) {
    warpText123With(driver);
}

} // namespace vintor::SelfTest
