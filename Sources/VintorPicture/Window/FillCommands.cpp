// Edit > Fill Foreground, Fill Background, Fill…, Content-Aware Fill, Stroke…
// and Define Pattern, and the pattern list by index that the fills share.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/FillDialog.hpp"
#include "VintorPicture/Dialogs/StrokeDialog.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/Tools/HealingJob.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/FillCommands.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"

#include <QPointer>
#include <algorithm>

namespace vintor {

namespace {

// A transparency lock holds on a layer's pixels only, never on a grey plane.
bool fillLocksAlpha(const PixelTarget& target) { return !target.onMask && target.layer && target.layer->lockAlpha; }

// An area of exactly 2048 on a side still passes definePattern's check. Its message spells the
// number out, so the two change together.
constexpr int64_t largestPattern = 2048;

} // namespace
namespace FillMenu {

// Edit > Fill Foreground / Fill Background.
void fillWithColour(PictureWindowController& w, bool background) {
    // The tool in use ends first, so the target and the selection read below are the ones it
    // leaves behind.
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("fill");
    if (!target) return;
    Document& d = w.doc();
    uint32_t colour = background ? w.backColour : w.foreColour;
    // A mask is a grey plane, so the colour goes through maskColour before it is laid down there.
    if (target->onMask) colour = maskColour(colour);
    // The rectangle only bounds the work: with a selection it is the selection's box, and the
    // selection passed to Ops::fill shapes the result inside it.
    const RectI area = d.selection ? d.selection->bounds() : d.canvas();
    const RectI changed =
        Ops::fill(*target->tiles, area, colour, d.selection, 255, BlendMode::normal, fillLocksAlpha(*target));
    d.invalidate(changed);
    w.commit("Fill");
}

// Fills with the dialog's colour or pattern. The target is settled before the dialog opens, so
// nobody answers it for nothing, while the selection is read after it closes and is the one
// standing then.
void fillDialog(PictureWindowController& w) {
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("fill");
    if (!target) return;
    // The window can be destroyed while the dialog is open. The QPointer then turns null, and w
    // must not be touched before that is checked.
    QPointer<PictureWindowController> self(&w);
    const std::optional<FillAnswer> answer = FillDialog::run(w.foreColour, w.backColour, w.window);
    if (!self || !answer) return;
    Document& d = w.doc();
    const bool lockAlpha = fillLocksAlpha(*target);
    RectI changed;
    // An answer without a pattern, or an empty pattern list, leaves this null, and the colour
    // branch below does the fill.
    std::shared_ptr<const Bitmap32> pattern = answer->pattern ? patternBitmap(*answer->pattern) : nullptr;
    if (pattern) {
        if (target->onMask) pattern = grayPattern(*pattern);
        // A pattern always lays down Normal; the mode is for colours.
        changed = Fills::pattern(*target->tiles, d.canvas(), *pattern, d.selection, answer->opacity,
                                 BlendMode::normal, lockAlpha);
    } else {
        const uint32_t colour = target->onMask ? maskColour(answer->colour) : answer->colour;
        const RectI area = d.selection ? d.selection->bounds() : d.canvas();
        changed = Ops::fill(*target->tiles, area, colour, d.selection, answer->opacity, answer->mode, lockAlpha);
    }
    d.invalidate(changed);
    w.commit("Fill");
}

// Draws a line along the selection's edge on the pixel target. The selection is tested before the
// target is looked up, so a missing one gets its own message, and tested again once the dialog has
// closed.
void strokeSelection(PictureWindowController& w) {
    w.finishTool();
    if (!w.doc().selection) {
        w.toast("Select something first: the line goes round the selection's edge.", false);
        return;
    }
    const std::optional<PixelTarget> target = w.pixelTarget("stroke");
    if (!target) return;
    QPointer<PictureWindowController> self(&w);
    const std::optional<StrokeAnswer> answer = StrokeDialog::run(w.foreColour, w.window);
    if (!self || !answer) return;
    Document& d = w.doc();
    // The dialog may outlast the selection (a script, another window's command).
    if (!d.selection) return;
    const uint32_t colour = target->onMask ? maskColour(answer->colour) : answer->colour;
    // The location crosses as a plain int, so the order of its enumerators has to agree with the
    // numbers Fills::stroke expects.
    const RectI changed = Fills::stroke(*target->tiles, *d.selection, answer->width, int(answer->location), colour,
                                        answer->opacity, answer->mode, fillLocksAlpha(*target));
    d.invalidate(changed);
    w.commit("Stroke");
}

// Keeps a rectangle of the picture in the pattern library. The document itself is only read, so
// there is nothing to invalidate and no step to commit.
void definePattern(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const RectI area = d.selection ? d.selection->bounds() : d.canvas();
    // Tested before the name is asked for, so that nobody types a name for an area that would then
    // be refused.
    if (area.w > largestPattern || area.h > largestPattern) {
        w.toast("Patterns can be up to 2048 pixels wide and high. Select a smaller area first.", false);
        return;
    }
    // With 3 patterns in the library the proposal is “Pattern 4”.
    const QString proposed = QString("Pattern %1").arg(PatternLibrary::all().size() + 1);
    QPointer<PictureWindowController> self(&w);
    const std::optional<QString> name = TextDialog::run("Define Pattern", "Name", proposed, w.window);
    if (!self || !name) return;
    // The merged picture of the rectangle, whatever the selection's shape.
    const std::shared_ptr<Bitmap32> picture = w.doc().flatten(area);
    const std::string named = name->toStdString();
    // The null test comes first because add is handed the dereferenced picture; both failures end
    // in the same message.
    if (!picture || !PatternLibrary::add(named, *picture)) {
        w.toast("The pattern “" + named + "” could not be saved.", false);
        return;
    }
    w.toast("Saved the pattern “" + named + "”. Use it from Edit > Fill or the Paint Bucket.", true);
}


// The mask clears the sign bit too, so the seed lies between 0 and 2147483647: 1.9 seconds gives
// 1, and 2147483648 seconds wraps round to 0.
int64_t fillSeed(std::chrono::system_clock::time_point started) {
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(started.time_since_epoch()).count();
    return seconds & 0x7FFFFFFF;
}

// Edit > Content-Aware Fill: the selected part of the layer's pixels made
// again from the rest of the layer, under the busy sheet, as one step.
void contentAwareFill(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const SelectionPtr selection = d.selection;
    if (!selection || selection->isEmpty()) {
        w.toast("Select what should disappear first, then Content-Aware Fill.", false);
        return;
    }
    const std::optional<PixelTarget> target = w.pixelTarget("fill");
    if (!target || target->onMask) {
        w.toast("Content-Aware Fill works on a layer's pixels, not on its mask.", false);
        return;
    }
    const RectI canvas = d.canvas();
    // Picture, coverage and seed are all taken here, before the job starts, so the work reads
    // these copies and never the document.
    const std::shared_ptr<const Bitmap32> picture = target->tiles->readRect(canvas);
    // One coverage byte per canvas pixel, row after row: on a canvas 100 wide, x 5 and y 2 land at
    // 205. The same x and y serve as index and as canvas position, which relies on the canvas
    // starting at 0, 0.
    std::vector<uint8_t> hole(size_t(canvas.w * canvas.h));
    for (int64_t y = 0; y < canvas.h; ++y)
        for (int64_t x = 0; x < canvas.w; ++x) hole[size_t(y * canvas.w + x)] = selection->at(x, y);
    const int64_t seed = fillSeed(clocks().fillSeedNow());
    // Only the selection's box and the ring round it come back from the result.
    const RectI written = selection->bounds().inflate(1).intersect(canvas);
    HealingJob job;
    job.title = "Filling";
    job.step = "Content-Aware Fill";
    job.target = target->tiles;
    job.rect = written;
    job.failurePrefix = "Content-Aware Fill could not finish: ";
    // A layer that locks its transparency keeps every pixel's alpha.
    if (fillLocksAlpha(*target)) job.keepAlphaOf = target->tiles->readRect(written);
    // Everything is captured by value, since this function may return before the work is done. The
    // coverage is moved in, so hole is empty from here on.
    job.work = [picture, hole = std::move(hole), seed, written](const CancelToken& cancel,
                                                                       const std::function<void(double)>& progress) {
        const std::shared_ptr<Bitmap32> filled = Heal::fill(*picture, hole, nullptr, seed, cancel, progress);
        // The patch has its own origin: with written at 9, 9 and 22 by 22 in size, its first pixel
        // comes from 9, 9 of the filled canvas.
        auto patch = std::make_shared<Bitmap32>(written.w, written.h);
        for (int64_t y = 0; y < written.h; ++y)
            std::copy_n(filled->row(written.y + y) + written.x, written.w, patch->row(y));
        return patch;
    };
    // Neither invalidate nor commit is called here; the job carries the target, the rectangle and
    // the step's name for runHealingJob.
    runHealingJob(w, std::move(job));
}

// The pattern list's bitmap at index, brought into the list; none when empty.
std::shared_ptr<const Bitmap32> patternBitmap(int64_t index) {
    const std::vector<PatternLibrary::Pattern> list = PatternLibrary::all();
    if (list.empty()) return nullptr;
    const int64_t last = int64_t(list.size()) - 1;
    // An index outside the list is clamped to its nearest end: with 3 patterns, -1 gives the first
    // and 7 the last. The shared pointer keeps the bitmap alive after this local list is gone.
    return list[size_t(index < 0 ? 0 : index > last ? last : index)].pattern;
}

} // namespace FillMenu

void addFillCommands(CommandRegistry& r) {
    using namespace FillMenu;
    r.add({.id = Cmd::fillForeground,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { fillWithColour(Commands::controller(c), false); }});
    r.add({.id = Cmd::fillBackground,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { fillWithColour(Commands::controller(c), true); }});
    r.add({.id = Cmd::fillDialog,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { fillDialog(Commands::controller(c)); }});
    // No needs are declared here: contentAwareFill tests the selection and the target itself and
    // says what is missing.
    r.add({.id = Cmd::contentAwareFill, .run = [](const CommandCall& c) { contentAwareFill(Commands::controller(c)); }});
    r.add({.id = Cmd::strokeSelection,
           .needs = Need::selection | Need::pixels,
           .run = [](const CommandCall& c) { strokeSelection(Commands::controller(c)); }});
    // Without a selection definePattern takes the whole canvas, so none is asked for.
    r.add({.id = Cmd::definePattern, .run = [](const CommandCall& c) { definePattern(Commands::controller(c)); }});
}

} // namespace vintor
