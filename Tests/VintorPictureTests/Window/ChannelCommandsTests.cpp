// The channel commands on a real window: New, Delete and rename, Save and
// Load Selection with their modes, the refusals, and the two dialogs answered
// through their hooks, prepared answers and answerOK.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/ChannelCommands.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Rectangles and sample points in the tests are chosen for this size: columns run from 0 to 39 and
// rows from 0 to 29.
constexpr int64_t chCmdW = 40;
constexpr int64_t chCmdH = 30;

// Opens one white picture in a real window and gives the tests short ways to read its channels,
// selection, history and status message. The dialogs are driven through static hooks and queues,
// which are reset on both sides of a test.
class ChannelCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto picture = whitePicture(chCmdW, chCmdH);
        // Kept so that tests can paint on the layer directly or make it active again, without
        // going through a command.
        layer = as<RasterLayer>(picture->layers.front());
        c = openInWindow(std::make_unique<PictureDocument>(picture))->pictureController();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        // The hooks capture locals of the finished test by reference, so they must not survive
        // into the next one.
        UIAnswers::prepared<SaveSelectionDialog::Prepare>() = nullptr;
        UIAnswers::prepared<LoadSelectionDialog::Prepare>() = nullptr;
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        ChannelDialogs::answerOK = false;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        // Closing the window ends the life of the controller that c points to, so nothing may use
        // c after this.
        closeAllPictures();
    }

    Document& doc() const { return c->doc(); }
    // The position rises by one with a recorded step. Tests compare it before and after a call, so
    // the absolute value doesn't matter.
    int64_t steps() const { return doc().history().position(); }
    std::string lastTitle() const { return doc().history().current()->title; }
    std::string message() const { return c->statusBar->message().toStdString(); }
    void select(const RectI& r) { c->setSelection(Select::rect(chCmdW, chCmdH, r), "Rectangular Marquee"); }
    // The grey level of alpha channel n at a pixel.
    int grey(size_t n, int64_t x, int64_t y) const {
        // Reads a single pixel and keeps its lowest byte, which is enough for a grey pixel. at()
        // throws when there is no channel n, so a missing channel fails the test instead of
        // reading stray memory.
        return int((*doc().channels.at(n)->pixels->readRect(RectI(x, y, 1, 1)))(0, 0) & 0xFF);
    }
    // A channel white over r, black elsewhere, added without a step.
    void addChannel(const std::string& name, const RectI& r) {
        // Since no step is recorded, undo can come back to this channel only once a later step,
        // such as a select(), has stored the document with it.
        doc().channels.push_back(AlphaChannel::of(Select::rect(chCmdW, chCmdH, r), name));
    }
    // No selection at all reads as 0, the same as a pixel outside one. Tests that need to tell
    // these apart check the selection pointer itself.
    uint8_t sel(int64_t x, int64_t y) const { return doc().selection ? doc().selection->at(x, y) : 0; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& ch : doc().channels) out.push_back(ch->name);
        return out;
    }

    UserStoreSandbox sandbox;
    std::shared_ptr<RasterLayer> layer;
    PictureWindowController* c = nullptr;
};

} // namespace

