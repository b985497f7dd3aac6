// The Channels panel on a real window, through its model and the window's
// channel side: the rows and buttons as data, Save Selection, an alpha
// channel's eye, the Ctrl+digit keys, picking rows, loading a channel as the
// selection, one colour edited alone, Channel Options' name, New and Delete.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <set>

namespace vintor::SharedChecks {

// Drives the Channels panel through seven blocks on one 400 x 300 picture in one window, each
// block gathering its findings into flags or texts and reporting them in a single check. Commands
// go through the window's ChannelPanelHost, undo and redo through the driver, and results are read
// back from the PictureWindowModel. The order of the blocks matters: the Alpha 1 channel saved in
// the second is what the later ones show, pick, load, add to, rename and delete beside. A block
// that changes that channel undoes the change before the next begins. Rows are known by number:
// 100 for the composite, 0 to 2 for the colours, 10 and up for alpha channels.
void channels(CheckDriver& driver) {
    SelfTest::section(
        "Shared code: the Channels panel's commands, rows and buttons (the same checks on every edition)");
    std::shared_ptr<Document> picture = layered(400, 300);
    const CheckWindow window = driver.show(picture);
    // Gives up this function's own reference, so from here on the picture is reached only through
    // the window's model.
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture for the channels opens");
        return;
    }

    // Every reading goes through the window's model; one gone half way reads
    // as nothing, and the checks fail without throwing.
    const auto model = [&] { return driver.model(window); };
    // Fetched anew for each call and null when the window or its host is missing, so callers test
    // it before use.
    const auto hostOf = [&]() -> ChannelPanelHost* {
        PictureWindowModel* m = model();
        return m ? m->channelHost : nullptr;
    };
    const auto rows = [&] {
        PictureWindowModel* m = model();
        return m ? m->channelRows() : std::vector<ChannelRow>{};
    };
    // A null channel still adds an empty name, which keeps the list as long as the document's
    // channels and lets its size serve as their count.
    const auto names = [&] {
        std::vector<std::string> out;
        if (PictureWindowModel* m = model())
            for (const AlphaChannelPtr& c : m->doc().channels) out.push_back(c ? c->name : std::string());
        return out;
    };
    // The low byte of the channel's pixel, 0 for black to 255 for white. A missing window, channel
    // or bitmap gives -1, which no real pixel can equal, so a lost channel is not mistaken for a
    // black one.
    const auto gray = [&](int64_t index, int64_t x, int64_t y) -> int64_t {
        PictureWindowModel* m = model();
        if (!m || index < 0 || index >= int64_t(m->doc().channels.size())) return -1;
        const AlphaChannelPtr& c = m->doc().channels[size_t(index)];
        return c && c->pixels ? int64_t(c->pixels->get(x, y) & 0xFFu) : -1;
    };
    // Gives -1 when there is no selection at all, which keeps that case apart from 0, a point the
    // selection leaves out.
    const auto selected = [&](int64_t x, int64_t y) -> int64_t {
        PictureWindowModel* m = model();
        return m && m->doc().selection ? int64_t(m->doc().selection->at(x, y)) : -1;
    };
    const auto hasSelection = [&] {
        PictureWindowModel* m = model();
        return m && m->doc().selection != nullptr;
    };
    const auto undoTitle = [&] {
        PictureWindowModel* m = model();
        return m ? m->doc().history().undoTitle() : std::string();
    };
    const auto picked = [&] {
        PictureWindowModel* m = model();
        return m ? m->pickedRow() : int64_t(-1);
    };
    // Falls back to -2 because -1 is a real answer here: it means no alpha channel is being
    // edited.
    const auto editChannel = [&] {
        PictureWindowModel* m = model();
        return m ? m->doc().editChannel : int64_t(-2);
    };
    // A mask of the colours an edit reaches: 1 for red, 2 for green, 4 for blue, 7 for all three.
    const auto colourChannels = [&] {
        PictureWindowModel* m = model();
        return m ? m->doc().colourChannels : int64_t(-1);
    };
    // The same bits for the colours on view. 0 is a real value, as when an alpha channel is shown
    // alone, so a missing window reads as -1.
    const auto viewColours = [&] {
        PictureWindowModel* m = model();
        return m ? m->viewColours : int64_t(-1);
    };
    const auto select = [&](RectI r) {
        if (PictureWindowModel* m = model())
            m->setSelection(Select::rect(m->doc().width(), m->doc().height(), r), "Rectangular Marquee");
    };
    const auto deselect = [&] {
        if (PictureWindowModel* m = model()) m->setSelection(nullptr, "Deselect");
    };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    const auto redo = [&] { driver.perform(window, Cmd::redoStep); };
    // False when there is no host as well as when the host does not take the digit.
    const auto key = [&](int64_t digit) {
        ChannelPanelHost* h = hostOf();
        return h && h->channelShortcut(digit);
    };
    // Left, top, width, height. The first spans x 20 to 80 and the second 150 to 190, so they
    // never touch; the third spans 50 to 150 and overlaps the first from 50 to 80. The sample
    // points below rely on this: (40, 30) lies only in the first, (60, 30) in the overlap, (120,
    // 30) only in the third, and (110, 30) in neither of the first two.
    const RectI a{20, 20, 60, 40}, b{150, 20, 40, 40}, c{50, 20, 100, 40};

