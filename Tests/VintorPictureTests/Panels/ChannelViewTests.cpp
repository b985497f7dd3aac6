// The channel view: picking rows, eyes and Ctrl+digit keys, the view's
// invariants after undo, keeping the unpicked colours through a step, the
// Channels tab's rows and thumbnails, and what clicks on the tab do.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "AppTestSupport.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The number is taken from the current count, so a second call carries on: with two channels
// present the next is "Alpha 3". Each starts as opaque black.
void addChannels(Document& doc, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        doc.channels.push_back(std::make_shared<AlphaChannel>("Alpha " + std::to_string(doc.channels.size() + 1),
                                                              std::make_shared<Tiles>(0xFF000000u)));
}

// The state before a click, the click, and the state wanted after it. Rows are 100 for the
// composite, 0 to 2 for red, green and blue, and 10 + n for alpha channel n. Colours are bits: 1
// red, 2 green, 4 blue, 7 all three. An `editChannel` of -1 means that no alpha channel is edited.
struct PickCase {
    const char* what;
    int64_t editChannel, colourChannels, viewColours;
    std::set<int64_t> viewAlphas;
    int64_t row;
    bool add;
    bool picked;
    int64_t wantEdit, wantColours, wantViewColours;
    std::set<int64_t> wantAlphas;
    int64_t wantPickedRow;
};

TEST(ChannelPicking, PickTable) {
    // Adding works on the bits: green added to red is 1 + 2 = 3, and a part set reports the
    // composite row 100 as picked. Taking red out of 3 leaves 2, which is row 1. The last colour
    // cannot be taken out, and adding while all three are picked, or while an alpha is edited,
    // starts again with the clicked colour.
    const PickCase cases[] = {
        {"alpha row: edited and shown alone", -1, 7, 7, {}, 11, false, true, 1, 7, 0, {1}, 11},
        {"missing alpha row changes nothing", -1, 1, 1, {}, 12, false, false, -1, 1, 1, {}, 0},
        {"composite", 0, 2, 0, {0}, 100, false, true, -1, 7, 7, {}, 100},
        {"red alone", -1, 7, 7, {}, 0, false, true, -1, 1, 1, {}, 0},
        {"blue alone ends alpha editing", 1, 7, 0, {1}, 2, false, true, -1, 4, 4, {}, 2},
        {"shift green while red", -1, 1, 1, {}, 1, true, true, -1, 3, 3, {}, 100},
        {"shift red out of red and green", -1, 3, 3, {}, 0, true, true, -1, 2, 2, {}, 1},
        {"shift the only picked keeps it", -1, 2, 2, {}, 1, true, true, -1, 2, 2, {}, 1},
        {"shift while all three picks alone", -1, 7, 7, {}, 1, true, true, -1, 2, 2, {}, 1},
        {"shift while an alpha is edited picks alone", 0, 1, 0, {0}, 2, true, true, -1, 4, 4, {}, 2},
        {"unknown row", -1, 7, 7, {}, 5, false, false, -1, 7, 7, {}, 100},
    };
    for (const PickCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Two alpha channels, so rows 10 and 11 exist and 12 does not; the refused cases must
        // leave each field as it was.
        Document doc(8, 8);
        addChannels(doc, 2);
        doc.editChannel = k.editChannel;
        doc.colourChannels = k.colourChannels;
        ChannelViewState view{k.viewColours, k.viewAlphas};
        EXPECT_EQ(ChannelsPanel::pick(doc, view, k.row, k.add), k.picked);
        EXPECT_EQ(doc.editChannel, k.wantEdit);
        EXPECT_EQ(doc.colourChannels, k.wantColours);
        EXPECT_EQ(view.viewColours, k.wantViewColours);
        EXPECT_EQ(view.viewAlphas, k.wantAlphas);
        EXPECT_EQ(ChannelsPanel::pickedRow(doc), k.wantPickedRow);
    }
}

