/*
 * Lets the self-checks work real picture windows on the Qt desktop. A check holds a weak
 * CheckWindow handle; controller() turns it into the window's controller, and the work is then
 * passed to the same commands, panels and canvas that the window uses. When the window has gone, a
 * method generally does nothing or returns an empty value, though playing a single step throws.
 * Methods that read a dialog's words put a hook into UIAnswers::prepared, run the dialog's own
 * code and take the hook out again. Raw pointers handed out belong to the window and last no
 * longer than it does.
 */
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Panels/LayersFilterBar.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/Panels/SmartFilterRows.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/SelfTest/GridSheet.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Window/EditCommands.hpp"
#include "VintorPicture/Window/LayerCommands.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/Window/SmartFilterCommands.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/StyleCommands.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/ArtboardCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"
#include "VintorPicture/Window/SmartCommands.hpp"
#include "VintorPicture/Window/Printing.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Dialogs/LiquifySheet.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Window/StyleCommands.hpp"
#include "VintorPicture/Window/VectorFilesOpen.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/AutoAlignCommands.hpp"
#include "VintorPicture/Window/WarpCommands.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <cmath>
#include <map>

namespace vintor {

namespace {

// The drags of the shared scripts.
constexpr int64_t dragSteps = 24;

// May be null when no picture is in front, which both callers allow for.
PictureWindowController* frontPicture() { return PictureDocumentController::shared().frontPicture(); }

// The words a control of the options bar shows, depth first.
void collectWords(const QWidget& widget, std::vector<std::string>& words) {
    // children() also lists layouts and other objects that are not widgets; the cast drops them.
    // The words come in the order the children were added, which need not be the order on screen.
    for (QObject* child : widget.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // isHidden() is true for a control hidden on its own account, not for one whose window is
        // merely not on screen yet, so the words can be read early. A hidden control takes
        // everything inside it out of the result.
        if (!w || w->isHidden()) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = combo->currentText();
        else if (auto* field = qobject_cast<QLineEdit*>(w))
            text = field->text();
        // Controls without text, such as icon buttons and plain containers, add nothing, but a
        // container's children are still visited.
        if (!text.isEmpty()) words.push_back(text.toStdString());
        // A combo box's or field's inner parts show nothing more.
        if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w)) collectWords(*w, words);
    }
}

// The label of the dialog row that holds the control: the first item of the
// innermost layout the control sits in, beneath the layout given.
QString rowLabel(const QLayout* layout, const QWidget* control) {
    if (!layout || !control) return {};
    for (int i = 0; i < layout->count(); ++i) {
        // Only items that are layouts are of interest; widgets and spacers give null here.
        const QLayout* inner = layout->itemAt(i)->layout();
        if (!inner) continue;
        // indexOf() looks at this layout's direct items only, so a hit means the innermost row has
        // been found. If the row does not start with a label, or starts with the control itself,
        // the answer is a null string.
        if (inner->indexOf(control) >= 0) {
            auto* label = inner->count() > 0 ? qobject_cast<QLabel*>(inner->itemAt(0)->widget()) : nullptr;
            return label && label != control ? label->text() : QString();
        }
        // Tests for null and not for empty: null stands for nothing found, so the search goes on
        // to the next row.
        if (QString found = rowLabel(inner, control); !found.isNull()) return found;
    }
    return {};
}

// The label in front of a control on its row: the first item of the layout
// that holds it, its parent's own or one nested in it; "" for none.
std::string ownRowLabel(const QWidget* control) {
    const QLayout* layout = control && control->parentWidget() ? control->parentWidget()->layout() : nullptr;
    if (!layout) return {};
    // A control lying directly in its parent's layout is settled here; one in a nested row is left
    // to rowLabel(), which searches downwards.
    if (layout->indexOf(control) >= 0) {
        auto* label = layout->count() > 0 ? qobject_cast<QLabel*>(layout->itemAt(0)->widget()) : nullptr;
        return label && label != control ? label->text().toStdString() : std::string();
    }
    return rowLabel(layout, control).toStdString();
}

// The heading over a control: the nearest label before it in its column.
std::string headingOver(const QWidget* control) {
    const QWidget* holder = control ? control->parentWidget() : nullptr;
    const QLayout* column = holder ? holder->layout() : nullptr;
    if (!column) return {};
    // Walks back from the control: at index 3 it tries 2, 1 and 0 and takes the first label. A
    // control that is not in the layout has index -1, so the loop starts at -2 and does not run.
    for (int i = column->indexOf(control) - 1; i >= 0; --i)
        if (const auto* label = qobject_cast<const QLabel*>(column->itemAt(i)->widget()))
            return label->text().toStdString();
    return {};
}

// Radio buttons of one group stand under one heading, so the first button is enough to find it; an
// empty group gives an empty text.
std::string firstHeading(const std::vector<QRadioButton*>& radios) {
    return radios.empty() ? std::string() : headingOver(radios.front());
}

// A missing box gives an empty list, the same as a box without items.
std::vector<std::string> itemTexts(const QComboBox* box) {
    std::vector<std::string> out;
    if (box)
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

} // namespace

// An expired handle locks to null, and casting null gives null, so this one test covers a closed
// window for the callers. The shared pointer is released before the return: the result owns
// nothing and must not be kept across a turn of the event loop, which may close the window.
PictureWindowController* QtCheckDriver::controller(const CheckWindow& window) {
    return dynamic_cast<PictureWindowController*>(window.lock().get());
}

CheckWindow QtCheckDriver::handle(PictureWindowController& controller) { return controller.handle(); }

// The braces fill WindowWidgets by position, so this order has to match the order in which its
// members are declared. A closed window gives an empty set, which is why checks test each pointer.
WindowWidgets QtCheckDriver::widgets(const CheckWindow& window) {
    const PictureWindowController* c = controller(window);
    if (!c) return {};
    return {c->window,     c->canvas,      c->toolbox,  c->optionsBar, c->layersPanel, c->inspector,
            c->propertiesPanel, c->statusBar, c->topRuler, c->leftRuler, c->timeline};
}

PictureDocument* QtCheckDriver::document(const CheckWindow& window) {
    const PictureWindowController* c = controller(window);
    return c ? c->pictureDocument : nullptr;
}

// The way back from a document to its window. A null document, or one without a controller, gives
// an empty handle that later calls treat as a closed window.
CheckWindow QtCheckDriver::windowOf(const PictureDocument* document) {
    PictureWindowController* c = document ? document->pictureController() : nullptr;
    return c ? c->handle() : CheckWindow();
}

CheckWindow QtCheckDriver::frontWindow() {
    PictureWindowController* c = frontPicture();
    return c ? c->handle() : CheckWindow();
}

