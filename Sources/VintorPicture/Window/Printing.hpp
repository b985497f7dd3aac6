#pragma once

// Printing a picture: the page that draws it, the "Size" tab of the print
// dialog, and the printing itself with or without the dialog.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace vintor {

class ChoiceControl;
class PictureWindowController;

// The picture as one printed page, drawn in points.
class PrintPage {
public:
    PrintPage(QImage image, QSizeF inches, QSizeF size, bool fit);

    // The flattened, opaque picture.
    QImage image;
    // Its physical size.
    QSizeF inches;
    // Fit to the page; otherwise actual size.
    bool fit = true;
    // The page in points: the printable area, at least 72 on each side.
    QSizeF size;
    // Called when something shown changed (a preview redraws).
    std::function<void()> changed;

    // Draws into a painter whose units are points, the page's top left at the origin.
    void draw(QPainter& painter) const;
    // The printable area of the printer's page, each side raised to at least 72 points.
    static QSizeF pageSize(const QPrinter& printer);
    // Takes the printer's page size, then draws the page onto it; false when
    // the printer could not be painted on.
    bool print(QPrinter& printer);
};

// The print dialog's extra tab: "Size", fit to the page or actual size. The
// choice is remembered in "print.fit" (1 for actual size).
class PrintSizeChoice : public QWidget {
    Q_OBJECT
public:
    explicit PrintSizeChoice(PrintPage* page, QWidget* parent = nullptr);
    PrintPage* page;
    ChoiceControl* control = nullptr;
    // What the dialog would list for this tab: "Fit to the page" or "Actual size".
    QString summary() const;
};

namespace Printing {

// File > Print: the print dialog as a sheet, then the job with its settings.
void printPicture(PictureWindowController& controller);
// The window's picture as a page for the printer; none when it cannot be prepared.
std::unique_ptr<PrintPage> printPage(const PictureWindowController& controller, const QPrinter& printer);

// The print settings kept between print jobs of this run.
QPrinter& shared();

// Prints the window's picture to the printer as set up, without asking;
// false when the picture could not be prepared (after the message) or printed.
bool printTo(PictureWindowController& controller, QPrinter& printer);

inline constexpr const char* failedMessage = "The picture could not be prepared for printing.";

} // namespace Printing

} // namespace vintor
