/*
 * Builds a modal form for a fill, lets a prepared hand or the user set its controls, and turns
 * them into a FillAnswer. The run function gives the controls their defaults, passes the form to
 * answerPrompt, and reads it through answerOf only once that accepts. The foreground and
 * background colours play no part in the form itself; they are needed only when the chosen entry
 * is resolved to a colour.
 */
#include "VintorPicture/Dialogs/FillDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Commands/FillStrokeEntry.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vintor {


namespace {

// These values are compared with the Contents menu's index, so they must keep the order of the
// entries added in run. Black, grey and white must also stay adjacent, because answerOf subtracts
// fillBlack to index its colour table.
enum FillContents { fillFore, fillBack, fillBlack, fillGrey, fillWhite, fillPattern };

} // namespace

FillAnswer FillDialog::answerOf(const Form& form, uint32_t fore, uint32_t back) {
    FillAnswer answer;
    const int contents = form.contents->currentIndex();
    static constexpr uint32_t fixed[] = {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu};
    // White is entry 4, so 4 - 2 picks the third fixed colour. A pattern fill, or a menu with no
    // selection (-1), falls through to the foreground colour.
    answer.colour = contents == fillBack                            ? back
                    : contents >= fillBlack && contents <= fillWhite ? fixed[contents - fillBlack]
                                                                      : fore;
    // An empty menu reports -1, which becomes 0 here.
    if (contents == fillPattern) answer.pattern = std::max(0, form.pattern->currentIndex());
    answer.opacity = FillStrokeEntry::opacity(form.opacity->text().toStdString());
    answer.mode = blendModeFromRaw(selectedTag(form.mode)).value_or(BlendMode::normal);
    return answer;
}

std::optional<FillAnswer> FillDialog::run(uint32_t fore, uint32_t back, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    QGridLayout* grid = promptGrid(body, 320, 120);

    form.contents = new QComboBox;
    form.contents->addItems({"Foreground colour", "Background colour", "Black", "50% grey", "White", "Pattern"});
    form.pattern = new QComboBox;
    // Added in list order, so that the menu index is the pattern's place in the list.
    for (const PatternLibrary::Pattern& p : PatternLibrary::all()) form.pattern->addItem(QString::fromStdString(p.name));
    form.mode = new QComboBox;
    fillBlendMenu(form.mode, false);
    selectTag(form.mode, rawValue(BlendMode::normal));
    form.opacity = new QLineEdit("100");
    form.opacity->setFixedWidth(60);

    addPromptRow(grid, 0, "Contents", form.contents);
    addPromptRow(grid, 1, "Pattern", form.pattern);
    addPromptRow(grid, 2, "Mode", form.mode);
    addPromptRow(grid, 3, "Opacity", form.opacity, "%");
    // The Pattern menu is read only for a pattern fill, so it is only usable then.
    const auto patternInUse = [&form] { form.pattern->setEnabled(form.contents->currentIndex() == fillPattern); };
    QObject::connect(form.contents, &QComboBox::currentIndexChanged, form.pattern, patternInUse);
    // Called once by hand, since the signal comes only with a later change of the menu.
    patternInUse();
    darkPrompt(dialog, "Fill", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    if (!answerPrompt(form, "Fill", [&form] {
            if (const auto& prepare = UIAnswers::prepared<FillDialog::Prepare>()) prepare(form);
        }))
        return std::nullopt;
    return answerOf(form, fore, back);
}

} // namespace vintor