// Opens a picture as a document of the application: hand it over, make its controller, show the
// window, wait up to 5 seconds, bring it to the front. The empty handle means that there was no
// picture or that the window did not survive the wait.
CheckWindow QtCheckDriver::show(std::shared_ptr<Document> picture) {
    if (!picture) return {};
    auto document = std::make_unique<PictureDocument>(std::move(picture));
    // Ownership moves to the document controller on the next line, so the address is taken first;
    // from then on d is only borrowed.
    PictureDocument* d = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    d->makeWindowControllers();
    d->showWindows();
    {
        const PictureWindowController* shown = d->pictureController();
        SelfTest::waitUntilShown(5, shown ? shown->window : nullptr);
    }
    // The document may have been closed while the loop turned.
    for (PictureDocument* open : PictureDocumentController::shared().documents()) {
        // The open documents are searched by address alone. d is not followed until it has been
        // found in the list, because it may point to a deleted document by now.
        if (open != d) continue;
        PictureWindowController* c = d->pictureController();
        if (!c || !c->window) return {};
        bringToFront(c->window);
        c->window->activateWindow();
        return c->handle();
    }
    return {};
}

void QtCheckDriver::close(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (!c) return;
    PictureDocument* d = c->pictureDocument;
    // The changes are marked as dealt with before the close, so that close() does not meet a
    // document with unsaved edits.
    d->updateChangeCount(false);
    d->close();
    // The run never returns to the outer loop, which would delete the closed
    // document and its window; a later event must not find them half alive.
    SelfTest::flushDeletions();
    // Nothing to wait for: the close is done; this delivers what it posted.
    QCoreApplication::processEvents();
    // The events just delivered may have asked for more deletions. After this line neither c nor d
    // may be used.
    SelfTest::flushDeletions();
}

// Puts the text straight into the window's focus widget at its cursor, without key events, so
// shortcuts and key handlers do not see it. In a QLineEdit it replaces any selection. A focus on
// another kind of widget, or none, leaves everything as it was.
void QtCheckDriver::type(const CheckWindow& window, const std::string& text) {
    PictureWindowController* c = controller(window);
    if (!c || !c->window) return;
    QWidget* focus = c->window->focusWidget();
    const QString typed = QString::fromStdString(text);
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        field->insert(typed);
    else if (auto* edit = qobject_cast<QTextEdit*>(focus))
        edit->insertPlainText(typed);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        plain->insertPlainText(typed);
}

// Equal end points are sent as a click, because a tool may treat a press without movement
// differently; from (10, 10) to (10, 10) clicks, to (11, 10) drags in 24 steps.
void QtCheckDriver::drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) {
    PictureWindowController* c = controller(window);
    if (!c) return;
    // A coordinate that is not a number is never equal, so such a drag is not a click.
    if (from.x == to.x && from.y == to.y)
        SelfTest::click(*c, {from.x, from.y}, flags);
    else
        SelfTest::drag(*c, {from.x, from.y}, {to.x, to.y}, 1, dragSteps, flags);
}

// Follows the given points in order and has no click case: a list with a single point still goes
// to dragThrough().
void QtCheckDriver::dragThrough(const CheckWindow& window, const std::vector<ToolPoint>& points, uint64_t flags) {
    PictureWindowController* c = controller(window);
    if (!c) return;
    std::vector<QPointF> along;
    for (const ToolPoint& p : points) along.emplace_back(p.x, p.y);
    SelfTest::dragThrough(*c, along, 1, flags);
}

void QtCheckDriver::press(const CheckWindow& window, const std::string& characters, int64_t keyCode, uint64_t flags) {
    if (PictureWindowController* c = controller(window)) SelfTest::keyDown(*c, characters, keyCode, flags);
}

// No value covers a closed window as well as whatever SelfTest::validate answers with no value, so
// a check that cares has to test the window first.
std::optional<std::string> QtCheckDriver::validate(const CheckWindow& window, const std::string& action, int64_t tag) {
    PictureWindowController* c = controller(window);
    if (!c) return std::nullopt;
    return SelfTest::validate(*c, action, tag);
}

// Commands::perform wants the menu item that asked for the command. A bare action on the stack
// stands in for it and is gone when this returns, so a command must not hold on to it.
bool QtCheckDriver::perform(const CheckWindow& window, const std::string& action, int64_t tag) {
    PictureWindowController* c = controller(window);
    if (!c) return false;
    QAction item(QString(), nullptr);
    return Commands::perform(c, CommandInfo{action, tag, {}}, &item);
}

// Like perform(), for items told apart by the text they carry instead of by a tag: the tag is
// fixed at 0 and the text travels in the CommandInfo.
bool QtCheckDriver::performItem(const CheckWindow& window, CommandId command, const std::string& represented) {
    PictureWindowController* c = controller(window);
    if (!c) return false;
    QAction item(QString(), nullptr);
    return Commands::perform(c, CommandInfo{std::string(command.action), 0, represented}, &item);
}

// Asks only whether a command is registered under that name while the window is open. It runs
// nothing and does not say whether the command is enabled just now; validate() is for that.
bool QtCheckDriver::answers(const CheckWindow& window, const std::string& action) {
    return controller(window) && Commands::registry().find(action);
}

// Not tied to a window: the numbers are static in NumberDialog and concern whichever number dialog
// comes next. Passing no value clears them, so one check's numbers do not reach the next.
void QtCheckDriver::replayNumbers(std::optional<std::vector<double>> numbers) {
    NumberDialog::replay = std::move(numbers);
}

void QtCheckDriver::contentAwareScale(const CheckWindow& window, int64_t width, int64_t height) {
    if (PictureWindowController* c = controller(window)) EditMenu::contentAwareScale(*c, width, height);
}

void QtCheckDriver::resizeImage(const CheckWindow& window, int64_t width, int64_t height, Resampling quality) {
    if (PictureWindowController* c = controller(window)) ImageMenu::resizeImage(*c, width, height, quality);
}

void QtCheckDriver::setCanvasSize(const CheckWindow& window, const RectI& canvas) {
    if (PictureWindowController* c = controller(window)) ImageMenu::setCanvasSize(*c, canvas);
}

void QtCheckDriver::defineCustomShape(const CheckWindow& window, const std::string& name) {
    if (PictureWindowController* c = controller(window)) EditMenu::defineCustomShape(*c, name);
}

// False tells a check that the window has gone or has no tool for that field. The local ToolPtr
// holds the tool during the call, as selectTool() is given a bare pointer.
bool QtCheckDriver::selectTool(const CheckWindow& window, ToolId tool) {
    PictureWindowController* c = controller(window);
    if (!c) return false;
    const ToolPtr chosen = c->toolByField(tool);
    if (!chosen) return false;
    c->selectTool(chosen.get());
    return true;
}

