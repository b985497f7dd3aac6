/*
 * Puts up the form for a new picture and turns what the user leaves in it into a checked Spec. run
 * loads the remembered numbers, build makes one dialog around a Form, and the loop in run shows
 * that same dialog until it is cancelled or its numbers pass NewPicture::check. Only then are the
 * numbers written back to the defaults and returned with the name. The Form links the parts: its
 * pointers lead to the controls, and its answered value, when a prepared hand has set it, stands
 * in for showing the dialog.
 */
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"

// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <variant>

namespace vintor {


// An index for which presetTexts has nothing leaves the three fields as they were. Otherwise the
// texts come in the order width, height, resolution, and replace whatever was typed.
void NewDocumentDialog::Form::presetChanged() {
    const auto texts = NewPicture::presetTexts(preset->currentIndex());
    if (!texts) return;
    width->setText(QString::fromStdString((*texts)[0]));
    height->setText(QString::fromStdString((*texts)[1]));
    dpi->setText(QString::fromStdString((*texts)[2]));
}

// The layout makes field a child of the new box, so whoever places the box in a layout takes over
// both. The stretch at the end keeps field and unit together at the left.
QWidget* NewDocumentDialog::unit(QLineEdit* field, const QString& title) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field->setFixedWidth(90);
    row->addWidget(field);
    row->addWidget(Theme::label(title, 12, Theme::dim()));
    row->addStretch(1);
    return box;
}

namespace {

QLabel* rowLabel(const char* text) {
    // The preset pop-up's long names must not squeeze the titles.
    QLabel* label = Theme::wholeLabel(text, 12, Theme::text());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Builds the controls into form and the dialog's content around them.
void build(QDialog& dialog, NewDocumentDialog::Form& form, const std::string& proposedName,
           const NewPictureMemory& memory) {
    form.dialog = &dialog;
    form.name = new QLineEdit(QString::fromStdString(proposedName));
    form.name->setFixedWidth(240);

    form.preset = new QComboBox;
    for (const auto& p : NewDocumentDialog::presets) form.preset->addItem(QString::fromUtf8(p.name));
    form.preset->setCurrentIndex(0);

    form.width = new QLineEdit(QString::fromStdString(memory.width));
    form.height = new QLineEdit(QString::fromStdString(memory.height));
    form.dpi = new QLineEdit(QString::fromStdString(memory.dpi));

    form.back = new QComboBox;
    for (const char* title : NewPicture::backgrounds) form.back->addItem(QString::fromUtf8(title));
    // A remembered index outside 0 to 3 is pulled to the nearer end, so 7 selects item 3 and -1
    // selects item 0 instead of leaving the menu without a choice.
    form.back->setCurrentIndex(int(std::clamp<int64_t>(memory.back, 0, 3)));

    // Connected after the first selection, so building fills nothing.
    QObject::connect(form.preset, &QComboBox::currentIndexChanged, &dialog, [&form] { form.presetChanged(); });

    auto* gridBox = new QWidget;
    // Wider when the titles and the preset pop-up's names need it.
    gridBox->setMinimumWidth(360);
    gridBox->setFixedHeight(180);
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(10);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Name", form.name},
        {"Size", form.preset},
        {"Width", NewDocumentDialog::unit(form.width, "pixels")},
        {"Height", NewDocumentDialog::unit(form.height, "pixels")},
        {"Resolution", NewDocumentDialog::unit(form.dpi, "pixels per inch")},
        {"Background", form.back},
    };
    int r = 0;
    for (const auto& [title, field] : rows) {
        grid->addWidget(rowLabel(title), r, 0);
        grid->addWidget(field, r, 1, Qt::AlignLeft);
        ++r;
    }
    grid->setColumnStretch(1, 1);

    // Both handlers hold form by reference, so it has to stay in place for as long as the dialog
    // can send signals.
    darkPrompt(dialog, "New Picture", gridBox, "Create", [&form] { form.create(); }, [&form] { form.cancel(); });
    // The width is where typing starts.
    form.width->setFocus();
    form.width->selectAll();
}

} // namespace

std::optional<NewDocumentDialog::Spec> NewDocumentDialog::run(const std::string& proposedName, QWidget* parent) {
    const NewPictureMemory memory = ToolSettings::loadNewPicture(UserDefaults::standard());
    // The form outlives the dialog whose signals reach it.
    Form form;
    QDialog dialog(parent);
    build(dialog, form, proposedName, memory);

    for (;;) {
        // An answer left from a refused round would be taken again without anyone being asked.
        form.answered.reset();
        if (const auto& prepare = UIAnswers::prepared<NewDocumentDialog::Prepare>()) prepare(form);
        // A hand that already answered decides the round, and exec is not entered at all.
        const bool created = form.answered ? *form.answered : dialog.exec() == QDialog::Accepted;
        if (!created) return std::nullopt;

        const auto checked = NewPicture::check(form.width->text().toStdString(), form.height->text().toStdString(),
                                               form.dpi->text().toStdString());
        if (const auto* problem = std::get_if<NewPicture::Problem>(&checked)) {
            // The dialog has closed by now, so the message hangs on the caller's parent. The
            // fields are not rebuilt, and the next round opens with the refused texts still in
            // them.
            UI::tell(problem->message, problem->informative, {}, parent);
            form.width->setFocus();
            continue;
        }
        const auto& numbers = std::get<NewPicture::Numbers>(checked);
        // A menu with no selection reports -1, which becomes 0 here.
        const int64_t back = std::max(0, form.back->currentIndex());
        // Reached only past the check, so neither a cancelled nor a refused round changes what is
        // remembered.
        ToolSettings::saveNewPicture(UserDefaults::standard(), numbers.width, numbers.height, numbers.dpi, back);
        return Spec{numbers.width, numbers.height, numbers.dpi, back,
                    NewPicture::pictureName(form.name->text().toStdString(), proposedName)};
    }
}

} // namespace vintor
