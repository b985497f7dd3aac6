// File > Place from Library and Place Embedded through a real window: the
// submenu as built, overlays placed in their blend modes with the placing's
// step only, and files that cannot be placed.

#include "ToolWindow.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <fstream>

namespace vintor::AppTests {
namespace {

namespace fs = std::filesystem;

// An existing file is replaced, which lets a test write a new list over the one from SetUp. The
// stream is a temporary and closes at the end of its statement, so the bytes are in the file when
// the function returns.
void libraryCmdWrite(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A single flat colour, so that one pixel inside the placed picture and one outside are enough to
// tell where it lies.
std::vector<uint8_t> libraryCmdPng(int64_t w, int64_t h, uint32_t colour) {
    Bitmap32 bitmap(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) bitmap(x, y) = colour;
    return ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
}

class LibraryCommands : public ToolWindowTest {
protected:
    // A key pressed on the canvas.
    void press(int code, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Return and Escape carry the text a real key press would bring; other keys go without
        // any.
        const QString text = code == Qt::Key_Return ? QStringLiteral("\r")
                             : code == Qt::Key_Escape ? QStringLiteral("\x1b")
                                                      : QString();
        QKeyEvent event(QEvent::KeyPress, code, mods, text);
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack and has been handled when press() returns.
        QCoreApplication::sendEvent(c->canvas, &event);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The queued answers and the record of questions are static and shared by all tests, so
        // they are emptied here as well as in TearDown.
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        // Points the library at the temporary folder before a test opens its window, so the result
        // does not depend on the files of the machine.
        LibraryFiles::rootOverride = root();
        const fs::path overlays = root() / "Overlays";
        libraryCmdWrite(overlays / "warm.png", libraryCmdPng(200, 100, 0xFFFF8000));
        libraryCmdWrite(overlays / "cool.png", libraryCmdPng(200, 100, 0xFF0080FF));
        libraryCmdWrite(overlays / "flare.png", libraryCmdPng(800, 400, 0xFFFFFFC0));
        libraryCmdWrite(overlays / "grain.png", libraryCmdPng(50, 50, 0xFF808080));
        // The second entry writes its blend with a capital S on purpose: it has to stay in the
        // list and be placed as normal.
        list(R"([{"name": "Light Leak Warm", "file": "warm.png", "blend": "screen"},
                 {"name": "Light Leak Cool", "file": "cool.png", "blend": "Screen"},
                 {"name": "Sun Flare", "file": "flare.png", "blend": "screen"},
                 {"name": "Film Grain Fine", "file": "grain.png", "blend": "overlay"}])");
    }
    void TearDown() override {
        // The window goes first, while the library folder is still the temporary one; only then is
        // the override taken back.
        ToolWindowTest::TearDown();
        LibraryFiles::rootOverride.reset();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    fs::path root() const { return fs::path(dir.path().toStdString()) / "Library"; }
    void list(const std::string& json) const {
        const std::string text = json;
        libraryCmdWrite(root() / "Overlays" / "overlays.json", std::vector<uint8_t>(text.begin(), text.end()));
    }
    QMenu* placeMenu() const { return MenuBarBuilder::menuWithRole(c->window->menuBar(), "placeLibrary"); }
    // Each item's title, "-" after a disabled one, "|" for a separator.
    std::vector<std::string> items() const {
        QMenu* menu = placeMenu();
        // The signal is sent by hand because the menu is never really opened here. It lets the
        // submenu bring its items up to date before they are read.
        Q_EMIT menu->aboutToShow();
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? "|" : a->text().toStdString() + (a->isEnabled() ? "" : " -"));
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(LibraryCommands, TheSubmenuGroupsTheOverlaysAndPlacesTheOneChosen) {
    openLayers({}, 400, 300);
    EXPECT_EQ(items(), (std::vector<std::string>{"Light Leak Warm", "Light Leak Cool", "Sun Flare", "|",
                                                 "Film Grain Fine"}));
    // items() has just had the menu built, so the last action is Film Grain Fine. The layer it
    // places is called grain, after the file and not after the title in the menu.
    QAction* grain = placeMenu()->actions().back();
    const size_t before = held->layers.size();
    grain->trigger();
    settle();
    ASSERT_EQ(held->layers.size(), before + 1);
    EXPECT_EQ(held->active->name, "grain");
    EXPECT_EQ(held->active->blend, BlendMode::overlay);
}

TEST_F(LibraryCommands, AnUnusableListLeavesOnlyNoOverlays) {
    // Only the blend is of the wrong type, a number; the name and the file are good. The one bad
    // value still makes the list unusable, leaving a single disabled item.
    list(R"([{"name": "Light Leak Warm", "file": "warm.png", "blend": 1}])");
    openLayers({}, 400, 300);
    EXPECT_EQ(items(), (std::vector<std::string>{"No overlays -"}));
}

TEST_F(LibraryCommands, PlacingAnOverlaySetsItsBlendWithNoStepOfItsOwn) {
    openLayers({}, 400, 300);
    const LayerPtr below = held->active;
    const int64_t before = steps();
    // Called directly, without the menu. The blend mode is set as part of the placing, so a single
    // Undo later removes both and Redo brings both back.
    LibraryMenu::placeOverlay(*c, "Light Leak Warm");
    auto* placed = dynamic_cast<SmartObjectLayer*>(held->active.get());
    ASSERT_TRUE(placed);
    EXPECT_NE(held->active, below);
    EXPECT_EQ(held->layers.back(), held->active) << "directly above the layer that was active";
    EXPECT_EQ(placed->blend, BlendMode::screen);
    EXPECT_EQ(steps(), before + 1) << "the placing's step only";
    EXPECT_EQ(held->history().undoTitle(), "Place Embedded");
    // 200 x 100 keeps its size, centred.
    EXPECT_EQ(placed->corners, (Corners{100, 100, 300, 100, 300, 200, 100, 200}));
    EXPECT_EQ(placed->source->fileName, "warm.png");
    EXPECT_EQ(placed->source->fileType, "png ");
    EXPECT_EQ(placed->source->width, 200);
    EXPECT_EQ(placed->pixels->get(150, 150), 0xFFFF8000u);
    // Shifting by 24 leaves the alpha alone: the point lies outside the placed picture and must be
    // fully clear.
    EXPECT_EQ(placed->pixels->get(50, 50) >> 24, 0u);

    // "Screen" is not a blend word: normal. A big picture is shrunk to fit.
    LibraryMenu::placeOverlay(*c, "Light Leak Cool");
    EXPECT_EQ(held->active->blend, BlendMode::normal);
    LibraryMenu::placeOverlay(*c, "Sun Flare");
    // 800 by 400 has to fit into 400 by 300. The width decides, with a factor of 0.5 against 0.75
    // for the height, giving 400 by 200 with (300 - 200) / 2 = 50 above and below.
    EXPECT_EQ(static_cast<SmartObjectLayer&>(*held->active).corners, (Corners{0, 50, 400, 50, 400, 250, 0, 250}));
    EXPECT_EQ(steps(), before + 3);

    // The first Undo only ends the Free Transform the placing opened; the next
    // takes the placed layer away.
    ASSERT_EQ(c->tool, c->transformTool.get());
    // The starting layer and three placed ones make four. This Undo must leave them and the
    // history alone and end the open transform; if it also took a step back, the count below would
    // be three.
    c->undoStep();
    EXPECT_FALSE(c->transformTool->active);
    EXPECT_EQ(held->layers.size(), 4u);
    EXPECT_EQ(held->active->blend, BlendMode::screen) << "ending the transform keeps the overlay's blend";
    c->undoStep();
    EXPECT_EQ(held->layers.size(), 3u) << "undo takes the placed layer away";
    c->redoStep();
    ASSERT_EQ(held->layers.size(), 4u);
    EXPECT_EQ(held->active->blend, BlendMode::screen) << "the blend is part of the placing's step";
}

TEST_F(LibraryCommands, AnOverlayNoLongerListedOrWithoutItsPictureDoesNothing) {
    openLayers({}, 400, 300);
    // The list still names this picture, but its file is gone; the second name below was never in
    // the list. Both calls end quietly, with no step and no question to the user, unlike
    // placeEmbedded with a file that is absent.
    fs::remove(root() / "Overlays" / "cool.png");
    const int64_t before = steps();
    LibraryMenu::placeOverlay(*c, "Light Leak Cool");
    LibraryMenu::placeOverlay(*c, "Nothing Of That Name");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(held->layers.size(), 1u);
    EXPECT_TRUE(UIAnswers::asked.empty());
}

TEST_F(LibraryCommands, PlacingOpensFreeTransformThatReturnKeepsAndEscLeavesAsFitted) {
    struct Case {
        const char* what;
        bool nudge; // Shift+Right: 10 pixels to the right
        int endKey;
        int64_t newSteps;
        const char* title;
        double left; // the placed picture's left edge afterwards
    };
    // Steps are counted from before the placing, so 1 is the placing alone and 2 adds the
    // transform. Return on an untouched transform adds nothing, and Esc drops the move but not the
    // layer, whose left edge is back at 100.
    const Case cases[] = {
        {"Return, unchanged", false, Qt::Key_Return, 1, "Place Embedded", 100},
        {"moved, then Return", true, Qt::Key_Return, 2, "Free Transform", 110},
        {"moved, then Esc", true, Qt::Key_Escape, 1, "Place Embedded", 100},
    };
    openLayers({}, 400, 300);
    Tool* const brush = c->brushTool.get();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Chosen anew in each round so that there is a known tool to return to when the transform
        // ends.
        c->selectTool(brush);
        const int64_t before = steps();
        const size_t layers = held->layers.size();
        ASSERT_TRUE(LibraryMenu::placeEmbedded(*c, libraryCmdPng(200, 100, 0xFF00FF00), "Wide.png"));
        ASSERT_EQ(c->tool, c->transformTool.get());
        ASSERT_TRUE(c->transformTool->active);
        // The tool refers to its layer weakly, so lock() is needed to compare it with the active
        // one.
        EXPECT_EQ(c->transformTool->layer.lock(), held->active) << "the transform holds the placed layer";
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(held->history().undoTitle(), "Place Embedded");

        if (k.nudge) press(Qt::Key_Right, Qt::ShiftModifier);
        press(k.endKey);
        settle();
        EXPECT_FALSE(c->transformTool->active);
        EXPECT_EQ(c->tool, brush) << "the tool in use before the placing comes back";
        EXPECT_EQ(steps(), before + k.newSteps);
        EXPECT_EQ(held->history().undoTitle(), k.title);
        ASSERT_EQ(held->layers.size(), layers + 1) << "the placed layer stays";
        auto* placed = dynamic_cast<SmartObjectLayer*>(held->active.get());
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->name, "Wide");
        const double l = k.left;
        EXPECT_EQ(placed->corners, (Corners{l, 100, l + 200, 100, l + 200, 200, l, 200}));
        // The three points test the edges in the pixels as well as in the corners. With l = 110
        // column 110 is painted, while 109 and 310 are clear: the left edge is included and the
        // right one is not.
        EXPECT_EQ(placed->pixels->get(int64_t(l), 150), 0xFF00FF00u);
        EXPECT_EQ(placed->pixels->get(int64_t(l) - 1, 150) >> 24, 0u);
        EXPECT_EQ(placed->pixels->get(int64_t(l) + 200, 150) >> 24, 0u);
    }
    // Undo takes away the last placing, then puts the moved one back where it was fitted.
    const size_t layers = held->layers.size();
    // The last case left only its placing step, so the first Undo removes that layer. The second
    // takes back the move of the case before it, so the number of layers stays and the left edge
    // goes from 110 to 100.
    c->undoStep();
    EXPECT_EQ(held->layers.size(), layers - 1);
    EXPECT_EQ(held->history().undoTitle(), "Free Transform");
    c->undoStep();
    EXPECT_EQ(held->history().undoTitle(), "Place Embedded");
    ASSERT_EQ(held->layers.size(), layers - 1);
    auto* moved = dynamic_cast<SmartObjectLayer*>(held->layers.back().get());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->corners, (Corners{100, 100, 300, 100, 300, 200, 100, 200}));
}

TEST_F(LibraryCommands, APictureFillsTheActiveFrameInItsPlace) {
    auto frameLayer = std::make_shared<RasterLayer>();
    frameLayer->name = "Frame 1";
    // A square 300 wide and high with its top left at 100, 100, so it ends at 400 and its centre
    // is at 250.
    frameLayer->frame = std::make_shared<FrameSpec>(FrameSpec{100, 100, 300, 300});
    auto top = std::make_shared<RasterLayer>();
    openLayers({std::make_shared<RasterLayer>(), frameLayer, top}, 1000, 1000);
    held->active = frameLayer;
    // To cover the frame the larger factor counts: 300 / 200 = 1.5 against 300 / 100 = 3. The
    // picture becomes 600 by 300, and its left edge is at 250 - 300 = -50. The name and the slot
    // are those of the frame layer.
    EXPECT_TRUE(LibraryMenu::placeEmbedded(*c, libraryCmdPng(200, 100, 0xFF00FF00), "Wide.png"));
    auto* placed = dynamic_cast<SmartObjectLayer*>(held->active.get());
    ASSERT_TRUE(placed);
    EXPECT_EQ(held->layers.size(), 3u) << "in the frame layer's slot";
    EXPECT_EQ(held->layers[1], held->active);
    EXPECT_EQ(placed->name, "Frame 1");
    // 600 x 300 covering the frame, centred on it.
    EXPECT_EQ(placed->corners, (Corners{-50, 100, 550, 100, 550, 400, -50, 400}));
    ASSERT_TRUE(placed->mask);
    // x = 50 is inside the enlarged picture, which starts at -50, but left of the frame at 100.
    // The picture is not cropped; the mask hides what lies beyond the frame.
    EXPECT_EQ(placed->mask->get(50, 200) & 0xFF, 0u) << "cut by the frame";
    EXPECT_EQ(placed->mask->get(200, 200) & 0xFF, 255u);
    EXPECT_EQ(held->history().undoTitle(), "Place Embedded");
    EXPECT_FALSE(c->transformTool->active) << "a filled frame opens no Free Transform";
    EXPECT_NE(c->tool, c->transformTool.get());

    // While the mask is edited the frame is not filled: the picture goes above it.
    held->editMask = true;
    EXPECT_TRUE(LibraryMenu::placeEmbedded(*c, libraryCmdPng(200, 100, 0xFF00FF00), "Free.png"));
    EXPECT_EQ(held->layers.size(), 4u);
    EXPECT_EQ(held->active->name, "Free");
}

TEST_F(LibraryCommands, AFileThatIsNoPictureIsToldAndNothingIsPlaced) {
    openLayers({}, 400, 300);
    const fs::path junk = root() / "junk.png";
    libraryCmdWrite(junk, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const fs::path own = root() / "picture.vcpic";
    // The bytes are a valid PNG, so this one is refused for its extension and not for its content.
    // The raw file below works the same way: a readable TIFF under a raw extension.
    libraryCmdWrite(own, libraryCmdPng(4, 4, 0xFF000000));
    // A raw file whose first image is a small TIFF preview, as many cameras write them.
    const fs::path raw = root() / "shot.nef";
    Bitmap32 preview(16, 12);
    preview.fill(0xFF808080u);
    libraryCmdWrite(raw, ImageFiles::encodeWith(preview, std::string(FileTypes::tiff), 72, 100, 0xFFFFFFFF, nullptr));
    const int64_t before = steps();
    // One answer for each of the four messages expected. The record further down also checks their
    // order, which is that of the calls.
    UIAnswers::queued = {0, 0, 0, 0};
    EXPECT_FALSE(LibraryMenu::placeEmbedded(*c, junk));
    EXPECT_FALSE(LibraryMenu::placeEmbedded(*c, root() / "absent.png"));
    EXPECT_FALSE(LibraryMenu::placeEmbedded(*c, own)) << "the program's own documents are opened, not placed";
    EXPECT_FALSE(LibraryMenu::placeEmbedded(*c, raw)) << "a raw file would place its embedded preview";
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"\u201Cjunk.png\u201D could not be placed.",
                                                         "\u201C" "absent.png\u201D could not be placed.",
                                                         "\u201Cpicture.vcpic\u201D could not be placed.",
                                                         "\u201Cshot.nef\u201D could not be placed."}));
    // Bytes under a name place as the file would.
    EXPECT_TRUE(LibraryMenu::placeEmbedded(*c, libraryCmdPng(10, 10, 0xFF00FF00), "Green.png"));
    EXPECT_EQ(held->active->name, "Green");
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(LibraryCommands, APlacedSourceRecordsTheKindOfItsExtension) {
    openLayers({}, 400, 300);
    // The bytes are PNG in every case, so the kind recorded comes from the extension alone, in
    // capitals or not. Kinds are four characters long, hence the space at the end of two of them.
    // The layer name drops the extension, while fileName keeps it.
    const std::pair<const char*, const char*> cases[] = {
        {"Shot.jpeg", "JPEG"}, {"Shot.JPG", "JPEG"}, {"Shot.TIFF", "tiff"}, {"Shot.png", "png "}, {"Shot.gif", "gif "}};
    for (const auto& [name, type] : cases) {
        ASSERT_TRUE(LibraryMenu::placeEmbedded(*c, libraryCmdPng(10, 10, 0xFF00FF00), name)) << name;
        auto* placed = dynamic_cast<SmartObjectLayer*>(held->active.get());
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->source->fileType, type) << name;
        EXPECT_EQ(placed->source->fileName, name);
        EXPECT_EQ(placed->name, "Shot");
    }
}

