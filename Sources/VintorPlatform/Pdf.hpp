#pragma once

// PDF documents through poppler. poppler-cpp opens a file and reads its page
// boxes and turns; poppler-glib draws a page with Cairo. Neither is enough
// alone: poppler-cpp's renderer gives opaque pixels (transparent parts would
// turn white), poppler-glib knows neither the bleed, trim and art boxes nor a
// page's turn. Every poppler call, making and freeing documents included, is
// made under one lock of this adapter: poppler's process-wide state is not
// known to be safe between threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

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

class Document {
public:
    enum class Opened { ok, damaged, locked };

    // A document over bytes that owner keeps alive and unchanged for as long as
    // the document lives (the bytes are not copied). Null, with how set to
    // damaged or locked, when poppler cannot read them, or they need a
    // password (the empty one is tried).
    static std::shared_ptr<Document> open(std::span<const uint8_t> bytes, std::shared_ptr<const void> owner,
                                          Opened& how);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int pages() const;
    // The page's boxes and turn; none for a page the document does not give.
    std::optional<Page> page(int index) const;

    // Draws the page into width x height premultiplied 0xAARRGGBB words, rows
    // stride bytes apart, over what they hold. Poppler lays the page out turned
    // by its rotation, one unit a point, the crop box's turned top-left corner at
    // the origin and y down; that layout is moved by (-offsetX, -offsetY), then
    // scaled by (scaleX, scaleY), and clipped to the pixels. False when the page
    // or a surface cannot be had.
    bool draw(int index, uint32_t* pixels, int width, int height, int64_t stride, double scaleX, double scaleY,
              double offsetX, double offsetY) const;

private:
    struct Parts;
    explicit Document(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

} // namespace vintor::platform::Pdf
