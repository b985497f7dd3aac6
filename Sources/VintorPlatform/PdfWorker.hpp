#pragma once

// What the editor and its PDF worker program say to each other. The editor
// starts the worker for one document with its bytes in a memory file and a
// socket for requests and replies, each a fixed-size record (both sides are
// built together), so the editor never sizes anything from what a worker
// says. A drawing's reply, when it is drawn, is followed by its pixels on a
// pipe of their own: the width times the height asked for, rows one after
// the other, handed over without a copy on the worker's side.

#include "VintorPlatform/Pdf.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace vintor::platform::Pdf {
class Poppler;
}

namespace vintor::platform::Pdf::Worker {


// The worker's descriptors, as the editor hands them over.
constexpr int channelFd = 3;
constexpr int documentFd = 4;
// A pipe the pixels of a drawing go through, after its reply.
constexpr int pixelsFd = 5;
// The worker's exit status when an allocation failed.
constexpr int outOfMemory = 86;
// Its exit status when it could not hold itself to its limits.
constexpr int cannotLimit = 87;

constexpr uint32_t magic = 0x46445056; // "VPDF"

enum class Ask : uint32_t { page = 1, draw = 2 };

struct Request {
    uint32_t magic = Worker::magic;
    Ask ask = Ask::page;
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t spare = 0;
    double scaleX = 1;
    double scaleY = 1;
    double offsetX = 0;
    double offsetY = 0;
};

enum class Said : int32_t { ok = 0, none = 1, damaged = 2, locked = 3, noMemory = 4 };

// The first reply tells how the document opened and its page count; a page
// request's reply holds its boxes and turn; a drawing's only what became of it.
struct Reply {
    uint32_t magic = Worker::magic;
    Said said = Said::none;
    int32_t pages = 0;
    int32_t rotation = 0;
    Box media, crop, bleed, trim, art;
};

// The worker's whole life over its descriptors: opens the document, replies to
// requests until the editor hangs up. The exit status.
int serve(int channel, int document, int pixels);

// One request answered over an open document; a drawing's pixels, when it
// is drawn, in pixels (emptied otherwise).
Reply answer(const Poppler& doc, const Request& request, std::vector<uint32_t>& pixels);

} // namespace vintor::platform::Pdf::Worker
