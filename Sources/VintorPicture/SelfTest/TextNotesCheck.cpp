// The quiet notes of a text read from Photoshop (a missing font and a warp to
// be straightened, said once when editing starts), a click into such text and
// out again that changes nothing, the notes kept in a native file; then the
// drop shadow's knock-out, the outer glow's Range and a one-pixel outside
// stroke, the knock-out and the Range kept in both file formats.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Given to the layer as its note and then looked for on the status line by the words "set
// straight", which must stay in this text.
const char* const notesWarpNote = "This text is warped in Photoshop; edited here, it is set straight.";

bool notesHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The layer has neither id nor name; a caller that saves it has to set the id first.
std::shared_ptr<RasterLayer> notesFilled(const RectI& rect, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(rect, colour);
    return layer;
}

// The first pass the layer's style draws under it; null when there is none.
FxPassPtr notesUnder(RasterLayer& layer) {
    // Looks only at the first pass, so it tells the right one only while the layer has a single
    // effect that draws beneath it.
    const FxResultPtr fx = Fx::of(layer);
    return fx && !fx->under.empty() ? fx->under.front() : nullptr;
}

// A missing pass counts as clear, the same 0 that an untouched pixel gives, so a check for 0 has
// to test the pass as well.
uint32_t notesAlphaAt(const FxPassPtr& pass, int64_t x, int64_t y) {
    return pass ? pass->tiles->get(x, y) >> 24 : 0;
}

// The shift is done before the mask. 24 gives alpha, 16 red, 8 green and 0 blue: 0x80FF0000 with
// 16 gives 255.
int notesChannel(uint32_t colour, int shift) { return int(colour >> shift & 0xFF); }

// The text layer and its notes, from step 1 to the native file's check.
void notesText(CheckDriver& driver) {
    auto picture = std::make_shared<Document>(400, 200, 72.0);
    auto background = std::make_shared<RasterLayer>();
    background->id = picture->newId();
    background->name = "Background";
    background->pixels->fill(RectI{0, 0, 400, 200}, 0xFFFFFFFFu);
    picture->layers = {background};
    picture->active = background;
    picture->history().reset("New");

    // The font is one the check expects to be absent; the first check below can hold only on a
    // computer without it.
    auto heading = SharedChecks::newTextLayer(*picture, "Heading", "Hello", 40, 40, 60,
        [](TextSpec& t) { t.font = "Myriad Pro"; });
    // A short block of bytes is enough, as it is only tested for being kept and, after the native
    // file, for being the same byte for byte.
    heading->photoshop = std::make_shared<const Bytes>(Bytes{0, 1, 2, 3});
    // A copy of the text as it now stands, taken after the font is set, so that the layer counts
    // as unchanged since it was read.
    heading->photoshopRead = std::make_shared<TextSpec>(*heading->text);
    heading->editNotes = std::vector<std::string>{notesWarpNote};
    // Copied before any editing, to compare with what comes back from the file.
    const std::optional<std::vector<std::string>> notes = heading->editNotes;
    picture->layers.push_back(heading);
    picture->active = heading;

    const CheckWindow window = driver.show(picture);
    waitUntilShown(5, window);
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->typeTool) {
        check(false, "the text picture opens");
        if (c) driver.close(window);
        return;
    }
    Document& d = c->doc();
    // Starts the history afresh, so that the undo title is empty unless the editing below adds a
    // step.
    d.history().reset("Open");
    TypeTool& tool = *c->typeTool;
    // The pixels are copied out before editing begins; comparing with the layer itself later would
    // show nothing.
    const std::shared_ptr<Bitmap32> drawn = heading->pixels->readRect(RectI{0, 0, 400, 200});
    c->selectTool(&tool);
    tool.begin(heading);
    // Read between begin and commit, while the text is being edited, since the notes are given
    // when editing starts.
    const std::string hint = statusLine(window);
    tool.commit();
    check(notesHas(hint, "Myriad Pro isn't on this computer, so " + std::string(Vector::systemFontName) +
                             " stands in for it while you edit this text.") &&
              notesHas(hint, "set straight"),
          "editing Photoshop text says, gently, that a missing font stands in and the warp goes");

    // The active layer is asked for again instead of using heading, so the check sees the
    // document's own state after the commit.
    const auto active = as<TextLayer>(d.active);
    const std::string step = d.history().undoTitle();
    const bool block = active && active->photoshop != nullptr;
    const bool samePixels = active && flatEqual(*active->pixels->readRect(RectI{0, 0, 400, 200}), *drawn);
    check(active && step.empty() && block && samePixels,
          "clicked into and out of without a change: nothing happens, and Photoshop's own drawing stays (undo: " +
              step + ", block " + value(block) + ", same pixels " + value(samePixels) + ")");

    // Clears the status line first. Otherwise the note from the first round could still be
    // standing there and be taken for a second one.
    QtCheckDriver::widgets(window).statusBar->toast(QString(), false);
    // Starts as false, so the check fails if the active layer is no longer a text.
    bool again = false;
    if (const auto text = as<TextLayer>(d.active)) {
        tool.begin(text);
        again = !notesHas(statusLine(window), "isn't on this computer");
        tool.commit();
    }
    check(again, "the notes are said once for a layer, not every time");

    std::shared_ptr<TextLayer> reopened;
    try {
        // Saved after the text was edited twice without a change, so the file shows what such
        // clicks leave behind. An exception ends with no layer, and the check fails.
        VintorFile::save(d, out / "Text notes.vinpic");
        if (const auto opened = VintorFile::load(out / "Text notes.vinpic"))
            for (const LayerPtr& layer : opened->layers)
                if (layer->kind() == LayerKind::text) {
                    reopened = as<TextLayer>(layer);
                    break;
                }
    } catch (const std::exception&) {
        reopened = nullptr;
    }
    // The notes must equal the copy taken before editing, although they have been shown by now:
    // saying them must not use them up.
    check(reopened && reopened->photoshop && *reopened->photoshop == Bytes{0, 1, 2, 3} && reopened->photoshopRead &&
              reopened->photoshopRead->text == "Hello" && reopened->editNotes == notes,
          ".vinpic keeps Photoshop's text block and its notes (so PSD → .vinpic → PSD keeps text editable in "
          "Photoshop)");
    c->selectTool(c->moveTool.get());
    driver.close(window);
}

