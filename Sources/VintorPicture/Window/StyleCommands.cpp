// Layer Style…, Blending Options… and Clear Layer Style. Stand-in until the
// dialog is written.

#include "VintorPicture/Window/StyleCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor::StyleMenu {

void openLayerStyle(PictureWindowController& w, std::optional<int64_t>) {
    if (!w.doc().active) return;
    w.toast("The Layer Style dialog is not built yet: layer styles read from files are kept and drawn as they are.",
            false);
}

void clearLayerStyle(PictureWindowController&) {}

} // namespace vintor::StyleMenu