TEST(ChannelPicking, EyeTable) {
    struct Case {
        const char* what;
        int64_t viewColours;
        std::set<int64_t> viewAlphas;
        int64_t row;
        int64_t wantColours;
        std::set<int64_t> wantAlphas;
    } cases[] = {
        {"composite eye closes all colours", 7, {0}, 100, 0, {0}},
        {"composite eye opens all colours", 1, {}, 100, 7, {}},
        {"red eye toggles red", 7, {}, 0, 6, {}},
        {"blue eye opens blue", 1, {}, 2, 5, {}},
        {"alpha eye opens the channel", 7, {}, 10, 7, {0}},
        {"alpha eye closes the channel", 7, {0, 1}, 11, 7, {0}},
        {"closing the last eye shows the composite", 0, {1}, 11, 7, {}},
        {"closing the only colour shows the composite", 2, {}, 1, 7, {}},
        {"composite eye over a lone alpha shows it as an overlay", 0, {0}, 100, 7, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChannelViewState view{k.viewColours, k.viewAlphas};
        ChannelsPanel::toggleEye(view, k.row);
        EXPECT_EQ(view.viewColours, k.wantColours);
        EXPECT_EQ(view.viewAlphas, k.wantAlphas);
    }
}

TEST(ChannelPicking, ShortcutTable) {
    Document doc(8, 8);
    addChannels(doc, 1);
    struct Case {
        int64_t digit;
        // Digit 2 is the composite, 3 to 5 the colours, and from 6 on alpha channels, with row =
        // digit + 4. One alpha channel gives 6 a row but not 7 or 9.
        std::optional<int64_t> row;
    } cases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, 100}, {3, 0},  {4, 1},
                 {5, 2},           {6, 10},           {7, std::nullopt}, {9, std::nullopt}, {10, std::nullopt}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.digit);
        EXPECT_EQ(ChannelsPanel::shortcutRow(doc, k.digit), k.row);
    }
    // Four alpha channels now, so digit 9 reaches the fourth: row 13.
    addChannels(doc, 3);
    EXPECT_EQ(ChannelsPanel::shortcutRow(doc, 9), std::optional<int64_t>(13));
}

TEST(ChannelPicking, ViewKeyFollowsEveryValue) {
    Document doc(8, 8);
    addChannels(doc, 2);
    ChannelViewState view{7, {}};
    // A set keeps distinct strings only, so five entries at the end prove that each step changed
    // the key.
    std::set<std::string> keys{ChannelsPanel::viewKey(doc, view)};
    view.viewColours = 1;
    keys.insert(ChannelsPanel::viewKey(doc, view));
    view.viewAlphas = {0, 1};
    keys.insert(ChannelsPanel::viewKey(doc, view));
    doc.editChannel = 1;
    keys.insert(ChannelsPanel::viewKey(doc, view));
    addChannels(doc, 1);
    keys.insert(ChannelsPanel::viewKey(doc, view));
    EXPECT_EQ(keys.size(), 5u);
    // The parts are the colour bits, the open alphas, the edited channel and the number of
    // channels.
    EXPECT_EQ(ChannelsPanel::viewKey(doc, view), "1 [0, 1] 1 3");
}

TEST(ChannelRows, RowsOfAPictureWithoutAlphaChannels) {
    Document doc(16, 8);
    const auto rows = ChannelsPanel::rows(doc, {7, {}});
    ASSERT_EQ(rows.size(), 4u);
    const char* names[] = {"RGB", "Red", "Green", "Blue"};
    const char* keys[] = {"Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"};
    const int64_t ids[] = {100, 0, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].row, ids[i]);
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].keys, keys[i]);
        EXPECT_TRUE(rows[i].shown);
        EXPECT_EQ(rows[i].chosen, i == 0);
    }
}

TEST(ChannelRows, ChosenRowsAndAlphaKeys) {
    Document doc(16, 8);
    addChannels(doc, 5);
    // Red and green picked, but not blue. The composite row is highlighted along with the two
    // colours, while its eye counts as closed because blue is not shown.
    doc.colourChannels = 3;
    const auto rows = ChannelsPanel::rows(doc, {3, {4}});
    ASSERT_EQ(rows.size(), 9u);
    std::vector<bool> chosen, shown;
    for (const auto& r : rows) {
        chosen.push_back(r.chosen);
        shown.push_back(r.shown);
    }
    EXPECT_EQ(chosen, (std::vector<bool>{true, true, true, false, false, false, false, false, false}));
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false, false, false, false, false, true}));
    // Row views 4 to 8 are the alphas, so index 7 is the fourth, on the last digit key, and index
    // 8 is the fifth.
    EXPECT_EQ(rows[7].keys, "Ctrl+9");
    EXPECT_EQ(rows[8].keys, "") << "a fifth alpha channel has no key";
    EXPECT_EQ(rows[8].row, 14);
    EXPECT_EQ(rows[8].name, "Alpha 5");
}

