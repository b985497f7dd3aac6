// Artboards on one window: a board from the picked layer, a second board
// beside it, what lies in a board cut to it, a board dragged with the Move
// tool, the boards kept in a native file and written each to a file of its
// own, the menu items, and the New Artboard dialog closed with Cancel.
// "boards.vinpic" and the folder "artboards out" stay in the report folder.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/ArtboardDialogs.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// The frame of a board: "20,20 60 x 40", each cut to a whole number.
std::string fr(const std::shared_ptr<GroupLayer>& layer) {
    // A missing layer and a group without a frame give the same text, so a message can be put
    // together even when its check fails.
    if (!layer || !layer->frame) return "no board";
    const FrameSpec& f = *layer->frame;
    return std::to_string(int64_t(f.x)) + "," + std::to_string(int64_t(f.y)) + " " + std::to_string(int64_t(f.w)) +
           " x " + std::to_string(int64_t(f.h));
}

// Compares without tolerance, which works because the checks place boards at whole numbers, and a
// double holds those exactly. A group with a frame that is not marked as an artboard does not
// count.
bool boardFrameIs(const std::shared_ptr<GroupLayer>& board, double x, double y, double w, double h) {
    return board && board->frame && board->frame->artboard && board->frame->x == x && board->frame->y == y &&
           board->frame->w == w && board->frame->h == h;
}

// "Tablet 190 120 FF000000": the name, the frame's x and width and its background.
std::string boardText(const std::shared_ptr<GroupLayer>& board) {
    // The board itself must not be null; only its frame may be missing, which gives -1 for both
    // numbers and 0 for the background.
    const FrameSpec* f = board->frame.get();
    return board->name + " " + std::to_string(f ? int64_t(f->x) : -1) + " " + std::to_string(f ? int64_t(f->w) : -1) +
           " " + hex8(f ? f->back : 0);
}

// Renders the canvas from its corner, so document coordinates can be used on the result as they
// are.
std::shared_ptr<Bitmap32> boardsRender(const Document& doc) {
    return Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
}

// Gives 0 for a missing picture or a point outside it, so a file that could not be read fails its
// colour check without being touched.
uint32_t boardsAt(const std::shared_ptr<Bitmap32>& picture, int64_t x, int64_t y) {
    return picture && x >= 0 && y >= 0 && x < picture->w && y < picture->h ? (*picture)(x, y) : 0;
}

std::shared_ptr<Bitmap32> boardsRead(const fs::path& file) {
    // Whatever goes wrong in reading ends as null: a missing file fails one check and the rest of
    // the area still runs.
    try {
        return ImageFiles::read(file).bitmap;
    } catch (...) {
        return nullptr;
    }
}

std::string boardsJoined(const std::vector<std::string>& texts) {
    std::string joined;
    // The separator goes before a text once something has been joined, so "a" and "b" give "a, b"
    // with none at the end.
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// The item of that title in a submenu; null without one.
QAction* boardsItem(QAction* holder, const std::string& title) {
    return holder && holder->menu() ? menuItem(holder->menu(), QString::fromStdString(title)) : nullptr;
}

std::vector<std::string> boardsTitles(QAction* holder) {
    std::vector<std::string> titles;
    // A missing item and one without a submenu both give an empty list.
    if (!holder || !holder->menu()) return titles;
    for (const QAction* item : holder->menu()->actions())
        if (!item->isSeparator()) titles.push_back(menusPlain(item->text()));
    return titles;
}

} // namespace