// Reads the words from the live widgets, so they are those of the tool chosen at the moment;
// choose the tool first.
std::vector<std::string> QtCheckDriver::optionsBarWords(const CheckWindow& window) {
    std::vector<std::string> words;
    PictureWindowController* c = controller(window);
    if (c && c->optionsBar && c->optionsBar->stack) collectWords(*c->optionsBar->stack, words);
    return words;
}

std::optional<CardTabs> QtCheckDriver::tabs(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (!c) return std::nullopt;
    return WorkspaceMenu::cardTabs(*c);
}

void QtCheckDriver::showTabs(const CheckWindow& window, CardTabs tabs) {
    if (PictureWindowController* c = controller(window)) WorkspaceMenu::showCardTabs(*c, tabs.top, tabs.lower);
}

void QtCheckDriver::showInspectorTab(const CheckWindow& window, int64_t tab) {
    if (PictureWindowController* c = controller(window)) c->inspector->show(tab);
}

namespace {

// The layers panel's tab control; the panel keeps it to itself.
QTabBar* layersTabBar(PictureWindowController& c) {
    // findChild() searches all levels and returns the first match, so this relies on the panel
    // having no other tab bar ahead of its own.
    return c.layersPanel ? c.layersPanel->findChild<QTabBar*>() : nullptr;
}

} // namespace

// A segment outside the bar is ignored. QTabBar signals only a change of index, so choosing the
// segment that is already current tells the panel nothing.
void QtCheckDriver::selectLayersSegment(const CheckWindow& window, int64_t segment) {
    PictureWindowController* c = controller(window);
    QTabBar* bar = c ? layersTabBar(*c) : nullptr;
    // The control tells the panel through its signal, as for a click.
    if (bar && segment >= 0 && segment < bar->count()) bar->setCurrentIndex(int(segment));
}

std::optional<int64_t> QtCheckDriver::layersTabKind(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    QTabBar* bar = c ? layersTabBar(*c) : nullptr;
    if (!bar || bar->currentIndex() < 0) return std::nullopt;
    // Turns segmentOf() round by trying each kind from 0 to 4 until one lands on the current tab,
    // because a kind's number need not be its position. A new kind above 4 needs this limit
    // raised, or its tab is reported as none.
    for (int64_t kind = 0; kind <= 4; ++kind)
        if (LayersPanel::segmentOf(kind) == bar->currentIndex()) return kind;
    return std::nullopt;
}

// Only marks the window for layout, which then happens when the window gets round to it; layOut()
// does it before returning.
void QtCheckDriver::markForLayout(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) c->root->setNeedsLayout();
}

// Both sides could be null, when the window has closed and no picture is in front; testing c first
// keeps that from counting as a match.
bool QtCheckDriver::isFront(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c == frontPicture();
}

// With a choice given the export has its answers already; layersDialog() calls the same function
// without one to make the dialog appear.
void QtCheckDriver::exportLayers(const CheckWindow& window, const LayerExportChoice& choice) {
    if (PictureWindowController* c = controller(window)) ExportMenu::exportLayers(*c, choice);
}

std::shared_ptr<GroupLayer> QtCheckDriver::newArtboard(const CheckWindow& window, const std::string& name,
                                                       int64_t width, int64_t height, uint32_t background) {
    PictureWindowController* c = controller(window);
    return c ? ArtboardMenu::newArtboard(*c, name, width, height, background) : nullptr;
}

void QtCheckDriver::exportArtboards(const CheckWindow& window, const std::filesystem::path& folder) {
    if (PictureWindowController* c = controller(window)) ArtboardMenu::exportArtboards(*c, folder);
}

bool QtCheckDriver::busy(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->busy;
}

// Runs the real export command with no choice, so that it reaches the dialog, and copies the
// form's labels and file types on the way. The result stays without a value if the command ends
// before it gets to the dialog.
std::optional<LayersDialogWords> QtCheckDriver::layersDialog(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (!c) return std::nullopt;
    std::optional<LayersDialogWords> read;
    // The dialog answers through the hook instead of showing itself; the
    // hook already there is put back whatever happens.
    auto kept = std::move(UIAnswers::prepared<LayerExport::Answer>());
    UIAnswers::prepared<LayerExport::Answer>() = [&read](ExportLayersForm& form) {
        LayersDialogWords words;
        // The folder field's parent holds the layout of the whole form; rowLabel() then finds each
        // control in the row nested inside it.
        const QLayout* rows = form.folder && form.folder->parentWidget() ? form.folder->parentWidget()->layout()
                                                                         : nullptr;
        for (const QWidget* control : {static_cast<QWidget*>(form.folder), static_cast<QWidget*>(form.prefix),
                                       static_cast<QWidget*>(form.type)}) {
            // A control without a label is skipped and leaves no gap, so the list can be shorter
            // than three and positions are reliable only when all the labels are there.
            const QString label = rowLabel(rows, control);
            if (!label.isEmpty()) words.labels.push_back(label.toStdString());
        }
        if (form.type)
            for (int i = 0; i < form.type->count(); ++i) words.fileTypes.push_back(form.type->itemText(i).toStdString());
        read = std::move(words);
        return false;
    };
    // The hook holds a reference to the local read, so it must be out of UIAnswers before this
    // function ends, on a throw as well; a later dialog would otherwise write to a variable that
    // no longer exists.
    try {
        ExportMenu::exportLayers(*c, std::nullopt);
    } catch (...) {
        UIAnswers::prepared<LayerExport::Answer>() = std::move(kept);
        throw;
    }
    UIAnswers::prepared<LayerExport::Answer>() = std::move(kept);
    return read;
}

void QtCheckDriver::spinUntil(double seconds, const std::function<bool()>& until) { SelfTest::wait(seconds, until); }

// The controller is itself the window's model, so this is the same object seen through its base.
// It is null once the window has closed, and checks test for that before using it.
PictureWindowModel* QtCheckDriver::model(const CheckWindow& window) { return controller(window); }

// A sheet can be closed while its object is still held, waiting to be deleted. It counts as not
// shown, and sheetOK() and sheetCancel() use the same test so that a sheet is not answered twice.
bool QtCheckDriver::sheetShown(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->activeSheet && !c->activeSheet->closed();
}

void QtCheckDriver::sheetOK(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (c && c->activeSheet && !c->activeSheet->closed()) c->activeSheet->ok();
}

void QtCheckDriver::sheetCancel(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (c && c->activeSheet && !c->activeSheet->closed()) c->activeSheet->cancel();
}

bool QtCheckDriver::waitForSheet(const CheckWindow& window, bool shown, double seconds) {
    // The sheet there now; one that ends meanwhile is gone once it is hidden.
    const QPointer<SettingsSheet> was = activeSheet(window);
    // Looks the sheet up again on each try, because it may not exist yet when the wait begins, and
    // asks for it to be on screen and not merely created.
    const auto up = [&] {
        SettingsSheet* sheet = activeSheet(window);
        return sheet && !sheet->closed() && SelfTest::onScreen(sheet);
    };
    // Two things must hold: no open sheet is left on the window, and the one there at the start is
    // deleted or hidden. A sheet already marked closed but still visible therefore keeps the wait
    // going.
    const auto gone = [&] { return !sheetShown(window) && (!was || !was->isVisible()); };
    return shown ? SelfTest::wait(seconds, up) : SelfTest::wait(seconds, gone);
}

