#pragma once

// PDF documents read and drawn by poppler in a worker process of ours
// (vintorcraft-pdf-worker), one a document, started with limits on its address
// space and CPU time: a hostile page that makes poppler grow without bound or
// run forever ends the worker, never the editor. No poppler call is made in
// the editor's own process. Every reply has a fixed size (pixels come back
// as many as were asked for, no more), and every wait has a deadline and ends
// at once when the caller stops.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vintor::platform::Pdf {

// poppler counts lengths in int, so the bytes of one document stay below 2 GiB.
constexpr int64_t maxBytes = INT32_MAX;

// A rectangle in a page's own coordinates (points, y up), left and bottom first.
struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

struct Page {
    Box media;
    Box crop;
    Box bleed;
    Box trim;
    Box art;
    // The turn poppler draws the page with, clockwise: 0, 90, 180 or 270.
    int rotation = 0;
};

// What a document's worker may use.
struct Limits {
    // Its address space, its own program included.
    int64_t memory = 0;
    // Its processor time, in whole seconds (at least 1); waiting for a reply
    // ends after twice as long again.
    int64_t seconds = 120;
    // Asked while waiting for the worker: true ends it at once.
    std::function<bool()> stopped;
};

// Why a document's worker is gone: it ran out of memory (or died as such a
// worker dies), out of time, was stopped, or broke its word.
enum class Failure { none, noMemory, tooLong, stopped, cannotStart, broken };

class Document {
public:
    enum class Opened { ok, damaged, locked, noMemory, tooLong, stopped, noWorker, cannotStart };

    // A document over a copy of the bytes, in a worker started for it. Null,
    // with how set, when poppler cannot read them, they need a password (the
    // empty one is tried), the worker failed while opening them, or it cannot
    // be started. Throws std::bad_alloc when there is no memory for the copy.
    static std::shared_ptr<Document> open(std::span<const uint8_t> bytes, const Limits& limits, Opened& how);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int pages() const;
    // The page's boxes and turn; none for a page the document does not give,
    // or once the worker is gone.
    std::optional<Page> page(int index) const;

    // Draws the page into width x height premultiplied 0xAARRGGBB words, rows
    // stride bytes apart, over transparency: what the rows held is replaced. Poppler lays the page out turned
    // by its rotation, one unit a point, the crop box's turned top-left corner at
    // the origin and y down; that layout is moved by (-offsetX, -offsetY), then
    // scaled by (scaleX, scaleY), and clipped to the pixels. False, the pixels
    // left undefined, when the page or a surface cannot be had or the worker
    // is gone. Throws std::bad_alloc when there is no memory to share the pixels.
    bool draw(int index, uint32_t* pixels, int width, int height, int64_t stride, double scaleX, double scaleY,
              double offsetX, double offsetY) const;

    // Why the worker is gone, once it is; none while it serves.
    Failure failure() const;

    // The worker program this editor starts: beside the running program, where
    // it is installed relative to it, or where the build made it.
    static std::string workerProgram();

private:
    struct Parts;
    explicit Document(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

} // namespace vintor::platform::Pdf
