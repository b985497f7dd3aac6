/*
 * Develops the pixels of the layer being edited with a set of develop settings, from the menu, as
 * a repeat, or as a played action step. The first two share developTarget, which captures the area
 * in a PreviewSession or toasts why it cannot, and developed, which renders under the busy sheet
 * and writes the result back in its done callback. That callback also leaves the settings in
 * lastDevelop, where developAgain finds them. applyDevelop does the work directly, without a
 * sheet, and reports by exception. In each path finishTool comes before the target is looked up.
 */
#include "VintorPicture/Window/CameraRawCommand.hpp"

#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QPointer>
#include <optional>
#include <stdexcept>
#include <string>

namespace vintor {

namespace {

// Puts the saved pixels back after a write that failed part way.
void putBack(PreviewSession& preview) {
    try {
        // Both callers are inside a catch block and still have their own failure to report, so a
        // second one from the restore is dropped. Once this inner handler is left,
        // std::current_exception() in the caller is the first failure again.
        preview.restore();
    } catch (const std::exception&) {
    }
}

// The develop window's answer: nothing for Cancel or default settings, else
// the whole source developed at full size under the busy sheet and written
// back by the selection's coverage as one step.
void developed(const QPointer<PictureWindowController>& self, const std::shared_ptr<PreviewSession>& preview,
               const DevelopSource& src, const std::shared_ptr<DevelopSettings>& settings, DevelopContext context) {
    // self is null once the window has closed. Nothing has been written by this function yet, so
    // leaving here needs no restore.
    if (!self || !settings || settings->isDefault()) return;
    // A copy of its own, so that a later change to the object passed in reaches neither the job,
    // nor the recorded step, nor lastDevelop.
    const std::shared_ptr<const DevelopSettings> chosen = settings->clone();
    // Must be matched by letGo with the value returned here; the done callback does so before it
    // looks at the result, so that a cancel or a failure releases the window too.
    const bool canvasHadFocus = self->holdForJob();
    BusySheet::Job<std::shared_ptr<Bitmap32>> job = [src, chosen, context](CancelToken& cancel,
                                                                         const BusySheet::Progress&) {
        // Works on a copy because the captured context is const here. Scale 1 replaces whatever
        // scale the context came with.
        DevelopContext full = context;
        full.scale = 1;
        // The busy sheet keeps its token alive until the job has returned.
        full.cancel = std::shared_ptr<CancelToken>(std::shared_ptr<CancelToken>(), &cancel);
        // The job uses only src, chosen and context, all captured by value, and never touches the
        // controller or the document.
        return Develop::render(src.region(RectI(0, 0, src.w, src.h)), *chosen, full);
    };
    BusySheet::Done<std::shared_ptr<Bitmap32>> done = [self, preview, chosen, canvasHadFocus](
                                                          std::optional<std::shared_ptr<Bitmap32>> result,
                                                          std::exception_ptr error) {
        if (!self) return;
        self->letGo(canvasHadFocus);
        // An absent result and a null bitmap are treated alike. Only an exception brings a
        // message, so a cancel without one ends silently.
        if (!result || !*result) {
            if (error) self->toast(CameraRawFilter::failureText(error), false);
            return;
        }
        try {
            // This is the first write to the layer. It can throw part way, which is why the
            // handler restores the saved pixels before it reports.
            preview->show(**result);
        } catch (...) {
            putBack(*preview);
            self->toast(CameraRawFilter::failureText(std::current_exception()), false);
            return;
        }
        // Reached only after the pixels are written, so a cancelled or failed develop is neither
        // recorded nor committed.
        FilterMenu::recordDevelop(*chosen, CameraRawFilter::title);
        self->commit(CameraRawFilter::title);
        // These two belong together: the kind carries no settings, and developAgain only beeps
        // when lastDevelop is null.
        self->lastFilterKind = FilterMenu::cameraRawAgain();
        self->lastDevelop = chosen;
    };
    BusySheet::run<std::shared_ptr<Bitmap32>>(CameraRawFilter::title, self->window, false, std::move(job),
                                              std::move(done));
}

} // namespace

namespace FilterMenu {

// The direct twin of developed: it renders in the calling thread and throws where the menu command
// would toast. It records no step itself and sets neither lastFilterKind nor lastDevelop.
void applyDevelop(PictureWindowController& w, const DevelopSettings& settings) {
    w.finishTool();
    Document& d = w.doc();
    const PixelTarget target = PictureWindowModel::requireActionTarget(d);
    // Develop works on a layer's pixels only.
    if (target.onMask) throw ActionError(PictureWindowModel::noPixelsMessage);
    // For example, on an 800 by 600 canvas a selection with bounds at 700, 500 and size 200 by 200
    // gives an area of 100 by 100; without a selection it is the whole canvas.
    const RectI area = d.selection ? d.selection->bounds().intersect(d.canvas()) : d.canvas();
    if (area.isEmpty() || settings.isDefault()) return;
    if (const std::optional<std::string> refused = CameraRawFilter::refusal(area)) throw ActionError(*refused);
    // Optional so that the session can be built inside the try block and still be used after it.
    std::optional<PreviewSession> preview;
    try {
        preview.emplace(d, target.tiles, d.selection, area);
    } catch (...) {
        // Rethrown with the text the menu command would show in its toast, so both ways of running
        // word the failure alike.
        throw std::runtime_error(CameraRawFilter::failureText(std::current_exception()));
    }
    const DevelopSource src(preview->source);
    // What the develop throws goes to the player as it is; nothing is written then.
    const std::shared_ptr<Bitmap32> result =
        Develop::render(src.region(RectI(0, 0, src.w, src.h)), settings, Develop::context(src));
    try {
        preview->show(*result);
    } catch (...) {
        putBack(*preview);
        throw std::runtime_error(CameraRawFilter::failureText(std::current_exception()));
    }
    w.commit(CameraRawFilter::title);
}

namespace {

// The saved pixels of the area the command develops, or none when it said why not.
std::shared_ptr<PreviewSession> developTarget(PictureWindowController& w) {
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("filter");
    if (!target || !w.window) return nullptr;
    if (target->onMask) {
        w.toast(CameraRawFilter::maskMessage, false);
        return nullptr;
    }
    Document& d = w.doc();
    // Unlike applyDevelop, which goes by the selection and the canvas alone, the area here is also
    // worked out from the layer's tiles.
    const RectI area = CameraRawFilter::area(d, *target->tiles);
    if (area.isEmpty()) {
        w.toast(CameraRawFilter::nothingMessage, false);
        return nullptr;
    }
    // Before any pixel is read: one stray pixel far off would ask for terabytes.
    if (const std::optional<std::string> refused = CameraRawFilter::refusal(area)) {
        w.toast(*refused, false);
        return nullptr;
    }
    std::shared_ptr<PreviewSession> preview;
    try {
        preview = std::make_shared<PreviewSession>(d, target->tiles, d.selection, area);
    } catch (...) {
        w.toast(CameraRawFilter::failureText(std::current_exception()), false);
        return nullptr;
    }
    // This check reads the captured pixels, so it can only come after the session is built.
    // Nothing has been shown yet, and dropping the session leaves the layer as it was.
    if (CameraRawFilter::nothingToFilter(*preview->source)) {
        w.toast(CameraRawFilter::nothingMessage, false);
        return nullptr;
    }
    return preview;
}

} // namespace

void cameraRawFilter(PictureWindowController& w) {
    const std::shared_ptr<PreviewSession> preview = developTarget(w);
    if (!preview) return;
    const DevelopSource src(preview->source);
    // The callback can run after the window has closed, so it holds a QPointer; it also holds the
    // preview, which keeps the saved pixels alive while the develop window is open.
    QPointer<PictureWindowController> self(&w);
    DevelopWindow::open(src, QString::fromUtf8(CameraRawFilter::title), w.window,
                        [self, preview, src](std::shared_ptr<DevelopSettings> settings, DevelopContext context) {
                            developed(self, preview, src, settings, std::move(context));
                        });
}

const FilterKindPtr& cameraRawAgain() {
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "cameraraw", CameraRawFilter::title, "", std::vector<ParamSpec>{},
        [](const Bitmap32&, const std::vector<double>&, FilterContext&) -> std::shared_ptr<Bitmap32> {
            // Reached only if this kind is run like an ordinary filter; throwing makes that fail
            // loudly instead of passing on an undeveloped picture.
            throw std::logic_error("Camera Raw Filter develops through its own command.");
        },
        nullptr, FilterMargin::picture, FilterAgain::remembered);
    return kind;
}

void developAgain(PictureWindowController& w) {
    const std::shared_ptr<const DevelopSettings> settings = w.lastDevelop;
    if (!settings) {
        QApplication::beep();
        return;
    }
    const std::shared_ptr<PreviewSession> preview = developTarget(w);
    if (!preview) return;
    const DevelopSource src(preview->source);
    // The context is made anew from the present source, since only the settings are remembered.
    // The clone is needed because developed takes settings that are not const.
    developed(QPointer<PictureWindowController>(&w), preview, src, settings->clone(), Develop::context(src));
}

} // namespace FilterMenu

