#include "VintorPicture/Dialogs/FilePanels.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

namespace vintor {

namespace {

QString filterOf(const std::string& type) {
    const auto* t = FileTypes::byIdentifier(type);
    if (!t) return QString::fromStdString(type) + " (*)";
    QStringList patterns;
    for (const auto& e : t->extensions) patterns << "*." + QString::fromStdString(e);
    return QString::fromStdString(t->description) + " (" + patterns.join(' ') + ")";
}

// Names the program's own files in a panel's list by the kind its MIME
// package gives them; the desktop's database, where the package is not
// installed, would call them by what their bytes are: zip archives.
class OwnKindsProvider final : public QFileIconProvider {
public:
    // Called on the list's own thread too: it reads only the fixed table.
    QString type(const QFileInfo& info) const override {
        if (info.isFile()) {
            const std::string ext = lowerExtension(info.fileName().toStdString());
            const auto& own = VintorFile::fileExtensions;
            if (std::find(own.begin(), own.end(), ext) != own.end())
                if (const auto* kind = FileTypes::forExtension(ext)) return QString::fromStdString(kind->description);
        }
        return QFileIconProvider::type(info);
    }
};

// The list's columns: Name, Size, Type, Date Modified.
enum FilePanelColumn { nameColumn, sizeColumn, typeColumn, dateColumn };

// The save panel, which turns down a name it would otherwise give a second
// extension and says why below the list, staying open for another name.
class SavePanelDialog final : public QFileDialog {
public:
    SavePanelDialog(QWidget* parent, const SavePanel::Request& request)
        : QFileDialog(parent, QString::fromStdString(request.title)), request(request) {
        if (!request.turnDownOtherKinds) return;
        // The platform's own panel could neither turn a name down nor say why while it stays open.
        setOption(QFileDialog::DontUseNativeDialog);
        note = new QLabel(this);
        note->setObjectName("refusal");
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        note->hide();
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
        if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
            connect(name, &QLineEdit::textEdited, note, &QWidget::hide);
    }