bool QtCheckDriver::previewShown(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->canvas && c->canvas->previewSelection;
}

// With no filter given it beeps and stops; applyFilter() passes the kind on untested. Again means
// running at once, without the settings sheet.
void QtCheckDriver::runFilter(const CheckWindow& window, const FilterKindPtr& kind, bool again) {
    PictureWindowController* c = controller(window);
    if (!c) return;
    if (!kind) {
        UI::beep();
        return;
    }
    FilterMenu::runFilter(*c, kind, again ? RunMode::atOnce : RunMode::sheet);
}

// Gives the adjustment only while its sheet is open. activeAdjustment() reads the same member
// whatever the state of the sheet.
std::shared_ptr<Adjustment> QtCheckDriver::sheetAdjustment(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (!c || !c->activeSheet || c->activeSheet->closed()) return nullptr;
    return c->activeAdjustment;
}

void QtCheckDriver::firstSnapshot(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) SnapshotMenu::firstSnapshot(*c);
}

void QtCheckDriver::newSnapshot(const CheckWindow& window, bool ask, const std::optional<std::string>& name) {
    if (PictureWindowController* c = controller(window)) SnapshotMenu::newSnapshot(*c, ask, name);
}

// The new picture has a window of its own, and the handle returned is for that one; the window
// passed in keeps its handle. Empty when no document was made.
CheckWindow QtCheckDriver::newDocumentFromState(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    PictureWindowController* made = c ? SnapshotMenu::newDocumentFromState(*c) : nullptr;
    return made ? made->handle() : CheckWindow();
}

void QtCheckDriver::clickHistoryRow(const CheckWindow& window, int64_t row) {
    PictureWindowController* c = controller(window);
    HistoryList* list = c && c->layersPanel ? c->layersPanel->historyList() : nullptr;
    if (!list) return;
    // The list is brought up to date before the press, so that the row number refers to the
    // present history and not to the rows last drawn.
    list->reload();
    list->pressRow(row);
}

bool QtCheckDriver::confirm(const std::string& title) { return UI::confirm(title, ""); }

int64_t QtCheckDriver::choose(const std::string& title, const std::vector<std::string>& buttons) {
    return UI::choose(title, "", buttons);
}

void QtCheckDriver::tell(const std::string& title, const std::function<void()>& then) { UI::tell(title, "", then); }

// View aids

std::optional<ViewState> QtCheckDriver::viewState(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (!c || !c->canvas) return std::nullopt;
    return c->canvas->viewState();
}

std::shared_ptr<Bitmap32> QtCheckDriver::gridSheet(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->canvas ? SharedChecks::gridSheet(*c->canvas) : nullptr;
}

void QtCheckDriver::addGuide(const CheckWindow& window, bool vertical, double at) {
    if (PictureWindowController* c = controller(window); c && c->canvas) ViewMenu::addGuide(*c, vertical, at);
}

// Begins pulling out a new guide: the preview has a direction but no position yet, which NaN
// stands for, and -1 says that no existing guide is being moved. NaN equals nothing, itself
// included, so test it with isnan. Go on with moveGuide() and finish with endGuide().
void QtCheckDriver::startGuide(const CheckWindow& window, bool vertical) {
    PictureWindowController* c = controller(window);
    if (!c || !c->canvas) return;
    c->canvas->guidePreview = Guide{vertical, std::nan("")};
    c->canvas->movingGuide = -1;
}

// Begins moving a guide that is already there, where startGuide() begins a new one. False means
// that no guide was picked up at that point, and there is then nothing for moveGuide() to carry.
bool QtCheckDriver::pickUpGuide(const CheckWindow& window, ViewPoint at) {
    PictureWindowController* c = controller(window);
    return c && c->canvas && c->canvas->pickUpGuide(at);
}

void QtCheckDriver::moveGuide(const CheckWindow& window, ViewPoint at) {
    if (PictureWindowController* c = controller(window); c && c->canvas) c->canvas->moveGuide(at);
}

void QtCheckDriver::endGuide(const CheckWindow& window, ViewPoint at) {
    if (PictureWindowController* c = controller(window); c && c->canvas) c->canvas->endGuide(at);
}

std::optional<Guide> QtCheckDriver::guidePreview(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->canvas ? c->canvas->guidePreview : std::nullopt;
}

// Gives -1 for a closed window too, the same value startGuide() sets for a new guide, so
// guidePreview() is needed to tell the two apart.
int64_t QtCheckDriver::movingGuide(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c && c->canvas ? c->canvas->movingGuide : -1;
}

// Key text

namespace SelfTest {

namespace {

// The menu table's key of a Qt key that is not a printable character.
const std::map<int, std::string>& namedKeys() {
    // Built on the first call and kept for the run, so the reference returned stays valid. Return
    // and the keypad's Enter share one entry text, as a menu shortcut does not distinguish them
    // here.
    static const std::map<int, std::string> keys = {
        {Qt::Key_Backspace, "\x08"},          {Qt::Key_Return, "\r"},   {Qt::Key_Enter, "\r"},
        {Qt::Key_Escape, "\x1B"},             {Qt::Key_Tab, "\t"},      {Qt::Key_Space, " "},
        {Qt::Key_Delete, "\xEF\x9C\xA8"},     {Qt::Key_Up, "\xEF\x9C\x80"}, {Qt::Key_Down, "\xEF\x9C\x81"},
        {Qt::Key_Left, "\xEF\x9C\x82"},       {Qt::Key_Right, "\xEF\x9C\x83"}};
    return keys;
}

} // namespace

std::string keyTextOf(const QAction* item) {
    if (!item || item->shortcut().isEmpty()) return {};
    // A Qt shortcut can be a series of key presses; only the first is compared. The empty case has
    // returned above, so index 0 exists.
    const QKeyCombination combination = item->shortcut()[0];
    const int key = int(combination.key());
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    MenuMods mods;
    mods.ctrl = held & Qt::ControlModifier;
    mods.alt = held & Qt::AltModifier;
    mods.meta = held & Qt::MetaModifier;
    mods.shift = held & Qt::ShiftModifier;
    std::string text;
    // Qt numbers its function keys in sequence, so F5 gives Key_F5 - Key_F1 + 1 = 5. They are
    // taken out first because their codes are not characters.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        text = MenuSpec::functionKey(key - Qt::Key_F1 + 1);
    } else if (auto named = namedKeys().find(key); named != namedKeys().end()) {
        text = named->second;
    } else {
        // Qt names a letter by its capital; the menu table's key is the small
        // letter, and Shift is held only where the modifiers say so.
        const char32_t scalar = char32_t(key);
        // For a printable key Qt's code is the character's own code point. Ctrl+Shift+S arrives as
        // S and becomes s with ctrl and shift set, while Ctrl+S gives the same s with ctrl alone.
        text = QString::fromUcs4(&scalar, 1).toLower().toStdString();
    }
    return MenuSpec::keyText(text, mods);
}

