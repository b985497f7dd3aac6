#include "VintorPicture/Window/Printing.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/PrintLayout.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace vintor {

// PrintPage

PrintPage::PrintPage(QImage image, QSizeF inches, QSizeF size, bool fit)
    : image(std::move(image)), inches(inches), fit(fit), size(size) {}

void PrintPage::draw(QPainter& painter) const {
    if (!painter.isActive()) return;
    const auto [rect, turned] = PrintLayout::placement(inches, size, fit);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!turned) {
        painter.drawImage(rect, image);
    } else {
        // A quarter turn clockwise: the picture's top runs down the right side.
        painter.translate(rect.center());
        painter.rotate(90);
        painter.drawImage(QRectF(-rect.height() / 2, -rect.width() / 2, rect.height(), rect.width()), image);
    }
    painter.restore();
}

QSizeF PrintPage::pageSize(const QPrinter& printer) {
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    return {std::max(area.width(), 72.0), std::max(area.height(), 72.0)};
}

bool PrintPage::print(QPrinter& printer) {
    // The dialog may have changed the paper or its orientation since the page was made.
    size = pageSize(printer);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Device units from points.
    const double perPoint = printer.resolution() / 72.0;
    painter.scale(perPoint, perPoint);
    draw(painter);
    return painter.end();
}

// PrintSizeChoice

PrintSizeChoice::PrintSizeChoice(PrintPage* page, QWidget* parent) : QWidget(parent), page(page) {
    setWindowTitle("Size");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    auto* label = new QLabel("Size");
    QFont font = label->font();
    font.setPointSizeF(12);
    label->setFont(font);
    control = choice({"Fit to the page", PrintLayout::actualSizeTitle(page->inches)}, page->fit ? 0 : 1, [this](int index) {
        this->page->fit = index == 0;
        Prefs::set("print.fit", index == 0 ? 0 : 1);
        if (this->page->changed) this->page->changed();
    });
    row->addWidget(label);
    row->addWidget(control);
    row->addStretch(1);
    setMinimumSize(420, 40);
}

QString PrintSizeChoice::summary() const { return page->fit ? "Fit to the page" : "Actual size"; }

// Shared settings

QPrinter& Printing::shared() {
    // Never destroyed: a printer must not outlive the application's print plug-ins at exit.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

} // namespace vintor
