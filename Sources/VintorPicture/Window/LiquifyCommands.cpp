// Filter > Liquify: the layer's pixels under the selection's bounds go to the
// Liquify sheet; OK's full-size warp is mixed back by the selection and
// committed as one step.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>

namespace vintor {

namespace {

constexpr const char* liquifyTitle = "Liquify";

void liquifyRestore(PreviewSession& session) {
    try {
        session.restore();
    } catch (const std::exception&) {
    }
}

} // namespace
namespace LiquifyMenu {

// Filter > Liquify on the pixel target's pixels: the sheet over the
// selection's bounds, one step "Liquify" on OK.
void liquify(PictureWindowController& w) {
    w.finishTool();
    const std::optional<PixelTarget> target = w.pixelTarget("liquify");
    if (!target) return;
    if (target->onMask) {
        w.toast("Liquify works on a layer's pixels, not on its mask.", false);
        return;
    }
    Document& d = w.doc();
    const RectI canvas = d.canvas();
    const RectI area = d.selection ? d.selection->bounds().intersect(canvas) : canvas;
    if (area.isEmpty()) return;
    std::shared_ptr<PreviewSession> session;
    try {
        session = std::make_shared<PreviewSession>(d, target->tiles, d.selection, area);
    } catch (const std::exception& error) {
        w.toast(PreviewSession::failureText(liquifyTitle, error), false);
        return;
    }
    QPointer<PictureWindowController> self(&w);
    LiquifySheet::open(session->source, &w, [self, session](std::shared_ptr<Bitmap32> result,
                                                            std::exception_ptr error) {
        if (!self) return;
        // A warp that failed leaves the layer as it was and says why.
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                self->toast(PreviewSession::failureText(liquifyTitle, failure), false);
            } catch (...) {
                self->toast(std::string(liquifyTitle) + " could not be applied.", false);
            }
            return;
        }
        if (!result) return;
        try {
            session->show(*result);
        } catch (const std::exception& failure) {
            liquifyRestore(*session);
            self->toast(PreviewSession::failureText(liquifyTitle, failure), false);
            return;
        }
        self->commit(liquifyTitle);
    });
}

} // namespace LiquifyMenu

void addLiquifyCommands(CommandRegistry& r) {
    using namespace LiquifyMenu;
    r.add({.id = Cmd::liquify, .needs = Need::pixels, .run = [](const CommandCall& c) { liquify(Commands::controller(c)); }});
}

} // namespace vintor
