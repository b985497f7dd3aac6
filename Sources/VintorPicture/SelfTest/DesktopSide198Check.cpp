// The desktop's own Paths tab, path tools' options bar and crop ratio over
// the shared code: the tab's rows and buttons from the shared Paths rows, its
// clicks and double clicks through the window's path commands and this
// desktop's name prompts, Make Work Path from the tab's bar, the options bar
// of the path tools and Perspective Crop as the options as data say, the
// tools' cursors, Image > Image Rotation > Arbitrary…, the Ruler's turn, and
// Crop's Custom Ratio asked in this desktop's own dialog.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/PathsPanelView.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide198Parts {

// The Paths tab's segment and the Layers tab's.
constexpr int pathsSegment198 = 4;
constexpr int layersSegment198 = 0;

const char* const emptyPathsHint198 =
    "Draw with the Pen or the Curvature Pen to make a work path. Double-click it to save it by name.";

// Whether some text of the prompt that cannot be typed into reads the words.
bool reads198(QDialog& dialog, const QString& words) {
    for (const QLabel* label : viewsOf<QLabel>(&dialog))
        if (label->text() == words) return true;
    return false;
}

// Presses the prompt's button of that title, as a click on it would; nothing
// (false) when it has none. A button pressed before the prompt shows answers
// it, by the prompt's own form or by the dialog it ends.
bool button198(PromptForm& form, const QString& title) {
    if (!form.dialog) return false;
    QAbstractButton* button = buttonTitled(form.dialog, title);
    if (!button) return false;
    QObject watch;
    QObject::connect(form.dialog, &QDialog::finished, &watch, [&form](int result) {
        if (!form.answered) form.answered = result == QDialog::Accepted;
    });
    button->click();
    return true;
}

// A prepared answer: what it does with the prompt's form. It answers once; a
// prompt asked again (numbers it refused) is cancelled, and so is one the
// answer left unanswered (a button missing), so that nothing waits on a
// prompt nobody will close.
template <class Form>
std::function<void(Form&)> answer198(std::function<void(Form&)> give) {
    auto done = std::make_shared<bool>(false);
    return [give = std::move(give), done](Form& form) {
        if (!*done) {
            *done = true;
            if (form.dialog) give(form);
        }
        if (!form.answered) form.cancel();
    };
}

// Types into the prompt's fields when there are exactly as many as texts.
void type198(QDialog& dialog, const std::vector<QString>& texts) {
    const std::vector<QLineEdit*> fields = editableFields(&dialog);
    if (fields.size() != texts.size()) return;
    for (size_t i = 0; i < texts.size(); ++i) fields[i]->setText(texts[i]);
}

// The first field gets the text; nothing when there is no field.
void typeFirst198(QDialog& dialog, const QString& text) {
    const std::vector<QLineEdit*> fields = editableFields(&dialog);
    if (!fields.empty()) fields.front()->setText(text);
}

