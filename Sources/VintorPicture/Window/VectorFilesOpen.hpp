#pragma once

// Opening an SVG or PDF file as new pictures made of pixels, and placing one
// into an open picture as a smart object that keeps the file. Every drawing
// runs in a busy job, stopped by its token; the main thread only asks and shows.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"

#include <QPointer>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vintor {

class Document;
class PictureDocument;
class PictureWindowController;
class SmartSource;

namespace VectorFiles {

// What a job of these runs hands back.
struct Outcome {
    std::shared_ptr<Document> picture;
    std::shared_ptr<SmartSource> source;
    std::optional<PdfPages::Listing> listing;
};
using Work = std::function<Outcome(CancelToken& cancel, const std::function<void(double)>& progress)>;
// (outcome, none), (none, error), or (none, none) after Stop.
using Done = std::function<void(std::optional<Outcome>, std::exception_ptr)>;
// How the jobs run; empty means the busy sheet, with Stop abandoning the job.
// Tests put a synchronous double here.
extern std::function<void(const std::string& title, QWidget* over, Work work, Done done)> job;

using Made = std::vector<QPointer<PictureDocument>>;

// An SVG or a PDF by its lower-cased extension; done once the run has ended.
void open(const std::filesystem::path& file, std::function<void()> done);
// The size asked, then the drawing; done gets the picture, or null.
void rasterizeSvg(const std::filesystem::path& file, std::function<void(PictureDocument*)> done);
// Listed, asked, then each chosen page drawn and opened in turn.
void importPdf(const std::filesystem::path& file, std::function<void()> done);
// Draws the zero-based pages one by one, each opened once drawn; done gets
// made and what was opened, also when a page fails or is stopped.
void openPdfPages(const std::filesystem::path& file, std::vector<int> pages, double ppi, Made made,
                  std::function<void(Made)> done);
// A new window for the picture, counting as edited.
PictureDocument* show(std::shared_ptr<Document> picture);
// A message: a report line in self-check mode, else an alert.
void say(const std::string& title, const std::string& text);

// File > Place Embedded of an SVG or PDF: the source made and drawn in a busy
// sheet over the window, then placed; failures told as a sheet.
void placeVector(PictureWindowController& window, const std::filesystem::path& file);

} // namespace VectorFiles

} // namespace vintor