TEST(ChannelRows, ThumbnailSizes) {
    struct Case {
        int64_t w, h;
        int64_t alphaW, alphaH;
        int64_t compositeW, compositeH;
    } cases[] = {
        {79, 10, 79, 10, 79, 10}, {80, 20, 40, 10, 40, 10}, {30, 3, 30, 3, 30, 3},
        {6000, 4000, 40, 26, 47, 32}, {1, 500, 1, 41, 1, 63},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        Document doc(k.w, k.h);
        addChannels(doc, 1);
        const auto rows = ChannelsPanel::rows(doc, {7, {}});
        ASSERT_EQ(rows.size(), 5u);
        // Row 4 is the alpha channel; the composite and the three colours before it share one
        // size.
        EXPECT_EQ(rows[4].thumb->w, k.alphaW);
        EXPECT_EQ(rows[4].thumb->h, k.alphaH);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[i].thumb->w, k.compositeW);
            EXPECT_EQ(rows[i].thumb->h, k.compositeH);
        }
    }
}

TEST(ChannelRows, ThumbnailsAreOpaqueGreysOverWhite) {
    Document doc(4, 4);
    auto layer = doc.add(std::make_shared<RasterLayer>());
    layer->pixels->set(0, 0, 0xFF204060u);
    layer->pixels->set(1, 0, 0x80FF0000u); // half red over white
    addChannels(doc, 1);
    doc.channels[0]->pixels->set(2, 0, 0xFF808080u);
    const auto rows = ChannelsPanel::rows(doc, {7, {}});
    EXPECT_EQ((*rows[0].thumb)(0, 0), 0xFF204060u);
    // Alpha 0x80 is 128 of 255, so 127 of 255 of the white shows through: green and blue become
    // 0x7F while red stays at 0xFF.
    EXPECT_EQ((*rows[0].thumb)(1, 0), 0xFFFF7F7Fu);
    EXPECT_EQ((*rows[0].thumb)(3, 3), 0xFFFFFFFFu) << "a clear pixel is white";
    // A colour's thumbnail repeats that one component as grey, so red 0x20 becomes 0x202020. The
    // alpha row shows the channel's own values in the same way.
    EXPECT_EQ((*rows[1].thumb)(0, 0), 0xFF202020u);
    EXPECT_EQ((*rows[2].thumb)(0, 0), 0xFF404040u);
    EXPECT_EQ((*rows[3].thumb)(1, 0), 0xFF7F7F7Fu);
    EXPECT_EQ((*rows[4].thumb)(2, 0), 0xFF808080u);
    EXPECT_EQ((*rows[4].thumb)(0, 0), 0xFF000000u);
}

// A picture in a window: one opaque raster layer of a known colour.
class ChannelWindow : public testing::Test {
protected:
    void SetUp() override {
        // The chosen tab is a stored setting, so it is removed on both sides of each test to keep
        // one test's tab out of the next.
        UserDefaults::standard().remove("layers.tab");
        auto picture = std::make_shared<Document>(64, 64);
        layer = picture->add(std::make_shared<RasterLayer>());
        // Alpha 0x80 and three different components, so a later check can tell which of the four a
        // step kept.
        layer->pixels->fill({0, 0, 64, 64}, 0x80102030u);
        // Makes the filled layer the first history state, so undoing a test's step returns to this
        // colour and not to an empty layer.
        picture->history().reset("New");
        // The window side takes the document over; `d` and `c` are plain pointers that end with
        // `closeAllPictures()`.
        d = openInWindow(std::make_unique<PictureDocument>(picture));
        c = d->pictureController();
        settle();
    }
    void TearDown() override {
        closeAllPictures();
        UserDefaults::standard().remove("layers.tab");
    }
    Document& doc() { return c->doc(); }

    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
    std::shared_ptr<RasterLayer> layer;
};

TEST_F(ChannelWindow, ShortcutsAlwaysUsedUpAndPickTheirRow) {
    addChannels(doc(), 1);
    struct Case {
        int64_t digit;
        int64_t pickedAfter;
    } cases[] = {{6, 10}, {3, 0}, {4, 1}, {5, 2}, {7, 2}, {2, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.digit);
        EXPECT_TRUE(ChannelView::shortcut(*c, k.digit));
        EXPECT_EQ(c->pickedRow(), k.pickedAfter);
    }
}

