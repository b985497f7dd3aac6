// What the recovery checks share (RecoveryParts.hpp).

#include "VintorPicture/SelfTest/RecoveryParts.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPlatform/Memory.hpp"

#include <exception>

namespace vintor::SelfTest::RecoveryParts {

// Shows, finds and closes pictures for the recovery checks, brings back the copies left behind and
// works out the undo budget. The open pictures live in the shared PictureDocumentController, so
// the functions here hand out plain pointers that stop being usable once the picture is closed.
// Waiting for a copy hinges on Recovery::writing and reports no timeout.
void waitForCopy(double seconds) { wait(seconds, [] { return !Recovery::writing; }); }

PictureDocument* showPicture(std::shared_ptr<Document> picture, const std::string& name) {
    auto document = std::make_unique<PictureDocument>(std::move(picture));
    if (!name.empty()) document->displayName = name;
    // The pointer is taken before the move, which leaves the unique_ptr empty.
    PictureDocument* shown = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    shown->makeWindowControllers();
    shown->showWindows();
    return shown;
}

void closeClean(PictureDocument* document) {
    if (!document) return;
    // The change mark goes first, so that closing has nothing to ask about.
    document->updateChangeCount(false);
    document->close();
}

PictureDocument* lastDocument() {
    const auto& docs = PictureDocumentController::shared().documents();
    return docs.empty() ? nullptr : docs.back();
}

void bringBackAll() {
    for (const Recovery::Found& found : Recovery::left()) {
        try {
            Recovery::desktop().reopen(Recovery::load(found), found.name);
        } catch (const std::exception& error) {
            if (const auto& tell = Recovery::desktop().tellNotBroughtBack)
                tell("“" + found.name + "” could not be brought back: " + error.what(), "");
        }
        // Reached after a failed load too, so each copy is offered once.
        Recovery::discard(found);
    }
}

int64_t budgetInForce() {
    // With 16 GiB of memory and no budget given, this is 4 GiB.
    return PictureSaving::undoMemoryGiven.value_or(int64_t(platform::physicalMemory() / 4));
}

} // namespace vintor::SelfTest::RecoveryParts
