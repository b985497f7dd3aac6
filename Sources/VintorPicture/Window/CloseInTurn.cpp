#include "VintorPicture/Window/CloseInTurn.hpp"

#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <algorithm>

namespace vintor {

std::shared_ptr<CloseInTurn> CloseInTurn::running;

CloseInTurn::Ask CloseInTurn::ask = [](PictureDocument& document, Answer answer) { answer(document.canClose()); };

namespace {

// Still among the open pictures: not closed, and not deleted after closing.
bool stillOpen(const QPointer<PictureDocument>& document) {
    if (!document) return false;
    const auto& open = PictureDocumentController::shared().documents();
    return std::find(open.begin(), open.end(), document.data()) != open.end();
}

} // namespace

void CloseInTurn::closeAll(std::function<void(bool)> done) {
    auto walk = std::make_shared<CloseInTurn>();
    for (PictureDocument* d : PictureDocumentController::shared().documents()) walk->left.emplace_back(d);
    walk->done = std::move(done);
    running = walk;
    walk->next();
}

void CloseInTurn::next() {
    // Pictures closed meanwhile are passed over.
    left.erase(left.begin(), std::find_if(left.begin(), left.end(), stillOpen));
    if (left.empty()) {
        end(true);
        return;
    }
    const QPointer<PictureDocument> first = left.front();
    // The walk keeps itself alive until the answer arrives.
    ask(*first, [self = shared_from_this(), first](bool yes) { self->document(first, yes); });
}

void CloseInTurn::document(const QPointer<PictureDocument>& document, bool shouldClose) {
    if (!shouldClose) {
        end(false);
        return;
    }
    // The picture may have closed while its question waited: then it is not touched again.
    if (stillOpen(document)) document->close();
    const auto asked = std::find(left.begin(), left.end(), document);
    if (asked != left.end()) left.erase(asked);
    next();
}

void CloseInTurn::end(bool allClosed) {
    // Only this walk is let go; a later Close All may have taken its place.
    if (running.get() == this) running.reset();
    if (done) done(allClosed);
}

} // namespace vintor
