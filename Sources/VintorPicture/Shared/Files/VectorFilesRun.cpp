/*
 * Carries SVG and PDF files from a path to a picture or a smart-object source, and checks and
 * words the numbers their dialogs deal with. For a placed file, source reads the bytes, measures
 * the drawing and fits it to the canvas; draw then renders that source and corrects its size to
 * what was drawn. For an imported page, picture wraps a finished bitmap in a new document. Typed
 * text passes through wholeNumber or readPpi, and svgProblem judges the chosen sides. Failures to
 * read or draw are thrown as sentences, while bad typed input comes back as a value.
 */
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace vintor::VectorFiles {

namespace fs = std::filesystem;

namespace {

// The result is a view into the caller's text, so that text must outlive it. The blanks are listed
// by hand, which keeps the locale out of it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string digits(int64_t n) { return std::to_string(n); }

} // namespace

const std::set<std::string>& kinds() {
    static const std::set<std::string> set = {"pdf", "svg"};
    return set;
}

std::string kindOf(const fs::path& file) {
    const std::string ext = file.extension().string();
    // Covers a name without an extension and one that ends in a lone dot. A hidden file called
    // ".svg" has no extension either, so it is not handled.
    if (ext.size() < 2) return {};
    const std::string bare = asciiLower(std::string_view(ext).substr(1));
    return kinds().count(bare) ? bare : std::string();
}

bool handles(const fs::path& file) { return !kindOf(file).empty(); }

std::string stem(const std::string& fileName) { return fs::path(fileName).stem().string(); }

// The sentence must bring its own leading space, as nothing is put between it and the closing
// quote.
std::string aboutFile(const std::string& fileName, const std::string& sentence) {
    return "\u201C" + fileName + "\u201D" + sentence;
}

const Problem& svgTooBig() {
    static const Problem problem{"That size is too big to draw.", "At most 250 million pixels in all: make it smaller."};
    return problem;
}

const std::vector<std::string>& svgLabels() {
    static const std::vector<std::string> labels = {"Width", "Height"};
    return labels;
}

std::optional<Problem> svgProblem(std::optional<int64_t> w, std::optional<int64_t> h) {
    // A missing number counts as out of range, so svgProblem takes the results of wholeNumber as
    // they are.
    const auto inRange = [](std::optional<int64_t> v) { return v && *v >= 1 && *v <= svgMaxSide; };
    if (!inRange(w) || !inRange(h)) return Problem{"", "Width and height must be whole numbers from 1 to 16,000."};
    // Both sides are known to be at most 16,000 here, so the product cannot overflow. 16,000 ×
    // 15,625 is exactly the limit and passes; 16,000 × 16,000 makes 256 million and is refused.
    if (*w * *h <= svgMaxPixels) return std::nullopt;
    return svgTooBig();
}

std::optional<int64_t> wholeNumber(std::string_view text) {
    text = trimmed(text);
    // from_chars takes a minus but not a plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this, "+-5" would lose its plus and read as -5.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12px" and "1.5" stop early and give none, and a value
    // beyond 64 bits sets the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::pair<int64_t, int64_t> svgStart(double w, double h) {
    const auto side = [](double v) {
        // Positive infinity starts at the largest side; NaN and negative infinity start at 1.
        if (!std::isfinite(v)) return v > 0 ? svgMaxSide : int64_t(1);
        // The inner clamp keeps the value within what a 64-bit integer holds before it is rounded.
        // As each side is limited alone, 20,000 × 10,000 starts as 16,000 × 10,000 and loses its
        // proportions.
        return std::clamp(roundInt(std::clamp(v, -1e15, 1e15)), int64_t(1), svgMaxSide);
    };
    return {side(w), side(h)};
}

const ParamSpec& resolution() {
    static const ParamSpec spec = ParamSpec::make("Resolution", 36, 1200, 300, 0, "ppi");
    return spec;
}

double startPpi() {
    const double stored = Prefs::get("pdf.ppi", 300);
    // Tested before the clamp, which would let a NaN through.
    if (!std::isfinite(stored)) return 300;
    return std::clamp(stored, resolution().min, resolution().max);
}

double readPpi(const std::string& text, double current) {
    std::string clean(trimmed(text));
    // from_chars reads only a point, whatever the locale, so "299,6" becomes 299.6 and is then
    // rounded to 300.
    std::replace(clean.begin(), clean.end(), ',', '.');
    double value = current;
    if (!clean.empty()) {
        double read = 0;
        const auto [end, error] = std::from_chars(clean.data(), clean.data() + clean.size(), read);
        // Text with anything left over, such as "300 ppi", is ignored as a whole and current
        // stays.
        if (error == std::errc() && end == clean.data() + clean.size() && std::isfinite(read)) value = read;
    }
    // Reached with a non-finite value only when current itself was one.
    if (!std::isfinite(value)) value = resolution().defaultValue;
    return std::clamp(std::round(value), resolution().min, resolution().max);
}

std::string inches(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", x);
    std::string s(text);
    // The C locale is never changed here, but a comma is mended all the same.
    std::replace(s.begin(), s.end(), ',', '.');
    // Zeros are dropped only behind a point: "8.50" becomes "8.5" and "11.00" becomes "11".
    // Without the test, a text such as "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::string count(int64_t n) {
    const std::string plain = std::to_string(n);
    const size_t sign = n < 0 ? 1 : 0;
    std::string out = plain.substr(0, sign);
    for (size_t i = sign; i < plain.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before the
        // 2 and one before the 5. Comparing with sign keeps a comma from the very front, also
        // after a minus: "-123,456".
        if (i > sign && (plain.size() - i) % 3 == 0) out += ',';
        out += plain[i];
    }
    return out;
}

std::string pageInfo(const PdfPages::Listing& listing, const std::vector<int>& pages, double ppi) {
    if (listing.sizes.empty()) return {};
    const int64_t first = pages.empty() ? 0 : pages.front();
    // Page numbers count from 0 here and from 1 in the text. With no page chosen the first is
    // described, and an index outside the listing is moved to its nearest end.
    const int64_t i = std::clamp<int64_t>(first, 0, int64_t(listing.sizes.size()) - 1);
    // PDF sizes are in points, 72 to the inch: 612 × 792 reads as 8.5 × 11 in, and at 300 ppi as
    // 2550 × 3300 px.
    const double w = listing.sizes[size_t(i)].w / 72, h = listing.sizes[size_t(i)].h / 72;
    const double c = PdfPages::cappedPpi(w, h, ppi);
    std::string text = "Page " + digits(i + 1) + ": " + inches(w) + " \u00D7 " + inches(h) + " in, " +
                       digits(roundInt(w * c)) + " \u00D7 " + digits(roundInt(h * c)) + " px";
    // The half keeps the note away when the cap differs from the chosen ppi by no more than
    // rounding.
    if (c < ppi - 0.5) text += " (at " + digits(int64_t(std::round(c))) + " ppi: the most it can be)";
    if (pages.size() > 1)
        text += "\n" + digits(int64_t(pages.size())) + " pages chosen: each opens as a picture of its own.";
    return text;
}

std::optional<std::string> listedNote(const PdfPages::Listing& listing) {
    const int64_t listed = int64_t(listing.sizes.size());
    // Equal counts mean that every page is listed, so there is nothing to say.
    if (listed >= listing.total) return std::nullopt;
    return "This PDF has " + count(listing.total) + " pages: the first " + count(listed) + " are listed.";
}

std::shared_ptr<Document> picture(const Bitmap32& bitmap, const std::string& name, double dpi) {
    auto doc = std::make_shared<Document>(bitmap.w, bitmap.h, dpi);
    doc->name = name;
    auto layer = std::make_shared<RasterLayer>();
    // The id is taken from the document, which therefore has to exist before its layer.
    layer->id = doc->newId();
    layer->name = "Layer 1";
    layer->pixels->writeRect(0, 0, bitmap);
    doc->add(layer);
    doc->active = layer;
    doc->history().reset("Open");
    // Made here, never saved: it counts as changed from the start.
    doc->history().saved = nullptr;
    return doc;
}

std::vector<uint8_t> readFile(const fs::path& file) {
    // A pipe is never opened: reading one would wait for a writer.
    if (auto sentence = ImageFiles::notAFile(file)) throw std::runtime_error(*sentence);
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error) throw std::runtime_error("The file could not be read: " + error.message() + ".");
    // Checked before the buffer is made, so a huge file costs no memory.
    if (size > uintmax_t(ImageFiles::maxFileBytes)) throw std::runtime_error("The file is too large.");
    std::vector<uint8_t> bytes(size);
    std::ifstream in(file, std::ios::binary);
    // A file that shrank since it was measured gives a short read, which fails here; an empty file
    // gives no bytes and no error.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        throw std::runtime_error("The file could not be read.");
    return bytes;
}

