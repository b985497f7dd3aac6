/*
 * Asks how to play one action over a folder of pictures, then starts the batch and tells how it
 * went. Batch::run lets one sheet exist at a time and hands over to BatchSheet::run, which fills
 * the controls from the kept settings, repeats the sheet until batchRefusal finds nothing wrong,
 * stores the answers and passes them on as BatchOptions. Prepared answers from UIAnswers can stand
 * in for the folder panel, the alerts and the batch itself. The progress window only raises
 * Batch::cancel; it does not close itself.
 */
#include "VintorPicture/Dialogs/BatchSheet.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vintor {

// Set from just before the first showing until BatchSheet::run returns, so it also covers the time
// the batch is running and the sheet is already hidden.
QPointer<QDialog> Batch::dialog;

namespace {

namespace BatchWords = BatchSheet::Words;

// Points at a local of BatchSheet::run, so it must not be kept beyond that call.
BatchSheet::Form* openBatchForm = nullptr;

// The platform's folder chooser, our own so that it can make folders the same
// way everywhere.
std::optional<std::filesystem::path> batchFolderPanel(QWidget* parent, const QString& message, const QString& start) {
    QFileDialog panel(parent, message);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    // A folder is opened itself; for anything else its parent is opened with the name selected, so
    // "/a/b.txt" opens "/a" at "b.txt".
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            panel.setDirectory(start);
        } else {
            panel.setDirectory(info.absolutePath());
            panel.selectFile(info.fileName());
        }
    }
    fitFilePanel(panel);
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = panel.selectedFiles();
    // An accepted panel without a usable path counts as Cancel.
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

// The text with a word joiner between the letters of each place it names
// the folder: a path is never broken into lines at a slash, dash or space.
QString unbroken(QString text, const std::string& folder) {
    const QString plain = QString::fromStdString(folder);
    // A single letter has no inside to join, and an empty folder, the default of batchTell, leaves
    // the text alone.
    if (plain.size() < 2) return text;
    QString joined;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // No joiner goes before a low surrogate, as it would split one character's two halves. "/a
        // b" gets three joiners, one between each two of its four letters.
        if (i > 0 && !plain[i].isLowSurrogate()) joined += QChar(0x2060);
        joined += plain[i];
    }
    return text.replace(plain, joined);
}

// The informative text as wide as it is, up to two thirds of the screen, and
// never narrower than the folder it keeps on one line: the platform's box
// takes the width of its title.
void fitToText(QMessageBox& box, const std::string& folder) {
    // The label is found by the object name Qt gives it inside its message box. If there is none,
    // the box keeps its own width.
    auto* info = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    if (!info) return;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int across = screen ? screen->availableGeometry().width() : 800;
    const QFontMetrics metrics(info->font());
    int whole = 0;
    // The widest single line counts, since line breaks in the text stay.
    for (const QString& line : info->text().split('\n')) whole = std::max(whole, metrics.horizontalAdvance(line));
    // On a screen 1500 wide the limit is 1000: text of 900 keeps 900, text of 1400 is wrapped at
    // 1000. The limit never falls below 400.
    const int measure = std::min(whole, std::max(400, across * 2 / 3));
    const int path = metrics.horizontalAdvance(QString::fromStdString(folder));
    // A folder wider than the measure wins, but 80 points of the screen stay free: on that same
    // screen a path of 1200 gives 1202, and one of 1600 stops at 1420.
    info->setMinimumWidth(std::min(std::max(measure, path) + 2, across - 80));
}

// One "OK", never a prepared answer: the sheet's own alerts are answered by a person.
void batchAlert(const std::string& message, const std::string& informative, const std::string& folder) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle("Batch");
    box.setText(QString::fromStdString(message));
    box.setInformativeText(unbroken(QString::fromStdString(informative), folder));
    fitToText(box, folder);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, Theme::bg());
    palette.setColor(QPalette::WindowText, Theme::text());
    box.setPalette(palette);
    QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// folder: a folder's path the text holds, kept on one line.
