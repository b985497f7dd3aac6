/*
 * Runs the dialogs for merging pictures, aligning layers and blending layers, each returning a
 * choice on OK and nothing otherwise. Every run builds its controls into a Form, frames them in a
 * RunningDialog and calls its show, which lets a prepared hand act before the user does. Radio
 * choices are written into local variables as they are clicked, while check boxes are read after
 * OK. The merge dialog also keeps a file list, whose paths are the real data: the buttons change
 * paths and then call reload to redraw the rows.
 */
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <system_error>

namespace vintor {

namespace PhotomergeKit {

// Points at the dialog that RunningDialog is running, and is null between runs.
QPointer<QDialog> dialog;

// Gives the buttons in row order and without a parent, so the caller must place them in a layout.
// A selected value that matches no row leaves them all unchecked.
std::vector<QRadioButton*> radios(const std::vector<Titled>& rows, int64_t selected,
                                  std::function<void(int64_t)> changed) {
    // Shared by every button's handler; each button leaves it as it goes.
    auto group = std::make_shared<std::vector<QPointer<QRadioButton>>>();
    std::vector<QRadioButton*> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* button = new QRadioButton(buttonTitle(QString::fromStdString(rows[i].title)));
        button->setFont(Theme::font(11));
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QString::fromStdString(rows[i].tip));
        // Qt's own exclusivity works among siblings only.
        button->setAutoExclusive(false);
        button->setChecked(int64_t(i) == selected);
        // Weak pointers let a handler skip a button that has already been deleted.
        group->push_back(button);
        out.push_back(button);
        // The caller hears the index first, then the marks are set. Clicking row 1 of three leaves
        // 0 off, 1 on and 2 off. Clicking a button that is already on would switch it off, as
        // exclusivity is disabled, and the loop puts its mark back.
        auto* handler = PopupHandler::attach(button, [group, i, changed] {
            if (changed) changed(int64_t(i));
            for (size_t j = 0; j < group->size(); ++j)
                if (QRadioButton* other = (*group)[j]) other->setChecked(j == i);
        });
        // clicked comes from the user's press and not from setChecked, so setting the marks does
        // not call the handlers again.
        QObject::connect(button, &QRadioButton::clicked, handler, &PopupHandler::fire);
    }
    return out;
}

} // namespace PhotomergeKit

// FileList

FileList::FileList(QWidget* parent) : QTableWidget(0, 1, parent) {
    auto* column = new QTableWidgetItem("File");
    column->setData(Qt::UserRole, "file");
    setHorizontalHeaderItem(0, column);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(20);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    setShowGrid(false);
    setWordWrap(false);
    // Cutting long names in the middle keeps both the beginning and the extension readable.
    setTextElideMode(Qt::ElideMiddle);
}

// Must follow every change to paths, because chosen takes a row's number as an index into paths.
// The table owns the cells handed to it.
void FileList::reload() {
    clearContents();
    setRowCount(int(paths.size()));
    for (size_t row = 0; row < paths.size(); ++row) {
        auto* cell = new QTableWidgetItem(QString::fromStdString(paths[row].filename().string()));
        cell->setToolTip(QString::fromStdString(paths[row].string()));
        cell->setFont(Theme::font(12));
        setItem(int(row), 0, cell);
    }
}

std::vector<std::filesystem::path> FileList::chosen() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model need not report rows from top to bottom. Picking row 4 and then row 1
    // still gives the paths in list order, 1 before 4.
    std::sort(rows.begin(), rows.end());
    std::vector<std::filesystem::path> out;
    for (int row : rows)
        if (row >= 0 && size_t(row) < paths.size()) out.push_back(paths[size_t(row)]);
    return out;
}

// PhotomergeFilter

namespace PhotomergeFilter {

// Folders stay enabled so the user can walk into them. A file must be one that Batch can open, and
// its extension must not be among the vector ones, even if Batch could open it.
bool shouldEnable(const std::filesystem::path& file) {
    // With an error code, a path that cannot be examined counts as no folder instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) return true;
    return !Batch::vector().contains(lowerExtension(file)) && Batch::canOpen(file);
}

Qt::ItemFlags Dimmer::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const QString file = index.data(QFileSystemModel::FilePathRole).toString();
    // A row without a file path keeps its flags. A refused file stays visible but loses both
    // flags, so it is greyed and cannot be picked.
    if (!file.isEmpty() && !shouldEnable(file.toStdString())) flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return flags;
}

} // namespace PhotomergeFilter

