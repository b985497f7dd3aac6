/*
 * Turns PDF bytes into page sizes and bitmaps by asking a worker process held to limits on memory
 * and time. A file is read whole, checked and handed over as bytes; the resulting document then
 * serves the measuring and drawing helpers. Those helpers report a dead worker by throwing
 * WorkerGone, which knows no file name, so public entry points run them inside said(), which turns
 * it into a sentence about the file. A page that merely cannot be drawn is not an exception but a
 * null bitmap. Bitmaps drawn within one call are charged to a shared Allowance, so a long listing
 * cannot exceed the load's memory.
 */
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/Memory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace vintor::PdfPages {

using platform::Pdf::Box;
using platform::Pdf::Failure;
using platform::Pdf::Page;

namespace {

// What the sentences call a document that came without a file name.
const std::string unnamed = "The PDF";

// Read each time a document is opened, so a change affects only documents opened afterwards.
int64_t workerSeconds = 120;

// The worker's address space: the load's allowance for what it draws, and
// room for the worker program itself (its libraries, fonts and stacks).
constexpr int64_t programRoom = int64_t(256) << 20;

// The worker went away mid-call; the caller that knows the file's name says why.
struct WorkerGone {
    Failure why;
};

// Closes the file on every way out of readWhole, thrown errors included; -1 stands for nothing to
// close.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

[[noreturn]] void damaged() { throw ImageFileError(ImageFileError::Case::cannotRead, damagedText); }

// Why the worker failed, in words about the file; a stop is the caller's own.
[[noreturn]] void failed(Failure why, const std::string& name) {
    if (why == Failure::stopped) throw CancelledError();
    if (why == Failure::noMemory)
        throw ImageFileError(ImageFileError::Case::tooBig,
                             name + " cannot be read: this page needs more memory than the editor allows.");
    if (why == Failure::tooLong)
        throw ImageFileError(ImageFileError::Case::cannotRead,
                             name + " cannot be read: this page takes longer to draw than the editor allows.");
    if (why == Failure::cannotStart)
        throw ImageFileError(ImageFileError::Case::cannotRead,
                             name + " cannot be read: the program that reads PDF files for the editor could not start.");
    // Whatever has no sentence of its own above is told as a damaged file.
    damaged();
}

// The worker's failure, once it has one, read as WorkerGone.
void lookAt(const Document& doc) {
    // Called after the worker gave no page or no drawing. With no failure recorded the worker is
    // still there and only this page is bad, so control returns and the caller answers with an
    // empty result.
    const Failure why = doc->failure();
    if (why != Failure::none) throw WorkerGone{why};
}

// A public call's work, with the worker's failures and the editor's own
// allocation failures said about the file.
template <typename Work>
auto said(const std::string& name, Work&& work) -> decltype(work()) {
    // Only these two kinds of failure are reworded; others, such as CancelledError, pass through
    // unchanged. A failed allocation of the page bitmap does not get this far, because draw
    // catches it and reports overAllowance.
    try {
        return work();
    } catch (const WorkerGone& gone) {
        failed(gone.why, name);
    } catch (const std::bad_alloc&) {
        throw ImageFileError::noMemory(name);
    }
}

platform::Pdf::Limits limitsFor(const CancelToken* cancel) {
    platform::Pdf::Limits limits;
    const int64_t allowance = MemoryBudget::allowanceFor(platform::physicalMemory());
    // The comparison is made by subtraction so that the sum cannot overflow; an allowance within
    // programRoom of INT64_MAX becomes INT64_MAX.
    limits.memory = allowance > INT64_MAX - programRoom ? INT64_MAX : allowance + programRoom;
    limits.seconds = workerSeconds;
    // The lambda holds the pointer, not a copy of the token, so the token must live for as long as
    // the worker may ask.
    if (cancel) limits.stopped = [cancel] { return cancel->isCancelled(); };
    return limits;
}

// Opens the bytes in a worker and turns every outcome but ok into an exception, so callers get a
// document that is not null. The failed and damaged cases need no break because those functions do
// not return.
Document opened(std::span<const uint8_t> bytes, const std::string& name, const CancelToken* cancel) {
    using Opened = platform::Pdf::Document::Opened;
    Opened how;
    Document doc = said(name, [&] { return platform::Pdf::Document::open(bytes, limitsFor(cancel), how); });
    switch (how) {
    case Opened::ok: break;
    case Opened::locked: throw ImageFileError(ImageFileError::Case::cannotRead, protectedText());
    case Opened::noMemory: failed(Failure::noMemory, name);
    case Opened::tooLong: failed(Failure::tooLong, name);
    case Opened::stopped: failed(Failure::stopped, name);
    case Opened::cannotStart: failed(Failure::cannotStart, name);
    case Opened::noWorker:
        throw ImageFileError(ImageFileError::Case::cannotRead,
                             name + " cannot be read: the program that reads PDF files for the editor is missing.");
    case Opened::damaged: damaged();
    }
    if (!doc) damaged();
    return doc;
}

// The whole file, refused from its size alone when poppler could not take it.
// Read with pread, so a file that shrinks meanwhile only gives fewer bytes.
std::vector<uint8_t> readWhole(const std::filesystem::path& file) {
    if (auto sentence = ImageFiles::notAFile(file)) throw ImageFileError(ImageFileError::Case::cannotRead, *sentence);
    Descriptor d;
    // Non-blocking, so a pipe under a PDF's name cannot hang the open.
    do d.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (d.fd < 0 && errno == EINTR);
    if (d.fd < 0) damaged();
    struct stat st;
    // Asked of the open descriptor, not the path, so the answer holds for the very file being read
    // even if the path has been replaced since the check above. Pipes and directories end here.
    if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode)) damaged();
    if (st.st_size > platform::Pdf::maxBytes)
        throw ImageFileError(ImageFileError::Case::tooBig,
                             "The PDF is too big to open (" + decimal(int64_t(st.st_size)) + " bytes).");
    std::vector<uint8_t> bytes;
    // Caught here because readWhole runs outside said(), which would otherwise word the failure.
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        throw ImageFileError::noMemory(file.filename().string());
    }
    size_t done = 0;
    // One pread may give less than asked, so the loop goes on from done until the buffer is full
    // or the file ends. If 1,000 bytes were promised and the file now has 600, the second read
    // gives 0 and the resize below drops the 400 unread bytes.
    while (done < bytes.size()) {
        ssize_t n = ::pread(d.fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) damaged();
        if (n == 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// Any rotation other than 90 and 270 keeps width and height as they are, as the default case of
// turn does.
bool turnedAcross(int rotation) { return rotation == 90 || rotation == 270; }

std::optional<Page> pageOf(const Document& doc, int64_t index) {
    // The worker takes an int, so an index that would not survive the narrowing is refused first.
    if (index < 0 || index > INT_MAX) return std::nullopt;
    std::optional<Page> page = doc->page(int(index));
    if (!page) lookAt(doc);
    return page;
}

// Tells a page lacking memory from one that cannot be drawn; both give a null bitmap, but the
// file's render words them differently.
enum class Drawing { done, cannotDraw, overAllowance };

// Settles the box, the resolution and the pixel size, pays for the bitmap, then has the worker
// fill it. The index counts from 0. A successful drawing stays charged to the allowance; failed
// ones are given back.
Drawn draw(const Document& doc, int64_t index, Scale scale, int choice, Allowance& allowance, Drawing& failure) {
    // Set before anything can return, so each early return below already carries the right reason.
    failure = Drawing::cannotDraw;
    std::optional<Page> page = pageOf(doc, index);
    if (!page) return {};
    const Box box = displayedBox(*page, choice);
    const int r = page->rotation;
    const double shownW = turnedAcross(r) ? box.height() : box.width();
    const double shownH = turnedAcross(r) ? box.width() : box.height();
    // Written as a negated test so that NaN sizes are refused along with zero and negative ones.
    if (!(shownW > 0 && shownH > 0 && std::isfinite(shownW) && std::isfinite(shownH))) return {};
    const double w = shownW / 72, h = shownH / 72;
    double asked = scale.value;
    // For a page of 612 x 792 points, 8.5 x 11 inches, fit 256 takes the smaller of 30.1 and 23.27
    // ppi, giving 198 x 256 pixels. Width 850 gives 100 ppi.
    if (scale.kind == Scale::Kind::fit) asked = std::min(scale.value / w, scale.value / h);
    else if (scale.kind == Scale::Kind::width) asked = std::max(scale.value, 1.0) / w;
    const double ppi = cappedPpi(w, h, asked);
    if (!std::isfinite(ppi)) return {};
    const auto [bw, bh] = drawnPixels(w, h, ppi);
    // The sides are tested first, which keeps the product far from overflowing.
    if (bw > maxSide || bh > maxSide || bw * bh > maxPixels) return {};
    const int64_t bytes = bw * bh * 4;
    if (!allowance.take(bytes)) {
        failure = Drawing::overAllowance;
        return {};
    }
    std::shared_ptr<Bitmap32> bitmap;
    try {
        // Every pixel is the drawing's.
        bitmap = std::make_shared<Bitmap32>(bw, bh, Bitmap32::Unfilled{});
    } catch (const std::bad_alloc&) {
        allowance.give(bytes);
        failure = Drawing::overAllowance;
        return {};
    }
    // Poppler lays the page out turned, the crop box's turned top-left corner at
    // the origin, y down; the turn table says where the displayed box lies in
    // that layout. Both turns share their linear part, so one point tells.
    const Vector::Affine ours = turn(r, box), poppler = turn(r, page->crop);
    const double cropShownH = turnedAcross(r) ? page->crop.width() : page->crop.height();
    // With no rotation, a crop box of 0,0 to 600,800 and a displayed box of 50,100 to 550,700,
    // offsetX is 0 + 50 = 50 and offsetY is (800 - 0) - (600 + 100) = 100: the displayed box
    // starts 50 points right of and 100 below the crop's top-left corner.
    const double offsetX = poppler.tx - ours.tx;
    const double offsetY = (cropShownH - poppler.ty) - (shownH - ours.ty);
    // Each axis gets its own scale, taken from the whole-pixel size, so the box fills the bitmap
    // exactly although rounding changed the sides by different fractions.
    if (!doc->draw(int(index), bitmap->px, int(bw), int(bh), bw * 4, double(bw) / shownW, double(bh) / shownH,
                   offsetX, offsetY)) {
        bitmap.reset();
        // Given back before lookAt, which may throw, so the caller's allowance is right either
        // way.
        allowance.give(bytes);
        lookAt(doc);
        return {};
    }
    Vector::unpremultiply(*bitmap);
    failure = Drawing::done;
    // This is the resolution after capping, not the one asked for.
    return {bitmap, ppi};
}

// The smallest rectangle holding every pixel with some alpha; empty when none has.
RectI alphaBounds(const Bitmap32& b) {
    // The starting values are inverted, so the first row with a visible pixel replaces them all,
    // and a maxX still at -1 means there was none. Both ends are inclusive: columns 3 to 7 give a
    // width of 5.
    int64_t minX = b.w, minY = b.h, maxX = -1, maxY = -1;
    for (int64_t y = 0; y < b.h; ++y) {
        const uint32_t* row = b.row(y);
        int64_t first = 0;
        while (first < b.w && (row[first] >> 24) == 0) ++first;
        if (first == b.w) continue;
        int64_t last = b.w - 1;
        while (last > first && (row[last] >> 24) == 0) --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (maxX < 0) return {};
    return RectI(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// The rectangle must lie within the source bitmap; nothing here checks it.
std::shared_ptr<Bitmap32> cut(const Bitmap32& from, const RectI& r) {
    auto out = std::make_shared<Bitmap32>(r.w, r.h, Bitmap32::Unfilled{});
    for (int64_t y = 0; y < r.h; ++y)
        std::memcpy(out->row(y), from.row(r.y + y) + r.x, size_t(r.w) * sizeof(uint32_t));
    return out;
}

} // namespace

const char* const damagedText = "The PDF is damaged, or it is not a PDF file.";

std::string protectedText() {
    return "This PDF is protected with a password. Other editors can ask for it, but " + VintorFile::appName +
           " cannot open protected PDFs yet.";
}

Allowance::Allowance() : left(MemoryBudget::allowanceFor(platform::physicalMemory())) {}

bool Allowance::take(int64_t bytes) {
    // A negative amount would raise what is left, so it is refused. An amount equal to what is
    // left still fits.
    if (bytes < 0 || bytes > left) return false;
    left -= bytes;
    return true;
}

namespace {

// The file's bytes are freed on return; only the document goes on.
Document openFile(const std::filesystem::path& file, const CancelToken* cancel) {
    const std::vector<uint8_t> bytes = readWhole(file);
    return opened(bytes, file.filename().string(), cancel);
}

Listing listOf(const Document& doc, int64_t count, int64_t fit, const CancelToken& cancel, const Progress& progress,
              Allowance& allowance);

} // namespace

Document open(const std::filesystem::path& file) { return openFile(file, nullptr); }

Document open(const std::vector<uint8_t>& data, const std::string& name) {
    if (int64_t(data.size()) > platform::Pdf::maxBytes)
        throw ImageFileError(ImageFileError::Case::tooBig,
                             "The PDF is too big to open (" + decimal(int64_t(data.size())) + " bytes).");
    return opened(data, name.empty() ? unnamed : name, nullptr);
}

void setWorkerSecondsForTesting(int64_t seconds) { workerSeconds = seconds > 0 ? seconds : 120; }

namespace {

std::optional<Size> sizeOf(const Document& doc, int64_t index) {
    std::optional<Page> page = pageOf(doc, index);
    if (!page) return std::nullopt;
    const Box& c = page->crop;
    if (turnedAcross(page->rotation)) return Size{c.height(), c.width()};
    return Size{c.width(), c.height()};
}

std::vector<Size> sizesOf(const Document& doc, const CancelToken& cancel) {
    cancel.check();
    const int64_t count = std::min<int64_t>(doc->pages(), listed);
    std::vector<Size> out;
    if (count <= 0) return out;
    out.reserve(size_t(count));
    for (int64_t number = 1; number <= count; ++number) {
        if (number % 50 == 0) cancel.check();
        // An unreadable page still gets an entry, so the position in the list remains the page's
        // index.
        out.push_back(sizeOf(doc, number - 1).value_or(Size{}));
    }
    return out;
}

} // namespace

std::optional<Size> size(const Document& doc, int64_t index) {
    return said(unnamed, [&] { return sizeOf(doc, index); });
}

std::vector<Size> sizes(const Document& doc, const CancelToken& cancel) {
    return said(unnamed, [&] { return sizesOf(doc, cancel); });
}

// Scales ppi by the strictest of the limits, never above 1. A page of 100 x 50 inches at 600 ppi
// would be 60,000 x 30,000: the side limit gives f = 0.5, the pixel limit g = 0.471, so the result
// is about 282.8 ppi. The small floors keep an empty page from dividing by zero.
double cappedPpi(double w, double h, double ppi) {
    const double pw = w * ppi, ph = h * ppi;
    const double side = double(maxSide);
    const double f = std::min({1.0, side / std::max(pw, 0.000001), side / std::max(ph, 0.000001)});
    const double g = std::sqrt(double(maxPixels) / std::max(pw * ph, 1.0));
    return ppi * std::min(f, g);
}

std::pair<int64_t, int64_t> drawnPixels(double w, double h, double ppi) {
    auto within = [](int64_t bw, int64_t bh) { return bw <= maxSide && bh <= maxSide && bw * bh <= maxPixels; };
    const int64_t bw = std::max<int64_t>(1, roundInt(w * ppi)), bh = std::max<int64_t>(1, roundInt(h * ppi));
    // Both sides rounded up can pass the pixel limit the ppi keeps to.
    if (within(bw, bh)) return {bw, bh};
    // Sides of 24,000.6 and 16,666.25 round to 24,001 x 16,666 = 400,000,666 pixels, past the
    // limit, so 24,000 x 16,666 is given instead. This pair is not tested again here; it relies on
    // a ppi already capped.
    return {std::max<int64_t>(1, floorInt(w * ppi)), std::max<int64_t>(1, floorInt(h * ppi))};
}

Box displayedBox(const Page& page, int choice) {
    const Box* chosen = choice == bleedBox ? &page.bleed : choice == trimBox ? &page.trim : choice == artBox ? &page.art
                                                                                                             : nullptr;
    if (!chosen) return page.crop;
    Box in{std::max(chosen->x0, page.crop.x0), std::max(chosen->y0, page.crop.y0), std::min(chosen->x1, page.crop.x1),
           std::min(chosen->y1, page.crop.y1)};
    // Boxes that do not overlap give a negative width or height here, and so fall back to the crop
    // box.
    if (!(in.width() >= 1 && in.height() >= 1)) return page.crop;
    return in;
}

// At 90 degrees a box from 10,20 to 110,220 becomes 200 wide and 100 high, and its lower-left
// corner lands at 0,100, the upper left.
Vector::Affine turn(int rotation, const Box& b) {
    switch (rotation) {
    case 90: return {0, -1, 1, 0, -b.y0, b.x1};
    case 180: return {-1, 0, 0, -1, b.x1, b.y1};
    case 270: return {0, 1, -1, 0, b.y1, -b.x0};
    default: return {1, 0, 0, 1, -b.x0, -b.y0};
    }
}

Drawn render(const Document& doc, int64_t page, Scale scale, int box, Allowance& allowance) {
    Drawing failure;
    return said(unnamed, [&] { return draw(doc, page, scale, box, allowance, failure); });
}

Drawn render(const Document& doc, int64_t page, Scale scale, int box) {
    Allowance allowance;
    return render(doc, page, scale, box, allowance);
}

Drawn render(const std::filesystem::path& file, int64_t page, double ppi, const CancelToken& cancel) {
    cancel.check();
    Document doc = openFile(file, &cancel);
    Allowance allowance;
    Drawing failure;
    Drawn drawn = said(file.filename().string(),
                       [&] { return draw(doc, page, Scale::ppi(ppi), -1, allowance, failure); });
    // Indexes count from 0 but the sentences count from 1; the largest index is left alone because
    // adding 1 would overflow.
    const std::string number = decimal(page < INT64_MAX ? page + 1 : page);
    // Must come before the null test below, since a page over the allowance has a null bitmap too.
    if (failure == Drawing::overAllowance)
        throw ImageFileError(ImageFileError::Case::tooBig,
                             "Page " + number + " is too big for the memory this computer has free.");
    if (!drawn.bitmap) throw ImageFileError(ImageFileError::Case::cannotRead, "Page " + number + " could not be drawn.");
    cancel.check();
    return drawn;
}

Listing listing(const std::filesystem::path& file, int64_t count, int64_t fit, const CancelToken& cancel,
                const Progress& progress) {
    // Before the file is even read: a job stopped already opens nothing.
    cancel.check();
    Document doc = openFile(file, &cancel);
    Allowance allowance;
    return said(file.filename().string(), [&] { return listOf(doc, count, fit, cancel, progress, allowance); });
}

Listing listing(const Document& doc, int64_t count, int64_t fit, const CancelToken& cancel, const Progress& progress,
                Allowance& allowance) {
    // A document from the public open carries no token to its worker, so a stop is noticed at
    // listOf's checks between pages, not during a drawing.
    return said(unnamed, [&] { return listOf(doc, count, fit, cancel, progress, allowance); });
}

namespace {

Listing listOf(const Document& doc, int64_t count, int64_t fit, const CancelToken& cancel, const Progress& progress,
              Allowance& allowance) {
    Listing out;
    out.sizes = sizesOf(doc, cancel);
    out.total = doc->pages();
    const int64_t n = std::min(count, int64_t(out.sizes.size()));
    if (n <= 0) return out;
    cancel.check();
    out.pictures.reserve(size_t(n));
    for (int64_t p = 0; p < n; ++p) {
        // Reported before each page, so four pages give 0, 0.25, 0.5 and 0.75; the caller
        // announces the end itself.
        if (progress) progress(double(p) / double(std::max<int64_t>(n, 1)));
        Drawing failure;
        // Null pictures are kept so that positions match page indexes. The allowance is shared, so
        // once it runs out later pages come back null.
        out.pictures.push_back(draw(doc, p, Scale::fit(fit), -1, allowance, failure).bitmap);
        // Leaves before the check, so a stop arriving after the last drawing does not throw away a
        // finished listing.
        if (p == n - 1) break;
        cancel.check();
    }
    return out;
}

} // namespace

std::shared_ptr<Bitmap32> smartPicture(const SmartSource& source) {
    // The source outlives the call, so its bytes are read where they are.
    // The size comes from a file: one beyond the pixel limit is refused
    // before anything is drawn for it.
    const int64_t height = std::max<int64_t>(source.height, 1);
    // Dividing avoids overflowing width times height. At 30,000 x 20,000 the quotient is 20,000,
    // so the width is refused.
    if (source.width > maxPixels / height) return nullptr;
    const std::string name = source.fileName.empty() ? unnamed : source.fileName;
    Document doc = opened(source.data, name, nullptr);
    // The source counts pages from 1; 0 and below also mean the first page.
    const int64_t index = std::max<int64_t>(source.page - 1, 0);
    const int box = source.crop == bleedBox || source.crop == trimBox || source.crop == artBox ? int(source.crop) : -1;
    return said(name, [&]() -> std::shared_ptr<Bitmap32> {
        Allowance allowance;
        Drawing failure;
        std::shared_ptr<Bitmap32> picture;
        if (source.width <= 0) {
            picture = draw(doc, index, Scale::ppi(72), box, allowance, failure).bitmap;
        } else {
            picture = draw(doc, index, Scale::width(source.width), box, allowance, failure).bitmap;
            // A page that cannot be drawn is replaced by the document's first page, but only when
            // a width was given.
            if (!picture && source.page > 1)
                picture = draw(doc, 0, Scale::width(source.width), box, allowance, failure).bitmap;
        }
        if (!picture) return nullptr;
        // Transparent margins are cut away before resizing, so the visible part alone fills the
        // requested size. A wholly transparent picture stays uncut.
        if (source.crop == 0) {
            const RectI bounds = alphaBounds(*picture);
            if (!bounds.isEmpty() && (bounds.w < picture->w || bounds.h < picture->h)) picture = cut(*picture, bounds);
        }
        // Drawing fixed only the width, so the height is forced here even if proportions change: a
        // 612 x 792 page asked for at 200 x 100 is drawn 200 x 259, then resized. The new bitmap
        // is charged as well because both exist during the resize.
        if (source.width > 0 && (picture->w != source.width || picture->h != source.height)) {
            if (!allowance.take(source.width * height * 4)) return nullptr;
            picture = Ops::resize(*picture, source.width, height, Resampling::bicubic);
        }
        return picture;
    });
}

// An undrawable page is already null from smartPicture; errors in opening or from the worker
// become null here, and their reason is lost.
std::shared_ptr<Bitmap32> smart(const SmartSource& source) {
    try {
        return smartPicture(source);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace vintor::PdfPages
