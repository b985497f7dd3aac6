/*
 * Checks how PDF pages are sized, turned, drawn, listed and refused, using PDFs built within the
 * tests. Page descriptions become PDF text in pdfOf, or Cairo drawings become PDF bytes in
 * cairoPdf; the result is opened from memory or from a scratch folder, and the sizes, pixels or
 * error sentences that come back are compared with values worked out by hand. The worker tests
 * also look at memory, time and child processes left behind. The pretended memory size and the
 * worker's time limit are shared by the whole process, so a test that sets one puts it back to 0.
 * Limits on address space cannot be put back that way, and are set in a child process that then
 * exits.
 */
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include "HostilePdf.hpp"
#include "TempFolder.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/PdfPoppler.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include "Programs.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this; run() hands it to posix_spawn so that the child
// gets the same environment.
extern char** environ;

namespace vintor::PdfPages {

namespace pdfTests {

namespace fs = std::filesystem;
using platform::Pdf::Box;

// Colours are 0xAARRGGBB with the colour channels not multiplied by alpha, the same layout as the
// bitmaps that come back.
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

int alpha(uint32_t p) { return int(p >> 24); }

// Compares alpha and the three colours one by one, so a difference of 2 in each channel still
// passes but 3 in a single one fails. The casts to int come before the subtraction, which would
// wrap around in unsigned arithmetic.
bool near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift : {24, 16, 8, 0})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// Writing PDFs

std::string number(double v) {
    // to_chars writes the shortest digits that read back as the same double, with a point whatever
    // the locale, as PDF needs: 100.5 stays "100.5". Forty characters hold the longest such text,
    // so the error code is not looked at.
    char text[40];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, end);
}

// A PDF rectangle is two opposite corners, not a corner and a size: a trim box from (30, 20) to
// (270, 170) is 240 x 150 points.
std::string boxText(const Box& b) {
    return "[" + number(b.x0) + " " + number(b.y0) + " " + number(b.x1) + " " + number(b.y1) + "]";
}

// A filled rectangle in page coordinates.
std::string fill(double x, double y, double w, double h, uint32_t colour) {
    // PDF wants each channel from 0 to 1, so 0xFFFF0000 gives "1 0 0 rg". The alpha byte is not
    // written: the fill is opaque whatever it says. y counts up from the bottom of the page.
    auto channel = [&](int shift) { return number(double((colour >> shift) & 255) / 255); };
    return channel(16) + " " + channel(8) + " " + channel(0) + " rg " + number(x) + " " + number(y) + " " + number(w) +
           " " + number(h) + " re f\n";
}

// One page for pdfOf to write. A box or turn left unset is left out of the page's dictionary
// altogether, which is not the same as writing a default: the reader then has to fall back by
// itself.
struct PageSpec {
    Box media{0, 0, 200, 100};
    std::optional<Box> crop, bleed, trim, art;
    std::optional<int> rotate;
    std::string content;
    // Written through the Flate filter, as most files hold their pages.
    bool deflated = false;
};