namespace {

// The path as the file system resolves it: links followed, "." and ".." gone.
std::filesystem::path canonicalPlace(const std::filesystem::path& file) {
    std::error_code error;
    // The weak form accepts a path whose last parts do not exist. If resolving fails, only the
    // text is tidied, so "/a/./b/../c.png" becomes "/a/c.png" without links being followed.
    const std::filesystem::path out = std::filesystem::weakly_canonical(file, error);
    return error ? file.lexically_normal() : out;
}

// The layouts' titles and tips, as radios take them.
std::vector<PhotomergeKit::Titled> layoutRows() {
    std::vector<PhotomergeKit::Titled> rows;
    for (const PhotomergeKit::Layout& row : PhotomergeKit::layouts()) rows.push_back({row.title, row.tip});
    return rows;
}

QLabel* pmHeading(const QString& text) { return Theme::label(text, 12, Theme::text()); }

QVBoxLayout* pmColumn(QWidget* holder) {
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return stack;
}

// A heading, then the rows' radios under it.
std::vector<QRadioButton*> addRadios(QVBoxLayout* stack, const QString& title,
                                     const std::vector<PhotomergeKit::Titled>& rows, int64_t selected,
                                     std::function<void(int64_t)> changed) {
    stack->addWidget(pmHeading(title));
    std::vector<QRadioButton*> radios = PhotomergeKit::radios(rows, selected, std::move(changed));
    for (QRadioButton* radio : radios) stack->addWidget(radio);
    return radios;
}

// One of the three dialogs while it runs: published through
// PhotomergeKit::dialog, and gone with everything in it at the end.
class RunningDialog {
public:
    // The dialog is published as soon as it exists, before it has any content.
    explicit RunningDialog(QWidget* parent) : d(new QDialog(parent)) { PhotomergeKit::dialog = d; }
    ~RunningDialog() {
        // Cleared first, so nobody can reach the dialog through it during the deletion. If the
        // parent has already taken the dialog away, the weak pointer is null and the delete does
        // nothing.
        PhotomergeKit::dialog = nullptr;
        delete d.data();
    }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    // Held weakly: the parent may be deleted while the dialog waits, and
    // takes the dialog with it.
    QPointer<QDialog> d;

    // The body under the message, then Cancel and OK.
    void frame(const QString& message, QWidget* body) {
        // The handlers hold this object's address, which is one reason it must not be copied or
        // moved while the dialog lives.
        darkPrompt(*d, message, body, "OK", [this] { d->accept(); }, [this] { d->reject(); });
    }

    // One showing: the tests' hand first, then the dialog unless already
    // answered. Whether OK was pressed with the dialog still there.
    template <typename FormT>
    bool show(FormT& form, const std::function<void(FormT&)>& hand) {
        form.dialog = d;
        // Each showing needs its own answer; one kept from the round before would end this one at
        // once.
        form.answered.reset();
        if (hand) hand(form);
        // The hand may have caused the dialog to be deleted, and exec must not be called on it
        // then.
        if (!d) return false;
        const bool ok = form.answered ? *form.answered : d->exec() == QDialog::Accepted;
        // exec runs an event loop in which the parent can go away. An OK without a dialog counts
        // as false, because the form's pointers no longer lead to live controls.
        return ok && d;
    }
};

} // namespace