namespace {

// A Camera Raw Filter step: the develop settings by their stored names.
namespace CameraRawStep {
// The key recordDevelop writes and both apply and detail read; with another value, steps already
// saved would no longer find their settings.
constexpr std::string_view settings = "s";

// The first four settings that are not zero; the radius and detail of
// sharpening act only with it, so they are passed over.
std::string detail(const JSON& params) {
    const JSON* given = JRead::field(&params, settings);
    if (!given || given->kind() != JSON::Kind::object) return {};
    std::vector<std::string> entries;
    for (const DevelopSettings::Field& field : DevelopSettings::fields()) {
        const std::string_view key = field.name;
        if (field.value == &DevelopSettings::sharpenRadius || field.value == &DevelopSettings::sharpenDetail) continue;
        const std::optional<double> value = ActionSteps::number(JRead::field(given, key));
        // The test is against zero, not against the default, so a missing setting and a zero one
        // are both left out. With six settings left over, the first four in the order of fields()
        // are listed.
        if (!value || *value == 0) continue;
        entries.push_back(std::string(key) + " " + ActionStep::say(*value));
        if (entries.size() == 4) break;
    }
    return ActionSteps::joined(entries);
}

const std::shared_ptr<const StepOperation>& operation() {
    static const auto described = std::make_shared<const StepOperation>(StepOperation{
        .kind = "cameraraw",
        .title = "Camera Raw Filter",
        .menu = "Filter/Camera Raw Filter",
        .params = {ActionSteps::setting(
            settings, "The develop settings by their stored names; those missing keep their defaults.")},
        .apply =
            [](const ActionStep& step, PictureWindowModel& window) {
                // A parameter that is not an object is handed on as null, just like a missing one.
                const JSON* given = ActionSteps::param(step, settings);
                FilterMenu::applyDevelop(Commands::controller(window),
                                         *DevelopPanels::settings(JRead::object(given) ? given : nullptr));
            },
        .ask = [](const ActionStep&,
                  PictureWindowModel& window) { FilterMenu::cameraRawFilter(Commands::controller(window)); },
        .detail = detail});
    return described;
}
} // namespace CameraRawStep

} // namespace

void FilterMenu::recordDevelop(const DevelopSettings& settings, const std::string& title) {
    CameraRawStep::operation()->record(title,
                                       {{std::string(CameraRawStep::settings), DevelopPanels::json(settings)}});
}

void addCameraRawCommands(CommandRegistry& r) {
    // Never a smart object: the develop works on pixels only. A mask is let
    // through so that its refusal can say why.
    r.add({.id = Cmd::cameraRawFilter,
           .needs = Need::pixels,
           .run = [](const CommandCall& c) { FilterMenu::cameraRawFilter(Commands::controller(c)); },
           .step = CameraRawStep::operation()});
}

} // namespace vintor
