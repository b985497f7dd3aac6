/*
 * Asks what is needed before a vector drawing becomes pixels: a width and height for an SVG, pages
 * and a resolution for a PDF. Both functions build their controls on a stack dialog, wrap them
 * with frame, publish the dialog through the shared pointer and let chosen settle between prepared
 * answers, self-check mode and a modal run. The controls are read back after OK while the dialog
 * still lives, and the pointer is cleared before returning. A refused SVG size brings the question
 * back, while the PDF question is put once.
 */
#include "VintorPicture/Dialogs/VectorFilesDialogs.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vintor::VectorFiles {

QPointer<QDialog> dialog;

namespace {

QLabel* smallText(const QString& text, double size, int width) {
    auto* label = new QLabel(text);
    // Word wrap breaks the lines at the fixed width set next, so the text grows downwards and not
    // sideways.
    label->setWordWrap(true);
    label->setFixedWidth(width);
    label->setFont(Theme::font(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::dim());
    label->setPalette(palette);
    return label;
}

// The dialog's frame: its message above the accessory, OK and Cancel below.
void frame(QDialog& d, const QString& message, QLayout* accessory) {
    d.setWindowTitle(message);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* title = Theme::label(message, 13, Theme::text());
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addLayout(accessory);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    auto* ok = new QPushButton("OK");
    // OK takes Return. Cancel gives up autoDefault, as a focused auto-default button would become
    // the default and Return would then cancel.
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    setDarkContent(&d, content);
}

// OK or not: the prepared button when one waits (then typing what else
// waits), else the dialog itself, unless nobody is there to answer.
bool chosen(QDialog& d, const std::string& title, const std::function<void()>& typeAnswers) {
    if (const auto button = UIAnswers::take(title)) {
        // A prepared button other than 0 returns before typeAnswers, so the answers meant for the
        // fields are not asked for.
        if (*button != 0) return false;
        typeAnswers();
        return true;
    }
    if (UI::leftUnanswered(title)) return false;
    return d.exec() == QDialog::Accepted;
}

} // namespace

std::optional<std::pair<int64_t, int64_t>> svgSizeDialog(const std::string& name, double w, double h) {
    QDialog d(QApplication::activeWindow());
    const auto [startW, startH] = svgStart(w, h);
    auto* width = new QLineEdit(QString::number(startW));
    auto* height = new QLineEdit(QString::number(startH));
    width->setFixedWidth(80);
    height->setFixedWidth(80);
    // Width and height keep the drawing's own proportion while typed.
    const double ratio = w / h;
    // Shared by both handlers through a reference to this stack variable; while one handler writes
    // the other field, it keeps the two from answering each other.
    bool linking = false;
    const auto link = [&linking, ratio](QLineEdit* from, QLineEdit* to, bool fromWidth) {
        QObject::connect(from, &QLineEdit::textEdited, from, [&linking, ratio, to, fromWidth](const QString& text) {
            const auto v = wholeNumber(text.toStdString());
            // The other field stays as it is when the text gives no number, when the number is not
            // positive, or when the drawing has no usable proportion, as with a height of 0.
            if (linking || !v || *v <= 0 || !std::isfinite(ratio) || ratio <= 0) return;
            linking = true;
            // A drawing of 400 by 200 has the ratio 2: typing 300 as the width puts 150 in the
            // height, and typing 150 as the height puts 300 in the width.
            const double other = fromWidth ? double(*v) / ratio : double(*v) * ratio;
            // The cap comes before rounding, so that a huge product still fits the integer. The
            // floor of 1 serves very flat drawings: at a ratio of 1000, a width of 100 gives 0.1,
            // which would round to 0.
            to->setText(QString::number(std::max<int64_t>(roundInt(std::min(other, 4e15)), 1)));
            linking = false;
        });
    };
    link(width, height, true);
    link(height, width, false);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(10);
    auto* nameLabel = Theme::label(QString::fromStdString(name), 12, Theme::text());
    nameLabel->setMaximumWidth(260);
    grid->addWidget(nameLabel, 0, 1);
    int row = 1;
    for (QLineEdit* field : {width, height}) {
        // Row 0 holds the name, so the fields start at row 1 and the labels are indexed one lower:
        // width takes label 0, height label 1.
        grid->addWidget(Theme::label(QString::fromStdString(svgLabels()[size_t(row - 1)]), 12, Theme::text()), row, 0,
                        Qt::AlignRight | Qt::AlignVCenter);
        auto* pair = new QHBoxLayout;
        pair->addWidget(field);
        pair->addWidget(Theme::label("pixels", 12, Theme::dim()));
        pair->addStretch(1);
        grid->addLayout(pair, row, 1);
        ++row;
    }
    grid->addWidget(smallText("The drawing keeps its shape; it is drawn sharp at the size chosen.", 11, 260), 3, 1);
    frame(d, svgTitle, grid);
    width->setFocus();

    // Set before chosen is called, because a modal run does not return until the dialog is
    // answered.
    dialog = &d;
    std::optional<std::pair<int64_t, int64_t>> answer;
    const auto typeAnswers = [&] {
        // setText does not emit textEdited, so the link between the fields stays quiet: a prepared
        // Width alone leaves Height as it was.
        if (const auto v = UIAnswers::take("Width")) width->setText(QString::number(*v));
        if (const auto v = UIAnswers::take("Height")) height->setText(QString::number(*v));
    };
    // A refused size comes round to chosen again with the same dialog, its fields keeping what was
    // typed. Anything but OK ends the loop with answer empty.
    while (chosen(d, svgTitle, typeAnswers)) {
        const auto wv = wholeNumber(width->text().toStdString());
        const auto hv = wholeNumber(height->text().toStdString());
        const auto problem = svgProblem(wv, hv);
        if (!problem) {
            // Both dereferences rely on svgProblem reporting a problem whenever a number is
            // missing.
            answer = std::make_pair(*wv, *hv);
            break;
        }
        UI::tell(problem->title.empty() ? "Please check the numbers." : problem->title, problem->text, {}, nullptr);
    }
    dialog = nullptr;
    return answer;
}

std::optional<PdfChoice> importPdfDialog(const std::string& name, const PdfPages::Listing& listing) {
    QDialog d(QApplication::activeWindow());
    auto* pages = new QListWidget;
    pages->setViewMode(QListView::IconMode);
    pages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pages->setMovement(QListView::Static);
    pages->setResizeMode(QListView::Adjust);
    pages->setIconSize(QSize(72, 72));
    pages->setGridSize(QSize(84, 100));
    pages->setSpacing(4);
    pages->setFixedSize(300, 300);
    // Items follow the page order, so an item's row is the zero-based page index and its text is
    // one more. There may be fewer pictures than sizes, or null ones; such a page is still listed,
    // by its number alone.
    for (size_t i = 0; i < listing.sizes.size(); ++i) {
        auto* item = new QListWidgetItem(QString::number(i + 1));
        // A thumbnail of 144 pixels shows 72 points across.
        if (i < listing.pictures.size() && listing.pictures[i]) {
            QPixmap pixmap = QPixmap::fromImage(imageOf(*listing.pictures[i], false));
            item->setIcon(QIcon(pixmap.scaled(pixmap.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        pages->addItem(item);
    }
    if (pages->count() > 0) pages->item(0)->setSelected(true);

    auto* row = new ParamRow(resolution(), startPpi(), 72, 26);
    row->setFixedWidth(250);
    auto* nameLabel = Theme::label(QString::fromStdString(name), 13, Theme::text());
    nameLabel->setMaximumWidth(250);
    auto* info = smallText({}, 12, 250);
    // Walking the rows, instead of asking the list for its selection, gives ascending indices
    // whatever order the pages were clicked in.
    const auto chosenPages = [pages] {
        std::vector<int> list;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->item(i)->isSelected()) list.push_back(i);
        return list;
    };
    // Copied into both change handlers below. It holds the listing by reference, so the listing
    // must last as long as the dialog can report changes.
    const auto update = [info, row, chosenPages, &listing] {
        info->setText(QString::fromStdString(pageInfo(listing, chosenPages(), row->value)));
    };
    // The first page was selected before the signal is connected, so the text has to be filled
    // once by hand.
    update();
    row->changed = [update](double) { update(); };
    QObject::connect(pages, &QListWidget::itemSelectionChanged, pages, update);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addWidget(nameLabel);
    column->addWidget(row);
    column->addWidget(info);
    column->addWidget(smallText(pdfHint, 11, 250));
    if (const auto note = listedNote(listing)) column->addWidget(smallText(QString::fromStdString(*note), 11, 250));
    column->addStretch(1);
    auto* accessory = new QHBoxLayout;
    accessory->setSpacing(18);
    accessory->addWidget(pages, 0, Qt::AlignTop);
    accessory->addLayout(column);
    frame(d, pdfTitle, accessory);

    dialog = &d;
    const auto typeAnswers = [&] {
        // Setting the text is enough, as the resolution is read from the field's text after OK.
        if (const auto v = UIAnswers::take("Resolution")) row->field->setText(QString::number(*v));
        if (const auto mask = UIAnswers::take("Pages")) {
            // Replaces the whole selection. Bit i stands for item i: a mask of 5 selects items 0
            // and 2, shown as pages 1 and 3. The limit of 63 keeps the shift within the mask's
            // width, so items from index 63 on are deselected.
            for (int i = 0; i < pages->count(); ++i) pages->item(i)->setSelected(i < 63 && ((*mask >> i) & 1));
        }
    };
    std::optional<PdfChoice> answer;
    if (chosen(d, pdfTitle, typeAnswers)) {
        PdfChoice choice;
        // What is typed counts without Return.
        choice.ppi = readPpi(row->field->text().toStdString(), row->value);
        choice.pages = chosenPages();
        // Every page can be deselected, by hand or by a mask of 0; the first page then stands in,
        // so the result is never empty.
        if (choice.pages.empty()) choice.pages = {0};
        answer = choice;
    }
    dialog = nullptr;
    return answer;
}

} // namespace vintor::VectorFiles
