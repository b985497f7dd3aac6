/*
 * Asks for a new size for the picture or for its canvas, and returns nothing when the user
 * cancels. imageSize and canvasSize each build a form on the stack and pass it to askUntilValid,
 * which repeats askOnce until refusal has no objection to the typed texts. Only after that are the
 * fields parsed for the result. Ratio ties width and height together during editing, and Anchor
 * holds the chosen cell of the canvas grid. Prepared answers and test hooks go through the same
 * check as typed numbers.
 */
#include "VintorPicture/Dialogs/SizeDialogs.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vintor::SizeDialogs {


namespace {

constexpr const char* checkMessage = "Please check the numbers.";
// The property under which each anchor cell carries its index; Anchor::picked reads it back.
constexpr const char* anchorTag = "tag";

QLineEdit* sizeField(int64_t value) {
    auto* field = new QLineEdit(QString::number(value));
    field->setFixedWidth(80);
    return field;
}

QLabel* nowLabel(const Document& doc) {
    return Theme::label(
        QString("Now %1 \u00D7 %2 pixels").arg(QString::number(doc.width()), QString::number(doc.height())), 12,
        Theme::dim());
}

// A prepared number typed into a field; a missing answer leaves the field alone.
void typePrepared(QLineEdit* field, const char* question) {
    if (const auto value = UIAnswers::take(question)) field->setText(QString::number(*value));
}

// One showing of a dialog: the prepared answer when one waits, else the
// tests' hook, else the dialog itself. Whether the first button was chosen.
template <class Form>
bool askOnce(Form& form, const std::string& title, const std::function<void(Form&)>& hook,
             const std::function<void()>& typeAnswers) {
    // Button 0 types the prepared values into the fields; another button counts as cancelling and
    // leaves those values untaken.
    if (const auto button = UIAnswers::take(title)) {
        if (*button != 0) return false;
        typeAnswers();
        return true;
    }
    // The form is reused when numbers are refused, so an answer from the round before must not
    // count for this one.
    form.answered.reset();
    if (hook) hook(form);
    // Checked before exec, which would block until somebody answers. An answer already set in the
    // form wins over both.
    if (!form.answered && UI::leftUnanswered(title)) return false;
    return form.answered ? *form.answered : form.dialog->exec() == QDialog::Accepted;
}

// Asks until the fields hold valid numbers (true) or the user cancels.
template <class Form>
bool askUntilValid(Form& form, const std::string& title, bool canvas, const std::function<void(Form&)>& hook,
                   const std::function<void()>& typeAnswers, QWidget* parent) {
    // The same form goes into each round, so refused text is still in the fields to be corrected.
    // A prepared answer or hook is consulted anew each time, and canvas tells refusal which of the
    // two dialogs is asking.
    while (askOnce(form, title, hook, typeAnswers)) {
        const auto why = refusal(form.width->text().toStdString(), form.height->text().toStdString(), canvas);
        if (!why) return true;
        UI::tell(checkMessage, *why, {}, parent);
    }
    return false;
}

// One cell of the anchor grid, drawn from the palette's roles so that it reads
// on the dark and the light look: the button fill framed in the button text,
// the chosen cell in the highlight with a mark in the highlighted text.
class AnchorCell : public QAbstractButton {
public:
    AnchorCell() {
        setCheckable(true);
        // The cell can be reached with Tab, but a click does not take the focus from the field
        // being edited.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        // The 22 pixel cell leaves a box of 19, so the half of the 1.5 pixel outline that falls
        // outside the box is not clipped.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor frame = p.color(QPalette::ButtonText);
        frame.setAlphaF(0.6f);
        if (isChecked()) frame = p.color(QPalette::Highlight);
        // Tested last, so focus decides the frame even on the chosen cell; the fill and the dot
        // still show the choice.
        if (hasFocus()) frame = p.color(QPalette::Highlight).lighter(130);
        painter.setPen(QPen(frame, 1.5));
        painter.setBrush(isChecked() ? p.color(QPalette::Highlight) : p.color(QPalette::Button));
        painter.drawRoundedRect(box, 3, 3);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.color(QPalette::HighlightedText));
            painter.drawEllipse(QRectF(rect()).center(), 3.5, 3.5);
        }
    }
};

} // namespace

// Recomputes the field that was not edited from the one that was. ratio is width over height, so
// at 1.5 a typed width of 100 gives a height of 67 (66.67 rounded) and a typed height of 50 gives
// a width of 75. The ratio is not recomputed from the fields, so rounding does not build up over
// many edits. Text that is no whole number above 0 leaves the other field as it was.
void Ratio::controlTextDidChange(QLineEdit* edited) {
    if (busy || !keep || !keep->isChecked() || !edited || (edited != w && edited != h)) return;
    const auto n = wholeNumber(edited->text().toStdString());
    if (!n || *n <= 0) return;
    // Keeps the write below from being handled as an edit of the other field.
    busy = true;
    // Rounded half away from zero, and never below 1.
    if (edited == w) h->setText(QString::number(std::max<int64_t>(1, toInt(std::round(double(*n) / ratio)))));
    else w->setText(QString::number(std::max<int64_t>(1, toInt(std::round(double(*n) * ratio)))));
    busy = false;
}

// Sets the state of every cell rather than just the new one. A checkable button flips itself when
// clicked, so clicking the chosen cell again would otherwise leave none on while index still named
// it.
void Anchor::picked(QAbstractButton* button) {
    if (!button) return;
    index = button->property(anchorTag).toLongLong();
    for (QAbstractButton* b : buttons) b->setChecked(b->property(anchorTag).toLongLong() == index);
}

