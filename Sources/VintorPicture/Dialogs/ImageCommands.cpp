/*
 * Asks for a new picture or canvas size and returns the answer, or none when nothing is to be
 * done. Each question first looks for a prepared answer and otherwise runs a dialog, and both ways
 * go through the same refusal check. A refused prepared answer ends the question, while a refused
 * dialog opens again with its values kept. The canvas answer is a rectangle in the old picture's
 * coordinates, worked out from the chosen anchor cell.
 */
#include "VintorPicture/Dialogs/ImageCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace vintor::SizeDialogs {

namespace {

constexpr const char* checkMessage = "Please check the numbers.";

// The buttons, width, height and one choice from the prepared answers; none
// when the first answer is Cancel.
struct Prepared {
    int64_t width = 0, height = 0, choice = 0;
};
// Button 0 is OK; for another button the remaining answers are left untaken. A missing width or
// height becomes 0, which refusal then turns down, but a missing choice becomes a valid 0: the
// first resampling, or the top left anchor.
std::optional<Prepared> preparedFrom(int64_t button) {
    if (button != 0) return std::nullopt;
    Prepared p;
    p.width = UIAnswers::take("Width").value_or(0);
    p.height = UIAnswers::take("Height").value_or(0);
    p.choice = UIAnswers::take("Choice").value_or(0);
    return p;
}

// The dialog's common part: width and height fields, OK and Cancel.
struct SizeForm {
    // Held by value, so the dialog and the fields inside it live exactly as long as this form.
    QDialog dialog;
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    QVBoxLayout* stack = nullptr;

    SizeForm(const QString& title, const QString& ok, const Document& doc, QWidget* parent) : dialog(parent) {
        dialog.setWindowTitle(title);
        stack = new QVBoxLayout(&dialog);
        auto* heading = new QLabel(title);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        stack->addWidget(heading);
        auto* form = new QFormLayout;
        auto field = [&](int64_t value) {
            auto* box = new QSpinBox;
            box->setRange(1, int(largestSide));
            // A picture larger than the limit starts at the limit. As the range keeps each side
            // valid, only the pixel count can still be refused after the dialog is accepted.
            box->setValue(int(std::clamp<int64_t>(value, 1, largestSide)));
            box->setSuffix(" px");
            return box;
        };
        width = field(doc.width());
        height = field(doc.height());
        form->addRow("Width", width);
        form->addRow("Height", height);
        stack->addLayout(form);
        auto* buttons = new QDialogButtonBox;
        buttons->addButton(ok, QDialogButtonBox::AcceptRole);
        buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // The heading is item 0 and the fields are item 1, so callers insert their own rows from
        // position 2, above this stretch and the buttons.
        stack->addStretch(1);
        stack->addWidget(buttons);
    }
};

} // namespace

std::optional<std::string> refusal(int64_t width, int64_t height, bool canvas) {
    // The sides are checked first, so the product below is taken only of positive, bounded
    // numbers. The text spells out the limit, so it has to change together with largestSide.
    if (width < 1 || width > largestSide || height < 1 || height > largestSide)
        return "Width and height must be whole numbers from 1 to 30,000.";
    if (width * height > mostPixels) return canvas ? "That canvas would be too big." : "That picture would be too big.";
    return std::nullopt;
}

// Cells count from 0 at the top left, row by row, to 8 at the bottom right. Going from 100 x 80 to
// 140 x 60 with the centre cell 4 gives x = (100 - 140) / 2 = -20 and y = (80 - 60) / 2 = 10: a
// negative offset adds space, a positive one crops. Halves are cut toward zero, so growing from
// 100 to 103 gives -1, one pixel before and two after.
RectI anchored(int64_t oldWidth, int64_t oldHeight, int64_t width, int64_t height, int64_t cell) {
    cell = std::clamp<int64_t>(cell, 0, 8);
    auto place = [](int64_t old, int64_t now, int64_t at) { return at == 0 ? 0 : at == 1 ? (old - now) / 2 : old - now; };
    return {place(oldWidth, width, cell % 3), place(oldHeight, height, cell / 3), width, height};
}

