// Recorded actions and Batch of 1.20 through a real picture window: an action
// recorded from the menus (Invert, Gaussian Blur through its sheet, 90°
// Clockwise, Zoom In not kept, Camera Raw Filter through the develop window),
// played on copies (a step ticked off, a step with its dialog), edited and
// read back from the actions file, Undo while recording, a step with a
// number dialog, the Actions tab; then the action played over a folder with
// Batch twice (once stopped) and the Batch dialog opened and cancelled.
// Leaves "actions.json" and the folders "batch in", "batch out" and "batch
// stopped" in the report folder.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/ActionCheckParts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/KeptActions.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace actions120Parts {

namespace fs = std::filesystem;

// 300 x 200: red across, green down, blue from a seeded stream (60-199).
Bitmap32 picture120(uint32_t seed) {
    Bitmap32 out(300, 200);
    uint32_t state = seed * 0x9E3779B1u;
    for (int64_t y = 0; y < 200; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            state = state * 1103515245u + 12345u;
            const uint32_t red = uint32_t(255 * x / 300), green = uint32_t(255 * y / 200);
            const uint32_t blue = 60 + ((state >> 16) % 140);
            out(x, y) = 0xFF000000u + red * 0x10000u + green * 0x100u + blue;
        }
    return out;
}

// The picture as one "Background" layer in a window of its own, named so.
CheckWindow open120(CheckDriver& driver, const std::string& name, const Bitmap32& bitmap) {
    auto doc = SharedChecks::newDocument(bitmap.w, bitmap.h, name);
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->writeRect(0, 0, bitmap);
    SharedChecks::finish(*doc, {background}, background);
    doc->history().reset("Open");
    const CheckWindow w = driver.show(std::move(doc));
    waitUntilActive(5, QtCheckDriver::widgets(w).window);
    return w;
}

// The window in front again, as a click on it makes it: what the recorder
// watches is the front picture, and closing a copy may leave another there.
void front120(const CheckWindow& w) {
    if (QWidget* window = QtCheckDriver::widgets(w).window) {
        bringToFront(window);
        window->activateWindow();
        waitUntilActive(5, window);
    }
}

// A command path chosen in the window's menu bar as a person chooses it;
// false when the bar has no such item or the item no command.
bool click120(const CheckWindow& w, const std::string& path) {
    QAction* item = ActionMenus::item(path, QtCheckDriver::widgets(w).window);
    if (!item || MenuBarBuilder::info(item).action.empty()) return false;
    QtCheckDriver::performMenuItem(w, item);
    return true;
}

// While background work runs, at most 30 s; then what it posted on ending.
void busyWait120(CheckDriver& driver, const CheckWindow& w) {
    wait(30, [&] { return BusySheet::running == 0 && !driver.busy(w); });
    deliverPosted();
}

std::shared_ptr<Bitmap32> composite120(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel* m = driver.model(w);
    return m ? Compositor::render(m->doc().layers, m->doc().canvas()) : nullptr;
}

bool same120(const std::shared_ptr<Bitmap32>& a, const std::shared_ptr<Bitmap32>& b) {
    return a && b && flatEqual(*a, *b);
}

std::string kinds120(const PictureActionPtr& action) { return joinedBy(stepKinds(action), ","); }

// Each step as its title, a blank and its detail.
std::string said120(const PictureActionPtr& action, const std::string& between) {
    std::vector<std::string> said;
    if (action)
        for (const ActionStepPtr& step : action->steps)
            if (step) said.push_back(step->title + " " + ActionSteps::detail(*step));
    return joinedBy(said, between);
}

const JSON* param120(const ActionStepPtr& step, std::string_view key) {
    return step && step->params ? JRead::field(&*step->params, key) : nullptr;
}

// Plays without stopping at an error: what goes wrong shows in the picture measured.
void play120(CheckDriver& driver, const CheckWindow& w, const PictureActionPtr& action) {
    try {
        driver.playAction(w, action, 0, false);
    } catch (...) {
    }
}

// A press of the settings sheet's OK, when one is up.
void sheetAnswer120(CheckDriver& driver, const CheckWindow& w) {
    if (driver.sheetShown(w)) driver.sheetOK(w);
}