void batchTell(const std::string& message, const std::string& informative, const std::string& folder = {}) {
    // A prepared Tell takes the place of the alert and gets the plain texts, without the word
    // joiners or the folder.
    if (const auto& tell = UIAnswers::prepared<BatchSheet::Tell>()) tell(message, informative);
    else batchAlert(message, informative, folder);
}

// Spaces and tabs off both ends; line breaks stay.
std::string batchTrimmed(const QString& text) {
    const std::string s = text.toStdString();
    const size_t first = s.find_first_not_of(" \t");
    // Text of nothing but blanks becomes empty, which batchRefusal then turns down for either
    // folder.
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Rounds halves away from zero, so 2.5 gives 3. Infinity and NaN give 0, and the clamp keeps the
// value well inside the range of int64_t, where llround would otherwise have no defined result.
int64_t batchRounded(double v) {
    if (!std::isfinite(v)) return 0;
    return int64_t(std::llround(std::clamp(v, -1e15, 1e15)));
}

QLabel* batchHeading(const QString& text) {
    QLabel* heading = Theme::label(text, 13, Theme::blue());
    heading->setFont(Theme::font(13, QFont::DemiBold));
    return heading;
}

// The row's title at a fixed 110 points (also when empty), then its control.
QWidget* batchRow(const QString& title, QWidget* control) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* label = Theme::label(title, 12, Theme::text());
    label->setFixedWidth(110);
    line->addWidget(label);
    line->addWidget(control);
    line->addStretch(1);
    return row;
}

QComboBox* batchPopup(int width) {
    auto* popup = new QComboBox;
    popup->setFont(Theme::font(12));
    popup->setFixedWidth(width);
    return popup;
}

QLineEdit* batchField(const QString& text, int width) {
    auto* field = new QLineEdit(text);
    field->setFont(Theme::font(12));
    field->setFixedWidth(width);
    return field;
}

// The field with the kept text and its Choose… button.
QWidget* batchFolderRow(const std::string& key, const char* message, QLineEdit*& field, QPushButton*& choose,
                        const QPointer<QDialog>& sheet) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The field and the button go back through the reference parameters, so the caller's Form is
    // filled while the row is being built.
    field = batchField(QString::fromStdString(Prefs::string(key)), 300);
    // The button's handler runs long after this call and holds the field itself, not the caller's
    // variable.
    QLineEdit* typed = field;
    const QString tip = message;
    choose = textButton("Choose\u2026", tip, [typed, tip, sheet] {
        const QString text = typed->text();
        std::error_code error;
        // With an error code given, a path that cannot be examined counts as not there instead of
        // throwing.
        const bool there = !text.isEmpty() && std::filesystem::exists(text.toStdString(), error);
        // Typed text that leads nowhere is not passed on, so the panel opens at its own default
        // place.
        const QString start = there ? text : QString();
        const auto& prepared = UIAnswers::prepared<BatchSheet::ChooseFolder>();
        const std::optional<std::filesystem::path> chosen =
            prepared ? prepared(sheet, tip, start) : batchFolderPanel(sheet, tip, start);
        // Cancel leaves the field as it was typed.
        if (chosen && !chosen->empty()) typed->setText(QString::fromStdString(chosen->string()));
    });
    line->addWidget(field);
    line->addWidget(choose);
    return holder;
}

// The first check the answers fail, as the refusal's message and informative text.
std::optional<std::pair<std::string, std::string>> batchRefusal(const std::string& source,
                                                                const std::string& destination,
                                                                const QString& suffix) {
    std::error_code error;
    // The checks run in the order of the sheet, and the one that touches the disk comes last: no
    // folder is made while another answer is still refused.
    if (source.empty() || !std::filesystem::is_directory(source, error)) return {{BatchWords::chooseSource, ""}};
    if (destination.empty()) return {{BatchWords::chooseDestination, ""}};
    // A slash would turn the end of the file name into a folder of its own.
    if (suffix.contains('/') || suffix.contains(':')) return {{BatchWords::badSuffix, ""}};
    error.clear();
    // Missing parents are made too. A folder that is already there is no error, so the error code
    // decides and not the returned bool.
    std::filesystem::create_directories(destination, error);
    std::error_code isFolder;
    // Covers a path that gave no error yet is something other than a folder.
    if (!error && !std::filesystem::is_directory(destination, isFolder))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        std::string why = error.message();
        if (!why.empty()) {
            // The system's text is made into a sentence: "permission denied" becomes "Permission
            // denied."
            why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
            if (why.back() != '.') why += '.';
        }
        return {{BatchWords::cannotMake, why}};
    }
    return std::nullopt;
}

} // namespace