std::shared_ptr<SmartSource> source(const fs::path& file, int64_t width, int64_t height, double dpi) {
    std::vector<uint8_t> data = readFile(file);
    double w = 0, h = 0;
    std::string type;
    if (kindOf(file) == "svg") {
        SvgReader::RenderOptions options;
        options.name = file.filename().string();
        std::tie(w, h) =
            SvgReader::measure(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options);
        // draw compares fileType with these exact four characters, the trailing space included, so
        // both places must agree.
        type = "SVG ";
    } else {
        const PdfPages::Document pdf = PdfPages::open(data, file.filename().string());
        // Only the first page is measured for a placed PDF.
        const std::optional<PdfPages::Size> page = PdfPages::size(pdf, 0);
        if (!page) throw std::runtime_error("The PDF has no pages.");
        w = page->w * dpi / 72;
        h = page->h * dpi / 72;
        type = "PDF ";
    }
    const double W = double(width), H = double(height);
    // The smaller ratio fits both sides: a 100 × 50 drawing on an 800 × 600 canvas gets 8, not 12,
    // and becomes 800 × 400. Small drawings are enlarged as well as large ones reduced.
    const double s = std::min(W / w, H / h);
    if (w > W || h > H || s > 1) {
        w *= s;
        h *= s;
    }
    const auto side = [](double v) {
        // A drawing of size 0 × 0 makes s infinite and its sides NaN, which end as 1 here. The
        // upper bound keeps the rounding within 64 bits.
        return std::isfinite(v) ? std::max<int64_t>(roundInt(std::min(v, 4e15)), 1) : int64_t(1);
    };
    auto made = std::make_shared<SmartSource>();
    made->fileName = file.filename().string();
    made->fileType = type;
    // Moved only now, because measuring the SVG or opening the PDF above reads the same bytes.
    made->data = std::move(data);
    made->width = side(w);
    made->height = side(h);
    return made;
}

void draw(SmartSource& source, const CancelToken& cancel) {
    if (source.fileType == "SVG ") {
        // The renderer says itself why a size cannot be drawn, and stops at the token.
        SvgReader::RenderOptions options;
        options.cancel = &cancel;
        if (!source.fileName.empty()) options.name = source.fileName;
        // The result is not kept: the call is made for the reason it throws when the size or the
        // file cannot be drawn. The picture itself comes from pictureNow below.
        SvgReader::render(std::string_view(reinterpret_cast<const char*>(source.data.data()), source.data.size()),
                          source.width, source.height, options);
        cancel.check();
    }
    // Decoded here, off the main thread, so the layer finds it ready.
    const std::shared_ptr<Bitmap32> drawn = source.pictureNow();
    if (!drawn) {
        // A PDF's reader says why, when it knows (a page beyond the memory allowed, say).
        if (source.fileType == "PDF ") PdfPages::smartPicture(source);
        // Reached for a PDF only when smartPicture threw nothing more exact.
        throw std::runtime_error("It could not be drawn, or the file is damaged.");
    }
    // Set last, so a source whose drawing failed keeps the size it came with.
    source.width = drawn->w;
    source.height = drawn->h;
}

} // namespace vintor::VectorFiles