// One document goes through all the stages, and each relies on the one before: the board round the
// red layer decides where the second goes, the drag moves that one, and the file, the export and
// the dialog are checked against the moved boards. Changing a size or place early on shifts the
// numbers in the later checks.
void artboards147(CheckDriver& driver) {
    section("Artboards (" + VintorFile::appName + " 1.46)");
    auto picture = SharedChecks::newDocument(200, 150, "Boards.png");
    auto background = SharedChecks::newLayer(*picture, "Background");
    background->pixels->fill(RectI(0, 0, 200, 150), 0xFFFFFFFFu);
    auto red = SharedChecks::newLayer(*picture, "Red");
    // Covers x 20 to 79 and y 20 to 59. The first board has to take exactly this as its frame.
    red->pixels->fill(RectI(20, 20, 60, 40), 0xFFE5484Du);
    SharedChecks::finish(*picture, {background, red}, red);
    const CheckWindow window = driver.show(picture);
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for artboards opens");
        return;
    }
    Document& doc = c->doc();
    QWidget* shown = QtCheckDriver::widgets(window).window;

    // A board round the picked layer, through the menu item when there is one.
    QAction* layerMenu = menuItem(shown, {"Layer"});
    // A menu item that is not found does not stop the area: the command is run directly, and the
    // check of the menus further down reports the missing title.
    if (QAction* item = boardsItem(layerMenu, "Artboard from Layers")) QtCheckDriver::performMenuItem(window, item);
    else driver.perform(window, Cmd::artboardFromLayers);
    wait(5, [&doc] { return doc.history().undoTitle() == "Artboard from Layers"; });
    // The board takes the red layer's place above the background, so the document still has two
    // layers. Inside it, red is the second child, with one layer beneath it.
    const std::shared_ptr<GroupLayer> board = doc.layers.size() >= 2 ? as<GroupLayer>(doc.layers[1]) : nullptr;
    const size_t inside = board ? board->children.size() : 0;
    check(boardFrameIs(board, 20, 20, 60, 40) && inside == 2 && board->children[1] == red && doc.layers.size() == 2 &&
              doc.history().undoTitle() == "Artboard from Layers",
          "Layer > Artboard from Layers: the picked layers go into a board just round them, over white, one step (" +
              (board ? board->name : std::string("none")) + " " + fr(board) + ", " + std::to_string(inside) +
              " inside, step " + doc.history().undoTitle() + ")");

    const std::shared_ptr<GroupLayer> tablet = driver.newArtboard(window, "Tablet", 120, 90, 0xFF000000u);
    if (!tablet) {
        check(false, "New Artboard makes a board");
        driver.close(window);
        return;
    }
    auto blue = SharedChecks::newLayer(doc, "Blue");
    // Covers x 150 to 209, across the left edge of the new board at 180, so that 30 columns lie
    // outside the board and 30 inside.
    blue->pixels->fill(RectI(150, 10, 60, 20), 0xFF2050D0u);
    // The layer is added straight to the board without a step of its own, so the undo title is
    // still "New Artboard" in the check below. The document is therefore told of the change by
    // hand.
    tablet->children.push_back(blue);
    doc.invalidateAll();
    doc.notifyLayers();
    // Nothing to wait for: the render below reads the picture itself; this only hands the panels the change.
    QCoreApplication::sendPostedEvents();
    std::shared_ptr<Bitmap32> flat = boardsRender(doc);
    // The first board ends at 20 + 60 = 80 and the new one starts at 180. 180 + 120 makes the
    // canvas 300 wide, while its height stays 150, as a board 90 high fits. The point 240, 60 lies
    // below the blue layer, so the board's own black shows.
    check(boardFrameIs(tablet, 180, 0, 120, 90) && doc.width() == 300 && doc.height() == 150 &&
              boardsAt(flat, 240, 60) == 0xFF000000u && doc.history().undoTitle() == "New Artboard",
          "Layer > New Artboard: a new board to the right of the others, the canvas growing to hold it, over its "
          "background (black here) (at " +
              fr(tablet) + ", canvas " + std::to_string(doc.width()) + " x " + std::to_string(doc.height()) + ", " +
              hex8(boardsAt(flat, 240, 60)) + ")");

    // The first two points both lie in the blue layer: 190, 20 is inside the board and shows blue,
    // 160, 20 is left of it and shows the white background. The third makes sure the red in the
    // first board is still there.
    check(boardsAt(flat, 190, 20) == 0xFF2050D0u && boardsAt(flat, 160, 20) == 0xFFFFFFFFu &&
              boardsAt(flat, 30, 30) == 0xFFE5484Du,
          "what is in a board is cut to it: the part of a layer outside the board does not show (inside " +
              hex8(boardsAt(flat, 190, 20)) + ", outside " + hex8(boardsAt(flat, 160, 20)) + ")");

    // The board dragged by the Move tool itself, auto-select off.
    if (c->layerHost) c->layerHost->activate(tablet);
    if (LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel) panel->reload();
    waitUntilDrawn(5, shown);
    shot(shown, "18n artboards");
    if (MoveTool* move = c->moveTool.get()) {
        c->selectTool(move);
        // The setting belongs to the window's tool and not to this check, so it is kept and put
        // back after the drag.
        const bool keptAuto = move->autoSelect;
        move->autoSelect = false;
        // Presses inside the board and lets go 10 to the right and 20 down, in two moves. The
        // frame has to go from 180, 0 to 190, 20.
        move->down(toolPointer(window, {240, 60}));
        move->move(toolPointer(window, {245, 70}), true);
        move->move(toolPointer(window, {250, 80}), true);
        move->up(toolPointer(window, {250, 80}));
        move->autoSelect = keptAuto;
    }
    wait(5, [&doc] { return doc.history().undoTitle() == "Move"; });
    // The board is found again by name among the layers as they are now, not through the pointer
    // from before the drag.
    std::shared_ptr<GroupLayer> moved;
    for (const LayerPtr& layer : doc.layers)
        if (auto group = as<GroupLayer>(layer); group && group->name == "Tablet") {
            moved = group;
            break;
        }
    flat = boardsRender(doc);
    // After the drag 195, 25 lies in the board above the blue, so it is black. 185, 10 was in the
    // board before and is outside it now. 200, 35 was below the blue, which ended at row 29; it
    // turns blue only if the content moved along, to rows 30 to 49.
    check(moved && moved->frame && moved->frame->x == 190 && moved->frame->y == 20 &&
              boardsAt(flat, 195, 25) == 0xFF000000u && boardsAt(flat, 185, 10) != 0xFF000000u &&
              boardsAt(flat, 200, 35) == 0xFF2050D0u,
          "moving a board moves it with what is in it (at " + fr(moved) + "; " + hex8(boardsAt(flat, 195, 25)) + ", " +
              hex8(boardsAt(flat, 185, 10)) + ", " + hex8(boardsAt(flat, 200, 35)) + ")");

    // The native file.
    std::vector<std::shared_ptr<GroupLayer>> kept;
    // The boards are read from the file just written, not from the open document, so only what was
    // really stored counts. Any failure leaves the list empty, and the check fails on its size.
    try {
        VintorFile::save(doc, out / "boards.vinpic");
        if (const auto reopened = ImageFiles::open(out / "boards.vinpic")) kept = Artboards::all(*reopened);
    } catch (...) {
        kept.clear();
    }
    std::vector<std::string> keptTexts;
    bool tabletKept = false;
    for (const auto& b : kept) {
        keptTexts.push_back(boardText(b));
        // x is 190 and not 180, because the file is written after the drag.
        if (b->name == "Tablet" && b->frame && b->frame->x == 190 && b->frame->w == 120 &&
            b->frame->back == 0xFF000000u)
            tabletKept = true;
    }
    check(kept.size() == 2 && tabletKept, "a " + VintorFile::appName +
                                              " file keeps artboards (where, how big, their background) (" +
                                              boardsJoined(keptTexts) + ")");

    // Artboards to Files.
    const fs::path folder = out / "artboards out";
    std::error_code ignored;
    // Files from an earlier run would be counted in the listing below. The error code keeps a
    // folder that cannot be removed from ending the area.
    fs::remove_all(folder, ignored);
    bool exported = false;
    try {
        // The result is the number of boards written, and both are expected.
        exported = Artboards::exportTo(doc, folder, "Boards", 0, *CancelToken::none()) == 2;
    } catch (...) {
        note("Artboards to Files failed: " + friendly(std::current_exception()));
    }
    const std::vector<std::string> listing = SharedChecks::LayersToFiles::files(folder);
    // The names are the prefix, an underscore and the board's name. "Artboard 1" is what the board
    // made from the layers was called without being asked.
    const std::shared_ptr<Bitmap32> tabletFile = boardsRead(folder / "Boards_Tablet.png");
    const std::shared_ptr<Bitmap32> oneFile = boardsRead(folder / "Boards_Artboard 1.png");
    // Points are counted from each board's own corner now. The blue at x 160 to 219 and y 30 to 49
    // lies at -30 to 29 and 10 to 29 in the board at 190, 20, so 5, 15 is blue and 60, 60 black.
    // Two files in the folder means nothing else was written.
    check(exported && listing.size() == 2 && tabletFile && tabletFile->w == 120 && tabletFile->h == 90 &&
              boardsAt(tabletFile, 60, 60) == 0xFF000000u && boardsAt(tabletFile, 5, 15) == 0xFF2050D0u &&
              oneFile && oneFile->w == 60 && oneFile->h == 40 && boardsAt(oneFile, 30, 20) == 0xFFE5484Du,
          "File > Export > Artboards to Files: each board alone, its own size, named prefix_board (" +
              boardsJoined(listing) + "; tablet " + std::to_string(tabletFile ? tabletFile->w : 0) + " x " +
              std::to_string(tabletFile ? tabletFile->h : 0) + " " + hex8(boardsAt(tabletFile, 60, 60)) + " " +
              hex8(boardsAt(tabletFile, 5, 15)) + "; one " + std::to_string(oneFile ? oneFile->w : 0) + " x " +
              std::to_string(oneFile ? oneFile->h : 0) + ")");

    // The menus.
    QAction* exportMenu = menuItem(shown, {"File", "Export"});
    // Only for the message, to show what the menu does hold when a title is not found.
    const std::vector<std::string> exportTitles = boardsTitles(exportMenu);
    check(boardsItem(layerMenu, "New Artboard\u2026") && boardsItem(layerMenu, "Artboard from Layers") &&
              boardsItem(exportMenu, "Artboards to Files\u2026") &&
              driver.validate(window, std::string(Cmd::exportArtboardsToFiles.action), 0),
          "Layer > New Artboard, Layer > Artboard from Layers and File > Export > Artboards to Files are in the menus "
          "(Export: " +
              (exportMenu && exportMenu->menu() ? boardsJoined(exportTitles) : std::string("no Export menu")) + ")");

    // The New Artboard dialog, read and pictured as it comes up, then Cancel.
    bool dialogShown = false;
    std::vector<std::string> fields;
    // The hook answers the dialog in place of a user. The one set before is kept, because the
    // replacement refers to variables of this function and must not stay in place after it
    // returns.
    const auto keptPrepare = UIAnswers::prepared<NewArtboardDialog::Prepare>();
    UIAnswers::prepared<NewArtboardDialog::Prepare>() = [&dialogShown, &fields](NewArtboardDialog::Form& form) {
        QDialog* dialog = NewArtboardDialog::shown;
        // The fields are read and the picture taken once, even if the hook is called again for the
        // same dialog.
        if (dialog && !dialogShown) {
            dialogShown = true;
            // Styles and layout are brought up to date first, so the picture shows the fields at
            // their final size.
            dialog->ensurePolished();
            if (QLayout* layout = dialog->layout()) layout->activate();
            for (const QWidget* view : dialog->findChildren<QWidget*>()) {
                // A popup gives all its entries, not just the chosen one, and a line edit its
                // present text.
                if (const auto* popup = qobject_cast<const QComboBox*>(view))
                    for (int i = 0; i < popup->count(); ++i) fields.push_back(popup->itemText(i).toStdString());
                else if (const auto* field = qobject_cast<const QLineEdit*>(view))
                    fields.push_back(field->text().toStdString());
            }
            shot(dialog, "18o new artboard");
        }
        // Without an answer the dialog would stay open and hold up the check.
        if (!form.answered) form.cancel();
    };
    if (QAction* item = boardsItem(layerMenu, "New Artboard\u2026")) QtCheckDriver::performMenuItem(window, item);
    else QtCheckDriver::run(window, Cmd::newArtboardDialog);
    UIAnswers::prepared<NewArtboardDialog::Prepare>() = keptPrepare;
    // The model is asked for again only once the dialog is gone.
    waitUntilDeleted(5, NewArtboardDialog::shown.data());
    c = driver.model(window);
    const size_t boards = c ? Artboards::all(c->doc()).size() : 0;
    const std::string step = c ? c->doc().history().undoTitle() : std::string();
    const auto offered = [&fields](const std::string& text) {
        return std::find(fields.begin(), fields.end(), text) != fields.end();
    };
    std::vector<std::string> filled;
    for (const std::string& text : fields)
        if (!text.empty()) filled.push_back(text);
    // With two boards in the picture the suggested name is "Artboard 3", and the suggested size,
    // 120 x 90, is the Tablet board's. The last step still being "Move" shows that Cancel recorded
    // nothing.
    check(dialogShown && boards == 2 && step == "Move" && offered("Artboard 3") && offered("120") && offered("90"),
          "the New Artboard dialog closed without OK makes nothing (shown " + std::string(dialogShown ? "true" : "false") +
              ", " + std::to_string(boards) + " boards, step " + step + "; fields " + boardsJoined(filled) + ")");

    if (c && c->moveTool) c->selectTool(c->moveTool.get());
    driver.close(window);
    flushDeletions();
}

} // namespace vintor::SelfTest