TEST_F(ChannelWindow, TheApplicationCatchesCtrlDigitsForThePictureWindow) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int key;
        bool caught;
        int64_t pickedAfter;
    } cases[] = {
        {Qt::ControlModifier, Qt::Key_3, true, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_4, false, 0},
        {Qt::NoModifier, Qt::Key_4, false, 0},
        {Qt::ControlModifier, Qt::Key_1, false, 0},
        {Qt::ControlModifier, Qt::Key_9, true, 0},
        {Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5, true, 2},
        {Qt::ControlModifier, Qt::Key_2, true, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        EXPECT_EQ(PictureApp::channelKey(&press, c->canvas), k.caught);
        EXPECT_EQ(c->pickedRow(), k.pickedAfter);
        // Qt sends this event before it looks for a matching shortcut, and accepting it claims the
        // key. Events start out accepted, so it is ignored first; otherwise the check below could
        // not fail.
        QKeyEvent check(QEvent::ShortcutOverride, k.key, k.modifiers);
        check.ignore();
        EXPECT_EQ(PictureApp::channelKey(&check, c->canvas), k.caught);
        EXPECT_EQ(check.isAccepted(), k.caught) << "the shortcut check is claimed for the channel keys only";
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier);
    QWidget other;
    EXPECT_FALSE(PictureApp::channelKey(&press, &other)) << "no picture window, no channel key";
    EXPECT_FALSE(PictureApp::channelKey(&press, nullptr));
}

TEST_F(ChannelWindow, UndoingNewChannelShowsTheCompositeAgain) {
    // New Channel as the command makes it: a black channel, edited and shown alone, one step.
    addChannels(doc(), 1);
    c->commit("New Channel");
    ChannelView::pick(*c, 10, false);
    // No colours and one alpha open: the channel is shown alone, and the canvas display has to
    // follow the controller.
    EXPECT_EQ(c->viewColours, 0);
    ASSERT_NE(c->alphaAlone(), nullptr);
    EXPECT_EQ(c->canvas->display->viewColours, 0);

    // The view is not part of a history state, so after the undo it still names a channel that is
    // gone. It has to be trimmed, and with nothing left open the colours return to 7.
    c->undoStep();
    EXPECT_TRUE(doc().channels.empty());
    EXPECT_EQ(doc().editChannel, -1);
    EXPECT_TRUE(c->viewAlphas.empty());
    EXPECT_EQ(c->viewColours, 7) << "nothing else shown: the composite in colour";
    EXPECT_EQ(c->alphaAlone(), nullptr);
    EXPECT_EQ(c->alphaOverlay(), nullptr);
    // The applied key must match the current one, which shows that the trimmed view also reached
    // the canvas.
    EXPECT_EQ(c->appliedChannelView, std::optional<std::string>(c->channelViewKey()));
    EXPECT_EQ(c->appliedAlpha, nullptr);
    EXPECT_EQ(c->canvas->display->viewColours, 7);

    c->redoStep();
    EXPECT_EQ(doc().channels.size(), 1u);
    EXPECT_EQ(c->pickedRow(), 100) << "redo brings the channel back, not the picked set";
}

TEST_F(ChannelWindow, TheQuickMaskGoesBackToTheCompositeFirst) {
    addChannels(doc(), 1);
    // The same command enters the mask and then leaves it. The alpha is picked again before each
    // run, so both directions have an edited channel to end.
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering);
        ChannelView::pick(*c, 10, false);
        ASSERT_EQ(doc().editChannel, 0);
        Commands::run(Cmd::toggleQuickMask, *c);
        EXPECT_EQ(doc().quickMask != nullptr, entering);
        EXPECT_EQ(doc().editChannel, -1);
        EXPECT_EQ(c->pickedRow(), 100);
        EXPECT_EQ(c->viewColours, 7);
    }
}

TEST_F(ChannelWindow, ApplyingTheViewTrimsStaleChannels) {
    addChannels(doc(), 2);
    ChannelView::pick(*c, 11, false);
    // The second channel is edited and both alphas are open, with no colours. The second is then
    // removed behind the window's back.
    ChannelView::toggleEye(*c, 10);
    doc().channels.pop_back();
    ChannelView::apply(*c);
    EXPECT_EQ(doc().editChannel, -1);
    // Only the stale entry goes. The first alpha is still open, so the colours stay closed and
    // that channel is now shown alone.
    EXPECT_EQ(c->viewAlphas, (std::set<int64_t>{0}));
    EXPECT_EQ(c->viewColours, 0);
    ASSERT_NE(c->alphaAlone(), nullptr);
    EXPECT_EQ(c->alphaAlone(), doc().channels[0]->pixels) << "the live channel, not a copy";

    ChannelView::toggleEye(*c, 100);
    EXPECT_EQ(c->alphaAlone(), nullptr);
    EXPECT_EQ(c->alphaOverlay(), doc().channels[0]->pixels) << "over the picture as a red overlay";
}

