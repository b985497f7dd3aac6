#include "VintorPicture/Dialogs/FilePanels.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"

#include <QFileDialog>
#include <QPointer>
#include <algorithm>
#include <QStringList>

namespace vintor {

namespace {

QString filterOf(const std::string& type) {
    const auto* t = FileTypes::byIdentifier(type);
    if (!t) return QString::fromStdString(type) + " (*)";
    QStringList patterns;
    for (const auto& e : t->extensions) patterns << "*." + QString::fromStdString(e);
    return QString::fromStdString(t->description) + " (" + patterns.join(' ') + ")";
}

} // namespace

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

std::optional<Choice> run(const Request& request, QWidget* parent) {
    if (!prepared.empty()) {
        auto answer = prepared.front();
        prepared.pop_front();
        if (!answer) return std::nullopt;
        return choiceFor(*answer, request.types);
    }
    // Held weakly: the window it belongs to may be deleted while it waits, and
    // takes the panel with it, which then counts as cancelled.
    const QPointer<QFileDialog> panel = new QFileDialog(parent, QString::fromStdString(request.title));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& type : request.types) filters << filterOf(type);
    panel->setNameFilters(filters);
    if (request.folder) panel->setDirectory(QString::fromStdString(request.folder->string()));
    panel->selectFile(QString::fromStdString(request.proposedName));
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
    return choiceFor(chosen, ordered);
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

std::vector<std::filesystem::path> run(QWidget* parent, const std::string& title) {
    if (!prepared.empty()) {
        auto answer = prepared.front();
        prepared.pop_front();
        return answer;
    }
    QStringList patterns;
    for (const auto& type : types()) {
        const auto* known = FileTypes::byIdentifier(type);
        if (!known) continue;
        for (const auto& e : known->extensions) patterns << "*." + QString::fromStdString(e);
    }
    const QString filter = "Pictures (" + patterns.join(' ') + ");;All files (*)";
    const QStringList files = QFileDialog::getOpenFileNames(parent, QString::fromStdString(title), QString(), filter);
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
    const QString file =
        QFileDialog::getOpenFileName(parent, QString::fromStdString(title), QString(), "All files (*)");
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

} // namespace OpenPanel

} // namespace vintor