TEST_F(ChannelCommands, EveryRefusalSaysWhyAndChangesNothing) {
    const std::string noSelection = "Select something first: Save Selection keeps the selection as an alpha channel.";
    const std::string nothingToLoad = "There is nothing to load: save a selection first (Select > Save Selection).";
    // Having an alpha channel isn't enough: one is present when this case runs, but it is neither
    // edited nor shown, so there is no target.
    const std::string noChannel = "Pick an alpha channel to delete (the colour channels stay).";
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Save Selection command",
         [&] { ChannelMenu::saveSelectionToChannel(*c, -1, SelectMode::new_, std::nullopt); }, noSelection},
        {"Save into an existing channel",
         [&] { ChannelMenu::saveSelectionToChannel(*c, 0, SelectMode::add, "X"); }, noSelection},
        {"Save Selection dialog", [&] { Commands::run(Cmd::saveSelectionDialog, *c); }, noSelection},
        {"Save Selection menu item",
         [&] { Commands::perform(c, CommandInfo{"saveSelectionDialog:", 0, {}}); },
         noSelection},
        {"Delete Channel with nothing edited or shown", [&] { ChannelMenu::deleteChannel(*c); }, noChannel},
        {"Load Selection with no source",
         [&] {
             // Takes away both kinds of source: the active layer, which can offer its transparency
             // and mask, and the alpha channels.
             doc().active = nullptr;
             doc().channels.clear();
             Commands::run(Cmd::loadSelectionDialog, *c);
         },
         nothingToLoad},
    };
    int dialogs = 0;
    // The hooks press OK and count. Had a dialog opened in spite of a refusal, it would both raise
    // the count and change the document.
    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&](SaveSelectionDialog::Form& f) { ++dialogs, f.ok(); };
    UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&](LoadSelectionDialog::Form& f) { ++dialogs, f.ok(); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Added again on each round, so channel 0 exists for the case that saves into an existing
        // channel.
        addChannel("Kept", RectI(0, 0, 5, 5));
        // Empties the message first. Several cases in a row expect the same text, and a leftover
        // one would let a silent refusal pass.
        c->statusBar->toast("", false);
        const int64_t before = steps();
        const size_t channels = doc().channels.size();
        k.run();
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(steps(), before);
        // The last case clears the active layer and the channels itself, so its channel count
        // can't be compared with the one taken before.
        if (doc().active) {
            EXPECT_EQ(doc().channels.size(), channels);
        }
        // Undoes the last case's change to the active layer.
        doc().active = layer;
    }
    EXPECT_EQ(dialogs, 0) << "no dialog opens after a refusal";
}

TEST_F(ChannelCommands, FreeNamesTakeTheSmallestNumberNoChannelHas) {
    // The lowest free number wins, gaps included: with 1 and 3 taken the answer is 2. Order and
    // repeats make no difference, so 2, 1, 1 gives 3. Names must match exactly: "alpha 1", "Alpha
    // 1 " with a trailing space and "Alpha1" leave "Alpha 1" free.
    const struct {
        std::vector<std::string> names;
        std::string free;
    } cases[] = {
        {{}, "Alpha 1"},
        {{"Alpha 1"}, "Alpha 2"},
        {{"Alpha 2"}, "Alpha 1"},
        {{"Alpha 1", "Alpha 3"}, "Alpha 2"},
        {{"alpha 1", "Alpha 1 ", "Alpha1"}, "Alpha 1"},
        {{"Alpha 2", "Alpha 1", "Alpha 1"}, "Alpha 3"},
    };
    for (const auto& k : cases) {
        Document d(4, 4);
        // The channels are made without a selection, because the search looks at names and not at
        // pixels.
        for (const std::string& n : k.names) d.channels.push_back(AlphaChannel::of(nullptr, n));
        EXPECT_EQ(ChannelMenu::freeChannelName(d), k.free) << ::testing::PrintToString(k.names);
    }
}

TEST_F(ChannelCommands, NewChannelIsBlackEditedAndShownAloneInOneStep) {
    const int64_t before = steps();
    ChannelMenu::newChannel(*c);
    ASSERT_EQ(names(), std::vector<std::string>{"Alpha 1"});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "New Channel");
    // Opposite corners are sampled, to show that the black reaches the whole canvas.
    EXPECT_EQ(grey(0, 0, 0), 0);
    EXPECT_EQ(grey(0, chCmdW - 1, chCmdH - 1), 0);
    EXPECT_EQ(doc().editChannel, 0);
    // No colour channel is shown and alpha channel 0 is the one in view, so the new channel
    // appears by itself and not as an overlay on the picture.
    EXPECT_EQ(c->viewColours, 0);
    EXPECT_EQ(c->viewAlphas, std::set<int64_t>{0});

    ChannelMenu::newChannel(*c);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
    EXPECT_EQ(doc().editChannel, 1);
    // Renaming the first frees its name for the next new channel.
    ChannelMenu::renameChannel(*c, 0, "Mine");
    ChannelMenu::newChannel(*c);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mine", "Alpha 2", "Alpha 1"}));

    // One undo takes back one new channel; the rename and the two earlier channels stay.
    c->undoStep();
    EXPECT_EQ(names(), (std::vector<std::string>{"Mine", "Alpha 2"}));
}