// Compares titles as MenuBarBuilder::plainText gives them, not the raw action text. Searches this
// menu only: an item inside a submenu is not found, but the entry that opens the submenu is. With
// equal titles the first one is returned.
QAction* menuItem(QMenu* menu, const QString& title) {
    if (!menu) return nullptr;
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && MenuBarBuilder::plainText(item->text()) == title) return item;
    return nullptr;
}

} // namespace SelfTest

} // namespace vintor

// What desktop checks reach of a window beyond its model

namespace vintor {

bool QtCheckDriver::placeEmbedded(const CheckWindow& window, const std::filesystem::path& file) {
    PictureWindowController* c = controller(window);
    return c && LibraryMenu::placeEmbedded(*c, file);
}

// Runs the command directly and reports nothing back; performCommand() is the one to use when the
// check needs to know whether it was carried out.
void QtCheckDriver::run(const CheckWindow& window, CommandId command, int64_t tag) {
    if (PictureWindowController* c = controller(window)) Commands::run(command, *c, tag);
}

// The window's pointer becomes null when the sheet is deleted, but the bare pointer returned does
// not. Ask again after a wait, or keep it in a QPointer as waitForSheet() does.
SettingsSheet* QtCheckDriver::activeSheet(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->activeSheet.data() : nullptr;
}

void QtCheckDriver::editSmartFilter(const CheckWindow& window, const std::shared_ptr<Layer>& layer, int64_t index) {
    if (PictureWindowController* c = controller(window)) SmartFilterMenu::editSmartFilter(*c, layer, index);
}

bool QtCheckDriver::performCommand(CommandId id, const CheckWindow& window, int64_t tag) {
    PictureWindowController* c = controller(window);
    return c && Commands::perform(id, c, tag);
}

// The command, tag and text are read from the menu item itself, and the item goes along as the
// sender, so the check takes the same path as a choice from the menu.
bool QtCheckDriver::performMenuItem(const CheckWindow& window, QAction* item) {
    PictureWindowController* c = controller(window);
    return c && Commands::perform(c, MenuBarBuilder::info(item), item);
}

void QtCheckDriver::pickChannel(const CheckWindow& window, int64_t row, bool add) {
    if (PictureWindowController* c = controller(window)) ChannelView::pick(*c, row, add);
}

void QtCheckDriver::toggleChannelEye(const CheckWindow& window, int64_t row) {
    if (PictureWindowController* c = controller(window)) ChannelView::toggleEye(*c, row);
}

// Without a page the dialog picks where to open; the checks expect Blending Options when the layer
// has no style on. The dialog may take a moment to appear, so wait on styleDialog() before using
// it.
void QtCheckDriver::openLayerStyle(const CheckWindow& window, std::optional<int64_t> page) {
    if (PictureWindowController* c = controller(window)) StyleMenu::openLayerStyle(*c, page);
}

// Null before the dialog has been made and again after it has been deleted, so a check can wait
// for either by calling this repeatedly.
StyleDialog* QtCheckDriver::styleDialog(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->styleDialog.data() : nullptr;
}

void QtCheckDriver::layOut(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    if (c && c->root) {
        // Marks the root view and lays it out in the same call, so that a check can measure
        // positions on its next line without turning the event loop.
        c->root->setNeedsLayout();
        c->root->layout();
    }
}

void QtCheckDriver::setLayerOpacity(const CheckWindow& window, double value, bool final) {
    if (PictureWindowController* c = controller(window)) LayerProps::setOpacity(*c, value, final);
}

void QtCheckDriver::undoStep(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) c->undoStep();
}

void QtCheckDriver::redoStep(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) c->redoStep();
}

void QtCheckDriver::goToHistory(const CheckWindow& window, int64_t index) {
    if (PictureWindowController* c = controller(window)) c->goToHistory(index);
}

// Points into the state kept for this window, so a check can use or replace what is there. It is
// valid only while the window lives, as are the two pointers below.
QtCheckDriver::WarpPin* QtCheckDriver::puppetPin(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? &WarpMenu::reach(*c).puppetPin : nullptr;
}

QtCheckDriver::WarpPlane* QtCheckDriver::perspectiveSet(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? &WarpMenu::reach(*c).perspectiveSet : nullptr;
}

QtCheckDriver::WarpLevel* QtCheckDriver::perspectiveAuto(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? &WarpMenu::reach(*c).perspectiveAuto : nullptr;
}

void QtCheckDriver::placeVector(const CheckWindow& window, const std::filesystem::path& file) {
    if (PictureWindowController* c = controller(window)) VectorFiles::placeVector(*c, file);
}

void QtCheckDriver::placeOverlay(const CheckWindow& window, const std::string& name) {
    if (PictureWindowController* c = controller(window)) LibraryMenu::placeOverlay(*c, name);
}

void QtCheckDriver::exportFile(const CheckWindow& window, const std::filesystem::path& to, const std::string& type,
                               int64_t quality) {
    if (PictureWindowController* c = controller(window)) ExportMenu::exportFile(*c, to, type, quality);
}

bool QtCheckDriver::performCommand(const CheckWindow& window, const CommandInfo& command) {
    PictureWindowController* c = controller(window);
    return c && Commands::perform(c, command);
}

std::shared_ptr<Adjustment> QtCheckDriver::activeAdjustment(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->activeAdjustment : nullptr;
}

ParamPanel* QtCheckDriver::activeFilterPanel(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->activeFilterPanel.data() : nullptr;
}

LiquifySheet* QtCheckDriver::liquifySheet(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->liquifySheet.data() : nullptr;
}

// The sheet is kept in the export state of this window, apart from activeSheet, so sheetShown()
// and waitForSheet() do not see it.
ExportSheet* QtCheckDriver::exportSheet(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? ExportMenu::exporting(*c).sheet.data() : nullptr;
}

// Clears the window's pointer to the sheet and does not close or delete the sheet itself.
void QtCheckDriver::forgetExportSheet(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) ExportMenu::exporting(*c).sheet.clear();
}

// Sets the file in the same export state that exportSheet() reads; passing no value takes an
// earlier file away again.
void QtCheckDriver::exportTo(const CheckWindow& window, const std::optional<std::filesystem::path>& file) {
    if (PictureWindowController* c = controller(window)) ExportMenu::exporting(*c).to = file;
}

