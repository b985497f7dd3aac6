// File > Print: the flattened picture as one page, fitted to the page or at
// its physical size, through the print dialog as a sheet on the window.

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/Printing.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"

#include <QPrintDialog>
#include <QPrinter>

namespace vintor {

namespace {

// QPrinter cannot be copied; these are the settings a print dialog changes.
void copySettings(const QPrinter& from, QPrinter& to) {
    to.setOutputFormat(from.outputFormat());
    if (from.outputFormat() == QPrinter::NativeFormat) to.setPrinterName(from.printerName());
    to.setOutputFileName(from.outputFileName());
    to.setPageLayout(from.pageLayout());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setPageOrder(from.pageOrder());
}

} // namespace

std::unique_ptr<PrintPage> Printing::printPage(const PictureWindowController& controller, const QPrinter& printer) {
    const auto picture = PrintLayout::picture(controller.doc());
    QImage image = picture.image ? imageOf(*picture.image, true) : QImage();
    if (image.isNull()) return nullptr;
    const bool fit = Prefs::get("print.fit", 0) < 0.5;
    return std::make_unique<PrintPage>(std::move(image), picture.inches, PrintPage::pageSize(printer), fit);
}

bool Printing::printTo(PictureWindowController& controller, QPrinter& printer) {
    auto page = printPage(controller, printer);
    if (!page) {
        controller.toast(failedMessage, false);
        return false;
    }
    printer.setDocName(QString::fromStdString(controller.pictureDocument->title()));
    return page->print(printer);
}

void Printing::printPicture(PictureWindowController& controller) {
    controller.finishTool();
    if (!controller.window) return;
    // The job's own settings, so a cancelled dialog leaves the shared ones alone.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    copySettings(Printing::shared(), *printer);
    std::shared_ptr<PrintPage> page = printPage(controller, *printer);
    if (!page) {
        controller.toast(Printing::failedMessage, false);
        return;
    }
    printer->setDocName(QString::fromStdString(controller.pictureDocument->title()));

    auto* dialog = new QPrintDialog(printer.get(), controller.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(dialog->options() | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    dialog->setOptionTabs({new PrintSizeChoice(page.get())});
    // The connection holds the printer and the page; it goes last as the dialog is deleted.
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, page] {
        copySettings(*printer, Printing::shared());
        page->print(*printer);
    });
    SheetPlacement::open(*dialog);
}

} // namespace vintor
