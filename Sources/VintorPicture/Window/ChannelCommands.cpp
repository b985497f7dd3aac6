// The channel commands: New, Delete and rename an alpha channel, Save
// Selection into a new or an existing channel, and Load Selection from a
// channel row, a layer's transparency or its mask. Each change is one titled
// step; a refusal is a message in the status bar and changes nothing.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Window/ChannelCommands.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <algorithm>

namespace vintor {

namespace {

const char* const noSelectionToSave =
    "Select something first: Save Selection keeps the selection as an alpha channel.";
const char* const nothingToLoad = "There is nothing to load: save a selection first (Select > Save Selection).";
const char* const noChannelToDelete = "Pick an alpha channel to delete (the colour channels stay).";

// A selection object that covers nothing counts as no selection.
bool chCmdHasSelection(const Document& d) { return d.selection && !d.selection->isEmpty(); }

// 0 new, 1 add, 2 subtract, 3 intersect; a negative index counts as new.
SelectMode chCmdModeOf(int64_t operation) {
    switch (operation) {
    case 1: return SelectMode::add;
    case 2: return SelectMode::subtract;
    case 3: return SelectMode::intersect;
    default: return SelectMode::new_;
    }
}

// Inverted when asked; an inversion that covers nothing is no selection.
SelectionPtr chCmdInverted(const SelectionPtr& s, bool invert, const Document& d) {
    if (!invert) return s;
    // s can be null here, as both callers pass on the null that an empty source gives.
    return Select::nullIfEmpty(Select::invert(s, d.width(), d.height()));
}

} // namespace

namespace ChannelMenu {

std::string freeChannelName(const Document& d) {
    // With "Alpha 1" and "Alpha 3" present this returns "Alpha 2". The loop ends after at most one
    // try more than there are channels.
    for (int64_t n = 1;; ++n) {
        const std::string name = "Alpha " + std::to_string(n);
        const bool taken = std::any_of(d.channels.begin(), d.channels.end(),
                                       [&](const AlphaChannelPtr& c) { return c->name == name; });
        if (!taken) return name;
    }
}

void newChannel(PictureWindowController& win) {
    win.finishTool();
    // Asked before anything changes, so a refusal leaves the document without a half-made step.
    if (!LayerTree::roomFor(win, "New Channel", VintorFile::Added{.channels = 1})) return;
    Document& d = win.doc();
    d.channels.push_back(std::make_shared<AlphaChannel>(freeChannelName(d), std::make_shared<Tiles>(0xFF000000u)));
    win.commit("New Channel");
    // Alpha channels have row ids from 10 up, so when the new one is the third its row is 10 + 3 -
    // 1 = 12.
    ChannelView::pick(win, 10 + int64_t(d.channels.size()) - 1, false);
}

void deleteChannel(PictureWindowController& win) {
    Document& d = win.doc();
    // The index is chosen before the tool is finished, so a refusal does not disturb the tool in
    // use.
    int64_t index = d.editChannel;
    if (index < 0 && !win.viewAlphas.empty()) index = *win.viewAlphas.begin();
    if (index < 0 || index >= int64_t(d.channels.size())) {
        win.toast(noChannelToDelete, false);
        return;
    }
    win.finishTool();
    // Finishing the tool may have committed a step that changed the list.
    if (index >= int64_t(d.channels.size())) return;
    d.channels.erase(d.channels.begin() + index);
    // The edited channel and the shown ones are kept as indices, and the erase moves each later
    // channel down by one. Both are therefore cleared; kept, they could point at a neighbour or
    // past the end.
    d.editChannel = -1;
    win.viewAlphas.clear();
    win.viewColours = 7;
    d.colourChannels = 7;
    win.commit("Delete Channel");
    // Comes after the sets are reset, since apply is what carries them to the canvas and the
    // Channels tab.
    ChannelView::apply(win);
}

void renameChannel(PictureWindowController& win, int64_t index, std::optional<std::string> name) {
    if (index < 0 || index >= int64_t(win.doc().channels.size())) return;
    std::optional<QString> typed;
    if (name) {
        // A name passed in goes through trimmedName, so a blank one ends at the same check as a
        // cancelled dialog.
        typed = TextDialog::trimmedName(QString::fromStdString(*name));
    } else {
        QPointer<PictureWindowController> self(&win);
        typed = TextDialog::run("Channel Name", "Name", QString::fromStdString(win.doc().channels[size_t(index)]->name),
                                win.window, VintorFile::maxNameLength);
        // The window may close while the dialog is open, and win must not be used after that.
        if (!self) return;
    }
    if (!typed) return;
    Document& d = win.doc();
    // Checked a second time because the channel list may have become shorter while the name was
    // being typed.
    if (index >= int64_t(d.channels.size())) return;
    std::string named = typed->toStdString();
    if (!LayerTree::roomFor(win, "Channel Options", VintorFile::Added{.channelName = VintorFile::nameLength(named)}))
        return;
    d.channels[size_t(index)]->name = std::move(named);
    win.commit("Channel Options");
    ChannelView::apply(win);
}

void saveSelectionToChannel(PictureWindowController& win, int64_t into, SelectMode mode,
                            std::optional<std::string> name) {
    win.finishTool();
    Document& d = win.doc();
    if (!chCmdHasSelection(d)) {
        win.toast(noSelectionToSave, false);
        return;
    }
    if (into >= 0 && into < int64_t(d.channels.size())) {
        // This refers to the very slot replaced below. That is sound because the new record, with
        // its copy of the name, is complete before the assignment takes place.
        const AlphaChannelPtr& channel = d.channels[size_t(into)];
        SelectionPtr result = d.selection;
        if (mode != SelectMode::new_) {
            const SelectionPtr old = Select::fromGray(*channel->pixels, d.width(), d.height());
            // The channel is the first operand and the selection the second, so subtract takes the
            // selection out of the channel. If nothing is left the result is null, and
            // AlphaChannel::of is given that null.
            result = Select::nullIfEmpty(Select::combine(old, d.selection, mode));
        }
        // A fresh record, so the states already in the history keep theirs.
        d.channels[size_t(into)] =
            std::make_shared<AlphaChannel>(channel->name, AlphaChannel::of(result, channel->name)->pixels);
    } else {
        // The mode plays no part for a new channel, as there is nothing to combine with. A length
        // of 0 is passed when the free name will be used.
        const int64_t named = name ? VintorFile::nameLength(*name) : 0;
        if (!LayerTree::roomFor(win, "Save Selection", VintorFile::Added{.channels = 1, .channelName = named})) return;
        d.channels.push_back(AlphaChannel::of(d.selection, name ? *name : freeChannelName(d)));
    }
    win.commit("Save Selection");
    ChannelView::apply(win);
}

SelectionPtr channelSelection(PictureWindowController& win, int64_t row) {
    const Document& d = win.doc();
    // Rows 10 to 99 stand for alpha channels 0 to 89; row 12 is the third. A row whose channel is
    // gone gives null.
    if (row >= 10 && row <= 99) {
        const int64_t n = row - 10;
        if (n >= int64_t(d.channels.size())) return nullptr;
        return Select::nullIfEmpty(Select::fromGray(*d.channels[size_t(n)]->pixels, d.width(), d.height()));
    }
    // The other rows are read from the composite of all the layers, not from the active layer.
    const std::shared_ptr<Bitmap32> picture = Compositor::render(d.layers, d.canvas());
    // Left unfilled because the loop below writes every byte of it.
    auto out = std::make_shared<Selection>(d.width(), d.height(), Selection::Unfilled{});
    const int64_t w = d.width();
    // Each call writes only its own row of the output, so the rows can run in parallel without a
    // lock.
    parallelFor(d.height(), 64, [&](int64_t y) {
        const uint32_t* src = picture->row(y);
        uint8_t* dst = out->a + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            // The colour is weighted by alpha here, so it must not have been multiplied by it
            // already. With alpha 128, black gives 127 + 0 = 127 and white gives 127 + 128 = 255.
            const int a = Px::a(p);
            // Laid over white: a clear pixel counts as white.
            const auto white = [a](int c) { return 255 - a + Px::div255(a * c); };
            const int r = white(Px::r(p)), g = white(Px::g(p)), b = white(Px::b(p));
            // Rows 0, 1 and 2 are red, green and blue; any other row gives a weighted grey. The
            // weights add up to 256, so white stays 255, and adding 128 rounds to nearest: pure
            // red gives (77 * 255 + 128) >> 8 = 77.
            const int v = row == 0 ? r : row == 1 ? g : row == 2 ? b : (77 * r + 150 * g + 29 * b + 128) >> 8;
            dst[x] = uint8_t(v);
        }
    });
    return Select::nullIfEmpty(out);
}

void loadChannel(PictureWindowController& win, int64_t row, SelectMode mode, bool invert) {
    win.finishTool();
    const Document& d = win.doc();
    const SelectionPtr loaded = chCmdInverted(channelSelection(win, row), invert, d);
    if (!loaded) {
        // Replacing with nothing, or intersecting with nothing, leaves nothing, so the selection
        // is cleared. Adding or subtracting nothing changes nothing, so no step is made.
        if (mode == SelectMode::new_ || mode == SelectMode::intersect) win.setSelection(nullptr, "Load Selection");
        return;
    }
    win.setSelection(Select::combine(d.selection, loaded, mode), "Load Selection");
}

void saveSelectionDialog(PictureWindowController& win) {
    win.finishTool();
    const Document& d = win.doc();
    if (!chCmdHasSelection(d)) {
        win.toast(noSelectionToSave, false);
        return;
    }
    std::vector<std::string> names;
    for (const AlphaChannelPtr& channel : d.channels) names.push_back(channel->name);
    QPointer<PictureWindowController> self(&win);
    SaveSelectionDialog::run(
        names, freeChannelName(d),
        [self](std::optional<SaveSelectionAnswer> answer) {
            if (!self || !answer) return;
            // The document may have changed while the dialog was open. saveSelectionToChannel
            // looks at the selection and the index again, and an index past the end makes a new
            // channel.
            saveSelectionToChannel(*self, answer->into, chCmdModeOf(answer->operation), answer->name);
        },
        win.window);
}

void loadSelectionDialog(PictureWindowController& win) {
    win.finishTool();
    const Document& d = win.doc();
    // A name for the dialog's list and the means to read that source. The position in the list is
    // what the answer refers to, so names must be built in the same order.
    struct Source {
        std::string name;
        std::function<SelectionPtr()> selection;
    };
    std::vector<Source> sources;
    const int64_t w = d.width(), h = d.height();
    QPointer<PictureWindowController> self(&win);
    for (size_t i = 0; i < d.channels.size(); ++i) {
        // A channel is read when OK is pressed.
        sources.push_back({d.channels[i]->name, [self, i] {
                               // The index is captured, not the channel, so this reads whichever
                               // channel has that place when OK is pressed, or gives null if there
                               // is none.
                               return self ? channelSelection(*self, 10 + int64_t(i)) : SelectionPtr();
                           }});
    }
    // The layer and its mask as they are now.
    if (const auto raster = as<RasterLayer>(d.active)) {
        // Holding the tiles keeps them alive even if the layer is deleted while the dialog is
        // open.
        const std::shared_ptr<Tiles> pixels = raster->pixels;
        sources.push_back({raster->name + " Transparency", [pixels, w, h] {
                               return pixels ? Select::fromAlpha(*pixels, w, h) : SelectionPtr();
                           }});
    }
    if (d.active && d.active->mask) {
        const std::shared_ptr<Tiles> mask = d.active->mask;
        sources.push_back({d.active->name + " Mask", [mask, w, h] { return Select::fromGray(*mask, w, h); }});
    }
    if (sources.empty()) {
        win.toast(nothingToLoad, false);
        return;
    }
    std::vector<std::string> names;
    for (const Source& source : sources) names.push_back(source.name);
    LoadSelectionDialog::run(
        names, chCmdHasSelection(d),
        [self, sources](std::optional<LoadSelectionAnswer> answer) {
            if (!self || !answer) return;
            // With three sources, an answer of -1 becomes 0 and an answer of 5 becomes 2. The list
            // cannot be empty here, so the upper bound is at least 0.
            const size_t at = size_t(std::clamp<int64_t>(answer->source, 0, int64_t(sources.size()) - 1));
            const Document& now = self->doc();
            const SelectionPtr loaded =
                chCmdInverted(Select::nullIfEmpty(sources[at].selection()), answer->invert, now);
            // With nothing selected at this moment the load is a plain new selection, whatever
            // operation was chosen.
            const SelectMode mode = chCmdHasSelection(now) ? chCmdModeOf(answer->operation) : SelectMode::new_;
            if (loaded)
                self->setSelection(Select::combine(now.selection, loaded, mode), "Load Selection");
            else if (mode == SelectMode::new_ || mode == SelectMode::intersect)
                self->setSelection(nullptr, "Load Selection");
        },
        win.window);
}

} // namespace ChannelMenu

void addChannelCommands(CommandRegistry& r) {
    using namespace ChannelMenu;
    // Has no enabled test, so it can be run without a selection; the command then answers with its
    // own message.
    r.add({.id = Cmd::saveSelectionDialog, .run = [](const CommandCall& c) { saveSelectionDialog(Commands::controller(c)); }});
    // Something to load from: an alpha channel, the active layer's transparency or its mask.
    r.add({.id = Cmd::loadSelectionDialog,
           .enabled =
               [](const CommandCall& c) {
                   const Document& d = c.doc();
                   return !d.channels.empty() || CommandNeeds::met(Need::raster, d) || CommandNeeds::met(Need::mask, d);
               },
           .run = [](const CommandCall& c) { loadSelectionDialog(Commands::controller(c)); }});
}

} // namespace vintor
