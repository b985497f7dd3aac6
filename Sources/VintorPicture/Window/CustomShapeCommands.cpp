// The window's side of custom shapes: the shape picker's popup, the questions
// the Shape tool asks, and Edit > Define Custom Shape… (its record is with
// the Edit menu's).

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Shapes.hpp"
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Window/EditCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <set>

namespace vintor {

namespace {

const char* const noOutline = "Draw a path with the Pen (or pick a shape layer) first: Define Custom Shape keeps its outline.";

std::string quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// The work path with a figure wins over the active shape layer; none without either.
std::optional<std::string> outlineToKeep(const Document& d) {
    if (const std::optional<PathData>& work = d.workPath()) {
        // A work path that does not load, or has no figures, falls through to the shape layer
        // instead of ending the search.
        const std::shared_ptr<VectorPath> path = VectorPath::load(*work);
        if (path && !path->figures.empty()) return path->toData();
    }
    if (const auto* layer = as<ShapeLayer>(d.active.get()); layer && layer->shape)
        return Vector::outlineData(*layer->shape);
    return std::nullopt;
}

// Names compare without regard to letter case, in any script.
std::string lowered(const std::string& name) { return QString::fromStdString(name).toLower().toStdString(); }

// The set holds lowered names, so a lookup must lower its name too: "Star" and "STAR" are both
// found as "star".
std::set<std::string> takenNames() {
    std::set<std::string> taken;
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all()) taken.insert(lowered(e.name));
    return taken;
}

} // namespace

// Enables the menu item by the same test defineCustomShape makes, so the two must change together.
bool EditMenu::hasOutlineToKeep(const Document& doc) {
    const std::optional<std::string> data = outlineToKeep(doc);
    return data && ShapeLibrary::valid(*data);
}

void PictureWindowController::showShapePicker(ShapeTool& shape, QObject* anchor) {
    // shared_from_this needs the tool to be owned by a shared_ptr already; the popover is given a
    // shared pointer, not the bare reference.
    auto tool = std::static_pointer_cast<ShapeTool>(shape.shared_from_this());
    // A picker still open for this tool is closed before pickerPopover is pointed at the new one.
    if (auto* open = qobject_cast<QWidget*>(shape.pickerPopover.data())) open->close();
    auto* popover = new ShapePickerPopover(tool, window);
    shape.pickerPopover = popover;
    popover->showUnder(qobject_cast<QWidget*>(anchor));
}

bool PictureWindowController::confirm(const std::string& question, const std::string& informative,
                                      const std::string& okTitle) {
    return UI::confirm(question, informative, okTitle, window);
}

// With a name given, the command runs without the name dialog and without the replace question;
// otherwise it asks for both as needed.
void EditMenu::defineCustomShape(PictureWindowController& c, std::optional<std::string> named) {
    c.finishTool();
    // Read only after finishTool, and checked again although the menu item was validated, because
    // the command can also be run unvalidated.
    const std::optional<std::string> data = outlineToKeep(c.doc());
    if (!data || !ShapeLibrary::valid(*data)) {
        c.toast(noOutline, false);
        return;
    }
    const std::set<std::string> taken = takenNames();
    const bool asked = !named;
    std::optional<QString> typed;
    if (named) {
        // A given name goes through trimmedName; a typed one comes from the dialog, which starts
        // with a name offered in view of those taken.
        typed = TextDialog::trimmedName(QString::fromStdString(*named));
    } else {
        typed = TextDialog::run("Shape Name", "Name", QString::fromStdString(ShapeLibrary::offeredName(taken)), c.window);
    }
    // Without a name the command ends here, before the library or the tool is touched.
    if (!typed) return;
    const std::string name = typed->toStdString();
    // Typing "star" while "Star" is kept brings up the question, as both lower to the same text.
    // Declining it leaves the library as it was.
    if (asked && taken.contains(lowered(name)) &&
        !c.confirm("There is already a shape called " + quoted(name) + ". Replace it?",
                 "The shape kept under that name is lost.", "Replace"))
        return;

    // A returned text is the reason for failure and an empty optional means success, so a failed
    // add leaves the Shape tool's choice alone.
    if (const std::optional<std::string> failed = ShapeLibrary::add(name, *data)) {
        UI::tell("The shape " + quoted(name) + " could not be kept.", *failed, {}, c.window);
        return;
    }
    // The tool is handed the same name and outline that were just kept, so the new shape is ready
    // to draw.
    if (auto shape = toolOf<ShapeTool>(c, Tools::shape)) shape->chooseShape(name, *data);
    c.toast("Kept the shape " + quoted(name) + ": draw it with the Shape tool's Custom Shape.", false);
}

} // namespace vintor
