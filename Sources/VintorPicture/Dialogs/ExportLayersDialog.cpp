/*
 * Asks how layers are to be exported and hands the answer to a callback before returning. run
 * builds a dialog on its own stack, fills an ExportLayersForm with pointers to the controls, then
 * gets a yes or no from a prepared hand, a prepared answer or the user. On yes the form reads the
 * controls into a LayerExportChoice, which has to happen while the dialog still exists. The folder
 * and the prefix go out just as typed, and no file is written here.
 */
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vintor {

namespace {

// Also what run looks a prepared answer up by, so rewording it changes which answers are found.
constexpr const char* dialogTitle = "Export Layers to Files";


// A row: a label exactly 110 wide, then the controls.
QHBoxLayout* row(const QString& name, std::initializer_list<QWidget*> controls) {
    // An empty name still takes its 110, so the check boxes line up with the fields above them.
    // The closing stretch takes the leftover width and keeps the controls at the left.
    auto* layout = new QHBoxLayout;
    layout->setSpacing(8);
    auto* label = Theme::label(name, 12, Theme::text());
    label->setFixedWidth(110);
    layout->addWidget(label);
    for (QWidget* w : controls) layout->addWidget(w);
    layout->addStretch(1);
    return layout;
}

bool isFolder(const std::string& path) {
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

std::deque<std::optional<std::filesystem::path>> ExportLayersDialog::preparedFolders;

void ExportLayersForm::browseClicked() {
    std::optional<std::filesystem::path> picked;
    // Each click uses up one prepared entry. An entry holding none leaves picked empty, as
    // cancelling the panel does, so the field keeps its text.
    if (!ExportLayersDialog::preparedFolders.empty()) {
        picked = ExportLayersDialog::preparedFolders.front();
        ExportLayersDialog::preparedFolders.pop_front();
    } else {
        const std::string typed = folder->text().toStdString();
        const std::string start = isFolder(typed) ? typed : offered;
        QFileDialog panel(dialog, dialogTitle, qtext(start));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
        fitFilePanel(panel);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            picked = panel.selectedFiles().front().toStdString();
    }
    if (picked) folder->setText(qtext(picked->string()));
}

LayerExportChoice ExportLayersForm::choice() const {
    LayerExportChoice c;
    c.folder = folder->text().toStdString();
    c.prefix = prefix->text().toStdString();
    // An index into LayerExport::fileTypes(), because run fills the pop-up in that order.
    c.type = type->currentIndex();
    c.visibleOnly = visibleOnly->isChecked();
    c.trim = trim->isChecked();
    return c;
}

void ExportLayersDialog::run(PictureWindowModel* host, const std::string& folder, const std::string& prefix,
                             const std::function<void(const std::optional<LayerExportChoice>&)>& then) {
    QDialog dialog(host && host->sheetHost ? host->sheetHost->sheetParent() : nullptr);
    dialog.setWindowTitle(dialogTitle);
    dialog.setWindowModality(Qt::ApplicationModal);

    ExportLayersForm form;
    form.dialog = &dialog;
    form.offered = folder;
    form.folder = new QLineEdit(qtext(folder));
    form.folder->setFixedWidth(232);
    // The handler refers to form on run's stack, which works because clicks are handled only while
    // run is still executing.
    form.browse = textButton(QString::fromUtf8("Browse\u2026"), "Choose the folder", [&form] { form.browseClicked(); });
    form.prefix = new QLineEdit(qtext(prefix));
    form.prefix->setFixedWidth(220);
    form.type = new QComboBox;
    for (const auto& t : LayerExport::fileTypes()) form.type->addItem(qtext(t.name));
    form.type->setCurrentIndex(0);
    form.type->setFixedWidth(120);
    form.visibleOnly = new QCheckBox("Visible Layers Only");
    form.visibleOnly->setChecked(true);
    form.trim = new QCheckBox("Trim Layers (each file only as big as its layer)");
    form.trim->setChecked(false);

    auto* rows = new QWidget;
    rows->setFixedWidth(440);
    auto* stack = new QVBoxLayout(rows);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addLayout(row("Destination", {form.folder, form.browse}));
    stack->addLayout(row("Name prefix", {form.prefix}));
    stack->addLayout(row("File type", {form.type}));
    stack->addLayout(row("", {form.visibleOnly}));
    stack->addLayout(row("", {form.trim}));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* message = Theme::label(dialogTitle, 13, Theme::text());
    QFont bold = message->font();
    bold.setWeight(QFont::DemiBold);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(rows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* runButton = new QPushButton("Run");
    auto* cancelButton = new QPushButton("Cancel");
    runButton->setDefault(true);
    // Without this, Cancel would become the default button when it gets the keyboard focus, and
    // Return would press it instead of Run.
    cancelButton->setAutoDefault(false);
    QObject::connect(runButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancelButton);
    buttons->addWidget(runButton);
    layout->addLayout(buttons);
    setDarkContent(&dialog, content);
    form.folder->setFocus();

    bool chosen = false;
    // The prepared hand comes first and may work the controls before it answers; next comes an
    // answer stored under the title. Only when both are absent is the dialog shown, and exec then
    // blocks until Run or Cancel.
    if (const auto& answer = UIAnswers::prepared<LayerExport::Answer>()) chosen = answer(form);
    else if (const auto answer = UIAnswers::take(dialogTitle)) chosen = UIAnswers::confirmFrom(*answer);
    else chosen = dialog.exec() == QDialog::Accepted;

    // Stays empty on Cancel, so the callback hears of both endings.
    std::optional<LayerExportChoice> result;
    if (chosen) result = form.choice();
    if (then) then(result);
}

} // namespace vintor