RootView* QtCheckDriver::root(const CheckWindow& window) {
    PictureWindowController* c = controller(window);
    return c ? c->root : nullptr;
}

void QtCheckDriver::refreshProperties(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) c->refreshProperties();
}

void QtCheckDriver::updateInfo(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) c->updateInfo();
}

void QtCheckDriver::applyFilter(const CheckWindow& window, const FilterKindPtr& kind, bool again) {
    if (PictureWindowController* c = controller(window))
        FilterMenu::runFilter(*c, kind, again ? RunMode::atOnce : RunMode::sheet);
}

void QtCheckDriver::clearLayerStyle(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) StyleMenu::clearLayerStyle(*c);
}

void QtCheckDriver::canvasChanged(const CheckWindow& window, const std::string& title) {
    if (PictureWindowController* c = controller(window)) ImageMenu::canvasChanged(*c, title);
}

// No value means either that the window has gone or that there was nothing to copy. Otherwise the
// bitmap comes with the rectangle that goes with it.
std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> QtCheckDriver::copyPixels(const CheckWindow& window,
                                                                                     bool merged) {
    PictureWindowController* c = controller(window);
    return c ? EditMenu::copyPixels(*c, merged) : std::nullopt;
}

void QtCheckDriver::selectSubject(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) SmartMenu::selectSubject(*c);
}

void QtCheckDriver::removeBackground(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) SmartMenu::removeBackground(*c);
}

void QtCheckDriver::exportPicture(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) ExportMenu::exportPicture(*c);
}

// The caller owns the page. The printer is only referred to, so keep it alive at least until the
// call is over.
std::unique_ptr<PrintPage> QtCheckDriver::printPage(const CheckWindow& window, const QPrinter& printer) {
    const PictureWindowController* c = controller(window);
    return c ? Printing::printPage(*c, printer) : nullptr;
}

void QtCheckDriver::setLayerBlend(const CheckWindow& window, BlendMode mode) {
    if (PictureWindowController* c = controller(window)) LayerProps::setBlend(*c, mode);
}

void QtCheckDriver::setLayerVisible(const CheckWindow& window, const LayerPtr& layer, bool visible) {
    if (PictureWindowController* c = controller(window)) LayerProps::setVisible(*c, layer, visible);
}

void QtCheckDriver::renameLayer(const CheckWindow& window, const LayerPtr& layer, const std::string& name) {
    if (PictureWindowController* c = controller(window)) LayerProps::renameLayer(*c, layer, name);
}

bool QtCheckDriver::moveLayer(const CheckWindow& window, const LayerPtr& layer, bool above, const LayerPtr& target) {
    PictureWindowController* c = controller(window);
    return c && LayerTree::moveLayer(*c, layer, above, target);
}

bool QtCheckDriver::holdSpace(const CheckWindow& window, bool down) {
    PictureWindowController* c = controller(window);
    if (!c || !c->canvas) return false;
    // Sent directly to the canvas, so it arrives whichever widget has the focus, and it is handled
    // before sendEvent() returns. The event can therefore live on the stack.
    QKeyEvent made(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", false);
    QCoreApplication::sendEvent(c->canvas, &made);
    // Reports what the canvas now believes: expect true after a press and false after a release. A
    // closed window also gives false, so the press is the case that proves something.
    return c->canvas->input->spaceDown();
}

void QtCheckDriver::playAnimation(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) TimelineCommands::playAnimation(*c);
}

void QtCheckDriver::playStep(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) TimelineCommands::playStep(*c);
}

int64_t QtCheckDriver::tweenFrames(const CheckWindow& window, Animation::TweenWith with, int64_t count, bool position,
                                   bool opacity) {
    PictureWindowController* c = controller(window);
    return c ? TimelineCommands::tweenFrames(*c, with, count, position, opacity) : 0;
}

void QtCheckDriver::tweenDialog(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) TimelineCommands::tweenDialog(*c);
}

// The choice is passed on, so nothing has to be asked; saveForWebAsked() calls the same function
// without one and leaves the questions to the dialog.
void QtCheckDriver::saveOptimized(const CheckWindow& window, const SaveForWebChoice& choice) {
    if (PictureWindowController* c = controller(window)) ExportMenu::saveForWeb(*c, choice);
}

void QtCheckDriver::saveForWebAsked(const CheckWindow& window) {
    if (PictureWindowController* c = controller(window)) ExportMenu::saveForWeb(*c, std::nullopt);
}

void QtCheckDriver::runPhotomerge(const CheckWindow& window, std::vector<Photomerge::Picture> pictures,
                                  Align::Projection projection, bool blend, bool fill, double dpi,
                                  std::function<void(PictureDocument*)> done) {
    // Unlike its neighbours this goes ahead without a window: controller() may give null, and the
    // pictures come in as arguments, not from the window.
    Photomerge::run(std::move(pictures), projection, blend, fill, dpi, controller(window), std::move(done));
}

void QtCheckDriver::autoAlignLayers(const CheckWindow& window, Align::Projection projection) {
    if (PictureWindowController* c = controller(window)) AutoAlign::alignLayers(*c, projection);
}

void QtCheckDriver::autoBlendLayers(const CheckWindow& window, bool stack, bool seamless, bool fillTransparent) {
    if (PictureWindowController* c = controller(window)) AutoAlign::blendLayers(*c, stack, seamless, fillTransparent);
}

void QtCheckDriver::askInPerson(const std::function<void()>& ask) {
    // Puts the arguments back in its destructor, so they are restored even when ask throws. They
    // belong to the whole program, and losing "--shot" for good would change how the later checks
    // run.
    struct Mode {
        std::vector<std::string> kept = SelfCheck::arguments();
        ~Mode() { SelfCheck::setArguments(kept); }
    } mode;
    // Works on a copy, so that kept still holds the full list for the destructor. Without "--shot"
    // the program takes its usual path, as if run by a person, while ask is running.
    std::vector<std::string> outside = mode.kept;
    std::erase(outside, std::string("--shot"));
    SelfCheck::setArguments(outside);
    if (ask) ask();
}

// For the checks that play recorded steps on a window.
std::optional<std::string> QtCheckDriver::playActionStep(const CheckWindow& window,
                                                         const std::shared_ptr<ActionStep>& step) {
    // No value means that there is no message to show. That covers a step that played and a window
    // that had already closed, so a check must make sure of its window first.
    if (!controller(window)) return std::nullopt;
    try {
        // Whatever the step throws is caught below and turned into the words a user would read, so
        // a check can compare the message instead of handling exceptions.
        stepPlayed(window, step);
    } catch (...) {
        return friendly(std::current_exception());
    }
    return std::nullopt;
}