TEST_F(ChannelCommands, DeleteTakesTheEditedElseTheLowestShownChannel) {
    addChannel("A", RectI(0, 0, 4, 4));
    addChannel("B", RectI(0, 0, 4, 4));
    addChannel("C", RectI(0, 0, 4, 4));
    // Shown over the picture, not edited.
    c->viewAlphas = {2, 1};
    const int64_t before = steps();
    ChannelMenu::deleteChannel(*c);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Delete Channel");
    // Deleting a shown channel also resets the view to the colour channels with no alpha on top.
    // Index 2 would otherwise point past the two channels that are left.
    EXPECT_TRUE(c->viewAlphas.empty());
    EXPECT_EQ(c->viewColours, 7);
    EXPECT_EQ(doc().colourChannels, 7);

    // Rows from 10 on stand for alpha channels, so row 11 is index 1, now "C" because "B" is gone.
    // Picking it makes it the edited channel, which comes before any shown one when deleting.
    ChannelView::pick(*c, 11, false);
    ASSERT_EQ(doc().editChannel, 1);
    ChannelMenu::deleteChannel(*c);
    EXPECT_EQ(names(), std::vector<std::string>{"A"});
    // -1 means that no alpha channel is being edited. Keeping index 1 would leave it pointing at a
    // channel that no longer exists.
    EXPECT_EQ(doc().editChannel, -1);
    c->undoStep();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(ChannelCommands, RenamingTrimsAndIgnoresBlanksAndGoneChannels) {
    addChannel("Alpha 1", RectI(0, 0, 4, 4));
    const int64_t start = steps();
    // The rows run in order on the same channel, so each builds on the one before. Surrounding
    // blanks are cut; a name of nothing but blanks is ignored, as is an index with no channel, and
    // none of these adds a step. Giving the channel the name it already has still counts as a
    // step.
    const struct {
        int64_t index;
        std::optional<std::string> name;
        std::string after;
        int64_t newSteps;
    } cases[] = {
        {0, " \tEdges  ", "Edges", 1},
        {0, "  \t ", "Edges", 0},
        {0, "", "Edges", 0},
        {1, "Gone", "Edges", 0},
        {-1, "Gone", "Edges", 0},
        {0, "Edges", "Edges", 1},
    };
    int64_t expected = start;
    for (const auto& k : cases) {
        ChannelMenu::renameChannel(*c, k.index, k.name);
        // A running total: one step after the first row, no more through the next four, and two
        // after the last.
        expected += k.newSteps;
        EXPECT_EQ(doc().channels[0]->name, k.after) << k.index << " " << k.name.value_or("(none)");
        EXPECT_EQ(steps(), expected) << k.name.value_or("(none)");
    }
    EXPECT_EQ(lastTitle(), "Channel Options");

    // Without a name it asks, showing the present name.
    std::vector<std::pair<QString, bool>> answers = {{" Asked ", true}, {"Cancelled", false}};
    QString shown;
    // Notes what the field held before typing over it, then gives the answers in turn, one for
    // each time the dialog opens.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& f) {
        shown = f.field->text();
        auto [text, ok] = answers.front();
        answers.erase(answers.begin());
        f.field->setText(text);
        ok ? f.ok() : f.cancel();
    };
    // nullopt means "ask the user", unlike an empty string, which is a given name and is ignored
    // as blank.
    ChannelMenu::renameChannel(*c, 0, std::nullopt);
    EXPECT_EQ(shown, "Edges");
    EXPECT_EQ(doc().channels[0]->name, "Asked");
    const int64_t asked = steps();
    ChannelMenu::renameChannel(*c, 0, std::nullopt);
    EXPECT_EQ(doc().channels[0]->name, "Asked");
    EXPECT_EQ(steps(), asked);
}