uint8_t coverage120(CheckDriver& driver, const CheckWindow& w, int64_t x, int64_t y) {
    PictureWindowModel* m = driver.model(w);
    return m && m->doc().selection ? m->doc().selection->at(x, y) : 0;
}

void showTab120(const CheckWindow& w, int index) {
    LayersPanel* panel = QtCheckDriver::widgets(w).layersPanel;
    if (!panel) return;
    if (panel->tabs) panel->tabs->setCurrentIndex(index);
    panel->tabChanged();
}

// The first button titled so among the view's, else null.
QAbstractButton* button120(QWidget* view, const QString& title) {
    if (!view) return nullptr;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
        if (MenuBarBuilder::plainText(button->text()) == title) return button;
    return nullptr;
}

// Names ending in the extension in a folder, sorted; none when it cannot be listed.
std::vector<std::string> named120(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string trimmedLog120(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    text.erase(0, start);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') out += " / ";
        else out += text[i];
    }
    return out;
}

size_t documents120() { return PictureDocumentController::shared().documents().size(); }

// The recording window closed after recording stops, then the action centre put back.
struct Kept120 {
    KeptActions actions;
    CheckDriver& driver;
    CheckWindow recording;

    explicit Kept120(CheckDriver& driver) : driver(driver) {}
    Kept120(const Kept120&) = delete;
    Kept120& operator=(const Kept120&) = delete;
    ~Kept120() {
        ActionRecorder::shared().stopRecording();
        driver.close(recording);
    }
};

// What the three stretches share.
struct State120 {
    CheckDriver& driver;
    CheckWindow recording;
    QPointer<ActionsView> view;
    PictureActionPtr action;
    std::string kinds;
    std::shared_ptr<Bitmap32> reference;
};

// Recording through the menus, then playing on copies.
void recordAndPlay120(State120& s) {
    CheckDriver& driver = s.driver;
    const CheckWindow& w = s.recording;

    const bool first = click120(w, "Image/Adjustments/Invert");
    const bool second = click120(w, "Filter/Blur/Gaussian Blur");
    // The settings sheet up and the active window: its OK gives the front back to the picture.
    wait(5, [&] { return driver.sheetShown(w); });
    waitUntilActive(5, QtCheckDriver::activeSheet(w));
    sheetAnswer120(driver, w);
    busyWait120(driver, w);
    const bool third = click120(w, "Image/Image Rotation/90\u00B0 Clockwise");
    click120(w, "View/Zoom In");
    click120(w, "Filter/Camera Raw Filter");
    if (QPointer<DevelopWindow> develop = DevelopWindow::current) {
        wait(10, [&] { return !develop || develop->session->renders >= 1; });
        if (develop && develop->fields.count("Exposure")) {
            const int64_t rendered = develop->session->renders;
            develop->session->set("Exposure", 0.5);
            // The preview of the new setting.
            wait(10, [&] { return !develop || develop->session->renders > rendered; });
        }
        if (develop) develop->session->finish(true);
    }
    busyWait120(driver, w);
    ActionRecorder::shared().stopRecording();

    const PictureActionPtr& action = s.action;
    s.kinds = kinds120(action);
    const std::vector<ActionStepPtr>& steps = action->steps;
    const bool gaussian = steps.size() > 1 &&
                          JRead::string(param120(steps[1], "id")) == std::optional<std::string>("gaussian");
    const bool invert = !steps.empty() && steps[0] && steps[0]->command == "Image/Adjustments/Invert";
    check(first && second && third && s.kinds == "menu,filter,menu,cameraraw" && gaussian && invert,
          "recording: a menu command, a filter with its dialog's settings, Image Rotation and Camera Raw Filter are "
          "recorded in order; zooming is not (" +
              s.kinds + ": " + said120(action, " | ") + ")");
    s.reference = composite120(driver, w);

    // Played on another copy: no dialog may come up meanwhile.
    if (const CheckWindow played = open120(driver, "Played", picture120(1)); driver.model(played)) {
        int64_t dialogs = 0;
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&dialogs, played] {
            QWidget* window = QtCheckDriver::widgets(played).window;
            if (window && attachedSheet(window) && BusySheet::running == 0) ++dialogs;
        });
        counter.start(20);
        play120(driver, played, action);
        counter.stop();
        busyWait120(driver, played);
        const std::shared_ptr<Bitmap32> picture = composite120(driver, played);
        const int64_t width = picture ? picture->w : 0, height = picture ? picture->h : 0;
        check(same120(picture, s.reference) && width == 200 && height == 300 && dialogs == 0,
              "playing the action on another copy gives exactly the same picture, without showing any dialog (" +
                  value(width) + " x " + value(height) + ")");
        driver.close(played);
    }

    // A step ticked off is passed over, the later ones played.
    bool passedOver = false;
    if (steps.size() > 2) steps[2]->on = false;
    if (const CheckWindow ticked = open120(driver, "Ticked off", picture120(1)); driver.model(ticked)) {
        play120(driver, ticked, action);
        busyWait120(driver, ticked);
        if (PictureWindowModel* m = driver.model(ticked))
            passedOver = m->doc().width() == 300 && m->doc().height() == 200 && m->doc().history().position() >= 3;
        driver.close(ticked);
    }
    if (steps.size() > 2) steps[2]->on = true;

    // A step with its dialog on shows its sheet.
    std::string box;
    if (steps.size() > 1) steps[1]->dialog = true;
    if (const CheckWindow dialog = open120(driver, "Dialog on", picture120(1)); driver.model(dialog)) {
        // Destroyed with the scope, so an answer not yet given never comes.
        QObject answerer;
        QTimer::singleShot(600, &answerer, [&driver, dialog, &box] {
            SettingsSheet* sheet = QtCheckDriver::activeSheet(dialog);
            box = sheet ? sheet->title.toStdString() : std::string();
            sheetAnswer120(driver, dialog);
        });
        play120(driver, dialog, action);
        busyWait120(driver, dialog);
        driver.close(dialog);
    }
    if (steps.size() > 1) steps[1]->dialog = false;
    check(passedOver && box == "Gaussian Blur",
          "a step ticked off is passed over; a step with its dialog toggle on shows its dialog when played (passed "
          "over " +
              value(passedOver) + ", dialog \"" + box + "\")");
}

