/*
 * Asks for the web export's settings in a modal dialog with a one-frame preview, then separately
 * for the place to save. The controls write into a SaveForWebForm on run()'s stack; those that
 * affect the picture also call updatePreview, which encodes the document again and shows the
 * picture and its size details. A prepared answer or the dialog itself decides the outcome, and
 * choice() reads the form only on acceptance. Both run functions report through then before they
 * return, with none when nothing was chosen.
 */
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace vintor {

namespace {

constexpr int labelWidth = 96;
constexpr int popupWidth = 140;
constexpr int columnWidth = 250;
constexpr int previewWidth = 360;
constexpr int previewHeight = 270;

// The fixed label width lines the controls up in one column. The layout has no parent yet; the
// caller's addLayout takes it over.
QHBoxLayout* row(const QString& name, QWidget* control) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(6);
    auto* label = Theme::label(name, 12, Theme::text());
    label->setFixedWidth(labelWidth);
    layout->addWidget(label);
    layout->addWidget(control);
    layout->addStretch(1);
    return layout;
}

// A pop-up whose chosen index (a negative one counts as 0) goes to changed.
template <size_t N>
std::vector<QString> popupNames(const std::array<const char*, N>& names) {
    return std::vector<QString>(names.begin(), names.end());
}

// Builds a fixed-width pop-up and reports the user's picks. An empty changed is allowed and simply
// makes picks go unreported.
QComboBox* popup(const std::vector<QString>& items, int selected, std::function<void(int64_t)> changed) {
    auto* box = new QComboBox;
    box->setFixedWidth(popupWidth);
    for (const QString& item : items) box->addItem(item);
    box->setCurrentIndex(selected);
    QPointer<QComboBox> ref(box);
    auto* handler = PopupHandler::attach(box, [ref, changed = std::move(changed)] {
        if (ref && changed) changed(std::max(ref->currentIndex(), 0));
    });
    // activated comes only from a user's pick, so setting the index in code, as above, does not
    // call changed.
    QObject::connect(box, &QComboBox::activated, handler, &PopupHandler::fire);
    return box;
}

// Scaled down to fit the box, never up; sharp on a dense screen.
QPixmap fitted(const QImage& image, QSize box, double ratio) {
    // Takes box in points and ratio as pixels per point. A 1000 x 500 image in a 358 x 268 box at
    // ratio 2 is scaled into 716 x 536 pixels, giving 716 x 358; marked with ratio 2 it covers 358
    // x 179 points. An image that already fits keeps its own pixels, and a null one gives a null
    // pixmap.
    if (image.isNull()) return {};
    if (image.width() <= box.width() && image.height() <= box.height()) return QPixmap::fromImage(image);
    QPixmap out = QPixmap::fromImage(
        image.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

// Set only while run() waits for its answer. Being a weak pointer, it also goes null by itself if
// the dialog is destroyed first.
QPointer<QDialog> SaveForWebDialog::shown;

// Needs doc, preview and info to be set, so run() calls it first when the whole form is built. The
// shown assigned here is the form's image, not the dialog pointer of the same name.
void SaveForWebForm::updatePreview() {
    // Counted before the attempt, so failed previews count too.
    ++previews;
    try {
        const auto [picture, bytes] = SaveForWeb::preview(*doc, settings);
        shown = imageOf(*picture, false);
        // Inside the one-point frame.
        const QSize box(previewWidth - 2, previewHeight - 2);
        preview->setPixmap(Theme::overCheckerboard(fitted(shown, box, std::max(1.0, preview->devicePixelRatioF()))));
        info->setText(qtext(SaveForWeb::info(*doc, bytes)));
    } catch (...) {
        // When the encoding throws, the previous picture stays and only the text changes, to the
        // error's message. The exception goes no further, so the dialog remains usable with other
        // settings.
        info->setText(qtext(friendly(std::current_exception())));
    }
}

// Carries no format, which is why the format pop-up has no handler.
SaveForWebChoice SaveForWebForm::choice() const {
    return {settings.colours, settings.dither, settings.transparency, loops};
}

// Works without a host window too: the dialog then has no parent but is still application modal.
// The document is held by pointer and must outlive the call.
void SaveForWebDialog::run(PictureWindowModel* host, const Document& doc, const SaveForWeb::Settings& settings,
                           const std::function<void(const std::optional<SaveForWebChoice>&)>& then) {
    QDialog dialog(host && host->sheetHost ? host->sheetHost->sheetParent() : nullptr);
    dialog.setWindowTitle(SaveForWeb::dialogTitle);
    dialog.setWindowModality(Qt::ApplicationModal);

    SaveForWebForm form;
    form.dialog = &dialog;
    form.doc = &doc;
    form.settings = settings;
    // A document without animation reports 0 loops, as no control changes the value then.
    form.loops = doc.animation ? doc.animation->loops : 0;

    form.format = popup(popupNames(SaveForWeb::formats), 0, {});
    std::vector<QString> counts;
    for (const int64_t n : SaveForWeb::colourChoices) counts.push_back(QString::number(n));
    const auto offered = std::find(SaveForWeb::colourChoices.begin(), SaveForWeb::colourChoices.end(),
                                   settings.colours);
    // A count missing from the choices falls to the last entry. The index is then turned back into
    // a count, so the setting used for the first preview agrees with what the pop-up shows.
    const int64_t countIndex = offered == SaveForWeb::colourChoices.end()
                                   ? int64_t(SaveForWeb::colourChoices.size()) - 1
                                   : int64_t(offered - SaveForWeb::colourChoices.begin());
    // A count that is not offered shows as 256 and is 256.
    form.settings.colours = SaveForWeb::colourChoices[size_t(countIndex)];
    // The handlers hold form by reference, which works because form lives until run() returns and
    // the dialog is never used after that.
    form.colours = popup(counts, int(countIndex), [&form](int64_t i) {
        form.settings.colours = SaveForWeb::colourChoices[std::min(size_t(i), SaveForWeb::colourChoices.size() - 1)];
        form.updatePreview();
    });
    // Index 0 means dithering on and 1 means off, both when the pop-up is filled and when a pick
    // is read back.
    form.dither = popup(popupNames(SaveForWeb::ditherNames), settings.dither ? 0 : 1, [&form](int64_t i) {
        form.settings.dither = i == 0;
        form.updatePreview();
    });
    form.transparency = check("Transparency", settings.transparency, [&form](bool on) {
        form.settings.transparency = on;
        form.updatePreview();
    });
    if (doc.animation) {
        // value turns a row index into a loop count and is copied into the handler, since loops
        // ends with this block. form.loops changes only on a pick, so an untouched pop-up keeps
        // the document's own count.
        const SaveForWeb::LoopChoices loops = SaveForWeb::loopChoices(form.loops);
        std::vector<QString> names;
        for (const std::string& name : loops.names) names.push_back(qtext(name));
        // The looping is not in the one-frame preview.
        form.looping = popup(names, int(loops.index), [&form, value = loops.value](int64_t i) { form.loops = value(i); });
    }

    auto* column = new QWidget;
    column->setFixedWidth(columnWidth);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    rows->addLayout(row(SaveForWeb::labels[0], form.format));
    rows->addLayout(row(SaveForWeb::labels[1], form.colours));
    rows->addLayout(row(SaveForWeb::labels[2], form.dither));
    // The empty label indents the check box to line up with the pop-ups.
    rows->addLayout(row("", form.transparency));
    // looping exists only for an animated document; a still one gets no row.
    if (form.looping) rows->addLayout(row(SaveForWeb::labels[3], form.looping));
    auto* note = new QLabel("Each frame gets its own palette of the colours it uses most. Without transparency, "
                            "see-through parts are put on white.");
    note->setWordWrap(true);
    note->setFixedWidth(columnWidth);
    note->setFont(Theme::font(11.5));
    QPalette dim = note->palette();
    dim.setColor(QPalette::WindowText, Theme::dim());
    note->setPalette(dim);
    rows->addWidget(note);
    rows->addStretch(1);

    form.preview = new QLabel;
    form.preview->setFixedSize(previewWidth, previewHeight);
    form.preview->setAlignment(Qt::AlignCenter);
    form.preview->setStyleSheet(
        QString("background-color: rgba(255, 255, 255, 20); border: 1px solid %1;").arg(Theme::line().name()));
    form.info = new QLabel;
    form.info->setWordWrap(true);
    form.info->setFixedWidth(previewWidth);
    form.info->setFont(Theme::font(12));
    form.info->setPalette(dim);
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setSpacing(8);
    pictureColumn->addWidget(form.preview);
    pictureColumn->addWidget(form.info);
    pictureColumn->addStretch(1);

    auto* accessory = new QHBoxLayout;
    accessory->setSpacing(18);
    accessory->addLayout(pictureColumn);
    accessory->addWidget(column, 0, Qt::AlignTop);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    auto* message = Theme::label(SaveForWeb::dialogTitle, 13, Theme::text());
    QFont bold = message->font();
    bold.setWeight(QFont::DemiBold);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addLayout(accessory);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* saveButton = new QPushButton(buttonTitle(QString::fromUtf8("Save\u2026")));
    auto* cancelButton = new QPushButton("Cancel");
    saveButton->setDefault(true);
    // An auto-default button would take over Return while focused; with that off, Return stays
    // with Save.
    cancelButton->setAutoDefault(false);
    QObject::connect(saveButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    setDarkContent(&dialog, content);

    // Made before any answer is sought, so a prepared answer also receives a form whose preview
    // has been attempted.
    form.updatePreview();

    shown = &dialog;
    bool chosen = false;
    // The order matters: an answer function gets the form and may change it before deciding, then
    // comes an answer by title, and exec() runs only when neither exists. If the prompt is left
    // unanswered, chosen stays false, the same as Cancel.
    if (const auto& answer = UIAnswers::prepared<SaveForWebDialog::Answer>()) chosen = answer(form);
    else if (const auto prepared = UIAnswers::take(SaveForWeb::dialogTitle)) chosen = UIAnswers::confirmFrom(*prepared);
    else if (!UI::leftUnanswered(SaveForWeb::dialogTitle)) chosen = dialog.exec() == QDialog::Accepted;
    shown = nullptr;

    std::optional<SaveForWebChoice> result;
    if (chosen) result = form.choice();
    // Called for a refusal as well, so the caller always learns that the dialog has ended.
    if (then) then(result);
}

namespace SaveForWebPanel {

// Offers GIF as the only type. Without a host window no panel is shown, yet then is still called,
// with none, just as when the panel gives no file.
void run(PictureWindowModel* host, const std::string& name, const std::optional<std::filesystem::path>& folder,
         const std::function<void(const std::optional<std::filesystem::path>&)>& then) {
    QWidget* over = host && host->sheetHost ? host->sheetHost->sheetParent() : nullptr;
    std::optional<std::filesystem::path> chosen;
    if (over) {
        SavePanel::Request request;
        request.title = SaveForWeb::panelTitle;
        request.proposedName = name;
        request.types = {std::string(FileTypes::gif)};
        request.folder = folder;
        if (const auto picked = SavePanel::run(request, over)) chosen = picked->path;
    }
    if (then) then(chosen);
}

} // namespace SaveForWebPanel

} // namespace vintor