TEST_F(ChannelCommands, SaveSelectionIntoANewChannelLeavesTheViewAlone) {
    // Covers columns 10 to 17 and rows 5 to 10. The samples below sit on two opposite corners
    // inside, and one column outside on either side.
    select(RectI(10, 5, 8, 6));
    const int64_t before = steps();
    // Index -1 asks for a new channel. The mode has nothing to combine with there, so even
    // subtract stores the selection as it is.
    ChannelMenu::saveSelectionToChannel(*c, -1, SelectMode::subtract, std::nullopt);
    ASSERT_EQ(names(), std::vector<std::string>{"Alpha 1"});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Save Selection");
    EXPECT_EQ(grey(0, 10, 5), 255);
    EXPECT_EQ(grey(0, 17, 10), 255);
    EXPECT_EQ(grey(0, 9, 5), 0);
    EXPECT_EQ(grey(0, 18, 10), 0);
    // Unlike New Channel, saving a selection doesn't start editing the channel or bring it into
    // view.
    EXPECT_EQ(doc().editChannel, -1);
    EXPECT_TRUE(c->viewAlphas.empty());
    EXPECT_EQ(c->viewColours, 7);

    // An index naming no channel also makes a new one, with the name given.
    ChannelMenu::saveSelectionToChannel(*c, 7, SelectMode::new_, "Named");
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha 1", "Named"}));

    // The two saves are separate steps, so it takes two undos to empty the list, and one redo
    // brings back just the first channel with its pixels.
    c->undoStep();
    c->undoStep();
    EXPECT_TRUE(doc().channels.empty());
    c->redoStep();
    ASSERT_EQ(names(), std::vector<std::string>{"Alpha 1"});
    EXPECT_EQ(grey(0, 12, 7), 255);
}

TEST_F(ChannelCommands, SaveSelectionIntoAChannelCombinesByMode) {
    // The channel white on columns 0-19, the selection columns 10-29;
    // sampled left of both, in the overlap, right of the channel only in the selection, and past both.
    const struct {
        // The channel is the left operand. Subtract takes the selection away from it, so column 5
        // stays white while 15 turns black; column 25, which the channel never had, stays black.
        SelectMode mode;
        int left, overlap, selOnly, past;
    } cases[] = {
        {SelectMode::new_, 0, 255, 255, 0},
        {SelectMode::add, 255, 255, 255, 0},
        {SelectMode::subtract, 255, 0, 0, 0},
        {SelectMode::intersect, 0, 255, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mode));
        // Each mode starts from a fresh channel, since the one before has overwritten its pixels.
        doc().channels.clear();
        addChannel("Kept", RectI(0, 0, 20, chCmdH));
        select(RectI(10, 0, 20, chCmdH));
        const int64_t before = steps();
        // The name applies to new channels alone; an existing one keeps "Kept".
        ChannelMenu::saveSelectionToChannel(*c, 0, k.mode, "Ignored");
        EXPECT_EQ(steps(), before + 1);
        ASSERT_EQ(names(), std::vector<std::string>{"Kept"});
        EXPECT_EQ(grey(0, 5, 3), k.left);
        EXPECT_EQ(grey(0, 15, 3), k.overlap);
        EXPECT_EQ(grey(0, 25, 3), k.selOnly);
        EXPECT_EQ(grey(0, 35, 3), k.past);
    }
    // No overlap: intersect leaves the channel black everywhere.
    doc().channels.clear();
    addChannel("Kept", RectI(0, 0, 5, 5));
    select(RectI(20, 20, 5, 5));
    ChannelMenu::saveSelectionToChannel(*c, 0, SelectMode::intersect, std::nullopt);
    EXPECT_EQ(grey(0, 2, 2), 0);
    EXPECT_EQ(grey(0, 22, 22), 0);
    // The state before the step keeps the old pixels.
    c->undoStep();
    // Saving must give the channel new pixels instead of writing into the old ones, which the
    // history still shares. Drawing in place would make this read 0 after the undo.
    EXPECT_EQ(grey(0, 2, 2), 255);
}

TEST_F(ChannelCommands, LoadingCombinesTheRowWithTheSelectionByMode) {
    addChannel("Left", RectI(0, 0, 20, chCmdH));
    // Here the selection, columns 10 to 39, is the left operand and the channel, columns 0 to 19,
    // is applied to it. Subtract therefore leaves columns 20 to 39: 0 at 5 and 15, 255 at 30.
    const struct {
        SelectMode mode;
        int left, overlap, right;
    } cases[] = {
        {SelectMode::new_, 255, 255, 0},
        {SelectMode::add, 255, 255, 255},
        {SelectMode::subtract, 0, 0, 255},
        {SelectMode::intersect, 0, 255, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.mode));
        select(RectI(10, 0, 30, chCmdH));
        const int64_t before = steps();
        // Row 10 is the first alpha channel.
        ChannelMenu::loadChannel(*c, 10, k.mode, false);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(lastTitle(), "Load Selection");
        EXPECT_EQ(sel(5, 3), k.left);
        EXPECT_EQ(sel(15, 3), k.overlap);
        EXPECT_EQ(sel(30, 3), k.right);
    }
    // Inverted first, then combined: new gives the right part.
    select(RectI(0, 0, 5, 5));
    // The inverted channel covers columns 20 to 39, and new drops the old 5 by 5 selection, so (2,
    // 2) is out and (25, 2) is in.
    ChannelMenu::loadChannel(*c, 10, SelectMode::new_, true);
    EXPECT_EQ(sel(2, 2), 0);
    EXPECT_EQ(sel(25, 2), 255);
    // With nothing selected, subtract and intersect give nothing.
    Commands::run(Cmd::deselect, *c);
    ChannelMenu::loadChannel(*c, 10, SelectMode::intersect, false);
    EXPECT_EQ(doc().selection, nullptr);
}