    // Rows and buttons.
    {
        const std::vector<ChannelRow> list = rows();
        std::vector<int64_t> ids;
        std::vector<std::string> rowNames, keys;
        bool eyes = true;
        for (const ChannelRow& r : list) {
            ids.push_back(r.row);
            rowNames.push_back(r.name);
            keys.push_back(r.keys);
            eyes = eyes && r.shown;
        }
        // Starts false for an empty list, which the loop alone would let through. The loop then
        // wants the first row chosen and no other.
        bool chosen = !list.empty();
        for (size_t i = 0; i < list.size(); ++i) chosen = chosen && list[i].chosen == (i == 0);
        const bool rowsRight = ids == std::vector<int64_t>{100, 0, 1, 2} &&
                               rowNames == std::vector<std::string>{"RGB", "Red", "Green", "Blue"} &&
                               keys == std::vector<std::string>{"Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"} && eyes &&
                               chosen;
        bool thumbs = false;
        if (PictureWindowModel* m = model()) {
            const auto small = Compositor::renderSmall(m->doc().layers, 400, 300, 40);
            // Four rows are made sure of before the fixed indexes below are used, and the loop
            // proves that each thumbnail exists before it is dereferenced.
            if (small && list.size() == 4) {
                // Carries picture point (160, 125) over to the thumbnail's scale with whole-number
                // division. At 40 x 30 that gives x = 16 and y = 12, the 12.5 being cut down.
                const int64_t x = small->w * 160 / 400, y = small->h * 125 / 300;
                thumbs = true;
                for (const ChannelRow& r : list)
                    thumbs = thumbs && r.thumb && r.thumb->w == small->w && r.thumb->h == small->h;
                // The composite keeps the colour 3060C0 while each colour's row shows its own part
                // as grey: 30 for red, 60 for green, C0 for blue. The corner is white in the red
                // row because red is full there.
                thumbs = thumbs && (*list[0].thumb)(x, y) == 0xFF3060C0u && (*list[1].thumb)(x, y) == 0xFF303030u &&
                         (*list[2].thumb)(x, y) == 0xFF606060u && (*list[3].thumb)(x, y) == 0xFFC0C0C0u &&
                         (*list[1].thumb)(0, 0) == 0xFFFFFFFFu;
            }
        }
        std::vector<std::string> symbols;
        bool tips = true;
        for (const ChannelButton& button : ChannelsPanelData::buttons()) {
            symbols.push_back(button.symbol);
            tips = tips && !button.tip.empty();
        }
        const bool buttons =
            symbols == std::vector<std::string>{"rectangle.dashed", "circle.square", "plus", "trash"} && tips;
        std::vector<std::string> described;
        for (const ChannelRow& r : list)
            described.push_back(r.name + " " + r.keys + " " + (r.thumb ? std::to_string(r.thumb->w) : "0") + "x" +
                                (r.thumb ? std::to_string(r.thumb->h) : "0"));
        SelfTest::check(rowsRight && thumbs && buttons && picked() == 100,
                        "the Channels panel's rows as data: RGB, Red, Green, Blue with their shortcuts, eyes and "
                        "thumbnails (RGB picked); its buttons as data (" +
                            SelfTest::list(std::vector<bool>{rowsRight, thumbs, buttons}) + ", " +
                            SelfTest::list(described) + ")");
    }