std::optional<ImageSizeAnswer> imageSize(const Document& doc, QWidget* parent) {
    if (const auto button = UIAnswers::take("Image Size")) {
        const auto p = preparedFrom(*button);
        if (!p) return std::nullopt;
        if (const auto why = refusal(p->width, p->height, false)) {
            UI::tell(checkMessage, *why, {}, parent);
            return std::nullopt;
        }
        // The choice is an index into resamplings, clamped so that a prepared 7 means the last
        // one.
        return ImageSizeAnswer{p->width, p->height, resamplings[std::clamp<int64_t>(p->choice, 0, 3)]};
    }
    if (UI::leftUnanswered("Image Size")) return std::nullopt;
    SizeForm form("Image Size", "Resize", doc, parent);
    auto* keep = new QCheckBox("Keep the proportions");
    keep->setChecked(true);
    auto* resample = new QComboBox;
    // The entries must stay in the order of resamplings, because the menu index picks from it.
    resample->addItems({"Smooth (bicubic)", "Sharpest (Lanczos)", "Soft (bilinear)", "Hard pixels (nearest)"});
    auto* more = new QFormLayout;
    more->addRow("", keep);
    more->addRow("Resample", resample);
    form.stack->insertLayout(2, more);
    // Keeping the proportions: one field follows the other.
    const double ratio = double(doc.width()) / double(std::max<int64_t>(doc.height(), 1));
    // Setting one field fires its own change signal, and this flag stops that from writing back to
    // the first. In a 400 x 200 picture, a width of 301 gives a height of 150.5, rounded to 151;
    // without the flag, that 151 would turn the width into 302.
    bool following = false;
    auto follow = [&](QSpinBox* from, QSpinBox* to, double factor) {
        QObject::connect(from, &QSpinBox::valueChanged, &form.dialog, [&following, keep, from, to, factor] {
            if (following || !keep->isChecked()) return;
            following = true;
            // The result is held within the field's range, so a very flat picture never gets a
            // height of 0; at such a limit the proportions are no longer exact.
            to->setValue(int(std::clamp<double>(std::round(from->value() * factor), 1, double(largestSide))));
            following = false;
        });
    };
    // Both factors come from the document's own size rather than from the fields, so rounding does
    // not build up over repeated edits.
    follow(form.width, form.height, 1 / ratio);
    follow(form.height, form.width, ratio);
    while (form.dialog.exec() == QDialog::Accepted) {
        const int64_t w = form.width->value(), h = form.height->value();
        if (const auto why = refusal(w, h, false)) {
            UI::tell(checkMessage, *why, {}, parent);
            continue;
        }
        return ImageSizeAnswer{w, h, resamplings[std::clamp(resample->currentIndex(), 0, 3)]};
    }
    return std::nullopt;
}

std::optional<RectI> canvasSize(const Document& doc, QWidget* parent) {
    if (const auto button = UIAnswers::take("Canvas Size")) {
        const auto p = preparedFrom(*button);
        if (!p) return std::nullopt;
        if (const auto why = refusal(p->width, p->height, true)) {
            UI::tell(checkMessage, *why, {}, parent);
            return std::nullopt;
        }
        return anchored(doc.width(), doc.height(), p->width, p->height, p->choice);
    }
    if (UI::leftUnanswered("Canvas Size")) return std::nullopt;
    SizeForm form("Canvas Size", "OK", doc, parent);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    std::array<QToolButton*, 9> cells{};
    // Starts at the centre cell, unlike a prepared answer without a choice, which means cell 0.
    int64_t chosen = 4;
    // Sets all nine cells by hand so that exactly one is checked. A click on the chosen cell would
    // otherwise switch it off and leave none marked.
    auto show = [&] {
        for (int64_t i = 0; i < 9; ++i) cells[size_t(i)]->setChecked(i == chosen);
    };
    for (int64_t i = 0; i < 9; ++i) {
        auto* cell = new QToolButton;
        cell->setCheckable(true);
        cell->setFixedSize(24, 24);
        // The index is captured by value because the loop variable is gone by the time of a click.
        QObject::connect(cell, &QToolButton::clicked, &form.dialog, [&, i] {
            chosen = i;
            show();
        });
        cells[size_t(i)] = cell;
        // The same row and column split as in anchored, so a button's position is the anchor it
        // stands for.
        grid->addWidget(cell, int(i / 3), int(i % 3));
    }
    show();
    auto* anchorForm = new QFormLayout;
    anchorForm->addRow("Anchor", grid);
    form.stack->insertLayout(2, anchorForm);
    auto* note = new QLabel("The anchor is where the picture stays as the canvas grows or shrinks.");
    note->setWordWrap(true);
    form.stack->insertWidget(3, note);
    // The dialog object survives a refusal, so the next round shows the numbers and the anchor as
    // they were left.
    while (form.dialog.exec() == QDialog::Accepted) {
        const int64_t w = form.width->value(), h = form.height->value();
        if (const auto why = refusal(w, h, true)) {
            UI::tell(checkMessage, *why, {}, parent);
            continue;
        }
        return anchored(doc.width(), doc.height(), w, h, chosen);
    }
    return std::nullopt;
}

} // namespace vintor::SizeDialogs