bool QtCheckDriver::applySmartFilter(const CheckWindow& window, const FilterKindPtr& kind,
                                     const std::vector<double>& values,
                                     const std::shared_ptr<SmartObjectLayer>& layer) {
    PictureWindowController* c = controller(window);
    // A missing filter or layer answers false before anything runs. The values are handed in with
    // RunMode::played, so the filter takes them as a recorded step does.
    return c && kind && layer && SmartFilterMenu::runSmartFilter(*c, kind, layer, nullptr, RunMode::played, values);
}

std::vector<std::string> QtCheckDriver::viewTexts(const QObject* view) {
    std::vector<std::string> texts;
    if (!view) return texts;
    // Only labels and line edits give text, each before its children. Hidden widgets are included,
    // unlike in optionsBarWords().
    if (const auto* label = qobject_cast<const QLabel*>(view)) texts.push_back(label->text().toStdString());
    else if (const auto* field = qobject_cast<const QLineEdit*>(view)) texts.push_back(field->text().toStdString());
    for (const QObject* child : view->children())
        for (std::string& text : viewTexts(child)) texts.push_back(std::move(text));
    return texts;
}

bool QtCheckDriver::clickFirstButton(QObject* view) {
    if (!view) return false;
    // Looks at direct children only, in the order they were added. True says that a button was
    // found; Qt ignores a click on a disabled one, so check the effect as well.
    for (QObject* child : view->children())
        if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            button->click();
            return true;
        }
    return false;
}

bool QtCheckDriver::runRowMenuItem(SmartFilterRow* row, const std::string& title) {
    if (!row) return false;
    const auto item = std::find_if(row->items.begin(), row->items.end(),
                                   [&title](const auto& entry) { return entry.first == title; });
    // An entry can stand in the menu without a command; calling the empty function would throw, so
    // it counts as not run.
    if (item == row->items.end() || !item->second) return false;
    // The command reloads the panel, which may delete the row and its items.
    const std::function<void()> run = item->second;
    run();
    return true;
}

// For the Actions and smart-object checks.

CheckWindow QtCheckDriver::playAction(const CheckWindow& window, const PictureActionPtr& action, int64_t from,
                                      bool strict) {
    PictureWindowController* c = controller(window);
    // Without a window a lenient playback stops here quietly. A strict one still goes to the
    // player with a null window, so that the player decides what a missing picture means.
    if (!c && !strict) return {};
    PictureWindowController* ended =
        ActionWindowSide::controllerOf(ActionPlayer::shared().play(action, c, from, strict));
    // The window the action ended on, which need not be the one it began on if its steps opened or
    // switched pictures. Go on with the returned handle.
    return ended ? ended->handle() : CheckWindow();
}

CheckWindow QtCheckDriver::playOneStep(const CheckWindow& window, const ActionStepPtr& step) {
    return stepPlayed(window, step);
}

CheckWindow QtCheckDriver::stepPlayed(const CheckWindow& window, const ActionStepPtr& step) {
    PictureWindowController* c = controller(window);
    // The player takes the window by reference, so a missing one has to be turned away here.
    // Thrown rather than returned, so that playActionStep() can report it like any other failed
    // step.
    if (!c) throw ActionError("No picture is open.");
    PictureWindowController* ended = ActionWindowSide::controllerOf(ActionPlayer::shared().playStep(step, *c));
    return ended ? ended->handle() : CheckWindow();
}

std::vector<std::string> QtCheckDriver::actionsPanelButtons() {
    std::vector<std::string> ids;
    for (const ActionsView::PanelButton& button : ActionsView::panelButtons) ids.emplace_back(button.key);
    return ids;
}

// Makes the same call as placeEmbedded(); placeBytes() hands over the contents from memory with a
// name instead of a path.
bool QtCheckDriver::placeFile(const CheckWindow& window, const std::filesystem::path& file) {
    PictureWindowController* c = controller(window);
    return c && LibraryMenu::placeEmbedded(*c, file);
}

bool QtCheckDriver::placeBytes(const CheckWindow& window, const std::vector<uint8_t>& data, const std::string& name) {
    PictureWindowController* c = controller(window);
    return c && LibraryMenu::placeEmbedded(*c, data, name);
}

void QtCheckDriver::undo(const CheckWindow& window) { undoStep(window); }

void QtCheckDriver::redo(const CheckWindow& window) { redoStep(window); }

void QtCheckDriver::settle() { SelfTest::runPosted(); }

std::shared_ptr<Document> QtCheckDriver::readPicture(const std::filesystem::path& file,
                                                     std::vector<std::string>& warnings) {
    return PictureDocument::readFile(file, warnings);
}

std::optional<std::vector<Document::WalkEntry>> QtCheckDriver::filteredLayerRows(const CheckWindow& window,
                                                                                 const LayersFilter& filter) {
    LayersPanel* panel = widgets(window).layersPanel;
    if (!panel || !panel->filterRow) return std::nullopt;
    // The filter is written into the panel's own filter row and the rows are rebuilt from it, so
    // the result is what the panel lists. It stays set afterwards: pass an empty filter to get all
    // the rows back.
    panel->filterRow->filter = filter;
    panel->reload();
    return panel->rows;
}

void QtCheckDriver::playFrames(const CheckWindow& window) { playAnimation(window); }

void QtCheckDriver::playNextFrame(const CheckWindow& window) { playStep(window); }

int64_t QtCheckDriver::tween(const CheckWindow& window, Animation::TweenWith with, int64_t count, bool position,
                             bool opacity) {
    return tweenFrames(window, with, count, position, opacity);
}

bool QtCheckDriver::framesPlaying(const CheckWindow& window) {
    TimelinePanel* panel = widgets(window).timeline;
    return panel && panel->player().playing();
}

std::shared_ptr<Document> QtCheckDriver::playedPicture(const CheckWindow& window) {
    // The player holds the document weakly, so null can mean that there is no panel, that nothing
    // was played, or that the picture has been closed since.
    TimelinePanel* panel = widgets(window).timeline;
    return panel ? panel->player().doc.lock() : nullptr;
}

void QtCheckDriver::saveForWeb(const CheckWindow& window, const SaveForWebChoice& choice) {
    saveOptimized(window, choice);
}