void notesStyles() {
    // Knock-out: a half-clear red square over white, its shadow right under it.
    const auto lower = notesFilled(RectI{0, 0, 200, 200}, 0xFFFFFFFFu);
    // The alpha of 0x80 is 128 of 255, about one half, so whatever lies beneath the square shows
    // through and can be measured.
    const auto upper = notesFilled(RectI{50, 50, 100, 100}, 0x80FF0000u);
    upper->effects = std::make_shared<LayerEffects>();
    auto shadow = std::make_shared<ShadowFx>();
    shadow->opacity = 1;
    // With no distance and no size the shadow has the square's own shape and lies exactly beneath
    // it.
    shadow->distance = 0;
    shadow->size = 0;
    shadow->blend = BlendMode::normal;
    shadow->knockOut = true;
    upper->effects->dropShadow = shadow;
    // Changes to the effects are followed by touch() before the next render or reading; a new step
    // here should keep that order.
    upper->effects->touch();
    const std::vector<LayerPtr> pair = {lower, upper};
    // A single pixel is rendered, well inside the square, so it is found at (0, 0) of the result.
    const uint32_t a = (*Compositor::render(pair, RectI{100, 100, 1, 1}))(0, 0);
    shadow->knockOut = false;
    upper->effects->touch();
    const uint32_t b = (*Compositor::render(pair, RectI{100, 100, 1, 1}))(0, 0);
    const int aGreen = notesChannel(a, 8), bGreen = notesChannel(b, 8);
    // Green shows how dark the ground is. With a black shadow fully beneath, white falls to 127
    // and under the half-clear red to 63. Knocked out, the shadow keeps only 0.5 x 0.5 of its
    // strength, so white falls to 191 and then to 95. Each range allows 7 either way, and the two
    // do not overlap.
    check(aGreen >= 88 && aGreen <= 102 && bGreen >= 56 && bGreen <= 70,
          "the drop shadow is knocked out under the layer (\"Layer Knocks Out Drop Shadow\"), and shows through when "
          "that is off (green " +
              value(aGreen) + " against " + value(bGreen) + ", red " + value(notesChannel(a, 16)) + ", " +
              value(notesChannel(b, 16)) + ", alpha " + value(notesChannel(a, 24)) + ")");

    // Range: at 50 % the glow keeps its strength further out.
    const auto glowLayer = notesFilled(RectI{50, 50, 100, 100}, 0xFF000000u);
    glowLayer->effects = std::make_shared<LayerEffects>();
    auto glow = std::make_shared<GlowFx>();
    glow->color = 0xFFFFFF00u;
    glow->opacity = 1;
    glow->size = 20;
    glow->spread = 0;
    glow->blend = BlendMode::normal;
    glow->range = 0.5;
    glowLayer->effects->outerGlow = glow;
    glowLayer->effects->touch();
    // The square ends at column 149, so 158 is the ninth column outside it, within the glow's size
    // of 20 and halfway down the side.
    const uint32_t half = notesAlphaAt(notesUnder(*glowLayer), 158, 100);
    glow->range = 1;
    glowLayer->effects->touch();
    const uint32_t whole = notesAlphaAt(notesUnder(*glowLayer), 158, 100);
    // The glow at half range must be more than 20 levels stronger, so a difference from rounding
    // alone does not pass.
    check(whole + 20 < half, "a glow's Range: at 50% it is at full strength further out than at 100% (" +
                                 value(int64_t(half)) + " against " + value(int64_t(whole)) + ")");

    // A one-pixel outside stroke of the black square (columns 50 to 149).
    auto strokeStyle = std::make_shared<LayerEffects>();
    auto stroke = std::make_shared<StrokeFx>();
    stroke->color = 0xFF0000FFu;
    stroke->opacity = 1;
    stroke->size = 1;
    stroke->position = 0;
    stroke->blend = BlendMode::normal;
    strokeStyle->stroke = stroke;
    strokeStyle->touch();
    // Replaces the glow's style as a whole, so that the first pass beneath the layer is now the
    // stroke's.
    glowLayer->effects = strokeStyle;
    const FxPassPtr pass = notesUnder(*glowLayer);
    // Column 150 is the first outside the square and must be fully covered; 151 must be quite
    // clear, so the line is neither blurred nor shifted by half a pixel.
    check(pass && notesAlphaAt(pass, 150, 100) == 255 && notesAlphaAt(pass, 151, 100) == 0 && pass->outside,
          "a 1 px outside stroke covers one whole pixel past the edge");

    // The knock-out (off) and the Range (0.3) through a Photoshop and a native file.
    glow->range = 0.3;
    // The glow from above is used again with its new range. The effects are complete and touched
    // before the picture is saved.
    auto saved = std::make_shared<LayerEffects>();
    auto savedShadow = std::make_shared<ShadowFx>();
    savedShadow->knockOut = false;
    saved->dropShadow = savedShadow;
    saved->outerGlow = glow;
    saved->touch();
    auto picture = std::make_shared<Document>(200, 200, 72.0);
    auto layer = notesFilled(RectI{50, 50, 100, 100}, 0xFF000000u);
    layer->id = picture->newId();
    layer->effects = saved;
    picture->layers = {layer};
    // The native copy comes first and the Photoshop copy second; both are read back from files.
    const auto [native, photoshop] = savedAndReopened(*picture, out, "Styles 1.09");
    auto kept = [](const std::shared_ptr<Document>& doc) {
        if (!doc || doc->layers.empty()) return false;
        const LayerEffectsPtr fx = doc->layers.front()->effects;
        // A missing glow gives 0, which is too far from 0.3 to pass. The play of 0.001 allows for
        // the way a fraction is stored.
        const double range = fx && fx->outerGlow ? fx->outerGlow->range : 0;
        return fx && fx->dropShadow && !fx->dropShadow->knockOut && std::abs(range - 0.3) <= 0.001;
    };
    check(kept(native) && kept(photoshop), "the shadow's knock-out and the glow's Range are kept in Photoshop files "
                                           "(layerConceals, Inpr) and in .vinpic");
}

} // namespace

// The first half needs the driver for a window and a status line; the second works on layers and
// files alone, so it runs even when the text picture does not open.
void textNotesAndStyles112(CheckDriver& driver) {
    notesText(driver);
    notesStyles();
}

} // namespace vintor::SelfTest