    // Save Selection into a new channel.
    {
        select(a);
        // Index -1 asks for a new channel, and with no name given it has to come out as Alpha 1.
        if (ChannelPanelHost* h = hostOf()) h->saveSelectionToChannel(-1, SelectMode::new_, std::nullopt);
        const bool saved = names() == std::vector<std::string>{"Alpha 1"} && gray(0, 40, 30) == 255 &&
                           gray(0, 5, 5) == 0 && undoTitle() == "Save Selection";
        const std::vector<ChannelRow> list = rows();
        // The first alpha channel takes row 10 and the first free key after the colours. Saving
        // must not show or pick it, so the view stays as it was.
        const bool row = list.size() == 5 && list.back().row == 10 && list.back().name == "Alpha 1" &&
                         list.back().keys == "Ctrl+6" && !list.back().shown && !list.back().chosen;
        undo();
        const bool undone = names().empty() && rows().size() == 4;
        // The redo is needed beyond this check, since the following blocks work on the channel it
        // brings back.
        redo();
        SelfTest::check(saved && row && undone && names().size() == 1,
                        "Save Selection into a new channel: Alpha 1, white where selected, one step, undone and "
                        "redone; its row (Ctrl+6) (" +
                            SelfTest::list(std::vector<bool>{saved, row, undone}) + ")");
    }

    // The alpha channel's eye.
    {
        if (ChannelPanelHost* h = hostOf()) h->toggleChannelEye(10);
        const auto lastEye = [&] {
            const std::vector<ChannelRow> list = rows();
            return !list.empty() && list.back().shown;
        };
        PictureWindowModel* m = model();
        const bool shows = m && m->viewAlphas == std::set<int64_t>{0} && m->alphaOverlay() && !m->alphaAlone() &&
                           lastEye() && picked() == 100;
        if (ChannelPanelHost* h = hostOf()) h->toggleChannelEye(10);
        // The model is asked for again after the command, as the window may have gone in the
        // meantime.
        m = model();
        const bool hides = m && m->viewAlphas.empty() && !m->alphaOverlay() && !lastEye();
        // With no alpha channel on view, hiding the composite would leave nothing to see, so all
        // three colours have to stay shown.
        if (ChannelPanelHost* h = hostOf()) h->toggleChannelEye(100);
        const bool always = viewColours() == 7;
        SelfTest::check(shows && hides && always,
                        "an alpha channel's eye shows it over the picture (red where not selected) and hides it "
                        "again, nothing else changed; something always shows (" +
                            SelfTest::list(std::vector<bool>{shows, hides, always}) + ")");
    }

    // The Ctrl+digit keys and picking rows.
    {
        std::vector<std::string> texts;
        // The order carries meaning: 7 comes after 5 so that a key without a channel can be seen
        // to leave blue picked, and 2 comes last to return to the composite.
        for (int64_t digit : {6, 3, 4, 5, 7, 2}) {
            const bool acted = key(digit);
            // Each text holds the digit, the picked row, the edited alpha channel, the colours
            // edited and the colours shown. "6:10 0 7 0" reads as row 10 picked, alpha channel 0
            // edited and no colour on view; "no " would follow the colon if the key had not been
            // taken.
            texts.push_back(std::to_string(digit) + ":" + (acted ? "" : "no ") + std::to_string(picked()) + " " +
                            std::to_string(editChannel()) + " " + std::to_string(colourChannels()) + " " +
                            std::to_string(viewColours()));
        }
        if (ChannelPanelHost* h = hostOf()) {
            h->pickChannel(0, false);
            // Joins blue to red, so the mask becomes 1 + 4 = 5 and the green row between them
            // stays unchosen.
            h->pickChannel(2, true);
        }
        const std::vector<ChannelRow> list = rows();
        bool joined = colourChannels() == 5 && list.size() >= 4 && list[1].chosen && list[3].chosen && !list[2].chosen;
        if (ChannelPanelHost* h = hostOf()) h->pickChannel(100, false);
        joined = joined && colourChannels() == 7;
        // The entry for 7 has no "no ": the key counts as handled even though there is no second
        // alpha channel, and the four values remain those left by 5.
        const std::vector<std::string> wanted{"6:10 0 7 0",    "3:0 -1 1 1",  "4:1 -1 2 2",
                                              "5:2 -1 4 4",    "7:2 -1 4 4",  "2:100 -1 7 7"};
        SelfTest::check(joined && texts == wanted,
                        "Ctrl+6 picks the alpha channel alone (in grey), Ctrl+3 to Ctrl+5 a colour, Ctrl+7 with no "
                        "second alpha channel nothing, Ctrl+2 the composite; a press on a row picks it, with Shift a "
                        "colour joins (" +
                            SelfTest::list(texts) + ")");
    }

