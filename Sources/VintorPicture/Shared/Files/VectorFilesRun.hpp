#pragma once

// SVG and PDF files made into pictures or placed as smart objects: the parts
// of those runs that need no widget. Which files go this way, the size rules
// of Rasterize SVG Format, the texts of Import PDF, the picture made from a
// drawn bitmap, and the smart-object source of a placed file.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {
class Document;
class SmartSource;
} // namespace vintor

namespace vintor::VectorFiles {

// The lower-case extensions that open and place as drawings: "pdf", "svg".
const std::set<std::string>& kinds();
// Whether the file's lower-cased extension is one of kinds.
bool handles(const std::filesystem::path& file);
// "pdf" or "svg" (lower-cased), else "".
std::string kindOf(const std::filesystem::path& file);

// The file name without its last extension (a.b.svg gives a.b).
std::string stem(const std::string& fileName);
// "“name” could not be opened." and the like.
std::string aboutFile(const std::string& fileName, const std::string& sentence);

// Rasterize SVG Format.
constexpr const char* svgTitle = "Rasterize SVG Format";
constexpr int64_t svgMaxSide = 16'000;
constexpr int64_t svgMaxPixels = 250'000'000;
struct Problem {
    std::string title;
    std::string text;
    bool operator==(const Problem&) const = default;
};
const Problem& svgTooBig();
const std::vector<std::string>& svgLabels();
// What is wrong with a chosen size, none when it can be drawn; an empty title
// asks the caller for "Please check the numbers.".
std::optional<Problem> svgProblem(std::optional<int64_t> w, std::optional<int64_t> h);
// A whole decimal number with an optional sign, blanks trimmed; none for
// anything else or a value beyond 64 bits.
std::optional<int64_t> wholeNumber(std::string_view text);
// The fields' starting values for a drawing's own size: each side rounded and
// kept within 1 to 16,000 on its own.
std::pair<int64_t, int64_t> svgStart(double w, double h);

// Import PDF.
constexpr const char* pdfTitle = "Import PDF";
constexpr const char* pdfHint = "Ctrl-click or Shift-click to choose several pages.";
const ParamSpec& resolution();
// The resolution the dialog starts at: "pdf.ppi" (300 when unset) within 36 to 1200.
double startPpi();
// The typed resolution at OK: a comma reads as a decimal point; what gives no
// finite number keeps current; rounded to whole ppi and kept within 36 to 1200.
double readPpi(const std::string& text, double current);
// Two decimals with trailing zeros and point dropped, in any locale.
std::string inches(double x);
// Grouped by thousands with commas.
std::string count(int64_t n);
// The first chosen page's size in inches and pixels, what it is capped to,
// and how many pages are chosen.
std::string pageInfo(const PdfPages::Listing& listing, const std::vector<int>& pages, double ppi);
// Said when the file has more pages than were listed.
std::optional<std::string> listedNote(const PdfPages::Listing& listing);

// A new picture of the bitmap: one layer "Layer 1", the history one step
// "Open" never saved. Any thread.
std::shared_ptr<Document> picture(const Bitmap32& bitmap, const std::string& name, double dpi);

// The source of a placed file, fitted to a canvas of width x height pixels
// at dpi: spanning it one way and inside it the other. Throws the file's
// reading errors, the readers' own, and "The PDF has no pages.". Any thread.
std::shared_ptr<SmartSource> source(const std::filesystem::path& file, int64_t width, int64_t height, double dpi);
// Draws the source once at its size and takes the size drawn. An SVG is drawn
// by its renderer, whose refusal (a size over its limit) is passed on, and
// whose drawing stops at the token; a PDF through the source's own picture.
void draw(SmartSource& source, const CancelToken& cancel);

// The whole file; throws a sentence when it cannot be read.
std::vector<uint8_t> readFile(const std::filesystem::path& file);

} // namespace vintor::VectorFiles