TEST_F(ChannelWindow, AStepOnTheShownChannelRepaintsOnlyWhatChanged) {
    addChannels(doc(), 1);
    ChannelView::pick(*c, 10, false);
    const auto before = c->appliedAlpha;
    ASSERT_NE(before, nullptr);
    // A step that leaves the channel alone keeps the snapshot.
    layer->pixels->set(1, 1, 0xFFFFFFFFu);
    c->commit("Pencil");
    // The same pointer, so a step that did not touch the channel makes no new snapshot and gives
    // nothing to repaint.
    EXPECT_EQ(c->appliedAlpha, before);
    // Column 300 lies beyond the 64 columns of the picture; the snapshot has to follow the
    // channel's content there too.
    doc().channels[0]->pixels->set(300, 3, 0xFFFFFFFFu);
    c->commit("Brush");
    ASSERT_NE(c->appliedAlpha, before);
    EXPECT_TRUE(c->appliedAlpha->sameAs(*doc().channels[0]->pixels));
}

TEST_F(ChannelWindow, ABrushStepWithRedPickedKeepsGreenBlueAndTransparency) {
    ChannelView::shortcut(*c, 3);
    ASSERT_EQ(doc().colourChannels, 1);
    // A brush-like edit writes every channel of a few pixels.
    layer->pixels->fill({10, 10, 4, 4}, 0xFFFFFFFFu);
    c->commit("Brush");
    // White was written to all four components. Red keeps the stroke's 0xFF, while alpha 0x80,
    // green 0x20 and blue 0x30 are put back from the state before the step.
    EXPECT_EQ(layer->pixels->get(11, 11), 0x80FF2030u) << "red from the stroke, the rest from before";
    EXPECT_EQ(layer->pixels->get(30, 30), 0x80102030u);
    c->undoStep();
    // Read through the document's active layer, since `layer` need not be the object that the
    // restored state holds.
    EXPECT_EQ(std::static_pointer_cast<RasterLayer>(doc().active)->pixels->get(11, 11), 0x80102030u);
}

TEST_F(ChannelWindow, WholeStepsAndOtherTargetsKeepEveryChannel) {
    // Steps that replace or rearrange whole layers must not have their unpicked colours put back
    // from the state before. Letter case does not matter, and "FLATTEN" matches without its second
    // word, but a fragment such as "Ima" or a leading space does not.
    const char* whole[] = {"Image Size", "Canvas Size", "Crop", "Trim", "Rotate 90° CW", "Flip Canvas Horizontal",
                           "Straighten", "Perspective Crop", "Arbitrary", "Image Rotation", "Apply Layer Mask",
                           "Apply Mask", "Merge Down", "Flatten Image", "Rasterize Layer", "Delete Layer",
                           "New Layer", "Duplicate Layer", "Group Layers", "Ungroup Layers",
                           "Convert to Smart Object", "Place Embedded", "Create Frame Animation", "New Frame",
                           "Delete Frame", "Change Frame Delay", "Change Looping", "Make Frames From Layers",
                           "Reverse Frames", "Delete Animation", "Tween", "image size", "FLATTEN"};
    for (const char* title : whole) EXPECT_TRUE(PictureWindowController::wholeStep(title)) << title;
    for (const char* title : {"Brush", "Fill", "Load Selection", "Levels", "Ima", " Crop"})
        EXPECT_FALSE(PictureWindowController::wholeStep(title)) << title;

    ChannelView::shortcut(*c, 3);
    uint32_t colour = 0xFF000000u;
    for (const char* title : {"Image Size", "Merge Down", "Tween"}) {
        SCOPED_TRACE(title);
        // A new grey on each pass, so pixels left over from the previous step cannot satisfy the
        // check.
        colour += 0x010101u;
        layer->pixels->fill({0, 0, 8, 8}, colour);
        c->commit(title);
        EXPECT_EQ(layer->pixels->get(2, 2), colour);
    }
    // An alpha channel edited: the layer is not what is painted, nothing is put back.
    addChannels(doc(), 1);
    c->commit("New Channel");
    // Set directly so that both conditions hold at once: red alone is picked and an alpha is
    // edited. The edited alpha decides, and the layer keeps all that was written.
    doc().editChannel = 0;
    doc().colourChannels = 1;
    layer->pixels->fill({0, 0, 8, 8}, 0xFFABCDEFu);
    c->commit("Brush");
    EXPECT_EQ(layer->pixels->get(2, 2), 0xFFABCDEFu);
}