// A Qt double click on a view's middle: press, release, the double click, release.
void doubleClick198(QWidget* view) {
    if (!view) return;
    QPointer<QWidget> target(view);
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    const auto send = [&target, at](QEvent::Type type, Qt::MouseButtons held) {
        if (!target) return;
        QMouseEvent made(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &made);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// A row as the comparisons write it: the name, " *" when chosen, " (italic)" for the work path.
std::string rowText198(const std::string& name, bool chosen, bool italic) {
    return name + (chosen ? " *" : "") + (italic ? " (italic)" : "");
}

std::vector<std::string> shownRows198(const PathsView* view) {
    std::vector<std::string> rows;
    if (!view) return rows;
    for (const PathRowView* row : view->rows())
        rows.push_back(rowText198(row->name ? row->name->text().toStdString() : std::string(), row->chosen,
                                  row->italic));
    return rows;
}

std::vector<std::string> dataRows198(const Document& doc) {
    std::vector<std::string> rows;
    for (const PathRow& row : PathsPanelData::rows(doc)) rows.push_back(rowText198(row.name, row.chosen, row.index < 0));
    return rows;
}

std::vector<std::string> pathNames198(const Document& doc) {
    std::vector<std::string> names;
    for (const NamedPath& path : doc.paths) names.push_back(path.name);
    return names;
}

void showSegment198(LayersPanel* panel, int segment) {
    if (!panel || !panel->tabs) return;
    panel->tabs->setCurrentIndex(segment);
    panel->tabChanged();
}

// 2. The Paths tab: rows, buttons, clicks.
void pathsTab198(const CheckWindow& window, PictureWindowModel& c, LayersPanel* panel) {
    PathsView* view = panel ? panel->pathsView : nullptr;
    Document& doc = c.doc();
    const auto shown = [&view] { return shownRows198(view); };
    std::vector<bool> facts;

    // 1. The empty tab's hint.
    bool hint = false;
    if (view && view->rows().empty())
        for (const QLabel* label : viewsOf<QLabel>(view))
            hint = hint || label->text().toStdString() == emptyPathsHint198;
    facts.push_back(hint);

    // 2. A work path from the Curvature Pen.
    if (const ToolPtr pen = c.toolByField(Tools::curvaturePen)) c.selectTool(pen.get());
    for (const QPointF at : {QPointF(100, 200), QPointF(200, 100), QPointF(300, 200)}) click(window, at);
    keyDown(window, "\r", 36);
    if (panel) panel->reloadPaths();
    facts.push_back(shown() == std::vector<std::string>{"Work Path * (italic)"} && shown() == dataRows198(doc));

    // 3. The bar's buttons and their tips.
    {
        std::vector<std::string> tips;
        if (view)
            for (const QToolButton* button : view->bar) tips.push_back(button ? button->toolTip().toStdString() : "");
        facts.push_back(tips == std::vector<std::string>{"Fill the path with the foreground colour",
                                                         "Stroke the path with the Brush",
                                                         "Load the path as a selection",
                                                         "Make a work path from the selection", "New path",
                                                         "Delete the path"});
    }

    const std::function<void(TextDialog::Form&)> keptPrepare = UIAnswers::prepared<TextDialog::Prepare>();

    // 4. A double click on the work path saves it by name.
    {
        bool titleSeen = false;
        std::string offered;
        UIAnswers::prepared<TextDialog::Prepare>() = answer198<TextDialog::Form>([&titleSeen, &offered](TextDialog::Form& form) {
            titleSeen = reads198(*form.dialog, "Save Path");
            const std::vector<QLineEdit*> fields = editableFields(form.dialog);
            offered = fields.empty() ? std::string() : fields.front()->text().toStdString();
            typeFirst198(*form.dialog, "Kept");
            button198(form, "OK");
        });
        const std::vector<PathRowView*> rows = view ? view->rows() : std::vector<PathRowView*>();
        if (!rows.empty()) doubleClick198(rows.front());
        const auto saved = [&] {
            return pathNames198(doc) == std::vector<std::string>{"Kept"} && doc.history().undoTitle() == "Save Path" &&
                   titleSeen && offered == "Path 1" && shown() == std::vector<std::string>{"Kept *"};
        };
        // The rows are made again; the old ones' deletion is deferred.
        wait(5, [&] {
            flushDeletions();
            return saved();
        });
        flushDeletions();
        facts.push_back(saved());
    }

    // 5. A new path.
    if (c.pathHost) c.pathHost->newPath("Other");
    wait(5, [&] {
        flushDeletions();
        return shown() == std::vector<std::string>{"Kept", "Other *"} && shown() == dataRows198(doc);
    });
    facts.push_back(shown() == std::vector<std::string>{"Kept", "Other *"} && shown() == dataRows198(doc));

    // 6. A click on a row chooses it.
    {
        const std::vector<PathRowView*> rows = view ? view->rows() : std::vector<PathRowView*>();
        if (!rows.empty()) press(rows.front(), QPointF(20, 10));
        const auto chosen = [&] { return doc.activePath == 0 && shown() == std::vector<std::string>{"Kept *", "Other"}; };
        wait(5, [&] {
            flushDeletions();
            return chosen();
        });
        flushDeletions();
        facts.push_back(chosen());
    }

    // 7. A double click renames.
    {
        UIAnswers::prepared<TextDialog::Prepare>() = answer198<TextDialog::Form>([](TextDialog::Form& form) {
            typeFirst198(*form.dialog, "Renamed");
            button198(form, "OK");
        });
        const std::vector<PathRowView*> rows = view ? view->rows() : std::vector<PathRowView*>();
        if (!rows.empty()) doubleClick198(rows.back());
        const auto renamed = [&] {
            return pathNames198(doc) == std::vector<std::string>{"Kept", "Renamed"} &&
                   doc.history().undoTitle() == "Rename Path";
        };
        wait(5, [&] {
            flushDeletions();
            return renamed();
        });
        flushDeletions();
        facts.push_back(renamed());
    }

    // 8. Cancel leaves the names and the steps.
    {
        const size_t states = doc.history().stateList().size();
        // A prompt the answer could not cancel by its button is cancelled all the same: that is no pass.
        bool cancelPressed = false;
        UIAnswers::prepared<TextDialog::Prepare>() = answer198<TextDialog::Form>([&cancelPressed](TextDialog::Form& form) {
            typeFirst198(*form.dialog, "Not this");
            cancelPressed = button198(form, "Cancel");
        });
        const std::vector<PathRowView*> rows = view ? view->rows() : std::vector<PathRowView*>();
        if (!rows.empty()) doubleClick198(rows.back());
        // The prompt's answer, which presses Cancel.
        wait(5, [&cancelPressed] { return cancelPressed; });
        // Nothing more to wait for: this proves Cancel renames nothing and adds no step.
        spin(0.1);
        flushDeletions();
        facts.push_back(cancelPressed && pathNames198(doc) == std::vector<std::string>{"Kept", "Renamed"} &&
                        doc.history().stateList().size() == states);
    }
    UIAnswers::prepared<TextDialog::Prepare>() = keptPrepare;

    // 9. A click on the list's empty part hides the shown path.
    if (view && view->scroll && view->scroll->widget()) press(view->scroll->widget(), QPointF(0, 0));
    const auto hidden = [&] { return doc.activePath < 0 && shown() == std::vector<std::string>{"Kept", "Renamed"}; };
    wait(5, [&] {
        flushDeletions();
        return hidden();
    });
    flushDeletions();
    facts.push_back(hidden());

    bool all = true;
    for (const bool fact : facts) all = all && fact;
    check(all, "the Paths tab shows the shared rows (the work path in italics, the chosen one marked) and the shared "
               "buttons; a double click on the work path saves it by the name given in this desktop's dialog, a "
               "click on a row chooses it, a double click renames it (Cancel leaves it), a click on the empty part "
               "hides it (" +
                   list(facts) + ", " + list(shown()) + ")");
}

// 3. Make Work Path from the tab's bar.
void makeWorkPath198(PictureWindowModel& c, LayersPanel* panel) {
    PathsView* view = panel ? panel->pathsView : nullptr;
    Document& doc = c.doc();
    showSegment198(panel, layersSegment198);
    c.setSelection(Select::rect(500, 360, RectI{60, 40, 100, 70}), "Rectangular Marquee");
    if (view && view->bar.size() > 3 && view->bar[3]) view->bar[3]->click();
    wait(20, [&doc] { return doc.history().undoTitle() == "Make Work Path"; });
    wait(5, [&] {
        flushDeletions();
        return panel && panel->tab == 3 &&
               shownRows198(view) == std::vector<std::string>{"Work Path * (italic)", "Kept", "Renamed"};
    });
    flushDeletions();
    const std::vector<std::string> shown = shownRows198(view);
    check(panel && panel->tab == 3 &&
              shown == std::vector<std::string>{"Work Path * (italic)", "Kept", "Renamed"} && !doc.selection,
          "Make Work Path (the tab's button) turns the selection into the work path and shows the Paths tab (" +
              list(shown) + ")");
}

// 4. The options bar as the options as data say.
void optionsBar198(const CheckWindow& window, PictureWindowModel& c) {
    auto& perspective = c.toolField<PerspectiveCropTool>(Tools::perspectiveCrop);
    perspective.outW = 640;
    bool same = true;
    for (const ToolId row : {Tools::curvaturePen, Tools::pathSelect, Tools::directSelect, Tools::perspectiveCrop}) {
        const ToolPtr tool = c.toolByField(row);
        if (!tool) {
            note("not described: " + std::string(row.field));
            same = false;
            continue;
        }
        c.selectTool(tool.get());
        same = optionsAgree(window, tool, tool->name) && same;
    }
    flushDeletions();
    const OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    const std::vector<IntBox*> boxes = viewsOf<IntBox>(bar ? bar->stack : nullptr);
    perspective.outW = 0;
    check(same && boxes.size() == 2 && boxes.front()->text() == "640",
          "the options bar shows what the options as data say for the Curvature Pen, Path Selection, Direct "
          "Selection and Perspective Crop (its W and H this desktop's IntBox, W 640)");
}

// 5. Cursors, Arbitrary… and the Ruler's turn.
void cursorsAndRuler198(const CheckWindow& window, PictureWindowModel& c) {
    const auto cursorOf = [&c](ToolId row) {
        const ToolPtr tool = c.toolByField(row);
        return tool ? std::optional<ToolCursor>(tool->cursor()) : std::nullopt;
    };
    const bool cursors = cursorOf(Tools::pathSelect) == ToolCursor::arrow &&
                         cursorOf(Tools::directSelect) == ToolCursor::arrow &&
                         cursorOf(Tools::curvaturePen) == ToolCursor::crosshair &&
                         cursorOf(Tools::perspectiveCrop) == ToolCursor::crosshair;

    QWidget* shown = QtCheckDriver::widgets(window).window;
    const QAction* arbitrary = menuItem(shown, {"Image", "Image Rotation", "Arbitrary…"});
    const bool rotates = arbitrary && MenuBarBuilder::info(arbitrary).action == "rotateArbitrary:";

    // The line as the tool's own press, drag and release lay it, in picture pixels.
    auto& ruler = c.toolField<RulerTool>(Tools::ruler);
    ruler.down(toolPointer(window, {50, 50}));
    ruler.move(toolPointer(window, {250, 90}), true);
    ruler.up(toolPointer(window, {250, 90}));
    const std::optional<double> turn = ruler.turn();
    const double shared = -std::atan2(90.0 - 50.0, 250.0 - 50.0) * 180 / std::numbers::pi;
    const bool turns = ruler.a0 && ruler.b0 && ruler.a0->x == 50 && ruler.a0->y == 50 && ruler.b0->x == 250 &&
                       ruler.b0->y == 90 && turn && std::abs(*turn - shared) < 1e-9 &&
                       std::round(*turn * 100) / 100 == -11.31;
    ruler.a0.reset();
    ruler.b0.reset();
    const bool cleared = !ruler.turn();
    check(cursors && rotates && turns && cleared,
          "the shared tools keep this desktop's cursors; Image › Image Rotation › Arbitrary… runs the shared "
          "command; the Ruler's turn is the shared code's rulerTurn (" +
              list(std::vector<bool>{cursors, rotates, turns}) + ")");
}

// 6. Crop's Custom… in this desktop's own dialog.
void cropRatio198(const CheckWindow& window, PictureWindowModel& c) {
    const std::shared_ptr<CropTool> crop = c.cropTool;
    if (crop) c.selectTool(crop.get());
    const std::function<void(CropRatioDialog::Form&)> keptPrepare = UIAnswers::prepared<CropRatioDialog::Prepare>();
    QWidget* parent = QtCheckDriver::widgets(window).window;

    std::vector<std::string> offered;
    bool titleSeen = false;
    UIAnswers::prepared<CropRatioDialog::Prepare>() =
        answer198<CropRatioDialog::Form>([&offered, &titleSeen](CropRatioDialog::Form& form) {
            for (const QLineEdit* field : editableFields(form.dialog)) offered.push_back(field->text().toStdString());
            titleSeen = reads198(*form.dialog, "Custom Ratio");
            type198(*form.dialog, {"5", "4"});
            button198(form, "OK");
        });
    if (crop) c.askCropRatio(*crop);
    wait(5, [&crop] { return crop && crop->ratio == CropTool::customRatio; });
    const bool sharedAsk = crop && crop->ratio == CropTool::customRatio && crop->customW == 5 &&
                           crop->customH == 4 && offered == std::vector<std::string>{"3", "2"} && titleSeen &&
                           std::abs(crop->aspect() - 1.25) < 1e-9;

    bool cancelPressed = false;
    UIAnswers::prepared<CropRatioDialog::Prepare>() = answer198<CropRatioDialog::Form>(
        [&cancelPressed](CropRatioDialog::Form& form) { cancelPressed = button198(form, "Cancel"); });
    const bool cancelled = crop && !CropRatioDialog::ask(*crop, parent) && cancelPressed && crop->customW == 5;
    // Nothing to wait for: the dialog was answered and closed; this runs what its end posted.
    runPosted();

    UIAnswers::prepared<CropRatioDialog::Prepare>() = answer198<CropRatioDialog::Form>([](CropRatioDialog::Form& form) {
        type198(*form.dialog, {"7", "2,5"});
        button198(form, "OK");
    });
    const bool toolsAsk = crop && CropRatioDialog::ask(*crop, parent) && crop->customW == 7 && crop->customH == 2.5;
    // Nothing to wait for: the dialog was answered and closed; this runs what its end posted.
    runPosted();
    UIAnswers::prepared<CropRatioDialog::Prepare>() = keptPrepare;

    if (crop) {
        crop->ratio = 0;
        crop->swap = false;
        crop->reset();
    }
    check(sharedAsk && cancelled && toolsAsk,
          "Crop's Custom… asks in this desktop's own dialog (CropRatioDialog), from the shared askCropRatio (3 : 2 "
          "offered, 5 : 4 taken) and from the bar's askRatio (Cancel: false; 7 : 2,5 taken) (" +
              list(std::vector<bool>{sharedAsk, cancelled, toolsAsk}) + ", " + list(offered) + ")");
}

} // namespace desktopSide198Parts

void desktopSide198(CheckDriver& driver) {
    using namespace desktopSide198Parts;
    section("The Paths tab, the options bar and Crop's Custom… on this desktop over the shared code (1.98)");
    Bitmap32 white(500, 360);
    white.fill(0xFFFFFFFF);
    const CheckWindow window = driver.show(SharedChecks::oneLayer197("Paths tab 198", white));
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for the Paths tab opens");
        driver.close(window);
        return;
    }
    LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel;
    showSegment198(panel, pathsSegment198);
    wait(5, [panel] { return panel && panel->pathsView && panel->pathsView->isVisible(); });

    pathsTab198(window, *c, panel);
    makeWorkPath198(*c, panel);
    optionsBar198(window, *c);
    cursorsAndRuler198(window, *c);
    cropRatio198(window, *c);

    if (c->moveTool) c->selectTool(c->moveTool.get());
    showSegment198(panel, layersSegment198);
    driver.close(window);
}

} // namespace vintor::SelfTest