TEST_F(ChannelCommands, LoadingNothingDeselectsOnlyForNewAndIntersect) {
    addChannel("White", RectI(0, 0, chCmdW, chCmdH));
    // An empty rectangle gives a channel that is black all over.
    addChannel("Black", RectI());
    // Inverting an all-white channel covers nothing; so does the black channel and a missing one.
    const struct {
        // Rows 10 and 11 are the two channels above; row 15 would be a sixth one and doesn't
        // exist. All three are run with all four modes.
        int64_t row;
        bool invert;
    } empties[] = {{10, true}, {11, false}, {15, false}};
    const struct {
        SelectMode mode;
        // Replacing a selection with nothing, or intersecting it with nothing, leaves nothing.
        // Adding or subtracting nothing changes nothing, so no step is recorded.
        bool removes;
    } modes[] = {{SelectMode::new_, true}, {SelectMode::add, false}, {SelectMode::subtract, false},
                 {SelectMode::intersect, true}};
    for (const auto& e : empties)
        for (const auto& m : modes) {
            SCOPED_TRACE(std::to_string(e.row) + " mode " + std::to_string(int(m.mode)));
            select(RectI(3, 3, 6, 6));
            // Held as a pointer, so the check below demands the very same selection object and not
            // just an equal copy.
            const SelectionPtr present = doc().selection;
            const int64_t before = steps();
            ChannelMenu::loadChannel(*c, e.row, m.mode, e.invert);
            if (m.removes) {
                EXPECT_EQ(doc().selection, nullptr);
                EXPECT_EQ(steps(), before + 1);
                EXPECT_EQ(lastTitle(), "Load Selection");
            } else {
                EXPECT_EQ(doc().selection, present);
                EXPECT_EQ(steps(), before);
            }
        }
    // Nothing selected and nothing loaded: no step at all.
    Commands::run(Cmd::deselect, *c);
    const int64_t before = steps();
    ChannelMenu::loadChannel(*c, 10, SelectMode::new_, true);
    EXPECT_EQ(steps(), before);
}

TEST_F(ChannelCommands, ColourRowsSelectFromThePictureOverWhite) {
    // Left half opaque pure red, right half clear.
    layer->pixels->fill(RectI(0, 0, chCmdW, chCmdH), 0x00000000u);
    layer->pixels->fill(RectI(0, 0, 20, chCmdH), 0xFFFF0000u);
    // Rows 0, 1 and 2 are the red, green and blue channels and 100 is the composite. Clear pixels
    // count as white and give 255 in all of them. For the composite, pure red weighs 77 of 256: 77
    // * 255 + 128 = 19763, and shifted right by 8 that is 77.
    const struct {
        int64_t row;
        int red, clear;
    } cases[] = {
        {0, 255, 255},
        {1, 0, 255},
        {2, 0, 255},
        {100, (77 * 255 + 128) >> 8, 255},
    };
    for (const auto& k : cases) {
        const SelectionPtr s = ChannelMenu::channelSelection(*c, k.row);
        ASSERT_NE(s, nullptr) << k.row;
        EXPECT_EQ(s->at(5, 5), k.red) << k.row;
        EXPECT_EQ(s->at(30, 5), k.clear) << k.row;
    }
    // All black: the composite selects nothing.
    layer->pixels->fill(RectI(0, 0, chCmdW, chCmdH), 0xFF000000u);
    // A selection with nothing in it comes back as null and not as an all-zero one, so callers
    // need just one test for "nothing".
    EXPECT_EQ(ChannelMenu::channelSelection(*c, 100), nullptr);
    EXPECT_EQ(ChannelMenu::channelSelection(*c, 10), nullptr) << "no alpha channel";
}