// Editing, the actions file, Undo while recording, a number dialog and the Actions tab.
void editAndPanel120(State120& s) {
    CheckDriver& driver = s.driver;
    ActionLibrary& library = ActionLibrary::shared();
    ActionRecorder& recorder = ActionRecorder::shared();
    const CheckWindow& w = s.recording;

    // An edited copy: two steps swapped, the Camera Raw step deleted.
    bool edited = false;
    if (!library.sets().empty() && library.sets()[0]) {
        auto copy = std::make_shared<PictureAction>();
        copy->name = "Edited";
        copy->open = false;
        for (const ActionStepPtr& step : s.action->steps) copy->steps.push_back(step->clone());
        library.sets()[0]->actions.push_back(copy);
        if (copy->steps.size() >= 2) std::swap(copy->steps[0], copy->steps[1]);
        if (copy->steps.size() >= 4) {
            library.choose(copy->steps[3]);
            library.deleteChosen(s.view ? s.view->host.data() : nullptr);
        }
        edited = copy->steps.size() == 3 && copy->steps[0]->kind == "filter" && copy->steps[1]->kind == "menu";
    }

    // Read back.
    bool kept = false;
    {
        std::error_code error;
        const bool there = fs::is_regular_file(ActionStore::fileURL(), error);
        const std::vector<ActionSetPtr> reloaded = ActionStore::load();
        PictureActionPtr found;
        bool threeEdited = false;
        for (const ActionSetPtr& set : reloaded)
            for (const PictureActionPtr& a : set ? set->actions : std::vector<PictureActionPtr>()) {
                if (!a) continue;
                if (!found && a->name == "Test action") found = a;
                if (a->name == "Edited" && a->steps.size() == 3) threeEdited = true;
            }
        std::optional<double> exposure;
        if (found && found->steps.size() > 3)
            exposure = JRead::real(JRead::field(param120(found->steps[3], "s"), "Exposure"));
        kept = there && found && kinds120(found) == s.kinds && exposure == std::optional<double>(0.5) && threeEdited;
    }
    check(edited && kept,
          "steps can be moved and deleted, and the actions are kept in actions.json (read back the same, settings and "
          "all) (edited " +
              value(edited) + ", kept " + value(kept) + ")");

    // Undo while recording is no step.
    front120(w);
    if (const PictureActionPtr undo = s.view ? s.view->newAction("Undo test") : nullptr) {
        click120(w, "Image/Adjustments/Invert");
        QAction* item = nullptr;
        if (QMenuBar* bar = mainMenuBar(QtCheckDriver::widgets(w).window))
            for (QAction* top : bar->actions())
                if (top->menu() && MenuBarBuilder::plainText(top->text()) == "Edit") {
                    for (QAction* entry : top->menu()->actions())
                        if (!entry->isSeparator() && MenuBarBuilder::plainText(entry->text()).startsWith("Undo")) {
                            item = entry;
                            break;
                        }
                    break;
                }
        if (item) QtCheckDriver::performMenuItem(w, item);
        recorder.stopRecording();
        std::vector<std::string> titles;
        for (const ActionStepPtr& step : undo->steps) titles.push_back(step->title);
        check(undo->steps.size() == 1,
              "Undo while recording is not added to the action (" + joinedBy(titles, ", ") + ")");
    }

    // A number typed while recording is played back without asking.
    if (PictureWindowModel* m = driver.model(w))
        m->setSelection(Select::all(m->doc().width(), m->doc().height()), "Select All");
    if (const PictureActionPtr feather = s.view ? s.view->newAction("Feather test") : nullptr) {
        {
            // The prompt is answered as a person would answer it, 7 typed and
            // OK pressed, the way this desktop's checks answer it.
            struct Answer {
                std::function<void(NumberDialog::Form&)> kept = std::move(UIAnswers::prepared<NumberDialog::Prepare>());
                ~Answer() { UIAnswers::prepared<NumberDialog::Prepare>() = std::move(kept); }
            } answer;
            UIAnswers::prepared<NumberDialog::Prepare>() = [](NumberDialog::Form& form) {
                if (form.field) form.field->setText("7");
                form.ok();
            };
            click120(w, "Select/Modify/Feather");
        }
        recorder.stopRecording();
        std::optional<std::vector<double>> numbers;
        if (!feather->steps.empty()) numbers = JRead::doubles(param120(feather->steps[0], "numbers"));
        if (PictureWindowModel* m = driver.model(w))
            m->setSelection(Select::rect(m->doc().width(), m->doc().height(), RectI(40, 40, 100, 80)), "Rectangle");
        const int64_t askedBefore = NumberDialog::asked;
        const int64_t edgeBefore = coverage120(driver, w, 40, 60);
        play120(driver, w, feather);
        const int64_t edgeAfter = coverage120(driver, w, 40, 60);
        check(feather->steps.size() == 1 && numbers == std::optional<std::vector<double>>(std::vector<double>{7.0}) &&
                  edgeAfter < edgeBefore && NumberDialog::asked == askedBefore,
              "a step with a number dialog (Feather) keeps the number it was given, and plays it back without the "
              "dialog (" +
                  said120(feather, ", ") + "; edge " + value(edgeBefore) + " -> " + value(edgeAfter) + ")");
    }

    // The Actions tab.
    if (PictureWindowModel* m = driver.model(w)) m->setSelection(nullptr, "Deselect");
    showTab120(w, 3);
    library.choose(s.action);
    if (s.view) s.view->refresh();
    waitUntilDrawn(5, s.view);
    shot(QtCheckDriver::widgets(w).window, "09a actions");
    QWidget* window = QtCheckDriver::widgets(w).window;
    const int64_t rows = s.view ? int64_t(s.view->rows.size()) : 0;
    const bool shown = s.view && window && s.view->isVisibleTo(window) && rows >= 6;
    check(shown, "the Actions panel (a tab beside Layers and History) shows the sets, actions and steps (" +
                     value(rows) + " rows)");
    showTab120(w, 0);
}

