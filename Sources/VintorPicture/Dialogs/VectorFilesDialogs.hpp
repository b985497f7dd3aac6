#pragma once

// The two questions of opening a drawing: Rasterize SVG Format (the pixel size
// to draw an SVG at) and Import PDF (which pages, at what resolution). Both
// consult UIAnswers first: the title's answer is the button (0 OK, else
// Cancel); after OK, "Width" and "Height", or "Resolution" and "Pages" (a bit
// for each zero-based page index), are typed in when waiting.

#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDialog;

namespace vintor::VectorFiles {

// The vector dialog now running, for the self-check to find; null otherwise.
extern QPointer<QDialog> dialog;

struct PdfChoice {
    std::vector<int> pages;
    double ppi = 300;
};

// Asks until a size that can be drawn is chosen (refusals are told and the
// dialog comes back), or none on Cancel.
std::optional<std::pair<int64_t, int64_t>> svgSizeDialog(const std::string& name, double w, double h);
// The chosen pages (ascending, never empty) and resolution, or none on Cancel.
// The listing holds at least one page.
std::optional<PdfChoice> importPdfDialog(const std::string& name, const PdfPages::Listing& listing);

} // namespace vintor::VectorFiles