TEST_F(ChannelWindow, AStateOfAnotherSizeIsNotPutBack) {
    ChannelView::shortcut(*c, 3);
    // The state before the step is 64 x 64 and the document is now 32 x 32, so the two cannot be
    // matched pixel by pixel; the stroke stays whole even though only red is picked.
    doc().setSize(32, 32);
    layer->pixels->fill({0, 0, 8, 8}, 0xFFFFFFFFu);
    c->commit("Brush");
    EXPECT_EQ(layer->pixels->get(2, 2), 0xFFFFFFFFu);
}

TEST(ChannelsTabClicks, ClickModes) {
    using K = ChannelClick::Kind;
    struct Case {
        const char* what;
        int64_t row;
        Qt::KeyboardModifiers modifiers;
        int count;
        K kind;
        SelectMode mode;
        bool add;
    } cases[] = {
        {"ctrl loads new", 10, Qt::ControlModifier, 1, K::load, SelectMode::new_, false},
        {"ctrl shift adds", 10, Qt::ControlModifier | Qt::ShiftModifier, 1, K::load, SelectMode::add, false},
        {"ctrl alt subtracts", 0, Qt::ControlModifier | Qt::AltModifier, 1, K::load, SelectMode::subtract, false},
        {"ctrl shift alt intersects", 100, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 1, K::load,
         SelectMode::intersect, false},
        {"ctrl double click still loads", 11, Qt::ControlModifier, 2, K::load, SelectMode::new_, false},
        {"double click on alpha renames", 11, Qt::NoModifier, 2, K::rename, SelectMode::new_, false},
        {"double click on a colour picks", 1, Qt::NoModifier, 2, K::pick, SelectMode::new_, false},
        {"double click on the composite picks", 100, Qt::NoModifier, 3, K::pick, SelectMode::new_, false},
        {"plain click picks", 2, Qt::NoModifier, 1, K::pick, SelectMode::new_, false},
        {"shift click adds", 1, Qt::ShiftModifier, 1, K::pick, SelectMode::new_, true},
        {"alt click picks", 1, Qt::AltModifier, 1, K::pick, SelectMode::new_, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ChannelClick click = channelClick(k.row, k.modifiers, k.count);
        EXPECT_EQ(click.kind, k.kind);
        // The selection mode has a meaning for loads alone, so it is not compared for the other
        // kinds.
        if (k.kind == K::load) {
            EXPECT_EQ(click.mode, k.mode);
        }
        EXPECT_EQ(click.add, k.add);
    }
}

// The window's side of the tab, as text: what the tab asked for.
struct ChannelCallLog : ChannelPanelHost {
    // One string for each call, in order, so a single comparison covers which calls were made,
    // their arguments and their sequence.
    std::vector<std::string> calls;
    void pickChannel(int64_t row, bool add) override {
        calls.push_back("pick " + std::to_string(row) + (add ? " add" : ""));
    }
    void toggleChannelEye(int64_t row) override { calls.push_back("eye " + std::to_string(row)); }
    void applyChannelView() override { calls.push_back("apply"); }
    void newChannel() override { calls.push_back("new"); }
    void deleteChannel() override { calls.push_back("delete"); }
    // Takes the channel's index, not its row, so row 11 is logged as "rename 1".
    void renameChannel(int64_t index, std::optional<std::string> name) override {
        calls.push_back("rename " + std::to_string(index) + (name ? " " + *name : ""));
    }
    void saveSelectionToChannel(int64_t into, SelectMode mode, std::optional<std::string>) override {
        calls.push_back("save " + std::to_string(into) + (mode == SelectMode::new_ ? " new" : " other"));
    }
    // Of the modes only `add` leaves a mark in the text; a plain "load 11" does not say which
    // other mode was used.
    void loadChannel(int64_t row, SelectMode mode, bool invert) override {
        calls.push_back("load " + std::to_string(row) + (mode == SelectMode::add ? " add" : "") +
                        (invert ? " inverted" : ""));
    }
    bool channelShortcut(int64_t digit) override {
        calls.push_back("key " + std::to_string(digit));
        return true;
    }
};

TEST(ChannelsTabHost, AModelWithoutAWindowDrivesTheTab) {
    auto picture = std::make_shared<Document>(16, 16);
    addChannels(*picture, 2);
    // The second alpha is edited, so row 11 is the picked one and the bar's load button must ask
    // for it.
    picture->editChannel = 1;
    picture->history().reset("New");
    PictureWindowModel model(picture);
    ChannelCallLog log;
    ChannelsView tab;
    tab.host = &model;
    tab.resize(220, 300);
    tab.refresh();
    std::vector<int64_t> rows;
    for (const ChannelRow& r : model.channelRows()) rows.push_back(r.row);
    EXPECT_EQ(tab.rowIds(), rows);
    ASSERT_EQ(tab.bar.size(), 4u);

    // Without the window's side, clicks and buttons do nothing.
    tab.rowClicked(11, Qt::NoModifier, 1);
    tab.bar[2]->click();
    EXPECT_TRUE(log.calls.empty());

    model.channelHost = &log;
    tab.rowClicked(11, Qt::ControlModifier | Qt::ShiftModifier, 1);
    tab.rowClicked(11, Qt::NoModifier, 2);
    tab.rowClicked(1, Qt::ShiftModifier, 1);
    tab.eyeClicked(10);
    // The bar's order is load, save, new, delete, which gives the last four entries. Saving passes
    // -1 with mode new, so it names no existing channel.
    for (QToolButton* button : tab.bar) button->click();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"load 11 add", "rename 1", "pick 1 add", "eye 10",
                                                   "load 11", "save -1 new", "new", "delete"}));
}