TEST_F(ChannelCommands, SaveSelectionDialogAnswersThroughItsControls) {
    addChannel("First", RectI(0, 0, 20, chCmdH));
    select(RectI(10, 0, 20, chCmdH));
    SaveSelectionDialog::Form seen;
    bool nameEnabled = true, operationEnabled = true;
    // The hook stays installed for the whole test and calls whatever act holds, so each part swaps
    // in its own answers. act must be set before a dialog opens, since calling an empty
    // std::function throws.
    std::function<void(SaveSelectionDialog::Form&)> act;
    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&](SaveSelectionDialog::Form& f) {
        seen = f;
        act(f);
    };

    // As first set up: "New", the free name, the operation disabled.
    act = [&](SaveSelectionDialog::Form& f) {
        // The list starts with the entry for a new channel, so an existing channel's entry is its
        // index plus one.
        EXPECT_EQ(f.channel->count(), 2);
        EXPECT_EQ(f.channel->itemText(1), "First");
        EXPECT_EQ(f.name->text(), "Alpha 1");
        EXPECT_TRUE(f.name->isEnabled());
        EXPECT_FALSE(f.operation->isEnabled());
        f.name->setText("   ");
        f.ok();
    };
    Commands::run(Cmd::saveSelectionDialog, *c);
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Alpha 1"})) << "blanks give the free name";

    // An existing channel: the name greys out, the operation comes alive.
    act = [&](SaveSelectionDialog::Form& f) {
        // Changing the index updates the other two controls at once, so they can be read on the
        // next lines while the dialog is still open.
        f.channel->setCurrentIndex(1);
        nameEnabled = f.name->isEnabled();
        operationEnabled = f.operation->isEnabled();
        // Entry 2 is subtract. The channel had columns 0 to 19 and the selection takes 10 to 29
        // away, so column 5 stays white and 15 turns black.
        f.operation->setCurrentIndex(2);
        f.ok();
    };
    const int64_t before = steps();
    Commands::run(Cmd::saveSelectionDialog, *c);
    EXPECT_FALSE(nameEnabled);
    EXPECT_TRUE(operationEnabled);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Alpha 1"}));
    EXPECT_EQ(grey(0, 5, 3), 255);
    EXPECT_EQ(grey(0, 15, 3), 0) << "subtracted";

    // Cancel changes nothing.
    act = [](SaveSelectionDialog::Form& f) {
        f.name->setText("Never");
        f.cancel();
    };
    Commands::run(Cmd::saveSelectionDialog, *c);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(doc().channels.size(), 2u);
}

TEST_F(ChannelCommands, DialogsTakePreparedAnswersAndAnswerOK) {
    select(RectI(0, 0, 10, 10));
    int hooks = 0;
    // These hooks would cancel the dialog. The count staying at 0 to the end shows that neither a
    // prepared answer nor answerOK reaches them.
    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&](SaveSelectionDialog::Form& f) { ++hooks, f.cancel(); };
    UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&](LoadSelectionDialog::Form& f) { ++hooks, f.cancel(); };

    // A prepared yes is OK on the controls as set up; a prepared no is Cancel.
    UIAnswers::queued = {1, 0};
    Commands::run(Cmd::saveSelectionDialog, *c);
    Commands::run(Cmd::saveSelectionDialog, *c);
    EXPECT_EQ(names(), std::vector<std::string>{"Alpha 1"});
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"Save Selection", "Save Selection"}));
    UIAnswers::queued = {1};
    // Clears the selection first, so that what is read below can have come from the channel alone.
    Commands::run(Cmd::deselect, *c);
    Commands::run(Cmd::loadSelectionDialog, *c);
    EXPECT_EQ(sel(5, 5), 255) << "the first source, Alpha 1, loaded as new";
    EXPECT_EQ(sel(15, 15), 0);
    EXPECT_EQ(UIAnswers::asked.back(), "Load Selection");

    // answerOK answers without showing and without taking a prepared answer.
    ChannelDialogs::answerOK = true;
    // Works as a tripwire: if this "no" were taken, the save would be cancelled. It is still in
    // the queue at the end.
    UIAnswers::queued = {0};
    Commands::run(Cmd::saveSelectionDialog, *c);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
    Commands::run(Cmd::deselect, *c);
    Commands::run(Cmd::loadSelectionDialog, *c);
    EXPECT_EQ(sel(5, 5), 255);
    EXPECT_EQ(UIAnswers::queued.size(), 1u);
    EXPECT_EQ(hooks, 0);
}