    void accept() override {
        const QStringList files = selectedFiles();
        // A folder typed in the field is gone into, as the panel does it.
        if (note && !files.isEmpty() && !QFileInfo(files.front()).isDir()) {
            if (const auto why = SavePanel::refusal(files.front().toStdString(), request)) {
                note->setText(QString::fromStdString(*why));
                note->show();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    const SavePanel::Request request;
    QLabel* note = nullptr;
};

} // namespace

void fitFilePanel(QFileDialog& panel) {
    // Kept for the program's life: a panel only borrows its provider.
    static OwnKindsProvider* const ownKinds = new OwnKindsProvider;
    panel.setIconProvider(ownKinds);
    const QFontMetrics metrics(panel.font());
    // Room for a cell's text: the view's own padding and a little air.
    const auto cell = [&metrics](const QString& text) { return metrics.horizontalAdvance(text) + 24; };
    const QLocale locale;
    // The widest the model writes: a size of three digits and a decimal, a
    // date and time of two-digit parts.
    const int sizeWidth = std::max(cell(locale.formattedDataSize(qint64(999.9 * 1024 * 1024 * 1024))), cell("Size"));
    const QDateTime late(QDate(2026, 12, 28), QTime(23, 58, 58));
    const int dateWidth = std::max(cell(locale.toString(late, QLocale::ShortFormat)), cell("Date Modified"));
    // The kinds the list names for the pictures this program reads, the longest first.
    int typeWidth = 0;
    for (const char* kind : {"Photoshop image", "PDF document", "Folder"}) typeWidth = std::max(typeWidth, cell(kind));
    for (const std::string& own : VintorFile::fileExtensions)
        if (const auto* kind = FileTypes::forExtension(own))
            typeWidth = std::max(typeWidth, cell(QString::fromStdString(kind->description)));
    const int nameWidth = cell("A picture with a long name, version 2.vcpic");
    int listWidth = nameWidth + sizeWidth + typeWidth + dateWidth;
    if (auto* list = panel.findChild<QTreeView*>("treeView")) {
        // The Name column takes whatever the others leave, so they are never cut.
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        const int widths[] = {sizeWidth, typeWidth, dateWidth};
        for (int column = sizeColumn; column <= dateColumn && column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->resizeSection(column, widths[column - sizeColumn]);
        }
        if (header->count() > nameColumn) header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
        listWidth += list->frameWidth() * 2 + list->verticalScrollBar()->sizeHint().width();
    }
    // The places beside the list, and the dialog's margins.
    int besideList = 200;
    if (auto* sidebar = panel.findChild<QWidget*>("sidebar"))
        besideList = std::max(besideList, sidebar->sizeHint().width() + 40);
    QSize wanted = QSize(listWidth + besideList, 560).expandedTo(panel.sizeHint());
    if (const QScreen* screen = panel.screen()) wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    panel.resize(wanted);
}

namespace SavePanel {

std::deque<std::optional<std::filesystem::path>> prepared;

Choice choiceFor(const std::filesystem::path& path, const std::vector<std::string>& types) {
    const std::string ext = lowerExtension(path);
    for (const auto& type : types) {
        const auto* t = FileTypes::byIdentifier(type);
        if (!t) continue;
        for (const auto& e : t->extensions)
            if (e == ext) return {path, type};
    }
    Choice choice{path, types.empty() ? std::string() : types.front()};
    if (auto preferred = FileTypes::preferredExtension(choice.type)) choice.path += "." + *preferred;
    return choice;
}

std::string endings(const std::vector<std::string>& types) {
    std::vector<std::string> listed;
    for (const auto& type : types)
        if (auto extension = FileTypes::preferredExtension(type)) listed.push_back("." + *extension);
    std::string out;
    for (size_t i = 0; i < listed.size(); ++i)
        out += (i == 0 ? "" : i + 1 == listed.size() ? " or " : ", ") + listed[i];
    return out;
}

std::optional<std::string> refusal(const std::filesystem::path& path, const Request& request) {
    const std::string ext = lowerExtension(path);
    const FileTypes::FileType* known = ext.empty() ? nullptr : FileTypes::forExtension(ext);
    if (!request.turnDownOtherKinds || !known || request.types.empty()) return std::nullopt;
    for (const auto* taken : {&request.types, &request.alsoTaken})
        for (const auto& type : *taken)
            if (const auto* t = FileTypes::byIdentifier(type))
                if (std::find(t->extensions.begin(), t->extensions.end(), ext) != t->extensions.end())
                    return std::nullopt;
    if (request.unoffered)
        if (auto said = request.unoffered(known->identifier)) return said;
    return "Files ending in ." + ext + " are not written here. End the name in " + endings(request.types) + ".";
}

std::string shownName(const Request& request) {
    const std::string ext = lowerExtension(request.proposedName);
    for (const auto& type : request.types)
        if (const auto* t = FileTypes::byIdentifier(type); t && !ext.empty())
            for (const auto& e : t->extensions)
                if (e == ext) return request.proposedName;
    const auto preferred =
        request.types.empty() ? std::nullopt : FileTypes::preferredExtension(request.types.front());
    return preferred ? request.proposedName + "." + *preferred : request.proposedName;
}

namespace {

// The listed types in their order, then those taken only when typed, so a
// name without an extension still gets the first listed type's.
std::vector<std::string> takenTypes(const Request& request, std::vector<std::string> listed) {
    listed.insert(listed.end(), request.alsoTaken.begin(), request.alsoTaken.end());
    return listed;
}

} // namespace

std::optional<Choice> run(const Request& request, QWidget* parent) {
    if (!prepared.empty()) {
        while (!prepared.empty()) {
            auto answer = prepared.front();
            prepared.pop_front();
            if (!answer) return std::nullopt;
            if (!refusal(*answer, request)) return choiceFor(*answer, takenTypes(request, request.types));
        }
        return std::nullopt;
    }
    // Held weakly: the window it belongs to may be deleted while it waits, and
    // takes the panel with it, which then counts as cancelled.
    const QPointer<QFileDialog> panel = new SavePanelDialog(parent, request);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& type : request.types) filters << filterOf(type);
    panel->setNameFilters(filters);
    if (request.folder) panel->setDirectory(QString::fromStdString(request.folder->string()));
    // The whole name, as the kind chosen below the list will write it.
    panel->selectFile(QString::fromStdString(shownName(request)));
    fitFilePanel(*panel);
    const bool accepted = panel->exec() == QDialog::Accepted;
    if (!panel) return std::nullopt;
    const QStringList files = panel->selectedFiles();
    const QString filter = panel->selectedNameFilter();
    delete panel.data();
    if (!accepted || files.isEmpty()) return std::nullopt;
    const std::filesystem::path chosen = files.front().toStdString();
    // The chosen filter decides the type unless the name already has one of the offered extensions.
    std::vector<std::string> ordered = request.types;
    const int index = int(filters.indexOf(filter));
    if (index > 0) std::rotate(ordered.begin(), ordered.begin() + index, ordered.begin() + index + 1);
    return choiceFor(chosen, takenTypes(request, ordered));
}

} // namespace SavePanel

namespace OpenPanel {

std::deque<std::vector<std::filesystem::path>> prepared;

std::vector<std::string> types() {
    std::vector<std::string> out = ImageFiles::readableTypes();
    // Then any type offered before its reader exists: opening one says so.
    for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::openPanel))
        if (!type->readable) out.push_back(type->identifier);
    return out;
}

void offerPictures(QFileDialog& panel, const std::set<std::string>& leftOut) {
    QStringList patterns;
    for (const auto& type : types()) {
        const auto* known = FileTypes::byIdentifier(type);
        if (!known) continue;
        for (const auto& e : known->extensions)
            if (!leftOut.contains(e)) patterns << "*." + QString::fromStdString(e);
    }
    const QString pictures = "Pictures (" + patterns.join(' ') + ")";
    panel.setNameFilters({pictures, "All files (*)"});
    panel.selectNameFilter(pictures);
}

std::vector<std::filesystem::path> run(QWidget* parent, const std::string& title) {
    if (!prepared.empty()) {
        auto answer = prepared.front();
        prepared.pop_front();
        return answer;
    }
    QFileDialog panel(parent, QString::fromStdString(title));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFiles);
    offerPictures(panel);
    fitFilePanel(panel);
    const QStringList files = panel.exec() == QDialog::Accepted ? panel.selectedFiles() : QStringList();
    std::vector<std::filesystem::path> out;
    for (const auto& f : files) out.push_back(f.toStdString());
    return out;
}

std::optional<std::filesystem::path> runAnyFile(QWidget* parent, const std::string& title) {
    if (!prepared.empty()) {
        auto answer = prepared.front();
        prepared.pop_front();
        if (answer.empty()) return std::nullopt;
        return answer.front();
    }
    QFileDialog panel(parent, QString::fromStdString(title));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter("All files (*)");
    fitFilePanel(panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(panel.selectedFiles().front().toStdString());
}

} // namespace OpenPanel

} // namespace vintor