void Batch::run(PictureWindowModel* host) {
    // One batch at a time: a second would share the first's windows.
    if (dialog) {
        UI::beep();
        return;
    }
    // The first set with an action is enough to open the sheet; the alert below is reached only
    // when no set has one.
    for (const ActionSetPtr& set : ActionLibrary::shared().sets())
        if (set && !set->actions.empty()) return BatchSheet::run(host);
    UI::tell(BatchWords::noAction, BatchWords::recordOne);
}

namespace BatchSheet {

// Null except while BatchSheet::run has its finished form on offer.
Form* form() { return openBatchForm; }

void run(PictureWindowModel* hostModel) {
    // Lists and the start action.
    std::vector<ActionSetPtr> sets;
    std::vector<PictureActionPtr> listed;
    for (const ActionSetPtr& set : ActionLibrary::shared().sets()) {
        // Empty sets are left out here, so the popup's index is an index into this list and not
        // into the library's.
        if (!set || set->actions.empty()) continue;
        sets.push_back(set);
        for (const PictureActionPtr& action : set->actions) listed.push_back(action);
    }
    if (listed.empty()) return;
    PictureActionPtr start = listed.front();
    const ActionItem chosenItem = ActionLibrary::shared().chosen();
    // The action chosen in the library is the start only if it is among those listed. With a set
    // or anything else chosen, the first listed action stays.
    if (const auto* chosen = std::get_if<PictureActionPtr>(&chosenItem))
        if (*chosen && std::find(listed.begin(), listed.end(), *chosen) != listed.end()) start = *chosen;
    ActionSetPtr current = sets.front();
    // The first set holding the start action is preselected; an action found in two sets opens the
    // earlier one.
    for (const ActionSetPtr& set : sets)
        if (std::find(set->actions.begin(), set->actions.end(), start) != set->actions.end()) {
            current = set;
            break;
        }
    // The window may close while the sheet or an alert is up; the pointer then turns null instead
    // of dangling.
    const QPointer<PictureWindowModel> host(hostModel);

    // Run or Cancel pressed for this showing, also before it shows.
    std::optional<bool> answered;
    // The sheet lives for this call only; however it ends, nothing of it stays published.
    const QPointer<QDialog> d = new QDialog;
    // Cleans up on each way out of this function, the early returns included. It is declared after
    // the sets, the current set and the answer, so those outlive the sheet whose handlers refer to
    // them. If the sheet is already gone the pointer is null and the delete does nothing.
    struct Published {
        QPointer<QDialog> sheet;
        ~Published() {
            Batch::dialog = nullptr;
            openBatchForm = nullptr;
            delete sheet.data();
        }
    } published{d};
    Form controls;

    controls.set = batchPopup(260);
    controls.set->setObjectName("set");
    std::vector<QString> setNames;
    for (const ActionSetPtr& set : sets) setNames.push_back(QString::fromStdString(set->name));
    addAllowingRepeats(controls.set, setNames);
    const auto setAt = std::find(sets.begin(), sets.end(), current);
    controls.set->setCurrentIndex(setAt == sets.end() ? 0 : int(setAt - sets.begin()));

    controls.action = batchPopup(260);
    controls.action->setObjectName("action");
    QComboBox* actionPopup = controls.action;
    // Refills the popup for a set and selects the start action if the set holds it, otherwise the
    // first. Coming back to the start action's set therefore selects it again.
    const auto fillActions = [actionPopup, start](const ActionSetPtr& set) {
        actionPopup->clear();
        std::vector<QString> names;
        for (const PictureActionPtr& action : set->actions) names.push_back(QString::fromStdString(action->name));
        addAllowingRepeats(actionPopup, names);
        const auto at = std::find(set->actions.begin(), set->actions.end(), start);
        actionPopup->setCurrentIndex(at == set->actions.end() ? 0 : int(at - set->actions.begin()));
    };
    fillActions(current);
    QComboBox* setPopup = controls.set;
    PopupHandler* setChanged = PopupHandler::attach(setPopup, [setPopup, &sets, &current, fillActions] {
        // An index of -1 becomes the first set. The list cannot be empty here, as run returned
        // early without a listed action.
        const int at = std::clamp(setPopup->currentIndex(), 0, int(sets.size()) - 1);
        current = sets[size_t(at)];
        fillActions(current);
    });
    // Connected only after the first filling, so setting up the popup does not fire it.
    QObject::connect(setPopup, &QComboBox::currentIndexChanged, setChanged, &PopupHandler::fire);

    QWidget* sourceRow = batchFolderRow("batch.source", BatchWords::sourceTip, controls.source, controls.chooseSource, d);
    controls.source->setObjectName("source");
    // Switches are kept as numbers, and 0.5 or more counts as on. Never set, this one is off and
    // the next one is on.
    controls.subfolders = check("Include all subfolders", Prefs::get("batch.subfolders", 0) >= 0.5, {});
    controls.subfolders->setObjectName("subfolders");
    controls.quiet = check("Open raw files without the develop window", Prefs::get("batch.quiet", 1) >= 0.5, {});
    controls.quiet->setObjectName("quiet");
    QWidget* destinationRow =
        batchFolderRow("batch.dest", BatchWords::destinationTip, controls.destination, controls.chooseDestination, d);
    controls.destination->setObjectName("destination");

    const std::vector<std::pair<std::string, std::string>> formats = Batch::formats();
    controls.format = batchPopup(160);
    controls.format->setObjectName("format");
    std::vector<QString> formatNames;
    for (const auto& [name, ext] : formats) formatNames.push_back(QString::fromStdString(name));
    addAllowingRepeats(controls.format, formatNames);
    const double keptFormat = Prefs::get("batch.format", 0);
    // Raising the size to 1 before subtracting keeps an empty list at 0; the unsigned size would
    // otherwise wrap round.
    const double lastFormat = double(std::max<size_t>(formats.size(), 1) - 1);
    // The fraction is cut and the result held to the list: with five formats, a kept 2.7 selects 2
    // and a kept 9 selects 4.
    controls.format->setCurrentIndex(std::isfinite(keptFormat) ? int(std::clamp(std::trunc(keptFormat), 0.0, lastFormat))
                                                                : 0);

    // The slider holds only positions of 1...100, so a kept value outside it shows at its end.
    const double q0 = double(Prefs::jpegQuality());
    double keptQuality = Prefs::get("batch.quality", q0);
    if (!std::isfinite(keptQuality)) keptQuality = q0;
    controls.quality = new SliderField("", std::clamp(keptQuality, 1.0, 100.0), 1, 100, false, 200, 0,
                                       [](double v) { return QString::number(batchRounded(v)); });
    controls.quality->setObjectName("quality");
    // Only a lossy kind takes the quality; the value stays for when one is chosen again.
    QWidget* qualityRow = batchRow("JPEG quality", controls.quality);
    QComboBox* formatPopup = controls.format;
    // Remembers the last state, so the sheet is resized only when the row really appears or goes.
    // The state is empty at first, so the first call goes through whatever it finds. It is shared
    // because connect stores a copy of this lambda, and both copies must see the same state.
    const auto showQuality = [formats, formatPopup, qualityRow, d, shown = std::make_shared<std::optional<bool>>()] {
        const int at = formatPopup->currentIndex();
        const bool lossy = at >= 0 && size_t(at) < formats.size() && Batch::hasQuality(formats[size_t(at)].second);
        if (*shown == lossy) return;
        *shown = lossy;
        qualityRow->setVisible(lossy);
        // Before the first showing no resize is needed here, as the sheet is fitted once after it
        // has been built.
        if (d && d->isVisible()) d->adjustSize();
    };
    QObject::connect(formatPopup, &QComboBox::currentIndexChanged, qualityRow, showQuality);

    auto* suffixHolder = new QWidget;
    auto* suffixLine = new QHBoxLayout(suffixHolder);
    suffixLine->setContentsMargins(0, 0, 0, 0);
    suffixLine->setSpacing(6);
    suffixLine->addWidget(Theme::label("Picture's name + ", 12, Theme::text()));
    controls.suffix = batchField(QString::fromStdString(Prefs::string("batch.suffix")), 160);
    controls.suffix->setObjectName("suffix");
    suffixLine->addWidget(controls.suffix);

    auto* note = new QLabel(
        "Each picture is opened, the action is played on it and the result is saved in the destination folder (a "
        "name already there gets a number). A picture that fails is written down in \u201CBatch log.txt\u201D "
        "there, and the rest carry on.");
    note->setObjectName("note");
    note->setWordWrap(true);
    note->setFont(Theme::font(11));
    Theme::tint(note, Theme::dim());
    note->setFixedWidth(520);

    auto* body = new QWidget;
    body->setFixedWidth(540);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The order of this list is the order down the sheet. Rows with an empty title keep their
    // controls in line with the titled ones.
    for (QWidget* view : std::initializer_list<QWidget*>{
             batchHeading("Play"), batchRow("Set", controls.set), batchRow("Action", controls.action),
             batchHeading("Source"), batchRow("Folder", sourceRow), batchRow("", controls.subfolders),
             batchRow("", controls.quiet), batchHeading("Destination"), batchRow("Folder", destinationRow),
             batchRow("Save as", controls.format), qualityRow,
             batchRow("File name", suffixHolder), note})
        stack->addWidget(view, 0, Qt::AlignLeft);
    // In the sheet now, the row can be hidden without showing on its own.
    showQuality();

    // The buttons record the answer themselves, besides ending the dialog, so that one pressed
    // from a Showing handler counts although exec has not begun.
    darkPrompt(
        *d, "Batch", body, "Run",
        [d, &answered] {
            answered = true;
            if (d) d->accept();
        },
        [d, &answered] {
            answered = false;
            if (d) d->reject();
        });
    // The buttons are found by their text, so "Run" here must stay the same as the word passed to
    // darkPrompt.
    for (QPushButton* button : d->findChildren<QPushButton*>()) {
        if (button->text() == "Run") controls.runButton = button;
        else if (button->text() == "Cancel") controls.cancelButton = button;
    }
    d->setObjectName("batchSheet");
    d->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    d->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        d->move(screen->availableGeometry().center() - QPoint(d->width() / 2, d->height() / 2));

    // Published only once all fields are filled in, so form() never gives a half-built sheet.
    openBatchForm = &controls;
    Batch::dialog = d;

    std::string source, destination;
    while (true) {
        // An answer left from the refused round would otherwise be taken again without showing the
        // sheet.
        answered.reset();
        if (const auto& showing = UIAnswers::prepared<Showing>()) showing();
        // The handler may have closed and destroyed the sheet; the fields are children of it and
        // must not be read then.
        if (!d) return;
        // An answer already given skips exec. Otherwise exec waits, and closing the sheet by its
        // frame counts as Cancel.
        const bool ok = answered ? *answered : d->exec() == QDialog::Accepted;
        if (!ok || !d) return;
        // Only the folders are trimmed; blanks in the suffix are kept, as they may belong to the
        // file name.
        source = batchTrimmed(controls.source->text());
        destination = batchTrimmed(controls.destination->text());
        const std::optional<std::pair<std::string, std::string>> refused =
            batchRefusal(source, destination, controls.suffix->text());
        if (!refused) break;
        batchTell(refused->first, refused->second);
        // Events go on while the alert is open, so the sheet is checked again before the next
        // round. If it still exists, it returns with the fields as they were typed.
        if (!d) return;
    }

    // The tree is the panel's: its set may have lost its actions meanwhile.
    if (current->actions.empty()) return;
    // Kept only now that the answers pass.
    const int64_t formatIndex = std::max(controls.format->currentIndex(), 0);
    // Rounded and held to 1 to 100 once more, so the kept value and the one handed to the batch
    // are the same whole number.
    const int64_t quality = std::clamp<int64_t>(batchRounded(controls.quality->current()), 1, 100);
    const std::string suffix = controls.suffix->text().toStdString();
    // The trimmed text is kept, not the text as typed.
    Prefs::setString("batch.source", source);
    Prefs::setString("batch.dest", destination);
    Prefs::set("batch.subfolders", controls.subfolders->isChecked() ? 1 : 0);
    Prefs::set("batch.quiet", controls.quiet->isChecked() ? 1 : 0);
    Prefs::set("batch.format", double(formatIndex));
    Prefs::set("batch.quality", double(quality));
    Prefs::setString("batch.suffix", suffix);

    BatchOptions options;
    const int64_t actionCount = int64_t(current->actions.size());
    // The popup was filled earlier, so its index is held to the set as it is now: index 4 in a set
    // that has shrunk to three actions takes the last one, 2.
    options.action = current->actions[size_t(std::clamp<int64_t>(controls.action->currentIndex(), 0, actionCount - 1))];
    options.source = source;
    options.subfolders = controls.subfolders->isChecked();
    options.destination = destination;
    // Takes the second part of the pair, not the name shown in the popup. With no formats at all
    // the option keeps its default.
    if (!formats.empty()) options.format = formats[size_t(std::min<int64_t>(formatIndex, int64_t(formats.size()) - 1))].second;
    options.quality = quality;
    options.suffix = suffix;
    options.openQuietly = controls.quiet->isChecked();

    const auto& runner = UIAnswers::prepared<Runner>();
    // The host is null here if its window has closed meanwhile.
    const BatchResult result = runner ? runner(options, host.data()) : Batch::runBatch(options, host.data());
    const auto [title, text] = Batch::summary(result.done, result.failed, result.cancelled, destination);
    // The destination is passed a second time so that the alert keeps its path on one line.
    batchTell(title, text, destination);
}

} // namespace BatchSheet

