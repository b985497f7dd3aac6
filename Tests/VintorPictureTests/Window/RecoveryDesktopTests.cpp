// Bringing a recovery copy back into a window of its own.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

namespace vintor::AppTests {

namespace {

// A copy whose reading left something out says so, as an opened file does.
TEST(RecoveryDesktop, ABroughtBackCopyThatLostSomethingSaysWhat) {
    PictureDocumentController::shared();
    ASSERT_TRUE(Recovery::desktop().reopen);
    auto picture = std::make_shared<Document>(40, 30, 72);
    picture->lostOnOpening = "Guides beyond the first 1,000 were left out.";
    Recovery::desktop().reopen(picture, "Untitled-3");
    const auto& documents = PictureDocumentController::shared().documents();
    ASSERT_FALSE(documents.empty());
    PictureWindowController* window = documents.back()->pictureController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return window->statusBar->message().contains("Guides beyond the first 1,000"); }))
        << window->statusBar->message().toStdString();
    closeAllPictures();
}

} // namespace

} // namespace vintor::AppTests