    // Load as the selection.
    {
        // Starting from no selection lets the undo after the first load be recognised by the
        // selection being gone again.
        deselect();
        const auto load = [&](SelectMode mode, bool invert) {
            if (ChannelPanelHost* h = hostOf()) h->loadChannel(10, mode, invert);
        };
        load(SelectMode::new_, false);
        const bool loaded = hasSelection() && selected(40, 30) == 255 && selected(5, 5) == 0 &&
                            undoTitle() == "Load Selection";
        undo();
        const bool undone = !hasSelection();
        redo();
        select(b);
        load(SelectMode::add, false);
        // Both rectangles must be selected and the gap between them left out, which tells a true
        // union from one box around the two.
        const bool added =
            hasSelection() && selected(40, 30) == 255 && selected(160, 30) == 255 && selected(110, 30) == 0;
        // Taking the channel away from a selection of the whole picture leaves a hole where the
        // channel is white.
        select({0, 0, 400, 300});
        load(SelectMode::subtract, false);
        const bool takenAway = hasSelection() && selected(40, 30) == 0 && selected(5, 5) == 255;
        select(c);
        load(SelectMode::intersect, false);
        const bool crossed =
            hasSelection() && selected(60, 30) == 255 && selected(40, 30) == 0 && selected(120, 30) == 0;
        // Inverted and loaded as new, so the previous selection must play no part: the channel's
        // white area is left out and the corner selected.
        load(SelectMode::new_, true);
        const bool inverted = hasSelection() && selected(40, 30) == 0 && selected(5, 5) == 255;
        // All six results also go into the label, so that a failure tells which way of loading
        // went wrong.
        SelfTest::check(loaded && undone && added && takenAway && crossed && inverted,
                        "a press with Ctrl loads the channel as the selection (one step, undone); with Shift added, "
                        "with Alt taken away, with both crossed; Load with Invert (" +
                            SelfTest::list(std::vector<bool>{loaded, undone, added, takenAway, crossed, inverted}) +
                            ")");
    }

    // Into the channel there is, one colour alone, names.
    {
        select(b);
        // Adds to channel 0 in place: the second rectangle turns white, the first stays white, and
        // no second channel may appear.
        if (ChannelPanelHost* h = hostOf()) h->saveSelectionToChannel(0, SelectMode::add, std::nullopt);
        const bool into = names().size() == 1 && gray(0, 160, 30) == 255 && gray(0, 40, 30) == 255 &&
                          undoTitle() == "Save Selection";
        undo();
        const bool saveUndone = gray(0, 160, 30) == 0 && gray(0, 40, 30) == 255;

        deselect();
        key(3);
        // Gives 0 when there is no active raster layer to read, which matches none of the colours
        // expected below.
        const auto squarePixel = [&](int64_t x, int64_t y) -> uint32_t {
            PictureWindowModel* m = model();
            const RasterLayer* layer = m && m->doc().active ? as<RasterLayer>(m->doc().active.get()) : nullptr;
            return layer && layer->pixels ? layer->pixels->get(x, y) : 0u;
        };
        if (PictureWindowModel* m = model()) {
            if (RasterLayer* layer = m->doc().active ? as<RasterLayer>(m->doc().active.get()) : nullptr) {
                // Black is written straight into all three colours, past any tool. With only red
                // picked, green and blue must be back as they were once the step is committed, so
                // 3060C0 ends as 0060C0. The square covers x 100 to 120 and y 80 to 100, and (150,
                // 120) outside it shows that nothing else moved.
                layer->pixels->fill({100, 80, 20, 20}, 0xFF000000u);
                m->doc().invalidateAll();
                m->commit("Fill");
            }
        }
        const bool redOnly = squarePixel(110, 90) == 0xFF0060C0u && squarePixel(150, 120) == 0xFF3060C0u;
        undo();
        const bool fillUndone = squarePixel(110, 90) == 0xFF3060C0u;
        if (ChannelPanelHost* h = hostOf()) h->pickChannel(100, false);

        // Whether a step is kept to the picked colours is decided here from its title alone, so
        // rewording a step's title can change how it is treated.
        const bool wholeSteps = PictureWindowModel::wholeStep("Image Size") &&
                                PictureWindowModel::wholeStep("Merge Down") &&
                                !PictureWindowModel::wholeStep("Brush Tool");
        bool named = false;
        if (!names().empty()) {
            // The spaces around the name must be trimmed away before it is stored.
            if (ChannelPanelHost* h = hostOf()) h->renameChannel(0, std::string("  Kept "));
            const std::vector<ChannelRow> list = rows();
            named = names() == std::vector<std::string>{"Kept"} && undoTitle() == "Channel Options" &&
                    !list.empty() && list.back().name == "Kept";
        }
        // Counted after the good rename. The undo title could not show an extra step from the
        // refused ones, as theirs would also be "Channel Options"; the number of states can.
        const int64_t steps = [&] {
            PictureWindowModel* m = model();
            return m ? int64_t(m->doc().history().stateList().size()) : int64_t(0);
        }();
        if (ChannelPanelHost* h = hostOf()) {
            // A name of nothing but spaces counts as empty, and index 3 is past the only channel,
            // 0. Neither may change a name or record a step.
            h->renameChannel(0, std::string(" "));
            h->renameChannel(3, std::string("None"));
        }
        const bool unchanged = names() == std::vector<std::string>{"Kept"} && undoTitle() == "Channel Options" &&
                               [&] {
                                   PictureWindowModel* m = model();
                                   return m && int64_t(m->doc().history().stateList().size()) == steps;
                               }();
        undo();
        const bool renameUndone = names() == std::vector<std::string>{"Alpha 1"};
        SelfTest::check(into && saveUndone && redOnly && fillUndone && wholeSteps && named && unchanged && renameUndone,
                        "Save Selection into the channel there is (Add), one step, undone; with Red alone picked a "
                        "change reaches only red (a whole-picture step not kept to it); Channel Options' name (an "
                        "empty name, or no such channel, changes nothing), undone (" +
                            SelfTest::list(std::vector<bool>{into, saveUndone, redOnly, fillUndone, wholeSteps, named,
                                                             unchanged, renameUndone}) +
                            ")");
    }

