/*
 * Fills in the function hooks of Recovery::desktop() so that the recovery code can work with open
 * windows without knowing them. The hooks keep no state: when called they ask the shared document
 * controller, the application or the UI for what is true at that moment. Pictures flow out through
 * pictureList and come back through reopen, which wraps one in a new document, hands it to the
 * controller and shows its window.
 */
#include "VintorPicture/Window/RecoveryDesktop.hpp"

#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace vintor::RecoveryDesktop {

namespace {

// A document without a window controller has no tool or canvas to wait for, so it is never busy.
bool pictureBusy(const PictureDocument& d) {
    const PictureWindowController* c = d.pictureController();
    if (!c) return false;
    return (c->tool && c->tool->busy()) || (c->canvas && c->canvas->pressTool());
}

// A sheet: a window-modal dialog on screen.
bool sheetShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::WindowModal && qobject_cast<QDialog*>(w)) return true;
    return false;
}

} // namespace

void install() {
    Recovery::desktop().pictureList = [] {
        std::vector<RecoveryDocument*> pictures;
        // A document that holds no picture is left out of the list.
        for (PictureDocument* d : PictureDocumentController::shared().documents())
            if (d && d->doc) pictures.push_back(d);
        return pictures;
    };
    Recovery::desktop().busyTest = [] {
        // A held mouse button counts as busy wherever it was pressed, since a drag may be under
        // way.
        if (QApplication::mouseButtons() != Qt::NoButton || QApplication::activeModalWidget() || sheetShown())
            return true;
        for (const PictureDocument* d : PictureDocumentController::shared().documents())
            if (d && pictureBusy(*d)) return true;
        return false;
    };
    Recovery::desktop().ask = [](const std::string& title, const std::string& text) {
        return UI::choose(title, text, {Recovery::offerButtons.begin(), Recovery::offerButtons.end()});
    };
    Recovery::desktop().reopen = [](std::shared_ptr<Document> picture, const std::string& name) {
        auto document = std::make_unique<PictureDocument>(picture);
        // A picture without a file gets only the display name.
        if (picture->fileURL) {
            document->fileURL = picture->fileURL;
            document->fileType = PictureSaving::typeIdentifier(*picture->fileURL);
        }
        document->displayName = name;
        // A copy read in part says what it lost, as an opened file does.
        if (picture->lostOnOpening) document->openWarnings.push_back(*picture->lostOnOpening);
        // Taken before the move, which leaves document empty.
        PictureDocument* d = document.get();
        PictureDocumentController::shared().addDocument(std::move(document));
        d->makeWindowControllers();
        d->showWindows();
        d->updateChangeCount(true);
    };
    Recovery::desktop().tellNotBroughtBack = [](const std::string& message, const std::string& informative) {
        UI::tell(message, informative);
    };
}

} // namespace vintor::RecoveryDesktop
