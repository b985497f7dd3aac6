#pragma once

// Close All: the open pictures closed one after another, each asking to save
// its changes first. Cancelling a question stops the walk and leaves the rest
// open. A picture that closes by other means while a question waits is passed
// over, never closed or asked twice.

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vintor {

class PictureDocument;

class CloseInTurn : public std::enable_shared_from_this<CloseInTurn> {
public:
    // The answer to whether a picture may close: true to close it.
    using Answer = std::function<void(bool mayClose)>;
    // Puts the question to a picture and answers now or later; the standard
    // question asks to save a changed picture.
    using Ask = std::function<void(PictureDocument& document, Answer answer)>;
    static Ask ask;

    // The pictures still to close, in order.
    std::vector<QPointer<PictureDocument>> left;
    // Told true when all were closed, false when the user stopped.
    std::function<void(bool allClosed)> done;

    // The walk in progress, held while its questions wait; empty when none.
    static std::shared_ptr<CloseInTurn> running;

    // Walks every open picture in the document controller's order.
    static void closeAll(std::function<void(bool)> done = {});

    // Asks the first picture still open, or ends the walk when none is left.
    void next();
    // The answer about a picture that was asked.
    void document(const QPointer<PictureDocument>& document, bool shouldClose);

private:
    void end(bool allClosed);
};

} // namespace vintor
