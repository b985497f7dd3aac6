// Layer Style…, Blending Options… and Clear Layer Style: the window's side of
// the Layer Style dialog.

#include "VintorPicture/Window/StyleCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/StyleDraft.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vintor {

namespace {

// How long the edits must pause before the full render replaces the draft.
constexpr int styleSettleMs = 300;

// The live side of one dialog: while the edits go on the canvas shows a draft
// at its level; once they pause, and when the dialog ends, the full render.
struct LiveStyle {
    StyleDraft draft;
    QTimer settle;
    // Null until the dialog holding it is made.
    const StyleSession* session = nullptr;
};

void styleFullRender(PictureWindowController& w, LiveStyle& live) {
    live.settle.stop();
    if (Display* display = w.canvasDisplay()) live.draft.drop(*display);
    w.doc().invalidateAll();
}

void styleChanged(PictureWindowController& w, LiveStyle& live, const StyleSession* session) {
    Display* display = w.canvasDisplay();
    const ViewState* view = w.canvasView();
    if (!session || session->ended || !display || !view || !(view->zoom < 1)) {
        styleFullRender(w, live);
        return;
    }
    // Levels past the smallest the cache holds show the smallest.
    const int64_t level = std::min(display->level(view->zoom), display->topLevel() + 3);
    if (!live.draft.show(w.doc(), *display, level)) {
        styleFullRender(w, live);
        return;
    }
    live.settle.start();
    w.redrawCanvas();
}

} // namespace

namespace StyleMenu {

void openLayerStyle(PictureWindowController& w, std::optional<int64_t> page) {
    w.finishTool();
    const LayerPtr layer = w.doc().active;
    if (!layer || !w.window) return;
    // One dialog per window: a second would restore over the first one's edits.
    if (w.styleDialog) return;
    if (layer->kind() == LayerKind::adjustment) {
        w.toast("Adjustment layers have no styles.", false);
        return;
    }
    if (layer->kind() == LayerKind::group)
        w.toast("Styles on groups are kept in files but not drawn yet: put the style on a layer inside the group.",
                false);

    QPointer<PictureWindowController> self(&w);
    // Held by the session's callback, so it goes with the dialog.
    auto live = std::make_shared<LiveStyle>();
    live->settle.setSingleShot(true);
    live->settle.setInterval(styleSettleMs);
    QObject::connect(&live->settle, &QTimer::timeout, &live->settle, [self, raw = live.get()] {
        if (self) styleFullRender(*self, *raw);
    });
    auto* dialog = new StyleDialog(layer, [self, live] {
        if (self) styleChanged(*self, *live, live->session);
    });
    live->session = dialog->session.get();
    QPointer<StyleDialog> weak(dialog);
    w.styleDialog = dialog;
    dialog->onOK = [self, weak] {
        if (!self) return;
        self->styleDialog = nullptr;
        const bool blendingOnly = weak && weak->session->blendTouched && !weak->session->fxTouched;
        self->commit(blendingOnly ? "Blending Options" : "Layer Style");
        self->layersPanel->reload();
    };
    dialog->onCancel = [self] {
        if (self) self->styleDialog = nullptr;
    };
    if (page) dialog->showPage(*page, false);
    dialog->run(w.window);
    if (dialog->session->changed) dialog->session->changed();
}

void clearLayerStyle(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!d.active || !d.active->effects) return;
    d.active->effects = nullptr;
    w.commit("Clear Layer Style");
    d.invalidateAll();
    w.layersPanel->reload();
}

} // namespace StyleMenu

void addStyleCommands(CommandRegistry& r) {
    r.add({.id = Cmd::layerStyle,
           .needs = Need::notAdjustment,
           .run = [](const CommandCall& c) { StyleMenu::openLayerStyle(Commands::controller(c), std::nullopt); }});
    r.add({.id = Cmd::blendingOptions,
           .needs = Need::notAdjustment,
           .run = [](const CommandCall& c) { StyleMenu::openLayerStyle(Commands::controller(c), StyleSession::blendingPage); }});
    r.add({.id = Cmd::clearLayerStyle,
           .needs = Need::effects,
           .run = [](const CommandCall& c) { StyleMenu::clearLayerStyle(Commands::controller(c)); }});
}

} // namespace vintor