// The progress window

BatchProgressWindow::BatchProgressWindow(const QString& title, int64_t count, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle("Batch");
    setObjectName("batchProgress");
    titleLine = Theme::label(title, 14, Theme::text());
    which = Theme::label("", 12, Theme::dim());
    which->setMaximumWidth(380);
    which->setFixedWidth(380);
    bar = new QProgressBar;
    // At least 1, because Qt shows a range of 0 to 0 as a busy bar without progress. Counts beyond
    // an int are cut to its largest value.
    bar->setRange(0, int(std::clamp<int64_t>(count, 1, INT32_MAX)));
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(380);
    cancel = new QPushButton("Cancel");
    // Keeps the Enter key from pressing Cancel by way of the dialog's default button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &BatchProgressWindow::stop);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(22, 20, 22, 18);
    stack->setSpacing(10);
    stack->addWidget(titleLine, 0, Qt::AlignLeft);
    stack->addWidget(which, 0, Qt::AlignLeft);
    stack->addWidget(bar, 0, Qt::AlignLeft);
    stack->addWidget(cancel, 0, Qt::AlignLeft);
    setDarkContent(this, content);
    // Fixed at the size its content asks for, but no smaller than 420 by 130.
    setFixedSize(sizeHint().expandedTo(QSize(420, 130)));
}

// Raises the flag and leaves the window open. The button is disabled and renamed to show that the
// press was taken. Batch::cancel is the flag, the plain name is this window's button.
void BatchProgressWindow::stop() {
    Batch::cancel = true;
    cancel->setEnabled(false);
    cancel->setText("Stopping\u2026");
}

// The close button asks for a stop as well; ignoring the event keeps the window on screen.
void BatchProgressWindow::closeEvent(QCloseEvent* event) {
    Batch::cancel = true;
    event->ignore();
}

// Escape in a dialog ends up here. The base class is not called, since that would hide the window.
void BatchProgressWindow::reject() { Batch::cancel = true; }

} // namespace vintor