// The action over a folder, twice, and the Batch dialog.
void batch120(State120& s) {
    const fs::path in = out / "batch in", done = out / "batch out", stopped = out / "batch stopped";
    freshFolders({in, done, stopped});
    for (uint32_t n = 1; n <= 3; ++n) savedPng(picture120(n), in / ("p" + std::to_string(n) + ".png"));
    {
        std::ofstream bad(in / "bad.png", std::ios::binary | std::ios::trunc);
        bad.write("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    }
    const size_t before = documents120();

    BatchOptions options = pngBatch(s.action, in, done, " done");
    const BatchResult first = runBatchNoted(options, nullptr);
    // The pictures the batch opened, closed again.
    wait(5, [&] { return documents120() <= before; });

    const std::vector<std::string> names = named120(done, ".png");
    std::shared_ptr<Bitmap32> result;
    try {
        result = ImageFiles::read(done / "p1 done.png").bitmap;
    } catch (...) {
    }
    const int64_t width = result ? result->w : 0, height = result ? result->h : 0;
    const int64_t more = int64_t(documents120()) - int64_t(before);
    check(first.done == 3 && !first.cancelled &&
              names == std::vector<std::string>{"p1 done.png", "p2 done.png", "p3 done.png"} && width == 200 &&
              height == 300 && same120(result, s.reference) && more == 0,
          "File > Automate > Batch plays the action on each picture in a folder and saves it to another, named by "
          "the rule; nothing is left open (" +
              value(first.done) + " done, " + joinedBy(names, ", ") + ", first " + value(width) + " x " +
              value(height) + ", " + value(more) + " pictures more)");
    const std::string log = trimmedLog120(done / "Batch log.txt");
    check(first.failed == 1 && log.find("bad.png") != std::string::npos,
          "a picture that cannot be opened is written in Batch log.txt and the batch carries on (" + log + ")");

    // Stopped after the first picture in name order (bad.png).
    Batch::afterEach = [](int64_t handled) {
        if (handled == 1) Batch::cancel = true;
    };
    options.destination = stopped;
    options.format = ".jpg";
    options.quality = 85;
    options.suffix.clear();
    const BatchResult second = runBatchNoted(options, nullptr);
    Batch::afterEach = nullptr;
    const size_t jpegs = named120(stopped, ".jpg").size();
    check(second.cancelled && second.done + second.failed == 1 && jpegs < 2,
          "Cancel stops the batch after the picture in hand (" + value(second.done) + " done, " +
              value(second.failed) + " failed)");

    // The dialog, shown and cancelled.
    bool seen = false;
    {
        QObject answerer;
        QTimer::singleShot(500, &answerer, [&seen] {
            QDialog* dialog = Batch::dialog;
            if (!dialog) {
                // Whatever else came up instead must not hold the run.
                if (QWidget* modal = QApplication::activeModalWidget())
                    if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
                return;
            }
            seen = true;
            dialog->repaint();
            shot(dialog, "09b batch");
            if (QAbstractButton* cancel = button120(dialog, "Cancel")) cancel->click();
            else dialog->reject();
        });
        // The sheet waits for a hand, the one above.
        batchCommandNoted(nullptr);
    }
    wait(5, [] { return !QApplication::activeModalWidget(); });
    check(seen, "File > Automate > Batch\u2026 opens its dialog (set, action, folders, format, quality, file name)");
}

} // namespace actions120Parts

void actions120(CheckDriver& driver) {
    using namespace actions120Parts;
    section("Actions and Batch (" + VintorFile::appName + " 1.19)");
    ActionLibrary& library = ActionLibrary::shared();
    Kept120 kept(driver);

    // Every save of the action centre goes to the run's own file from here on.
    freshActionsFile(out / "actions.json");
    library.sets() = ActionStore::load();
    ActionRecorder::shared().recordingInto = nullptr;
    library.choose(std::monostate{});

    State120 s{driver, {}, nullptr, nullptr, {}, nullptr};
    s.recording = kept.recording = open120(driver, "Recorded", picture120(1));
    LayersPanel* panel = QtCheckDriver::widgets(s.recording).layersPanel;
    if (!driver.model(s.recording) || !panel) {
        check(false, "a picture to record on opens");
        return;
    }
    s.view = panel->actions;
    s.action = s.view ? s.view->newAction("Test action") : nullptr;
    if (!s.action) {
        check(false, "New Action makes an action");
        return;
    }

    recordAndPlay120(s);
    editAndPanel120(s);
    driver.close(s.recording);
    batch120(s);
}

} // namespace vintor::SelfTest