    // New and Delete.
    {
        // These point into the list that buttons() gives and are used after the loop, so that list
        // has to outlive it.
        const ChannelButton* plus = nullptr;
        const ChannelButton* trash = nullptr;
        for (const ChannelButton& button : ChannelsPanelData::buttons()) {
            if (button.symbol == "plus") plus = &button;
            if (button.symbol == "trash") trash = &button;
        }
        if (!plus || !trash) {
            SelfTest::check(false, "the Channels panel's New and Delete buttons are there as data");
            // The window is open by now, so this early way out has to close it as the normal end
            // does.
            driver.close(window);
            return;
        }
        // Runs the button's own action from the panel's data, so the wiring of the button is
        // checked along with the command behind it.
        const auto press = [&](const ChannelButton& button) {
            PictureWindowModel* m = model();
            if (m && m->channelHost) button.run(*m->channelHost, *m);
        };
        press(*plus);
        // The new channel is the second, so it is edited as index 1, sits on row 11 and starts
        // black.
        const bool made = names() == std::vector<std::string>{"Alpha 1", "Alpha 2"} && gray(1, 40, 30) == 0 &&
                          editChannel() == 1 && picked() == 11 && undoTitle() == "New Channel";
        // Three more make five alpha channels, one beyond the four that digits 6 to 9 can reach.
        for (int i = 0; i < 3; ++i)
            if (ChannelPanelHost* h = hostOf()) h->newChannel();
        std::vector<int64_t> e;
        // The index expected is the digit less 6, so the four keys give 0, 1, 2 and 3.
        for (int64_t digit : {6, 7, 8, 9}) {
            key(digit);
            e.push_back(editChannel());
        }
        std::vector<std::string> lastKeys;
        const std::vector<ChannelRow> list = rows();
        // Starts at the fifth row from the end, row 4 of nine. The size is tested first because
        // subtracting 5 from a smaller unsigned number would wrap round to a huge index.
        for (size_t i = list.size() >= 5 ? list.size() - 5 : 0; i < list.size(); ++i) lastKeys.push_back(list[i].keys);
        const bool keys = lastKeys == std::vector<std::string>{"Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9", ""};
        // Picks the second alpha channel, so the deletion has to take Alpha 2 from the middle, and
        // the others must keep their names rather than be renumbered.
        key(7);
        press(*trash);
        const bool deleted = names() == std::vector<std::string>{"Alpha 1", "Alpha 3", "Alpha 4", "Alpha 5"} &&
                             editChannel() == -1 && viewColours() == 7 && undoTitle() == "Delete Channel";
        undo();
        const size_t n = names().size();
        // Moves to the composite so that no alpha channel is picked; the deletion that follows
        // must then leave all five.
        key(2);
        if (ChannelPanelHost* h = hostOf()) h->deleteChannel();
        const size_t m = names().size();
        SelfTest::check(made && keys && deleted && n == 5 && m == 5 &&
                            e == std::vector<int64_t>{0, 1, 2, 3},
                        "New Channel (the panel's button): black, picked, one step; Ctrl+6 to Ctrl+9 the first four "
                        "alpha channels, a fifth with no shortcut; Delete (its button) takes the one picked, the "
                        "picture shown whole again, one step, undone; with none picked nothing goes (" +
                            SelfTest::list(std::vector<bool>{made, keys, deleted, n == 5, m == 5}) + ", " +
                            SelfTest::list(e) +
                            ")");
    }

    deselect();
    key(2);
    driver.close(window);
}

} // namespace vintor::SharedChecks
