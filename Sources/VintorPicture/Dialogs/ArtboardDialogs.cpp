/*
 * Asks for a new artboard's name, size and background, and for the folder that artboards are
 * exported to. The artboard dialog lives on the stack of run(), which shows it again until the
 * sizes pass or the user cancels, and its Form hands the fields to a prepared answer. The folder
 * panel takes queued answers first and opens a real file dialog only when none is left.
 */
#include "VintorPicture/Dialogs/ArtboardDialogs.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace vintor {

QPointer<QDialog> NewArtboardDialog::shown;

namespace {

void buildArtboardPrompt(QDialog& dialog, NewArtboardDialog::Form& form, const NewArtboardAsk& ask) {
    form.dialog = &dialog;
    auto* body = new QWidget;
    QGridLayout* grid = promptGrid(body, 340, 130);
    form.name = new QLineEdit(QString::fromStdString(ask.name));
    form.name->setFixedWidth(200);
    form.width = new QLineEdit(QString::fromStdString(decimal(ask.width)));
    form.width->setFixedWidth(80);
    form.height = new QLineEdit(QString::fromStdString(decimal(ask.height)));
    form.height->setFixedWidth(80);
    form.background = new QComboBox;
    for (const auto& entry : Artboards::backgrounds) form.background->addItem(entry.title);
    form.background->setFixedWidth(150);
    // A background outside the three choices goes to the nearest end: 7 becomes 2.
    form.background->setCurrentIndex(int(std::clamp<int64_t>(ask.background, 0, 2)));
    addPromptRow(grid, 0, Artboards::labels[0], form.name);
    addPromptRow(grid, 1, Artboards::labels[1], form.width, "px");
    addPromptRow(grid, 2, Artboards::labels[2], form.height, "px");
    addPromptRow(grid, 3, Artboards::labels[3], form.background);
    darkPrompt(dialog, "New Artboard", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });
    form.name->setFocus();
}

} // namespace

std::optional<NewArtboardAsk> NewArtboardDialog::run(const NewArtboardAsk& ask, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    buildArtboardPrompt(dialog, form, ask);
    shown = &dialog;
    std::optional<NewArtboardAsk> answer;
    std::optional<std::pair<QString, QString>> refused;
    for (;; ++form.round) {
        // No button gives -1, so finding it still there after an accepted answer means the dialog
        // itself never ended with a result.
        dialog.setResult(-1);
        const bool ok = answerPrompt(form, "New Artboard", [&form] {
            if (const auto& prepare = UIAnswers::prepared<NewArtboardDialog::Prepare>()) prepare(form);
        });
        // Cleared so that this round's answer cannot count for the next showing.
        form.answered.reset();
        if (!ok) break;
        const std::pair typed{form.width->text(), form.height->text()};
        if (const auto size = Artboards::size(typed.first.toStdString(), typed.second.toStdString())) {
            // An index of -1, which a combo box gives when nothing is selected, becomes the first
            // background.
            answer = NewArtboardAsk{form.name->text().toStdString(), size->first, size->second,
                                    std::max(0, form.background->currentIndex())};
            break;
        }
        // An answer given without showing the dialog that repeats refused sizes
        // would come back for ever: it counts as Cancel.
        if (dialog.result() == -1 && refused == typed) break;
        // Kept for the next round: only the same two texts given again without the dialog end the
        // loop, while a changed size is tried anew.
        refused = typed;
        // The dialog comes back with what was typed.
        UI::tell(Artboards::checkMessage, Artboards::rangeInformative, {}, parent);
    }
    shown = nullptr;
    return answer;
}

namespace ExportArtboardsDialog {

// Answers are used from the front, one for each call. An entry holding none means Cancel, which
// differs from an empty queue, where the panel is asked.
std::deque<std::optional<std::filesystem::path>> prepared;

std::optional<std::filesystem::path> run(const std::string& start, QWidget* parent) {
    constexpr const char* title = "Export Artboards to Files";
    if (!prepared.empty()) {
        auto answer = prepared.front();
        prepared.pop_front();
        return answer;
    }
    if (UI::leftUnanswered(title)) return std::nullopt;
    QFileDialog panel(parent, title, QString::fromStdString(start));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, "Export");
    fitFilePanel(panel);
    // An accepted panel with nothing selected counts as Cancel, which also keeps front() off an
    // empty list.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(panel.selectedFiles().front().toStdString());
}

} // namespace ExportArtboardsDialog

} // namespace vintor