TEST_F(ChannelCommands, LoadSelectionDialogOffersSourcesAndOperations) {
    addChannel("Left", RectI(0, 0, 20, chCmdH));
    // Leaves just columns 30 to 39 opaque, so the layer's transparency, loaded as a selection,
    // covers exactly those.
    layer->pixels->fill(RectI(0, 0, chCmdW, chCmdH), 0x00000000u);
    layer->pixels->fill(RectI(30, 0, 10, chCmdH), 0xFF00FF00u);
    // A channel is built just to borrow its pixels: a mask that is white on rows 20 to 29 and
    // black above.
    layer->mask = AlphaChannel::of(Select::rect(chCmdW, chCmdH, RectI(0, 20, chCmdW, 10)), "m")->pixels;

    std::vector<std::string> sources;
    bool offered = true;
    std::function<void(LoadSelectionDialog::Form&)> act;
    UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&](LoadSelectionDialog::Form& f) {
        sources.clear();
        for (int i = 0; i < f.source->count(); ++i) sources.push_back(f.source->itemText(i).toStdString());
        // The operation control is a null pointer when there is no selection to combine with, so a
        // hook must not touch it in that case.
        offered = f.operation != nullptr;
        EXPECT_FALSE(f.invert->isChecked());
        act(f);
    };

    // Nothing selected: no operation row, and the load is a new selection.
    act = [](LoadSelectionDialog::Form& f) {
        // Entry 1 is the layer's transparency, listed after the alpha channels and before the
        // mask.
        f.source->setCurrentIndex(1);
        f.ok();
    };
    const int64_t before = steps();
    Commands::run(Cmd::loadSelectionDialog, *c);
    EXPECT_EQ(sources, (std::vector<std::string>{"Left", "Background Transparency", "Background Mask"}));
    EXPECT_FALSE(offered);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(sel(35, 5), 255);
    EXPECT_EQ(sel(5, 5), 0);

    // With a selection: the mask, inverted, intersected with it.
    act = [](LoadSelectionDialog::Form& f) {
        // The selection is now columns 30 to 39 from the load above. The inverted mask covers rows
        // 0 to 19, and entry 3 is intersect, so what remains is columns 30 to 39 of rows 0 to 19:
        // (35, 5) is in, (35, 25) fails on its row and (5, 5) on its column.
        f.source->setCurrentIndex(2);
        f.invert->setChecked(true);
        f.operation->setCurrentIndex(3);
        f.ok();
    };
    Commands::run(Cmd::loadSelectionDialog, *c);
    EXPECT_TRUE(offered);
    EXPECT_EQ(sel(35, 5), 255);
    EXPECT_EQ(sel(35, 25), 0);
    EXPECT_EQ(sel(5, 5), 0);

    // Cancel changes nothing.
    act = [](LoadSelectionDialog::Form& f) { f.cancel(); };
    const int64_t now = steps();
    Commands::run(Cmd::loadSelectionDialog, *c);
    EXPECT_EQ(steps(), now);
}

TEST_F(ChannelCommands, SelectMenuOpensBothDialogs) {
    select(RectI(0, 0, 10, 10));
    int saves = 0, loads = 0;
    // Save is accepted and Load is cancelled, so the one channel found at the end comes from the
    // save.
    UIAnswers::prepared<SaveSelectionDialog::Prepare>() = [&](SaveSelectionDialog::Form& f) { ++saves, f.ok(); };
    UIAnswers::prepared<LoadSelectionDialog::Prepare>() = [&](LoadSelectionDialog::Form& f) { ++loads, f.cancel(); };
    // Goes through the registry by the action's name, as a menu item does, instead of calling the
    // command directly. That shows both names are registered and reach their dialogs.
    for (const char* action : {"saveSelectionDialog:", "loadSelectionDialog:"}) {
        EXPECT_NE(Commands::registry().find(action), nullptr) << action;
        EXPECT_TRUE(Commands::perform(c, CommandInfo{action, 0, {}})) << action;
    }
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(names(), std::vector<std::string>{"Alpha 1"});
}