std::optional<ImageSizeAnswer> imageSize(const Document& doc, QWidget* parent) {
    QDialog dialog(parent);
    ImageSizeForm form;
    form.dialog = &dialog;
    form.width = sizeField(doc.width());
    form.height = sizeField(doc.height());
    form.keep = new QCheckBox("Keep the proportions");
    form.keep->setChecked(true);
    form.resample = new QComboBox;
    for (const char* title : resamplingTitles) form.resample->addItem(title);
    form.resample->setCurrentIndex(0);

    // The form and the handlers below refer to this local, so they must not be used after the
    // function returns.
    Ratio ratio;
    ratio.w = form.width;
    ratio.h = form.height;
    ratio.keep = form.keep;
    ratio.ratio = double(doc.width()) / double(doc.height());
    form.ratio = &ratio;
    // Only the user's edits: the ratio's own writes and prepared numbers are not.
    for (QLineEdit* field : {form.width, form.height})
        QObject::connect(field, &QLineEdit::textEdited, &dialog,
                         [&ratio, field] { ratio.controlTextDidChange(field); });

    auto* body = new QWidget;
    QGridLayout* grid = promptGrid(body, 330, 150);
    grid->addWidget(nowLabel(doc), 0, 1);
    addPromptRow(grid, 1, "Width", form.width, "pixels");
    addPromptRow(grid, 2, "Height", form.height, "pixels");
    grid->addWidget(form.keep, 3, 1);
    addPromptRow(grid, 4, "Resample", form.resample);
    darkPrompt(dialog, "Image Size", body, "Resize", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });
    form.width->setFocus();

    // Setting text from code does not emit textEdited, so a prepared width on its own leaves the
    // height unchanged even with the proportions kept.
    const auto typeAnswers = [&form] {
        typePrepared(form.width, "Width");
        typePrepared(form.height, "Height");
        // An item outside 0 to 3, such as 7, becomes index -1 and clears the selection; the clamp
        // further down turns that into 0.
        if (const auto item = UIAnswers::take("Resample"))
            form.resample->setCurrentIndex(*item >= 0 && *item < 4 ? int(*item) : -1);
    };
    if (!askUntilValid<ImageSizeForm>(form, "Image Size", false, UIAnswers::prepared<PrepareImageSize>(), typeAnswers,
                                      parent))
        return std::nullopt;
    // No selection reads as the first item.
    const int item = std::clamp(form.resample->currentIndex(), 0, 3);
    // Dereferencing the parsed numbers relies on refusal having passed these same texts. The
    // item's position picks the method, so resamplings must keep the order of resamplingTitles.
    return ImageSizeAnswer{*wholeNumber(form.width->text().toStdString()),
                           *wholeNumber(form.height->text().toStdString()), resamplings[item]};
}

std::optional<RectI> canvasSize(const Document& doc, QWidget* parent) {
    QDialog dialog(parent);
    CanvasSizeForm form;
    form.dialog = &dialog;
    form.width = sizeField(doc.width());
    form.height = sizeField(doc.height());

    Anchor anchor;
    form.anchor = &anchor;
    auto* cells = new QWidget;
    auto* cellGrid = new QGridLayout(cells);
    cellGrid->setContentsMargins(0, 0, 0, 0);
    cellGrid->setSpacing(4);
    // Tags run row by row through a 3 by 3 grid: tag 4 is the centre, and tag 5 lands in row 1,
    // column 2, to the right of it.
    for (int64_t tag = 0; tag < 9; ++tag) {
        // The anchor object alone decides which cell is on.
        auto* button = new AnchorCell;
        button->setProperty(anchorTag, qlonglong(tag));
        // This sets only the look, so the checked cell has to agree with the index Anchor starts
        // with.
        button->setChecked(tag == 4);
        // Bound to clicked, which setChecked does not emit, so the changes made in picked do not
        // call it again.
        QObject::connect(button, &QAbstractButton::clicked, &dialog, [&anchor, button] { anchor.picked(button); });
        // Added in tag order, because a prepared Anchor answer is used directly as a position in
        // this list.
        anchor.buttons.push_back(button);
        cellGrid->addWidget(button, int(tag / 3), int(tag % 3));
    }

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel* note = Theme::label("The anchor is where the picture stays as the canvas grows or shrinks.", 11,
                                Theme::dim());
    note->setWordWrap(true);
    column->addWidget(note);
    auto* gridBody = new QWidget;
    QGridLayout* grid = promptGrid(gridBody, 330, 170);
    grid->addWidget(nowLabel(doc), 0, 1);
    addPromptRow(grid, 1, "Width", form.width, "pixels");
    addPromptRow(grid, 2, "Height", form.height, "pixels");
    // The grid keeps its own small size instead of spreading over the row.
    grid->addWidget(Theme::label("Anchor", 12, Theme::text()), 3, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(cells, 3, 1, Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(gridBody);
    darkPrompt(dialog, "Canvas Size", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });
    form.width->setFocus();

    const auto typeAnswers = [&form, &anchor] {
        typePrepared(form.width, "Width");
        typePrepared(form.height, "Height");
        // Clamped to a real cell, so 12 chooses cell 8 at the bottom right. Going through picked
        // keeps the index and the cells in step.
        if (const auto cell = UIAnswers::take("Anchor"))
            anchor.picked(anchor.buttons[size_t(std::clamp<int64_t>(*cell, 0, 8))]);
    };
    if (!askUntilValid<CanvasSizeForm>(form, "Canvas Size", true, UIAnswers::prepared<PrepareCanvasSize>(), typeAnswers,
                                       parent))
        return std::nullopt;
    // The old size, the checked new size and the chosen cell together give the rectangle returned.
    return anchored(doc.width(), doc.height(), *wholeNumber(form.width->text().toStdString()),
                    *wholeNumber(form.height->text().toStdString()), anchor.index);
}

} // namespace vintor::SizeDialogs