TEST_F(ChannelWindow, TheTabListsRowsAndClicksPickAndOpenEyes) {
    addChannels(doc(), 1);
    LayersPanel* panel = c->layersPanel;
    panel->resize(300, 600);
    panel->selectTab(4);
    settle();
    ChannelsView* tab = panel->channelsView;
    EXPECT_EQ(tab->rowIds(), (std::vector<int64_t>{100, 0, 1, 2, 10}));

    // Finds the row by its id on each use, because a click may refresh the tab and replace the row
    // widgets; a pointer kept across `settle()` could be stale.
    auto rowView = [&](int64_t id) -> ChannelRowView* {
        for (ChannelRowView* r : tab->rowViews())
            if (r->row == id) return r;
        return nullptr;
    };
    QTest::mouseClick(rowView(0), Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    settle();
    EXPECT_EQ(doc().colourChannels, 1);
    QTest::mouseClick(rowView(1), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 10));
    settle();
    EXPECT_EQ(doc().colourChannels, 3);
    std::vector<int64_t> highlighted;
    for (ChannelRowView* r : tab->rowViews())
        if (r->on) highlighted.push_back(r->row);
    // Red and green together also highlight the composite row, as in the row list of the model.
    EXPECT_EQ(highlighted, (std::vector<int64_t>{100, 0, 1}));

    // The eye opens the channel over the picture and picks nothing.
    ChannelRowView* alpha = rowView(10);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->eye->toolTip(), "Show this channel");
    alpha->eye->click();
    settle();
    EXPECT_EQ(c->viewAlphas, (std::set<int64_t>{0}));
    // Still red and green: opening an eye changes the view and leaves the picked colours alone.
    EXPECT_EQ(doc().colourChannels, 3);
    EXPECT_NE(c->alphaOverlay(), nullptr);
    // Zeroed first, so a size above 0 after the grab must come from that very painting.
    c->canvas->quickMaskSheet = {0, 0};
    c->canvas->resize(200, 200);
    (void)c->canvas->grab();
    EXPECT_GT(c->canvas->quickMaskSheet.first, 0) << "the shown channel is drawn over the picture";
    EXPECT_EQ(rowView(10)->eye->toolTip(), "Hide this channel");
    EXPECT_FALSE(rowView(10)->on);

    // Clicking the row itself, unlike its eye, makes the channel the edited one and closes the
    // colours.
    QTest::mouseClick(rowView(10), Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
    settle();
    EXPECT_EQ(doc().editChannel, 0);
    EXPECT_EQ(c->viewColours, 0);
    EXPECT_TRUE(rowView(10)->on);
    // A very long name gives way; the key stays whole.
    doc().channels[0]->name = std::string(300, 'n');
    tab->refresh();
    settle();
    EXPECT_EQ(rowView(10)->keys->text(), "Ctrl+6");
    EXPECT_LE(rowView(10)->width(), tab->width());
}

