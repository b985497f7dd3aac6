#pragma once

// PDF pages: opening a file, measuring its pages and drawing one into a
// straight-alpha bitmap at a resolution, within 30,000 pixels a side and
// 400,000,000 pixels in all. What a page leaves transparent stays so.
// Every call opens its own document; nothing is shared between calls.
// Documents are read and drawn by a worker process under the load's memory
// allowance and two minutes of processor time (platform::Pdf): a page that
// needs more, or a worker that dies, fails the call in words
// ("<name> cannot be read: this page needs more memory than the editor
// allows." or "... takes longer to draw than the editor allows.").
// An allocation of the editor's own that fails reads "<name> cannot be read:
// there is not enough memory to open it." Documents opened without a file
// name are called "The PDF" in these.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorPlatform/Pdf.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {
class SmartSource;
}

namespace vintor::PdfPages {

// The most pages whose sizes are read.
constexpr int64_t listed = 2000;
constexpr int64_t maxSide = 30'000;
constexpr int64_t maxPixels = 400'000'000;
// Box choices of render; any other value draws the crop box.
constexpr int bleedBox = 3;
constexpr int trimBox = 4;
constexpr int artBox = 5;

using Document = std::shared_ptr<platform::Pdf::Document>;

// How large to draw a page.
struct Scale {
    enum class Kind { ppi, fit, width };
    Kind kind = Kind::ppi;
    double value = 72;

    // This many pixels an inch.
    static Scale ppi(double v) { return {Kind::ppi, v}; }
    // The longer side gets n pixels.
    static Scale fit(int64_t n) { return {Kind::fit, double(n)}; }
    // n pixels wide (at least 1).
    static Scale width(int64_t n) { return {Kind::width, double(n)}; }
};

struct Size {
    double w = 0;
    double h = 0;
    bool operator==(const Size&) const = default;
};

struct Listing {
    // Points, turned as shown, of at most `listed` pages.
    std::vector<Size> sizes;
    // One per thumbnail drawn; null where a page could not be drawn.
    std::vector<std::shared_ptr<Bitmap32>> pictures;
    // Every page of the file, listed or not.
    int64_t total = 0;
};

// A drawn page and the resolution it was drawn at: below the one asked for
// when the page would have been too big, so width / ppi stays the page's
// width in inches.
struct Drawn {
    std::shared_ptr<Bitmap32> bitmap;
    double ppi = 0;
};

// Bytes the bitmaps of one call may take together.
class Allowance {
public:
    // The per-load allowance of this computer's memory.
    Allowance();
    explicit Allowance(int64_t bytes) : left(bytes) {}
    // Takes bytes when they fit, else takes nothing and gives false.
    bool take(int64_t bytes);
    void give(int64_t bytes) { left += bytes; }

private:
    int64_t left;
};

// Said for a PDF that needs a password.
std::string protectedText();
// Said for bytes that give no PDF document.
extern const char* const damagedText;

// Throw ImageFileError: cannotRead with damagedText or protectedText, tooBig
// for a file of 2 GiB or more (refused before it is read), and the worker's
// failures. The bytes are named after the file they came from.
Document open(const std::filesystem::path& file);
Document open(const std::vector<uint8_t>& data, const std::string& name = {});

// Tests bound the worker's processor time more tightly; 0 restores two minutes.
void setWorkerSecondsForTesting(int64_t seconds);

// Width and height in points of the crop box, swapped for pages turned by 90
// or 270 degrees; none for a page the document does not give.
std::optional<Size> size(const Document& doc, int64_t page);
// The sizes of the first pages (at most `listed`); a page the document does
// not give is 0 x 0. Checks the token first and before every 50th page.
std::vector<Size> sizes(const Document& doc, const CancelToken& cancel);

// The highest ppi up to the one asked at which a page of w x h inches stays
// within maxSide and maxPixels.
double cappedPpi(double w, double h, double ppi);

// The bitmap's width and height for a page of w x h inches drawn at ppi (as
// cappedPpi gives it): rounded, halves to even, at least 1; rounded down
// instead where rounding both sides up would pass a limit.
std::pair<int64_t, int64_t> drawnPixels(double w, double h, double ppi);

// The page's displayed box, in its own coordinates: the crop box, or the
// chosen bleed, trim or art box within it when that leaves at least a point
// each way.
platform::Pdf::Box displayedBox(const platform::Pdf::Page& page, int box);
// Moves a page's box to the origin and turns it clockwise by rotation, y up.
Vector::Affine turn(int rotation, const platform::Pdf::Box& box);

// The page drawn, or a null bitmap when the index is out of range, the page
// cannot be had or drawn, or its bitmap does not fit the allowance. Throws
// the worker's failures.
Drawn render(const Document& doc, int64_t page, Scale scale, int box, Allowance& allowance);
Drawn render(const Document& doc, int64_t page, Scale scale, int box);

// The page of the file at ppi. Throws CancelledError before opening and after
// drawing, the errors of open, and ImageFileError for a page that cannot be
// drawn ("Page 6 could not be drawn.") or is too big for memory, and the
// worker's failures; a stop ends the worker at once.
Drawn render(const std::filesystem::path& file, int64_t page, double ppi, const CancelToken& cancel);

using Progress = std::function<void(double)>;
// The sizes, thumbnails of the first count pages fitted into fit pixels, and
// the page count. Throws CancelledError at its checks (and at once while the
// worker draws), the errors of open and the worker's failures.
Listing listing(const std::filesystem::path& file, int64_t count, int64_t fit, const CancelToken& cancel,
                const Progress& progress = {});
Listing listing(const Document& doc, int64_t count, int64_t fit, const CancelToken& cancel,
                const Progress& progress, Allowance& allowance);

// The picture of a smart-object source whose bytes are a PDF, or null.
std::shared_ptr<Bitmap32> smart(const SmartSource& source);
// The same, but throwing what open and the worker throw, named after the
// source's file: why a picture could not be had.
std::shared_ptr<Bitmap32> smartPicture(const SmartSource& source);

} // namespace vintor::PdfPages