TEST_F(LibraryCommands, PlaceEmbeddedIsACommandAndNoLongerListedAsNotBuilt) {
    openLayers({}, 400, 300);
    // Each run of the command takes one prepared answer in turn. The first is an empty list of
    // files, which stands for a cancelled panel; the second picks one file. The queue must be
    // empty at the end, showing that the panel was asked twice.
    OpenPanel::prepared = {{}, {root() / "Overlays" / "warm.png"}};
    Commands::run(*c, "placeEmbedded:", 0);
    EXPECT_EQ(held->layers.size(), 1u) << "a cancelled panel places nothing";
    Commands::run(*c, "placeEmbedded:", 0);
    EXPECT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(held->active->name, "warm");
    // Placed through the file panel, the same picture gets the normal blend mode. Screen comes
    // from the entry in the library's list, not from the file.
    EXPECT_EQ(held->active->blend, BlendMode::normal);
    EXPECT_TRUE(OpenPanel::prepared.empty());
    EXPECT_NE(Commands::registry().find(Cmd::placeEmbedded.action), nullptr);
    EXPECT_NE(Commands::registry().find(Cmd::placeFromLibrary.action), nullptr);
}

// A title given twice must give two items, so that an item's index still matches its place in the
// list of titles. Index 1 is therefore the second Soft and Hard is at 2.
TEST(LibraryPopups, RepeatedTitlesEachGetAnItem) {
    QComboBox popup;
    addAllowingRepeats(&popup, {"Soft", "Soft", "Hard"});
    ASSERT_EQ(popup.count(), 3);
    EXPECT_EQ(popup.itemText(1), "Soft");
    EXPECT_EQ(popup.itemText(2), "Hard");
    // There is nothing to check after this call: a null popup must simply be accepted, and the
    // test passes if the call returns.
    addAllowingRepeats(nullptr, {"x"});
}

} // namespace
} // namespace vintor::AppTests
