/*
 * Turns a document's paths into the rows and buttons of the Paths tab, and holds the rules for
 * keeping and naming paths. The rows carry copies of the path data, while the buttons carry
 * functions that act on the host and window handed to them at each press. activeIndex decides
 * which saved path counts as shown, and both the listing and the work path checks go through it.
 * keepWorkPath changes the document but commits no undo step itself.
 */
#include "VintorPicture/Shared/Window/PathsPanel.hpp"

#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLocale>
#include <QString>

#include <algorithm>

namespace vintor::PathsPanelData {

namespace {

// The pen's own command on the work path, after the tool in use has settled.
std::function<void(PathPanelHost&, PictureWindowModel&)> pathsPanelPenCommand(void (PenTool::*command)()) {
    // Only the method pointer is captured: the pen is looked up in the window at each press, and
    // without one the press just settles the tools.
    return [command](PathPanelHost&, PictureWindowModel& window) {
        window.finishTool();
        if (const auto pen = toolOf<PenTool>(window, Tools::pen)) (pen.get()->*command)();
    };
}

// Blanks as a name's ends lose them: tabs and the space separators, never line breaks.
bool pathNameBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

const char* const workPathName = "Work Path";
const char* const hint = "Draw with the Pen or the Curvature Pen to make a work path. Double-click it to save it by name.";

int64_t activeIndex(const Document& doc) {
    // With three saved paths 0 to 2 pass; 3, left over from a longer list, gives -1 like no path
    // at all.
    return doc.activePath >= 0 && doc.activePath < int64_t(doc.paths.size()) ? doc.activePath : -1;
}

std::vector<PathRow> rows(const Document& doc) {
    std::vector<PathRow> out;
    const int64_t active = activeIndex(doc);
    // The work path is listed only while no saved path is shown, so its row can be marked chosen
    // outright.
    if (doc.workPath() && active < 0) out.push_back({workPathName, -1, true, *doc.workPath()});
    for (size_t i = 0; i < doc.paths.size(); ++i)
        out.push_back({doc.paths[i].name, int64_t(i), int64_t(i) == active, doc.paths[i].data});
    return out;
}

const std::vector<PathButton>& buttons() {
    static const std::vector<PathButton> list = {
        {"drop.fill", "Fill the path with the foreground colour", pathsPanelPenCommand(&PenTool::fillPath)},
        {"paintbrush", "Stroke the path with the Brush", pathsPanelPenCommand(&PenTool::strokePath)},
        {"rectangle.dashed", "Load the path as a selection", pathsPanelPenCommand(&PenTool::makeSelection)},
        {"pencil.tip.crop.circle", "Make a work path from the selection",
         [](PathPanelHost& host, PictureWindowModel&) { host.makeWorkPath(traceTolerance); }},
        {"plus", "New path", [](PathPanelHost& host, PictureWindowModel&) { host.newPath(std::nullopt); }},
        {"trash", "Delete the path", [](PathPanelHost& host, PictureWindowModel&) { host.deletePathFromPanel(); }},
    };
    return list;
}

bool hasUnsavedWorkPath(const Document& doc) {
    if (!doc.workPath() || activeIndex(doc) >= 0) return false;
    // A work path can be present and still hold nothing worth keeping, so its data is loaded to
    // find out.
    return !VectorPath::load(*doc.workPath())->isEmpty();
}

bool keepWorkPath(Document& doc) {
    if (!hasUnsavedWorkPath(doc)) return false;
    const bool taken = std::any_of(doc.paths.begin(), doc.paths.end(),
                                   [](const NamedPath& p) { return p.name == workPathName; });
    // Names need not be unique: the number only steers clear of the plain name.
    std::string name = taken ? std::string(workPathName) + " " + std::to_string(doc.paths.size() + 1) : workPathName;
    // With "Work Path" and one other path saved, the new entry is "Work Path 3".
    doc.paths.push_back({std::move(name), *doc.workPath()});
    return true;
}

// Counts rather than searches: after deleting the first of three paths the next name is "Path 3"
// again.
std::string nextPathName(const Document& doc) { return "Path " + std::to_string(doc.paths.size() + 1); }

std::optional<std::string> trimmedName(std::string_view name) {
    // The size is passed because a string_view need not end in a null.
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    qsizetype start = 0, end = text.size();
    while (start < end && pathNameBlank(text[start])) ++start;
    while (end > start && pathNameBlank(text[end - 1])) --end;
    // A name of blanks alone brings both ends together, which callers get as no name.
    if (start == end) return std::nullopt;
    return text.mid(start, end - start).toStdString();
}

std::string figureLimitMessage() {
    return "The selection has very many separate parts: the work path holds the first " +
           QLocale().toString(qlonglong(maxFigures)).toStdString() + " of them.";
}

} // namespace vintor::PathsPanelData