namespace PhotomergeDialog {

// Supplies the paths of the open documents for the add-open button. It may be left empty, in which
// case the button adds nothing.
std::function<std::vector<std::optional<std::filesystem::path>>()> openDocuments;

bool listed(const std::vector<std::filesystem::path>& list, const std::filesystem::path& file) {
    // Both sides are resolved before comparing, so a file reached through a link or through ".."
    // counts as the one already in the list.
    const std::filesystem::path wanted = canonicalPlace(file);
    return std::any_of(list.begin(), list.end(),
                       [&wanted](const std::filesystem::path& p) { return canonicalPlace(p) == wanted; });
}

void addBrowsed(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& files) {
    for (const std::filesystem::path& file : files) {
        // Repeats the panel filter's test on files, since names can also arrive from a prepared
        // hand that never passed through the filter.
        if (Batch::vector().contains(lowerExtension(file)) || !Batch::canOpen(file)) continue;
        // The list grows inside the loop, so a file that appears twice in files is added only
        // once.
        if (!listed(list, file)) list.push_back(file);
    }
}

void addOpen(std::vector<std::filesystem::path>& list,
             const std::vector<std::optional<std::filesystem::path>>& files) {
    for (const std::optional<std::filesystem::path>& file : files) {
        std::error_code error;
        // An entry without a path, or one whose file is not on disk, is passed over.
        if (!file || !std::filesystem::exists(*file, error)) continue;
        if (!listed(list, *file)) list.push_back(*file);
    }
}

void removeChosen(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& chosen) {
    // Compares the paths as they are spelled, without resolving them. That is enough for paths
    // taken from this same list, as chosen gives them.
    std::erase_if(list, [&chosen](const std::filesystem::path& p) {
        return std::find(chosen.begin(), chosen.end(), p) != chosen.end();
    });
}

namespace {

// The names typed in a file panel's box as several, each in double quotes
// ("a.png" "b.png"); empty when the box holds no quotes.
QStringList quotedNames(const QString& text) {
    QStringList names;
    // For "a.png" "b.png" the parts are an empty text, a.png, a space, b.png and an empty text, so
    // indices 1 and 3 hold the names. Text without quotes is a single part, and the loop does not
    // run.
    const QStringList parts = text.split(u'"');
    // Every other part lies between quotes.
    for (qsizetype i = 1; i < parts.size(); i += 2) names.push_back(parts[i]);
    return names;
}

// The panel keeps its list's choice in step with the names typed in its box
// by comparing the list's rows with the file model's own, which never match
// with a proxy model between them: three quoted names came out as one file.
// The choice is set again from the typed names, after the panel's own try.
void chooseTypedNames(QFileDialog& panel) {
    // These are the object names inside Qt's own panel. If either widget is not found, or no proxy
    // sits over a file model, nothing is connected and the panel behaves as usual.
    auto* box = panel.findChild<QLineEdit*>("fileNameEdit");
    auto* list = panel.findChild<QAbstractItemView*>("listView");
    QAbstractProxyModel* proxy = panel.proxyModel();
    auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    if (!box || !list || !files) return;
    QObject::connect(box, &QLineEdit::textChanged, &panel, [&panel, list, proxy, files](const QString& text) {
        const QStringList names = quotedNames(text);
        QItemSelectionModel* choice = list->selectionModel();
        // With no quoted names, the choice made by the panel itself is left alone.
        if (names.isEmpty() || !choice) return;
        QItemSelection rows;
        for (const QString& name : names) {
            // The name is made absolute in the folder being shown and looked up in the file model,
            // then mapped to the proxy, because the list's selection works with the proxy's rows.
            const QModelIndex row = proxy->mapFromSource(files->index(panel.directory().absoluteFilePath(name)));
            // A name with no row, such as one only half typed, is left out while the others are
            // still chosen.
            if (row.isValid()) rows.select(row, row);
        }
        // The whole set replaces the old choice in one step, so names removed from the box lose
        // their selection too.
        choice->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

} // namespace

std::vector<std::filesystem::path> browsePanel(QWidget* parent) {
    QFileDialog panel(parent, "Photomerge: pictures to merge");
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    // The platform's own panel takes no model of ours, so it could not dim.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setProxyModel(new PhotomergeFilter::Dimmer(&panel));
    // Drawings are never merged, so the pictures it starts on leave them out.
    OpenPanel::offerPictures(panel, Batch::vector());
    // Has to come after setProxyModel, since it looks up the proxy at once and gives up without
    // one.
    chooseTypedNames(panel);
    fitFilePanel(panel);
    std::vector<std::filesystem::path> out;
    // Cancel gives an empty list, which addBrowsed takes as nothing to add.
    if (panel.exec() != QDialog::Accepted) return out;
    for (const QString& file : panel.selectedFiles()) out.push_back(file.toStdString());
    return out;
}

std::optional<PhotomergeChoice> run(QWidget* parent, const PhotomergeChoice& start) {
    RunningDialog running(parent);
    Form form;
    // Holds the current layout; the radio handlers write to it by reference, and OK reads it.
    int64_t layout = start.layout;

    auto* layoutColumn = new QWidget;
    layoutColumn->setFixedWidth(150);
    form.layouts = addRadios(pmColumn(layoutColumn), "Layout", layoutRows(), layout,
                             [&layout](int64_t i) { layout = i; });

    auto* sourceColumn = new QWidget;
    QVBoxLayout* source = pmColumn(sourceColumn);
    source->addWidget(pmHeading("Source Files"));
    form.list = new FileList;
    form.list->setFixedSize(330, 170);
    // The files to start with are shown as given, without the tests that later additions go
    // through.
    form.list->paths = start.files;
    form.list->reload();
    source->addWidget(form.list);
    const auto button = [](const PhotomergeKit::Titled& words, std::function<void()> action) {
        return textButton(QString::fromStdString(words.title), QString::fromStdString(words.tip), std::move(action));
    };
    FileList* list = form.list;
    QPointer<QDialog> d = running.d;
    form.browse = button(PhotomergeKit::browse(), [list, d] {
        // A prepared Choose takes the place of the file panel, but its files go through addBrowsed
        // just the same.
        const auto& choose = UIAnswers::prepared<Choose>();
        addBrowsed(list->paths, choose ? choose(d) : browsePanel(d));
        list->reload();
    });
    form.addOpen = button(PhotomergeKit::addOpen(), [list] {
        if (openDocuments) addOpen(list->paths, openDocuments());
        list->reload();
    });
    form.remove = button(PhotomergeKit::remove(), [list] {
        // The chosen rows must be read before the reload, while row numbers and paths still agree.
        removeChosen(list->paths, list->chosen());
        list->reload();
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* b : {form.browse, form.addOpen, form.remove}) buttons->addWidget(b);
    buttons->addStretch(1);
    source->addLayout(buttons);
    // The column already puts 6 between its items, so the spacer adds the other 6 to make a gap of
    // 12.
    source->addSpacing(12 - source->spacing());
    form.blend = check("Blend Images Together", start.blend, {});
    form.fill = check("Content-Aware Fill Transparent Areas", start.fill, {});
    source->addWidget(form.blend);
    source->addWidget(form.fill);

    auto* body = new QWidget;
    body->setFixedWidth(520);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(18);
    columns->addWidget(layoutColumn, 0, Qt::AlignTop);
    columns->addWidget(sourceColumn, 1, Qt::AlignTop);
    running.frame("Photomerge", body);

    // The same dialog and form serve every round, so after a refusal the user finds the list, the
    // layout and the check boxes as they were.
    while (running.show(form, UIAnswers::prepared<Prepare>())) {
        // A merge needs at least two files. With none or one, OK brings the message and then the
        // dialog again.
        if (form.list->paths.size() >= 2) {
            PhotomergeChoice choice;
            choice.files = form.list->paths;
            choice.layout = layout;
            choice.blend = form.blend->isChecked();
            choice.fill = form.fill->isChecked();
            return choice;
        }
        const PhotomergeKit::Titled& needTwo = PhotomergeKit::needTwo();
        UI::tell(needTwo.title, needTwo.tip, {}, running.d);
        // The message waits for the user too, and the dialog may be gone by the time it is closed.
        if (!running.d) break;
    }
    return std::nullopt;
}

} // namespace PhotomergeDialog

namespace AutoAlignDialog {


// layout is this function's own copy: it starts as the selected row, and the radios change it. The
// caller gets the new value only through the result, so Cancel discards it.
std::optional<int64_t> run(QWidget* parent, int64_t layout) {
    RunningDialog running(parent);
    Form form;
    auto* body = new QWidget;
    body->setFixedWidth(360);
    form.layouts = addRadios(pmColumn(body), "Projection", layoutRows(), layout, [&layout](int64_t i) { layout = i; });
    running.frame("Auto-Align Layers", body);
    if (!running.show(form, UIAnswers::prepared<Prepare>())) return std::nullopt;
    return layout;
}

} // namespace AutoAlignDialog

namespace AutoBlendDialog {


std::optional<AutoBlendChoice> run(QWidget* parent, const AutoBlendChoice& start) {
    RunningDialog running(parent);
    Form form;
    // Starts as a copy, so the caller's values stay untouched. The method changes in it at each
    // click, the two check boxes only after OK.
    AutoBlendChoice choice = start;
    auto* body = new QWidget;
    body->setFixedWidth(360);
    QVBoxLayout* stack = pmColumn(body);
    // Row 1 is Stack Images, row 0 Panorama.
    form.methods = addRadios(stack, "Blend Method", PhotomergeKit::blendMethods(), start.stack ? 1 : 0,
                             [&choice](int64_t i) { choice.stack = i == 1; });
    // As the column's spacing is 6, the spacer adds 8 for a gap of 14.
    stack->addSpacing(14 - stack->spacing());
    form.seamless = check("Seamless Tones and Colors", start.seamless, {});
    form.fillTransparent = check("Content-Aware Fill Transparent Areas", start.fillTransparent, {});
    stack->addWidget(form.seamless);
    stack->addWidget(form.fillTransparent);
    running.frame("Auto-Blend Layers", body);
    // Past this line the dialog is known to exist still, so its check boxes can be read.
    if (!running.show(form, UIAnswers::prepared<Prepare>())) return std::nullopt;
    choice.seamless = form.seamless->isChecked();
    choice.fillTransparent = form.fillTransparent->isChecked();
    return choice;
}

} // namespace AutoBlendDialog

} // namespace vintor