// Reads the dialog the way layersDialog() does, but a closed window gives empty words instead of
// no value.
SaveForWebWords QtCheckDriver::saveForWebWords(const CheckWindow& window) {
    SaveForWebWords words;
    PictureWindowModel* host = model(window);
    if (!host) return words;
    // The dialog answers through the hook instead of showing itself; the
    // hook already there is put back whatever happens.
    auto kept = std::move(UIAnswers::prepared<SaveForWebDialog::Answer>());
    UIAnswers::prepared<SaveForWebDialog::Answer>() = [&words](SaveForWebForm& form) {
        // The order is format, colours, dither, looping. A control without a label adds an empty
        // text, so the four positions hold whatever is missing.
        for (const QWidget* control : std::initializer_list<const QWidget*>{form.format, form.colours, form.dither,
                                                                            form.looping})
            words.labels.push_back(ownRowLabel(control));
        words.formats = itemTexts(form.format);
        words.dither = itemTexts(form.dither);
        words.colours = itemTexts(form.colours);
        // Takes in the labels of the whole dialog, so the row labels collected above can turn up
        // here a second time.
        for (const QLabel* label : SelfTest::viewsOf<QLabel>(form.dialog))
            words.texts.push_back(label->text().toStdString());
        return false;
    };
    try {
        SaveForWebDialog::run(host, host->doc(), SaveForWeb::remembered(), {});
    } catch (...) {
        // The hook refers to the local words, so the earlier one has to return before the
        // exception leaves this function.
        UIAnswers::prepared<SaveForWebDialog::Answer>() = std::move(kept);
        throw;
    }
    UIAnswers::prepared<SaveForWebDialog::Answer>() = std::move(kept);
    return words;
}

CheckWindow QtCheckDriver::photomerge(const PhotomergeChoice& choice) {
    // Cleared first, so that lastPanorama() cannot answer with the result of an earlier merge.
    PhotomergeKit::lastPanorama = nullptr;
    QPointer<PictureDocument> made;
    // Kept apart from made, because a merge that fails also reports back, with no panorama;
    // waiting on made alone would use up the full 120 seconds.
    bool done = false;
    Photomerge::merge(choice, [&made, &done](PictureDocument* panorama) {
        made = panorama;
        done = true;
    });
    SelfTest::wait(120, [&done] { return done; });
    // The panorama's window, shown.
    const auto madeWindow = [&made] { return made ? widgets(windowOf(made)).window : nullptr; };
    // A merge without a result ends this wait at once. Otherwise it lasts until the panorama has a
    // window, and made turns null by itself if the document is deleted meanwhile.
    SelfTest::wait(10, [&] { return !made || madeWindow(); });
    SelfTest::waitUntilDrawn(10, madeWindow());
    return made ? windowOf(made) : CheckWindow();
}

std::optional<CheckWindow> QtCheckDriver::photomergePictures(const CheckWindow& window,
                                                             std::vector<Photomerge::Picture> pictures,
                                                             Align::Projection projection, bool blend, bool fill,
                                                             double dpi) {
    PhotomergeKit::lastPanorama = nullptr;
    bool ran = false;
    PictureDocument* made = nullptr;
    runPhotomerge(window, std::move(pictures), projection, blend, fill, dpi, [&ran, &made](PictureDocument* panorama) {
        made = panorama;
        ran = true;
    });
    // There is no wait here, so the result must have been reported before runPhotomerge()
    // returned. No value means that the merge did not report, an empty handle that it reported no
    // panorama, and a full handle is the panorama's window.
    if (!ran) return std::nullopt;
    return made ? windowOf(made) : CheckWindow();
}

CheckWindow QtCheckDriver::lastPanorama() {
    return PhotomergeKit::lastPanorama ? windowOf(PhotomergeKit::lastPanorama.data()) : CheckWindow();
}

void QtCheckDriver::autoAlign(const CheckWindow& window, Align::Projection projection) {
    autoAlignLayers(window, projection);
}

void QtCheckDriver::autoBlend(const CheckWindow& window, bool stack, bool seamless, bool fillTransparent) {
    autoBlendLayers(window, stack, seamless, fillTransparent);
}

// Runs three dialogs in turn, each with a hook that copies its words and cancels. The headings
// come as align layouts, blend methods, merge layouts and picture list; the options as seamless,
// fill and blend. The checks depend on that order.
PhotomergeDialogWords QtCheckDriver::photomergeDialogWords() {
    PhotomergeDialogWords words;
    const auto text = [](const QAbstractButton* b) { return b ? b->text().toStdString() : std::string(); };
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = [&](AutoAlignDialog::Form& form) {
        words.headings.push_back(firstHeading(form.layouts));
        form.cancel();
    };
    AutoAlignDialog::run(nullptr, 0);
    // Each hook is cleared straight after its dialog, because it refers to locals of this
    // function. It is set to none, so a hook that a check had put there before is not restored.
    UIAnswers::prepared<AutoAlignDialog::Prepare>() = nullptr;
    UIAnswers::prepared<AutoBlendDialog::Prepare>() = [&](AutoBlendDialog::Form& form) {
        words.headings.push_back(firstHeading(form.methods));
        words.options.push_back(text(form.seamless));
        words.options.push_back(text(form.fillTransparent));
        form.cancel();
    };
    AutoBlendDialog::run(nullptr, {});
    UIAnswers::prepared<AutoBlendDialog::Prepare>() = nullptr;
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = [&](PhotomergeDialog::Form& form) {
        words.headings.push_back(firstHeading(form.layouts));
        words.headings.push_back(headingOver(form.list));
        words.options.push_back(text(form.blend));
        words.buttons = {text(form.browse), text(form.addOpen), text(form.remove)};
        form.cancel();
    };
    PhotomergeDialog::run(nullptr, {});
    UIAnswers::prepared<PhotomergeDialog::Prepare>() = nullptr;
    return words;
}

std::vector<CheckWindow> QtCheckDriver::openPdfPages(const std::filesystem::path& file, const std::vector<int>& pages,
                                                     double ppi) {
    VectorFiles::Made made;
    bool done = false;
    VectorFiles::openPdfPages(file, pages, ppi, {}, [&made, &done](VectorFiles::Made opened) {
        made = std::move(opened);
        done = true;
    });
    SelfTest::wait(30, [&done] { return done; });
    std::vector<CheckWindow> windows;
    // One handle for each document delivered, in the same order. A page closed in the meantime
    // keeps its place as an empty handle, so the later ones do not move up.
    for (const QPointer<PictureDocument>& page : made) {
        const CheckWindow window = page ? windowOf(page) : CheckWindow();
        SelfTest::waitUntilShown(5, window);
        windows.push_back(window);
    }
    return windows;
}

CheckWindow QtCheckDriver::showOpened(std::shared_ptr<Document> picture) {
    if (!picture) return {};
    // Opens the picture the way a vector file's result is shown, through VectorFiles, whereas
    // show() adds the document itself and also brings its window forward.
    const CheckWindow window = windowOf(VectorFiles::show(std::move(picture)));
    SelfTest::waitUntilShown(5, window);
    return window;
}

void QtCheckDriver::placeVectorFile(const CheckWindow& window, const std::filesystem::path& file) {
    placeVector(window, file);
}

bool QtCheckDriver::waitForBusySheets(double seconds) {
    // Counts busy sheets over all windows, not just the one a check is working on. False means
    // that at least one was still running when the time was up.
    return SelfTest::wait(seconds, [] { return BusySheet::running == 0; });
}

} // namespace vintor