std::string deflated(const std::string& plain) {
    // compressBound gives the worst case, so compress2 has room enough; it then sets size to what
    // it really wrote, and the resize below cuts the rest off. Without that cut the stream's
    // /Length would count trailing zeros.
    uLongf size = compressBound(uLong(plain.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  uLong(plain.size()), 9) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// A PDF of the pages, object by object, with a cross-reference table that
// gives every object's offset. Pages with the same content share its stream.
std::string pdfOf(const std::vector<PageSpec>& pages) {
    // Objects are numbered ahead of being written: 1 is the catalog, 2 the page tree, then the
    // streams from 3, then the pages. With two streams these are 3 and 4, and the first page is 5.
    std::vector<std::string> streams;
    std::vector<bool> packed;
    std::vector<int> streamOf;
    for (const PageSpec& page : pages) {
        // Only the stream before is compared, so a run of equal pages shares one stream while
        // contents A, B, A give three. This keeps a file of 10,000 equal pages small.
        if (streams.empty() || streams.back() != page.content || packed.back() != page.deflated) {
            streams.push_back(page.content);
            packed.push_back(page.deflated);
        }
        // The newest stream is the page's own, just added or shared. The first has streams.size()
        // 1 and so object number 3.
        streamOf.push_back(int(streams.size()) + 2);
    }
    const int firstPage = int(streams.size()) + 3;
    // The four bytes above 127 in the second line are the customary mark that a PDF holds binary
    // data.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The offset is taken before the object is appended, and the object's number is the count of
    // offsets so far. The calls must therefore come in the order the numbers were given out above,
    // or the references would point at the wrong objects.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += decimal(int64_t(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += decimal(firstPage + int64_t(i)) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + decimal(int64_t(pages.size())) + " >>");
    for (size_t i = 0; i < streams.size(); ++i) {
        // /Length has to count the bytes as stored, so the packing is done before the dictionary
        // is written.
        const std::string s = packed[i] ? deflated(streams[i]) : streams[i];
        object("<< /Length " + decimal(int64_t(s.size())) + (packed[i] ? " /Filter /FlateDecode" : "") +
               " >>\nstream\n" + s + "\nendstream");
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageSpec& p = pages[i];
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + boxText(p.media);
        if (p.crop) dict += " /CropBox " + boxText(*p.crop);
        if (p.bleed) dict += " /BleedBox " + boxText(*p.bleed);
        if (p.trim) dict += " /TrimBox " + boxText(*p.trim);
        if (p.art) dict += " /ArtBox " + boxText(*p.art);
        if (p.rotate) dict += " /Rotate " + decimal(*p.rotate);
        object(dict + " /Contents " + decimal(streamOf[i]) + " 0 R >>");
    }
    const size_t xref = out.size();
    // Entry 0 is the head of the list of free objects and belongs to every table, which is why the
    // count here and /Size below are one more than the objects written.
    out += "xref\n0 " + decimal(int64_t(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string digits = decimal(int64_t(offset));
        // A table entry is exactly 20 bytes: ten digits, then the ten characters of " 00000 n \n".
        // Readers find entry n by multiplying, so the padding and the space before the line end
        // both matter.
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + decimal(int64_t(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           decimal(int64_t(xref)) + "\n%%EOF\n";
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo calls this piece by piece while it writes, so it appends and never replaces. The
    // string passed as closure must live until the surface is finished.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A PDF made by Cairo: one page of each size, drawn in points with y down.
std::string cairoPdf(const std::vector<std::pair<double, double>>& sizes,
                     const std::function<void(cairo_t*, size_t)>& draw) {
    std::string out;
    // The surface needs a size when it is made, so sizes must not be empty.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, sizes[0].first, sizes[0].second);
    cairo_t* cr = cairo_create(surface);
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The size has to be set before anything is drawn on the page. For the first page it
        // repeats the size the surface was made with.
        cairo_pdf_surface_set_size(surface, sizes[i].first, sizes[i].second);
        draw(cr, i);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing is what writes the last objects, the table and the trailer through append, so out
    // is a whole PDF only after this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

// Files

using testfiles::Scratch;

// qpdf from PATH, or none.
std::optional<fs::path> qpdfProgram() {
    fs::path found = testfiles::onPath("qpdf");
    if (found.empty()) return std::nullopt;
    return found;
}

// Runs the program with exactly these arguments (no shell), its output
// thrown away; true when it exits with 0.
bool run(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must not change from here until the
    // program is started. The null pointer pushed after them is how the program finds the end of
    // its arguments.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, and anything but 0 means that
    // no child was made and there is nothing to wait for. The path is used as it is, without a
    // search of PATH.
    const int made = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (made != 0) return false;
    int status = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR waits again; any other
    // error gives up.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A program ended by a signal has no exit code, so it counts as failed without the code being
    // read.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Helpers

std::string errorOf(const std::function<void()>& body) {
    // Gives the words of an ImageFileError, or an empty string when body ends without one.
    // Exceptions of unrelated types pass through, so they fail the test instead of looking like a
    // sentence.
    try {
        body();
    } catch (const ImageFileError& e) {
        return e.what();
    }
    return "";
}

// Opens the pages from memory, with no file involved.
Document docOf(const std::vector<PageSpec>& pages) { return open(bytesOf(pdfOf(pages))); }

// A page wholly covered red, of w x h points, turned by rotate.
PageSpec redPage(double w, double h, std::optional<int> rotate = std::nullopt) {
    PageSpec p;
    p.media = {0, 0, w, h};
    p.rotate = rotate;
    p.content = fill(0, 0, w, h, red);
    return p;
}

// Sizes and resolutions

TEST(PdfPagesSize, CappedPpiKeepsToTheSideAndPixelLimits) {
    // The smaller of two bounds wins. For 60 inches the side gives 30,000 / 60 = 500, and 30,000 x
    // 12,000 is 360,000,000 pixels, within the total. For 100 x 100 inches the side would allow
    // 300, but the total gives the square root of 400,000,000 / 10,000, which is 200. An empty
    // page keeps the resolution asked for, with no division by zero.
    struct Case {
        double w, h, ppi, want;
    } cases[] = {
        {60, 24, 600, 500},      // 36,000 pixels wide: the side limit
        {100, 100, 300, 200},    // 900,000,000 pixels: the total limit
        {8.5, 11, 300, 300},     // within both
        {200, 1, 300, 150},      // 200 inches wide
        {0, 0, 72, 72},          // nothing to cap
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(cappedPpi(c.w, c.h, c.ppi), c.want) << c.w << " x " << c.h;
}

// Rounding comes after capping and can push a size over the limit again. In the last case the cap
// is about 115.47 ppi, which makes 23,094.8 x 17,319.9; rounding down instead gives 23,094 x
// 17,319 = 399,964,986 pixels.
TEST(PdfPagesSize, DrawnPixelsRoundToEvenWithinTheLimits) {
    struct Case {
        double w, h, ppi;
        int64_t bw, bh;
    } cases[] = {
        {8.5, 11, 300, 2550, 3300},
        {100.5, 101.5, 1, 100, 102},    // halves to the even neighbour
        {0.001, 0.001, 72, 1, 1},       // at least one pixel
        {60, 24, 500, 30'000, 12'000},
        // 14,401 x 10,800 points at 1,200 ppi: both sides round up, to
        // 23,095 x 17,320 = 400,005,400 pixels; rounded down they keep the limit.
        {14'401.0 / 72, 10'800.0 / 72, cappedPpi(14'401.0 / 72, 10'800.0 / 72, 1200), 23'094, 17'319},
    };
    for (const Case& c : cases) {
        const auto [bw, bh] = drawnPixels(c.w, c.h, c.ppi);
        EXPECT_EQ(bw, c.bw) << c.w << " x " << c.h << " at " << c.ppi;
        EXPECT_EQ(bh, c.bh) << c.w << " x " << c.h << " at " << c.ppi;
        EXPECT_LE(bw * bh, maxPixels);
    }
}

// Sizes follow the page as it is shown, after its turn. Fit scales the longer side to 144, so 612
// x 792 becomes 144 / 792 x 612 = 111.3, drawn as 111. Width 50 of a 200 x 100 page gives a height
// of 25, and width 1 a height of 0.5, which is raised to one pixel.
TEST(PdfPagesSize, PagesDrawAtTheirShownSize) {
    PageSpec letter = redPage(612, 792), wide = redPage(792, 612);
    // Page 1 lies 200 x 100 in the file and is shown 100 x 200; page 4 is a portrait page that its
    // turn of 270 lays on its side.
    Document doc = docOf({redPage(200, 100), redPage(200, 100, 90), letter, wide, redPage(612, 792, 270)});
    struct Case {
        int64_t page;
        Scale scale;
        int64_t w, h;
    } cases[] = {
        {0, Scale::ppi(72), 200, 100},   {0, Scale::ppi(144), 400, 200}, {1, Scale::ppi(72), 100, 200},
        {2, Scale::fit(144), 111, 144},  {3, Scale::fit(144), 144, 111}, {4, Scale::fit(144), 144, 111},
        {0, Scale::width(0), 1, 1},      {0, Scale::width(1), 1, 1},     {0, Scale::width(50), 50, 25},
        {2, Scale::ppi(0.0001), 1, 1},
    };
    for (const Case& c : cases) {
        Drawn d = render(doc, c.page, c.scale, -1);
        ASSERT_TRUE(d.bitmap) << "page " << c.page;
        EXPECT_EQ(d.bitmap->w, c.w) << "page " << c.page << " scale " << c.scale.value;
        EXPECT_EQ(d.bitmap->h, c.h) << "page " << c.page << " scale " << c.scale.value;
        EXPECT_TRUE(near((*d.bitmap)(d.bitmap->w / 2, d.bitmap->h / 2), red)) << "page " << c.page;
    }
    // In points and after the turn. The last page is 4, so index 5 has no size, and that is an
    // empty optional instead of an error.
    EXPECT_EQ(size(doc, 1), (Size{100, 200}));
    EXPECT_EQ(size(doc, 4), (Size{792, 612}));
    EXPECT_EQ(size(doc, 5), std::nullopt);
}

TEST(PdfPagesSize, AWidePageIsDrawnCappedAndKeepsItsInches) {
    // 200 inches wide: at 300 ppi it would be 60,000 pixels.
    Scratch s("vintor-pdf");
    // 72 points are an inch, so 14,400 x 72 points are 200 x 1 inches. The side limit of 30,000
    // pixels leaves 150 ppi.
    const fs::path file = s.file("wide.pdf", pdfOf({redPage(14'400, 72)}));
    Drawn d = render(file, 0, 300, *CancelToken::none());
    ASSERT_TRUE(d.bitmap);
    EXPECT_EQ(d.bitmap->w, 30'000);
    EXPECT_EQ(d.bitmap->h, 150);
    // The resolution really used is reported, not the 300 asked for. A caller that divides by it
    // still gets 30,000 / 150 = 200 inches; dividing by 300 would halve the page.
    EXPECT_DOUBLE_EQ(d.ppi, 150);
    EXPECT_DOUBLE_EQ(double(d.bitmap->w) / d.ppi, 200);
    EXPECT_TRUE(near((*d.bitmap)(29'999, 149), red));
    // Not capped: the resolution asked for.
    EXPECT_DOUBLE_EQ(render(file, 0, 100, *CancelToken::none()).ppi, 100);
}

TEST(PdfPagesSize, APageBeyondTheAllowanceIsRefusedBeforeItIsMade) {
    // 60 x 24 inches at 600 ppi would be drawn 30,000 x 12,000 at 500 ppi:
    // 1.44 GB, far beyond the 64 MiB a small computer allows one load.
    Scratch s("vintor-pdf");
    const fs::path file = s.file("big.pdf", pdfOf({redPage(60 * 72, 24 * 72)}));
    // The pretended size holds for the whole process, so it is taken back before anything is
    // checked. errorOf catches the refusal, and so the line that takes it back is reached.
    platform::setPhysicalMemoryForTesting(uint64_t(100) << 20);
    const std::string said = errorOf([&] { render(file, 0, 600, *CancelToken::none()); });
    platform::setPhysicalMemoryForTesting(0);
    // The index 0 is called page 1 here: the sentences count pages from 1.
    EXPECT_EQ(said, "Page 1 is too big for the memory this computer has free.");
}

TEST(PdfPagesSize, ThumbnailsBeyondTheAllowanceKeepTheirPlaces) {
    // A thumbnail takes 111 x 144 x 4 = 63,936 bytes and the allowance holds 95,904. After the
    // first, 31,968 are left, too few for the second or the third. Those stay in the list as null,
    // so pictures[i] still belongs to page i.
    Document doc = docOf({redPage(612, 792), redPage(612, 792), redPage(612, 792)});
    // Room for one 111 x 144 thumbnail and a half.
    Allowance allowance(111 * 144 * 4 * 3 / 2);
    Listing l = listing(doc, 24, 144, *CancelToken::none(), {}, allowance);
    ASSERT_EQ(l.pictures.size(), 3u);
    EXPECT_TRUE(l.pictures[0]);
    EXPECT_FALSE(l.pictures[1]);
    EXPECT_FALSE(l.pictures[2]);
}

// Turns and boxes

TEST(PdfPagesTurn, TheTableMovesTheBoxToTheOriginTurnedClockwise) {
    // The box is 200 x 100 and does not start at the origin, so a table that forgot to move it
    // would show. Turned by 90 the page is 100 wide and 200 high: the old top-left corner becomes
    // the top-right one, (100, 200), and the old bottom-left corner the top-left one, (0, 200).
    const Box b{10, 20, 210, 120};
    // Where the box's top-left corner (10, 120) and bottom-left corner (10, 20) go, y up.
    struct Case {
        int r;
        double topLeftX, topLeftY, bottomLeftX, bottomLeftY;
    } cases[] = {
        {0, 0, 100, 0, 0},
        {90, 100, 200, 0, 200},
        {180, 200, 0, 200, 100},
        {270, 0, 0, 100, 0},
    };
    for (const Case& c : cases) {
        const Vector::Affine t = turn(c.r, b);
        const auto topLeft = t.apply(10, 120), bottomLeft = t.apply(10, 20);
        EXPECT_DOUBLE_EQ(topLeft.x, c.topLeftX) << c.r;
        EXPECT_DOUBLE_EQ(topLeft.y, c.topLeftY) << c.r;
        EXPECT_DOUBLE_EQ(bottomLeft.x, c.bottomLeftX) << c.r;
        EXPECT_DOUBLE_EQ(bottomLeft.y, c.bottomLeftY) << c.r;
    }
}

TEST(PdfPagesTurn, PopplersTurnIsTheTablesAndIsAppliedOnce) {
    // A 200 x 100 page with a blue mark at its top-left corner: turned, the
    // mark goes where the table sends the corner, in a bitmap of the turned size.
    struct Case {
        int rotate;
        int64_t w, h;
        int64_t markX, markY, emptyX, emptyY;
    } cases[] = {
        {0, 200, 100, 5, 5, 194, 94},     {90, 100, 200, 94, 5, 5, 194},   {180, 200, 100, 194, 94, 5, 5},
        {270, 100, 200, 5, 194, 94, 5},   {-90, 100, 200, 5, 194, 94, 5},  {450, 100, 200, 94, 5, 5, 194},
        {45, 200, 100, 5, 5, 194, 94},
    };
    std::vector<PageSpec> pages;
    for (const Case& c : cases) {
        PageSpec p;
        p.rotate = c.rotate;
        // Ten points square, from y 90 to 100, so it touches the top edge of the 200 x 100 page.
        p.content = fill(0, 90, 10, 10, blue);
        pages.push_back(p);
    }
    Document doc = docOf(pages);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Drawn d = render(doc, int64_t(i), Scale::ppi(72), -1);
        ASSERT_TRUE(d.bitmap) << c.rotate;
        EXPECT_EQ(d.bitmap->w, c.w) << c.rotate;
        EXPECT_EQ(d.bitmap->h, c.h) << c.rotate;
        EXPECT_TRUE(near((*d.bitmap)(c.markX, c.markY), blue)) << c.rotate;
        // Exactly 0 and not just nearly: where nothing is drawn the page stays transparent and
        // gets no white paper.
        EXPECT_EQ((*d.bitmap)(c.emptyX, c.emptyY), 0u) << c.rotate;
        EXPECT_EQ(size(doc, int64_t(i)), (Size{double(c.w), double(c.h)})) << c.rotate;
    }
}

TEST(PdfPagesTurn, ABoxWithinTheCropIsDrawnAloneInEveryTurn) {
    // Media 300 x 200, crop inset by 10, trim by 30 and 20; a red mark 5
    // points inside the trim box's top-left corner (30, 170), a blue one
    // just outside it, which the trim box leaves out.
    struct Case {
        int rotate;
        double ppi;
        int64_t w, h, markX, markY;
    } cases[] = {
        {0, 72, 240, 150, 5, 5},      {90, 72, 150, 240, 145, 5},   {180, 72, 240, 150, 235, 145},
        {270, 72, 150, 240, 5, 235},  {0, 144, 480, 300, 10, 10},   {90, 144, 300, 480, 290, 10},
    };
    std::vector<PageSpec> pages;
    for (const Case& c : cases) {
        PageSpec p;
        p.media = {0, 0, 300, 200};
        p.crop = Box{10, 10, 290, 190};
        p.trim = Box{30, 20, 270, 170};
        p.rotate = c.rotate;
        // The red mark is centred on (35, 165). The blue one ends at x 30 and starts at y 170, so
        // it touches the trim box's corner from outside while lying within the crop box.
        p.content = fill(33, 163, 4, 4, red) + fill(20, 170, 10, 20, blue);
        pages.push_back(p);
    }
    Document doc = docOf(pages);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Drawn d = render(doc, int64_t(i), Scale::ppi(c.ppi), trimBox);
        ASSERT_TRUE(d.bitmap);
        EXPECT_EQ(d.bitmap->w, c.w) << c.rotate << " at " << c.ppi;
        EXPECT_EQ(d.bitmap->h, c.h) << c.rotate << " at " << c.ppi;
        EXPECT_TRUE(near((*d.bitmap)(c.markX, c.markY), red)) << c.rotate << " at " << c.ppi;
        int64_t blueCount = 0;
        // Pure red has no blue in it, so the blue channel alone tells the two marks apart.
        for (int64_t k = 0; k < d.bitmap->count(); ++k) blueCount += (d.bitmap->px[k] & 0xFF) > 128;
        EXPECT_EQ(blueCount, 0) << c.rotate << " at " << c.ppi;
        // The crop box itself shows the blue mark.
        Drawn whole = render(doc, int64_t(i), Scale::ppi(c.ppi), -1);
        ASSERT_TRUE(whole.bitmap);
        // The crop box is 280 x 180 points. The longer side is the same in every turn, so one sum
        // serves all the cases: 280 at 72 ppi, 560 at 144.
        EXPECT_EQ(std::max(whole.bitmap->w, whole.bitmap->h), int64_t(280 * c.ppi / 72));
    }
}

// A box is first cut to the crop box and then used only if enough of it is left. The bleed box,
// larger than the crop, comes out as the crop's 280 x 180; the art box is too narrow and gives way
// to the crop; so does the choice 2.
TEST(PdfPagesTurn, EachBoxIsChosenWithinTheCropOrTheCropAfterAll) {
    PageSpec p;
    p.media = {0, 0, 300, 200};
    p.crop = Box{10, 10, 290, 190};
    p.bleed = Box{0, 0, 300, 200};       // beyond the crop: cut to it
    p.trim = Box{30, 20, 270, 170};
    p.art = Box{100, 50, 100.5, 150};    // half a point wide: the crop after all
    Document doc = docOf({p});
    struct Case {
        int box;
        int64_t w, h;
    } cases[] = {{-1, 280, 180}, {bleedBox, 280, 180}, {trimBox, 240, 150}, {artBox, 280, 180}, {2, 280, 180}};
    for (const Case& c : cases) {
        Drawn d = render(doc, 0, Scale::ppi(72), c.box);
        ASSERT_TRUE(d.bitmap) << c.box;
        EXPECT_EQ(d.bitmap->w, c.w) << c.box;
        EXPECT_EQ(d.bitmap->h, c.h) << c.box;
    }
}

// Pixels

TEST(PdfPagesPixels, TransparencyStaysAndEdgesKeepTheirColour) {
    // A red rectangle 10.5 points wide on a 20 x 10 page, drawn by Cairo.
    const std::string pdf = cairoPdf({{20, 10}}, [](cairo_t* cr, size_t) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, 10.5, 10);
        cairo_fill(cr);
    });
    Drawn d = render(open(bytesOf(pdf)), 0, Scale::ppi(72), -1);
    ASSERT_TRUE(d.bitmap);
    ASSERT_EQ(d.bitmap->w, 20);
    const Bitmap32& b = *d.bitmap;
    EXPECT_TRUE(near(b(5, 5), red));
    // Column 10 is covered from 10 to 10.5, half a pixel, hence an alpha of about 128.
    EXPECT_NEAR(alpha(b(10, 5)), 128, 2);
    // The colour of the half-covered pixel is still full red. With the colour left multiplied by
    // alpha it would be about 0x80, and the edge would look dark when laid over something else.
    EXPECT_EQ(b(10, 5) & 0xFFFFFF, 0xFF0000u);
    for (int64_t x = 11; x < 20; ++x) EXPECT_EQ(b(x, 5), 0u) << x;
}

TEST(PdfPagesPixels, CairosGradientsAndTextAreDrawn) {
    const std::string pdf = cairoPdf({{100, 50}}, [](cairo_t* cr, size_t) {
        cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 100, 0);
        cairo_pattern_add_color_stop_rgb(ramp, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgb(ramp, 1, 1, 0, 0);
        cairo_set_source(cr, ramp);
        cairo_rectangle(cr, 0, 0, 100, 25);
        cairo_fill(cr);
        cairo_pattern_destroy(ramp);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 20);
        cairo_move_to(cr, 2, 46);
        cairo_show_text(cr, "MMMM");
    });
    Drawn d = render(open(bytesOf(pdf)), 0, Scale::ppi(72), -1);
    ASSERT_TRUE(d.bitmap);
    const Bitmap32& b = *d.bitmap;
    // Blue on the left turning red on the right.
    EXPECT_GT(b(2, 10) & 0xFF, 200u);
    EXPECT_GT((b(97, 10) >> 16) & 0xFF, 200u);
    // The rectangle with the gradient ends at y 25, so dark pixels from row 26 down can only come
    // from the text. Counting more than 100 of them shows that letters were drawn without relying
    // on their exact shapes.
    int64_t inked = 0;
    for (int64_t y = 26; y < 50; ++y)
        for (int64_t x = 0; x < 100; ++x) inked += alpha(b(x, y)) > 128;
    EXPECT_GT(inked, 100);
}

// Listing

TEST(PdfPagesListing, ThumbnailsOfAFewPagesWithProgress) {
    Scratch s("vintor-pdf");
    // The third page is 200 x 100 turned by 90, so it is listed as 100 x 200 and its thumbnail,
    // fitted to 144, is 72 x 144.
    const fs::path file = s.file("three.pdf", pdfOf({redPage(612, 792), redPage(792, 612), redPage(200, 100, 90)}));
    std::vector<double> said;
    Listing l = listing(file, 24, 144, *CancelToken::none(), [&](double f) { said.push_back(f); });
    EXPECT_EQ(l.total, 3);
    EXPECT_EQ(l.sizes, (std::vector<Size>{{612, 792}, {792, 612}, {100, 200}}));
    ASSERT_EQ(l.pictures.size(), 3u);
    const std::pair<int64_t, int64_t> sizes[] = {{111, 144}, {144, 111}, {72, 144}};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(l.pictures[i]) << i;
        EXPECT_EQ(l.pictures[i]->w, sizes[i].first) << i;
        EXPECT_EQ(l.pictures[i]->h, sizes[i].second) << i;
    }
    // Progress is told before each thumbnail as the share already done, so it starts at 0 and
    // never reaches 1.
    EXPECT_EQ(said, (std::vector<double>{0, 1.0 / 3, 2.0 / 3}));
    // No thumbnails asked: the sizes alone.
    Listing bare = listing(file, 0, 144, *CancelToken::none());
    EXPECT_EQ(bare.sizes.size(), 3u);
    EXPECT_TRUE(bare.pictures.empty());
}

TEST(PdfPagesListing, ManyPagesListTheFirstTwoThousand) {
    Scratch s("vintor-pdf");
    // 2,001 is one page over the limit, the smallest file that must be cut short. The total still
    // gives the true number of pages.
    for (int64_t pages : {2001, 10'000}) {
        std::vector<PageSpec> specs(size_t(pages), redPage(200, 100));
        // Two pages get sizes of their own. Index 1999 is the last one listed and must show 70 x
        // 80; if the list ran one page too far or ended in the wrong place, the size or the count
        // would be off.
        specs.back().media = {0, 0, 50, 60};
        specs[1999].media = {0, 0, 70, 80};
        const fs::path file = s.file(decimal(pages) + ".pdf", pdfOf(specs));
        Listing l = listing(file, 2, 144, *CancelToken::none());
        EXPECT_EQ(l.total, pages);
        ASSERT_EQ(l.sizes.size(), 2000u);
        EXPECT_EQ(l.sizes[1999], (Size{70, 80}));
        EXPECT_EQ(l.pictures.size(), 2u);
    }
}

// Cancellation

TEST(PdfPagesCancel, ACancelledTokenOpensNothing) {
    // The file does not exist: only opening it would say so.
    const fs::path missing = fs::path("/nonexistent-folder") / "none.pdf";
    CancelToken token;
    token.cancel();
    // The token is looked at before the path is used. Otherwise the missing file would raise an
    // ImageFileError, and the wrong type of exception fails the check.
    EXPECT_THROW(listing(missing, 24, 144, token), CancelledError);
    EXPECT_THROW(render(missing, 0, 72, token), CancelledError);
    EXPECT_THROW(sizes(docOf({redPage(10, 10)}), token), CancelledError);
}

TEST(PdfPagesCancel, AListingStopsBetweenThumbnails) {
    // Progress is told 0, then 1/3, where the token is cancelled. The third call, with 2/3, must
    // not come.
    Document doc = docOf({redPage(100, 100), redPage(100, 100), redPage(100, 100)});
    CancelToken token;
    std::vector<double> said;
    Allowance allowance;
    // Cancelled while the second thumbnail is drawn: the check after it throws.
    EXPECT_THROW(listing(doc, 24, 144, token,
                         [&](double f) {
                             said.push_back(f);
                             if (said.size() == 2) token.cancel();
                         },
                         allowance),
                 CancelledError);
    EXPECT_EQ(said, (std::vector<double>{0, 1.0 / 3}));
}

// Bad files

std::unique_ptr<SmartSource> sourceOf(const std::string& pdf, int64_t page, int64_t width, int64_t height,
                                      int64_t crop) {
    auto s = std::make_unique<SmartSource>();
    s->fileType = "PDF ";
    s->data = bytesOf(pdf);
    // Smart sources count their pages from 1, while render and size count from 0.
    s->page = page;
    s->width = width;
    s->height = height;
    s->crop = crop;
    return s;
}

TEST(PdfPagesBad, DamagedAndForeignBytesAreRefusedInWords) {
    PageSpec one = redPage(200, 100);
    const std::string good = pdfOf({one});
    std::string badXref = good;
    // The number after startxref, ten characters on from its start, is replaced by 17, which lies
    // inside the first object instead of at the table. The table and the trailer are still there
    // but no longer where the file says.
    badXref.replace(badXref.rfind("startxref\n") + 10, std::string::npos, "17\n%%EOF\n");
    // Every offset in the table wrong, the trailer kept.
    std::string garbled = good;
    // Each entry for an object in use has its ten digits swapped for ten others, so the file keeps
    // its length and startxref stays right. The free entry ends in f and is not found by this
    // search.
    for (size_t at = garbled.find(" 00000 n "); at != std::string::npos; at = garbled.find(" 00000 n ", at + 1))
        garbled.replace(at - 10, 10, "0000000003");
    const std::string noPages = pdfOf({});
    struct Case {
        const char* what;
        std::string bytes;
        // The pages poppler gives, or -1 when it gives no document.
        int64_t pages;
    } cases[] = {
        {"a bad cross-reference offset, rebuilt", badXref, 1},
        {"wrong offsets in the table, rebuilt", garbled, 1},
        {"cut before its trailer", good.substr(0, good.find("xref\n")), -1},
        {"cut after its header", good.substr(0, 20), -1},
        {"no pages", noPages, 0},
        {"empty", "", -1},
        {"not a PDF", std::string(300, 'x'), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc;
        const std::string said = errorOf([&] { doc = open(bytesOf(c.bytes)); });
        if (c.pages < 0) {
            EXPECT_EQ(said, damagedText);
            // The same bytes inside a smart object give no picture instead of an exception.
            EXPECT_EQ(smart(*sourceOf(c.bytes, 1, 10, 10, -1)), nullptr);
            continue;
        }
        ASSERT_EQ(said, "");
        EXPECT_EQ(doc->pages(), c.pages);
        Allowance allowance;
        Listing l = listing(doc, 24, 64, *CancelToken::none(), {}, allowance);
        // A file without pages is a valid document: it opens, and its listing is empty.
        EXPECT_EQ(l.sizes.size(), size_t(c.pages));
        if (c.pages > 0) {
            ASSERT_TRUE(l.pictures.at(0));
            EXPECT_TRUE(near((*l.pictures[0])(10, 10), red));
        }
    }
}

TEST(PdfPagesBad, MissingPagesCannotBeDrawn) {
    Scratch s("vintor-pdf");
    const fs::path file = s.file("three.pdf", pdfOf({redPage(10, 10), redPage(10, 10), redPage(10, 10)}));
    Document doc = open(file);
    // One before the first page, one past the last, one further on, and 2 to the power 40, whose
    // low 32 bits are 0: narrowed to 32 bits it would wrongly draw page 0. Drawing from an open
    // document answers with an empty bitmap; only drawing from a file, below, turns that into a
    // sentence.
    for (int64_t index : {int64_t(-1), int64_t(3), int64_t(5), int64_t(1) << 40}) EXPECT_FALSE(render(doc, index, Scale::ppi(72), -1).bitmap);
    EXPECT_EQ(errorOf([&] { render(file, 5, 72, *CancelToken::none()); }), "Page 6 could not be drawn.");
    // A page without area.
    PageSpec flat = redPage(10, 10);
    // The width is 0, so there is nothing to draw although the page exists.
    flat.media = {0, 0, 0, 100};
    EXPECT_FALSE(render(docOf({flat}), 0, Scale::ppi(72), -1).bitmap);
}

TEST(PdfPagesBad, FilesAreRefusedBeforeTheyAreRead) {
    Scratch s("vintor-pdf");
    EXPECT_EQ(errorOf([&] { open(s.dir / "missing.pdf"); }), damagedText);
    EXPECT_EQ(errorOf([&] { open(s.dir); }), s.dir.filename().string() + " is a folder, not a file.");
    // 2 GiB, sparse: refused from its size alone, at once.
    const fs::path huge = s.file("huge.pdf", "%PDF-1.4\n");
    // truncate lengthens the file without writing to it. The 1 is made an off_t before the shift,
    // because 1 << 31 does not fit an int.
    ASSERT_EQ(::truncate(huge.c_str(), off_t(1) << 31), 0);
    // errorOf would keep only the words, and the kind is checked here too.
    try {
        open(huge);
        ADD_FAILURE() << "a 2 GiB file opened";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.kind, ImageFileError::Case::tooBig);
        EXPECT_EQ(std::string(e.what()), "The PDF is too big to open (2147483648 bytes).");
    }
}

TEST(PdfPagesBad, PasswordsGiveTheProtectedSentence) {
    const std::optional<fs::path> qpdf = qpdfProgram();
    if (!qpdf) GTEST_SKIP() << "qpdf is not installed";
    Scratch s("vintor-pdf");
    const fs::path plain = s.file("plain.pdf", pdfOf({redPage(200, 100)}));
    const fs::path ownerOnly = s.dir / "owner.pdf", user = s.dir / "user.pdf";
    // qpdf takes the user password, then the owner password, then the key length. A file with only
    // an owner password opens for anyone, so it must draw as usual; the second needs its user
    // password and must be refused.
    ASSERT_TRUE(run(*qpdf, {"--encrypt", "", "owner-secret", "256", "--", plain.string(), ownerOnly.string()}));
    ASSERT_TRUE(run(*qpdf, {"--encrypt", "user-secret", "owner-secret", "256", "--", plain.string(), user.string()}));
    // The empty user password opens the first.
    Drawn d = render(ownerOnly, 0, 72, *CancelToken::none());
    ASSERT_TRUE(d.bitmap);
    EXPECT_TRUE(near((*d.bitmap)(100, 50), red));
    const std::string said = errorOf([&] { open(user); });
    EXPECT_EQ(said, protectedText());
    EXPECT_NE(said.find(VintorFile::appName), std::string::npos);
    EXPECT_EQ(errorOf([&] { listing(user, 24, 144, *CancelToken::none()); }), protectedText());
    SmartSource source;
    // The locked file as a smart object: no sentence is raised, there is just no picture.
    source.data = bytesOf(testfiles::readText(user));
    source.fileType = "PDF ";
    EXPECT_EQ(smart(source), nullptr);
}

// Smart objects

TEST(PdfPagesSmart, SourcesDrawTheirPageOrTheFirst) {
    PageSpec blueTall;
    blueTall.media = {0, 0, 50, 100};
    blueTall.content = fill(0, 0, 50, 100, blue);
    // The pages differ in colour and shape, so the result shows which one was drawn: page 1 is red
    // and 100 x 50, page 2 blue and 50 x 100.
    const std::string two = pdfOf({redPage(100, 50), blueTall});
    PageSpec flat = redPage(10, 10);
    flat.media = {0, 0, 0, 100};
    const std::string flatFirst = pdfOf({flat});
    struct Case {
        const char* what;
        std::string pdf;
        int64_t page, width, height;
        // The picture's size and middle colour; 0 x 0 for none.
        int64_t w, h;
        uint32_t colour;
    } cases[] = {
        {"its own page", two, 2, 20, 40, 20, 40, blue},
        {"a page now missing: the first at its width", two, 4, 20, 10, 20, 10, red},
        {"no size: at 72 ppi", two, 2, 0, 0, 50, 100, blue},
        {"resized to the source's size", two, 1, 30, 30, 30, 30, red},
        {"page 1 cannot be drawn", flatFirst, 1, 20, 20, 0, 0, 0},
        {"nor the first after a missing one", flatFirst, 3, 20, 20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Bitmap32> b = smart(*sourceOf(c.pdf, c.page, c.width, c.height, -1));
        if (c.w == 0) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_TRUE(b);
        EXPECT_EQ(b->w, c.w);
        EXPECT_EQ(b->h, c.h);
        EXPECT_TRUE(near((*b)(b->w / 2, b->h / 2), c.colour));
    }
}

TEST(PdfPagesSmart, CropZeroKeepsTheDrawnContentOnly) {
    // A 100 x 100 page with a 20 x 20 square in its middle, red left and blue right.
    PageSpec p;
    p.media = {0, 0, 100, 100};
    // The square runs from 40 to 60 each way, its red half from 40 to 50. Cropped, it alone fills
    // the 40 x 40 picture, so the corners are coloured.
    p.content = fill(40, 40, 10, 20, red) + fill(50, 40, 10, 20, blue);
    const std::string pdf = pdfOf({p});
    std::shared_ptr<Bitmap32> cropped = smart(*sourceOf(pdf, 1, 40, 40, 0));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->w, 40);
    EXPECT_EQ(cropped->h, 40);
    EXPECT_TRUE(near((*cropped)(1, 1), red, 8));
    EXPECT_TRUE(near((*cropped)(38, 38), blue, 8));
    // Any other crop value keeps the margin.
    std::shared_ptr<Bitmap32> whole = smart(*sourceOf(pdf, 1, 40, 40, -1));
    ASSERT_TRUE(whole);
    // Uncropped, the page shrinks to 40 x 40 and the square covers only 16 to 24. Pixel (1, 1)
    // lies in the empty margin and (17, 20) in the red half.
    EXPECT_EQ((*whole)(1, 1), 0u);
    EXPECT_TRUE(near((*whole)(17, 20), red));
}

TEST(PdfPagesSmart, AHugeSourceSizeIsRefusedNotAllocated) {
    const std::string pdf = pdfOf({redPage(100, 50)});
    // 300,000 x 300,000 pixels of 4 bytes would be 360 GB.
    EXPECT_EQ(smart(*sourceOf(pdf, 1, 300'000, 300'000, -1)), nullptr);
}

TEST(PdfPagesSmart, TheSmartObjectDecoderDrawsPdfSources) {
    // Goes through the general decoder for smart objects, which has to recognise the PDF source
    // and pass it on to the same drawing.
    std::shared_ptr<Bitmap32> b = SmartObjects::decode(*sourceOf(pdfOf({redPage(100, 50)}), 1, 40, 20, -1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->w, 40);
    EXPECT_TRUE(near((*b)(20, 10), red));
}

// Threads

TEST(PdfPagesThreads, WorkersDrawWhatOneThreadDraws) {
    const std::string pdf = cairoPdf({{200, 100}, {100, 200}, {150, 150}}, [](cairo_t* cr, size_t page) {
        cairo_set_source_rgba(cr, 0.2 * double(page), 0.5, 1, 0.7);
        cairo_arc(cr, 50, 50, 40, 0, 6.3);
        cairo_fill(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 18);
        cairo_move_to(cr, 5, 90);
        cairo_show_text(cr, "Page");
    });
    Scratch s("vintor-pdf");
    const fs::path file = s.file("pages.pdf", pdf);
    // Drawn with no other thread at work, as the measure for the rest.
    Listing alone = listing(file, 3, 144, *CancelToken::none());
    // The list has its full length before a thread starts, so each one writes to an element of its
    // own and no lock is needed. The results are read only after all threads have been joined.
    std::vector<Listing> got(6);
    std::vector<std::thread> workers;
    for (Listing& l : got) workers.emplace_back([&] { l = listing(file, 3, 144, *CancelToken::none()); });
    for (std::thread& w : workers) w.join();
    for (const Listing& l : got) {
        ASSERT_EQ(l.pictures.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(l.pictures[i] && alone.pictures[i]);
            // Equal to the last bit, with no tolerance: drawing at the same time must not change a
            // single pixel.
            EXPECT_EQ(l.pictures[i]->pixels(), alone.pictures[i]->pixels()) << i;
        }
    }
}

// The PDF worker

// A PDF of these objects, numbered from 1, the first its catalog.
std::string pdfOfObjects(const std::vector<std::string>& bodies) {
    // Unlike pdfOf, the caller writes the references between objects, so a page tree can be made
    // to point wherever a test likes. Offsets and table are correct even so.
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const std::string& body : bodies) {
        offsets.push_back(out.size());
        out += decimal(int64_t(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + decimal(int64_t(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string digits = decimal(int64_t(offset));
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    return out + "trailer\n<< /Size " + decimal(int64_t(offsets.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           decimal(int64_t(xref)) + "\n%%EOF\n";
}

std::string repeated(const std::string& op, int64_t times) {
    std::string out;
    // Five million times the 17 bytes of the fill operator are 85 MB; reserving them at once
    // avoids growing and copying the string on the way.
    out.reserve(op.size() * size_t(times));
    for (int64_t i = 0; i < times; ++i) out += op;
    return out;
}

// A page of 200 x 100 points, its content compressed.
std::string packedPage(const std::string& content) {
    // Borrows only the page's size from redPage; its red content is replaced.
    PageSpec page = redPage(200, 100);
    page.content = content;
    page.deflated = true;
    return pdfOf({page});
}

// The most memory this process has held, in bytes.
int64_t peakBytes() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    // Linux counts ru_maxrss in KiB. It is a high-water mark that never falls, so the difference
    // of two readings shows only growth beyond the earlier peak, and RUSAGE_SELF leaves child
    // processes out.
    return int64_t(used.ru_maxrss) * 1024;
}

// No worker left running or unreaped, once the editor has reaped the ones it
// killed (on a thread of their own: a few milliseconds). Looked at without
// reaping any.
bool noChildren() {
    // Up to 500 looks 10 ms apart, some five seconds in all, before a child still there counts as
    // left behind.
    for (int look = 0; look < 500; ++look) {
        siginfo_t info{};
        // ECHILD means that this process has no children at all. A child that still runs, or has
        // ended but was not reaped, makes the call return 0 and the loop look again. WNOWAIT
        // leaves an ended child for its real owner to reap.
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Sets the pretended memory size for as long as it lives. A failed ASSERT returns from the test at
// once, and the destructor still takes the size back.
struct PinnedMemory {
    explicit PinnedMemory(uint64_t bytes) { platform::setPhysicalMemoryForTesting(bytes); }
    ~PinnedMemory() { platform::setPhysicalMemoryForTesting(0); }
};

TEST(PdfPagesWorker, HostileDamagedAndValidFilesGoThroughTheSameCall) {
    // A 1 GiB computer: one load may take 512 MiB, and so may the worker.
    const PinnedMemory pinned(uint64_t(1) << 30);
    const std::string deep = testfiles::deepSavesPdf();
    // The file itself is small, so the memory it is refused for must come from drawing it and not
    // from its size.
    ASSERT_LT(deep.size(), 100'000u);
    // Object 3 is a node of the page tree whose only child is object 2, its own parent. The tree
    // claims one page but goes round in a circle.
    const std::string loop = pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
    const std::string valid = cairoPdf({{200, 100}}, [](cairo_t* cr, size_t) {
        cairo_set_source_rgba(cr, 0.1, 0.6, 1, 0.6);
        cairo_arc(cr, 60, 50, 40, 0, 6.3);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 18);
        cairo_move_to(cr, 100, 60);
        cairo_show_text(cr, "Valid");
    });
    const std::string cut = valid.substr(0, valid.size() / 2);
    const std::string tooDeep = "deep.pdf cannot be read: this page needs more memory than the editor allows.";
    // What listing the pages (File > Open, Import PDF) and drawing the first say.
    struct Case {
        const char* name;
        std::string bytes;
        std::string listed, drawn;
    } cases[] = {
        {"deep.pdf", deep, tooDeep, tooDeep},
        // poppler counts the page the tree claims, and finds none.
        {"loop.pdf", loop, "", "Page 1 could not be drawn."},
        {"cut.pdf", cut, damagedText, damagedText},
        {"valid.pdf", valid, "", ""},
    };
    Scratch s("vintor-pdf");
    // Read before the first case, so that growth during the cases can be told from what earlier
    // tests used.
    const int64_t before = peakBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = s.file(c.name, c.bytes);
        Listing listed;
        // If listing throws, listed keeps its empty start value, which is why the expected error
        // is looked at before its contents are.
        EXPECT_EQ(errorOf([&] { listed = listing(file, 24, 144, *CancelToken::none()); }), c.listed);
        Drawn drawn;
        EXPECT_EQ(errorOf([&] { drawn = render(file, 0, 72, *CancelToken::none()); }), c.drawn);
        // Checked after failures as well as successes: a refused file must not leave its process
        // behind either.
        EXPECT_TRUE(noChildren());
        if (!c.listed.empty()) continue;
        EXPECT_EQ(listed.total, 1);
        ASSERT_EQ(listed.pictures.size(), 1u);
        // A thumbnail is there exactly when the page can be drawn. The file whose tree goes round
        // lists one page with a null picture.
        EXPECT_EQ(bool(listed.pictures[0]), c.drawn.empty());
        if (!c.drawn.empty()) continue;
        // The page as poppler drew it in this process before it had a worker.
        ASSERT_TRUE(drawn.bitmap);
        // The page is 200 x 100 points, so at 72 ppi it has as many pixels as points and the two
        // drawings can be compared one to one.
        Bitmap32 here(200, 100);
        Document::element_type::Opened how;
        const std::vector<uint8_t> bytes = bytesOf(c.bytes);
        const std::unique_ptr<platform::Pdf::Poppler> local = platform::Pdf::Poppler::open(bytes, how);
        ASSERT_TRUE(local);
        ASSERT_EQ(local->draw(0, here.px, 200, 100, 200 * 4, 1, 1, 0, 0), platform::Pdf::Poppler::Drawn::ok);
        // Poppler's own drawing has its colours multiplied by alpha, while render gives them
        // unmultiplied; without this step the half-transparent circle would differ.
        Vector::unpremultiply(here);
        EXPECT_EQ(drawn.bitmap->pixels(), here.pixels());
    }
    // What the worker held never counted in this process.
    EXPECT_LT(peakBytes() - before, int64_t(64) << 20);
}

// Holds this process's address space, soft and hard, to what it holds now and
// room bytes more; false when it cannot.
bool holdAddressSpace(rlim_t room) {
    // The first number in statm is the size of the address space in pages. The limit is this size
    // plus room, since a fixed figure could lie below what the process already holds.
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    const rlim_t held = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + room;
    // With the hard limit lowered too, an ordinary process cannot raise it again. This therefore
    // belongs in a child that exits, as in the death tests below.
    const rlimit limit{held, held};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// 0 when the file, opened with this process's address space held to 256 MiB
// more than it holds, gives the not-enough-memory sentence.
int openedHeldClose(const fs::path& file) {
    // 2 says that the limit could not be set and 1 that the outcome was another one, so a failed
    // test shows from the exit code which step went wrong.
    if (!holdAddressSpace(rlim_t(256) << 20)) return 2;
    const std::string said = errorOf([&] { open(file); });
    return said == file.filename().string() + " cannot be read: there is not enough memory to open it." ? 0 : 1;
}

// The editor's own allocation for a file's bytes fails.
TEST(PdfPagesWorker, AnAllocationOfTheEditorsOwnThatFailsIsASentence) {
#ifdef VINTOR_SANITIZED
    GTEST_SKIP() << "the sanitizers cannot run under a limit on address space";
#endif
    Scratch s("vintor-pdf");
    // 1 GiB, sparse: it costs no disk.
    const fs::path big = s.file("big.pdf", "%PDF-1.4\n");
    // 1 GiB lies below the 2 GiB refused from its size alone, but above the 256 MiB of room left,
    // so the attempt to hold the bytes is what fails.
    ASSERT_EQ(::truncate(big.c_str(), off_t(1) << 30), 0);
    // In this style the child starts the test program afresh and runs this test up to the check,
    // instead of going on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, so the limit ends with it. _Exit runs no destructors, which is
    // why the scratch folder is removed by hand before it.
    EXPECT_EXIT(
        {
            const int status = openedHeldClose(big);
            s.remove();
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

// 0 when a page draws with this process's hard limit on address space far
// below what the worker wishes for, as a desktop session or a container may set.
int drawnUnderAHardLimit(const fs::path& file) {
    if (!holdAddressSpace(rlim_t(1) << 30)) return 2;
    const std::string said = errorOf([&] { render(file, 0, 72, *CancelToken::none()); });
    if (!said.empty()) {
        // GoogleTest shows what the child wrote to stderr when the check fails, so the sentence is
        // not lost with the child.
        std::fprintf(stderr, "%s\n", said.c_str());
        return 1;
    }
    return 0;
}

TEST(PdfPagesWorker, ALowerHardLimitOnAddressSpaceIsTakenNotReadAsDamage) {
#ifdef VINTOR_SANITIZED
    GTEST_SKIP() << "the sanitizers cannot run under a limit on address space";
#endif
    Scratch s("vintor-pdf");
    // A plain coloured page that needs little memory: if it fails to draw, the limit is the cause
    // and not the page.
    const fs::path file = s.file("plain.pdf", cairoPdf({{200, 100}}, [](cairo_t* cr, size_t) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_paint(cr);
    }));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int status = drawnUnderAHardLimit(file);
            s.remove();
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PdfPagesWorker, APageThatTakesTooLongEndsItsWorker) {
    // Five million fills: minutes of drawing in little memory.
    Scratch s("vintor-pdf");
    const fs::path file = s.file("busy.pdf", packedPage(repeated("0 0 200 100 re f\n", 5'000'000)));
    // The limit is shared by the whole process, so 0 puts the usual one back as soon as the
    // listing has failed and before the checks.
    setWorkerSecondsForTesting(1);
    const std::string said = errorOf([&] { listing(file, 1, 144, *CancelToken::none()); });
    setWorkerSecondsForTesting(0);
    EXPECT_EQ(said, "busy.pdf cannot be read: this page takes longer to draw than the editor allows.");
    EXPECT_TRUE(noChildren());
}

// The time limit is left alone here, so the end can only come from the token, and it comes as
// CancelledError instead of a sentence about the file.
TEST(PdfPagesWorker, AStopEndsTheDrawingAtOnce) {
    Scratch s("vintor-pdf");
    const fs::path file = s.file("busy.pdf", packedPage(repeated("0 0 200 100 re f\n", 5'000'000)));
    CancelToken token;
    // Stopped as the only thumbnail starts: no check of the token follows it
    // but the worker's own.
    EXPECT_THROW(listing(file, 1, 144, token, [&](double) { token.cancel(); }), CancelledError);
    EXPECT_TRUE(noChildren());
}

// Fuzz seeds

// The stored fuzz seed Tests/Fuzz/seeds/PdfPages/<name>; with
// VINTOR_WRITE_FUZZ_SEEDS=1 in the environment, built is written there first,
// so a change of the makers rewrites the seeds (an empty one is not written).
std::string fuzzSeed(const std::string& name, const std::string& built) {
    const fs::path folder = testfiles::sourceFolder() / "Tests" / "Fuzz" / "seeds" / "PdfPages";
    // The new seed is written before the read below, and the temporary stream closes at the end of
    // its statement, so the read gets the whole file.
    if (std::getenv("VINTOR_WRITE_FUZZ_SEEDS") && !built.empty()) {
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary).write(built.data(), std::streamsize(built.size()));
    }
    return testfiles::readText(folder / name);
}

// Made with fixed dates, so the same each time.
std::string cairoDrawing() {
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out, 120, 90);
    // Cairo would otherwise put in the time of the run, and the bytes would differ from the stored
    // seed each time.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, "2024-01-01T00:00:00Z");
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* ramp = cairo_pattern_create_radial(60, 45, 5, 60, 45, 50);
    cairo_pattern_add_color_stop_rgba(ramp, 0, 1, 0.8, 0, 1);
    cairo_pattern_add_color_stop_rgba(ramp, 1, 0, 0.2, 1, 0.3);
    cairo_set_source(cr, ramp);
    cairo_arc(cr, 60, 45, 40, 0, 6.3);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 10, 80);
    cairo_show_text(cr, "Seed");
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

TEST(PdfPagesSeeds, TheFuzzSeedsAreThePdfsTheTestsMake) {
    // This page uses all four optional boxes and a turn at once; the second adds a negative turn
    // and an edge that ends in the middle of a pixel.
    PageSpec turned;
    turned.media = {0, 0, 300, 200};
    turned.crop = Box{10, 10, 290, 190};
    turned.bleed = Box{5, 5, 295, 195};
    turned.trim = Box{30, 20, 270, 170};
    turned.art = Box{40, 30, 260, 160};
    turned.rotate = 90;
    turned.content = fill(33, 163, 4, 4, red) + fill(20, 170, 10, 20, blue);
    PageSpec edge;
    edge.media = {0, 0, 20, 10};
    edge.rotate = -90;
    edge.content = fill(0, 0, 10.5, 10, red);
    const std::string plain = pdfOf({turned, edge});
    struct Seed {
        std::string name, built;
    };
    std::vector<Seed> seeds = {{"boxes-turned.pdf", plain}, {"cairo-drawing.pdf", cairoDrawing()}};
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string stored = fuzzSeed(seed.name, seed.built);
        // Byte for byte, so a change to pdfOf, fill, number or cairoDrawing that alters their
        // output fails here until the seeds are written again.
        EXPECT_EQ(stored, seed.built);
        Allowance allowance;
        Listing l = listing(open(bytesOf(stored)), 1, 64, *CancelToken::none(), {}, allowance);
        ASSERT_EQ(l.pictures.size(), 1u);
        EXPECT_TRUE(l.pictures[0]);
    }
    // A file that needs a password: qpdf's keys are random, so the stored
    // one is only remade on request (with qpdf at hand) and checked as it is.
    Scratch s("vintor-pdf");
    const std::optional<fs::path> qpdf = qpdfProgram();
    const fs::path in = s.file("plain.pdf", plain), out = s.dir / "locked.pdf";
    // Stays empty unless a rewrite is asked for and qpdf succeeds. fuzzSeed does not write an
    // empty one, so the stored file then remains and is what gets checked.
    std::string locked;
    if (std::getenv("VINTOR_WRITE_FUZZ_SEEDS") && qpdf &&
        run(*qpdf, {"--encrypt", "seed", "owner", "256", "--", in.string(), out.string()}))
        locked = testfiles::readText(out);
    const std::string stored = fuzzSeed("protected.pdf", locked);
    EXPECT_EQ(errorOf([&] { open(bytesOf(stored)); }), protectedText());
}

} // namespace pdfTests

} // namespace vintor::PdfPages