TEST(ChannelsTabThumbnails, FittedIntoTheBoxKeepingTheirShape) {
    struct Case {
        const char* what;
        QSizeF image, box;
        QRectF want;
    } cases[] = {
        {"the box's own shape fills it", {40, 30}, {40, 30}, {0, 0, 40, 30}},
        {"a larger one shrinks to the height", {50, 38}, {40, 30}, {(40 - 50 * 30.0 / 38) / 2, 0, 50 * 30.0 / 38, 30}},
        {"a wide one to the width", {80, 10}, {40, 30}, {0, 12.5, 40, 5}},
        {"a tall one to the height", {1, 41}, {40, 30}, {20 - 15.0 / 41, 0, 30.0 / 41, 30}},
        {"a small one grows", {20, 15}, {40, 30}, {0, 0, 40, 30}},
        {"an empty image", {0, 10}, {40, 30}, {}},
        {"an empty box", {40, 30}, {0, 0}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QRectF got = channelThumbRect(k.image, k.box);
        // Compared with a small tolerance, because the divisions do not come out exact in floating
        // point.
        EXPECT_NEAR(got.x(), k.want.x(), 1e-9);
        EXPECT_NEAR(got.y(), k.want.y(), 1e-9);
        EXPECT_NEAR(got.width(), k.want.width(), 1e-9);
        EXPECT_NEAR(got.height(), k.want.height(), 1e-9);
    }
}

TEST(ChannelsTabThumbnails, ARowHoldsTheSharedThumbnailAsItIs) {
    // A composite thumbnail larger than the row's 40 x 30 box, as the shared rows give for 400 x 300.
    QImage thumb(50, 38, QImage::Format_RGB32);
    thumb.fill(QColor(229, 72, 77));
    ChannelRowView row(100, "RGB", "Ctrl+2", thumb, true, false, nullptr);
    ASSERT_NE(row.thumbnail, nullptr);
    EXPECT_EQ(row.thumbnail->pixmap().size(), QSize(50, 38)) << "not rescaled";
    const QImage drawn = row.thumbnail->grab().toImage();
    // A grab has device pixels, so the box's middle (20, 15) is multiplied by the screen's ratio
    // before it is read.
    const qreal ratio = drawn.devicePixelRatio();
    EXPECT_EQ(drawn.pixelColor(int(20 * ratio), int(15 * ratio)), QColor(229, 72, 77)) << "drawn into the box";

    // 10 x 30 fits the box's height unscaled and is centred, covering x from 15 to 25. So x = 20
    // is white, and x = 2 must show the box.
    QImage narrow(10, 30, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    ChannelRowView tall(10, "Alpha 1", "Ctrl+6", narrow, false, false, nullptr);
    const QImage tallDrawn = tall.thumbnail->grab().toImage();
    const qreal tallRatio = tallDrawn.devicePixelRatio();
    EXPECT_EQ(tallDrawn.pixelColor(int(20 * tallRatio), int(15 * tallRatio)), QColor(Qt::white));
    EXPECT_NE(tallDrawn.pixelColor(int(2 * tallRatio), int(15 * tallRatio)), QColor(Qt::white))
        << "kept its shape: the box shows beside it";
}

TEST(ChannelsTabLayout, BarAndScrollGeometry) {
    ChannelsView tab;
    // Shown first, because Qt holds back resize events for a hidden widget and the layout checked
    // below would not have run.
    tab.show();
    tab.resize(300, 60);
    // Taking 32 from the height would leave 60 - 32 = 28, but the scroll area keeps 40. At 400
    // there is room, and 400 - 32 = 368.
    EXPECT_EQ(tab.scroll->geometry(), QRect(0, 0, 300, 40));
    ASSERT_EQ(tab.bar.size(), 4u);
    // Four buttons, 26 wide and 30 apart. The last ends at 260 + 26 = 286, which leaves 14 to the
    // right edge of 300.
    const int xs[] = {170, 200, 230, 260};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tab.bar[i]->geometry(), QRect(xs[i], 32, 26, 24));
    tab.resize(200, 400);
    EXPECT_EQ(tab.scroll->geometry(), QRect(0, 0, 200, 368));
    EXPECT_EQ(tab.bar[0]->toolTip(), "Load the channel as a selection  (Ctrl-click it)");
    tab.refresh();
    EXPECT_TRUE(tab.rowIds().empty()) << "no window, no rows";
}

} // namespace
