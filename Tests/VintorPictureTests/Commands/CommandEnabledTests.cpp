// Whether an item is enabled matches whether its command can run: on a fresh
// picture, an empty one and one with each kind of layer active, every command
// whose item is enabled runs (its dialogs and file panels cancelled) without a
// beep, a refusal in the status bar or a "could not" alert, and without a crash.

#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QApplication>
#include <QDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

constexpr int64_t enW = 48;
constexpr int64_t enH = 32;

// Commands this test does not run, each with why.
const std::map<std::string, std::string, std::less<>> enNotRun = {
    {"terminate:", "quits the test program"},
    {"visitWebsite:", "opens the web browser"},
    {"checkForUpdates:", "asks the maker's server; the release module's tests drive it"},
};

// What commands that stay enabled say instead of greying out, each checked
// by the command's own tests: what they lack is not cheap to see from the
// menu (a search's finding, transparent edges) or they teach what to do first.
const std::multimap<std::string, std::string, std::less<>> enSaysWhy = {
    {"clearPixels:", "Select an area to clear (Delete clears only what is selected)."},
    {"refineEdge:", "Select something first, then refine its edge."},
    {"copy:", "Choose a layer with pixels to copy from."},
    {"copy:", "There is nothing on this layer to copy."},
    {"cut:", "Choose a layer to cut from."},
    {"cut:", "Choose a layer with pixels to cut from."},
    {"cut:", "There is nothing on this layer to copy."},
    {"cut:", "This is an artboard. Choose a layer inside the artboard to work on."},
    // Cut on a layer it cannot cut into copies and says so.
    {"cut:", "Copied. A text layer is not cut into: to cut from it, turn it into pixels first (Layer > Rasterize)."},
    {"cut:", "Copied. A shape layer is not cut into: to cut from it, turn it into pixels first (Layer > Rasterize)."},
    {"cut:", "Copied. A smart object is not cut into: to cut from it, turn it into pixels first (Layer > Rasterize)."},
    {"removeBackground:", "Choose a layer with pixels to take the background off."},
    {"removeBackground:", "No clear subject stands out on this layer."},
    {"contentAwareFill:", "Select what should disappear first, then Content-Aware Fill."},
    {"cropToSelection:", "Select an area to crop to."},
    {"saveSelectionDialog:", "Select something first: Save Selection keeps the selection as an alpha channel."},
    {"trim:", "There are no transparent edges to trim."},
    // The transform modes also switch a transform under way.
    {"transformDistort:", "There is nothing on this layer to transform."},
    {"transformPerspective:", "There is nothing on this layer to transform."},
    {"transformWarp:", "There is nothing on this layer to transform."},
    {"runAdjustmentMenu:", "There is nothing here to adjust."},
    {"cameraRawFilter:", "There is nothing here to filter."},
    {"contentAwareScaleMenu:", "Choose a layer to scale."},
    {"contentAwareScaleMenu:", "There is nothing on this layer to scale."},
    {"selectSubject:", "No clear subject stands out in this picture. Try Quick Selection instead."},
    {"selectSky:", "No sky was found along the top of this picture."},
    // The pictures hold at most one layer of pixels.
    {"autoAlignDialog:", "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to line them up."},
    {"autoBlendDialog:", "Pick two or more layers of pixels in the Layers panel (Ctrl-click) to blend them."},
};

// Whether the command said this instead of greying out, as its tests expect.
bool enExplains(const std::string& action, const std::string& said) {
    const auto [from, to] = enSaysWhy.equal_range(action);
    for (auto it = from; it != to; ++it)
        if (it->second == said) return true;
    return false;
}

std::shared_ptr<RasterLayer> enPainted(const char* name, RectI area, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->fill(area, colour);
    return layer;
}

// A white background with the layer made by top above it, active.
std::shared_ptr<Document> enOverBackground(const LayerPtr& top) {
    auto picture = whitePicture(enW, enH);
    if (top) picture->add(top);
    picture->history().reset("Open");
    return picture;
}

struct EnPicture {
    const char* name;
    // The kind of the active layer once arranged; none for no active layer.
    std::optional<LayerKind> active;
    std::function<std::shared_ptr<Document>()> make;
    // Run in the open window before the commands, for layers made by a command.
    std::function<void(PictureWindowController&)> arrange{};
};

void PrintTo(const EnPicture& picture, std::ostream* out) { *out << picture.name; }

std::vector<EnPicture> enPictures() {
    return {
        {"fresh", LayerKind::raster, [] { return whitePicture(enW, enH); }},
        {"no layers", std::nullopt,
         [] {
             auto picture = std::make_shared<Document>(enW, enH);
             picture->history().reset("Open");
             return picture;
         }},
        {"transparent", LayerKind::raster,
         [] {
             auto picture = std::make_shared<Document>(enW, enH);
             picture->add(std::make_shared<RasterLayer>());
             picture->history().reset("Open");
             return picture;
         }},
        {"pixel, selected", LayerKind::raster,
         [] {
             auto picture = enOverBackground(enPainted("Paint", RectI(4, 4, 20, 12), 0xFF3366CCu));
             picture->selection = Select::rect(enW, enH, RectI(6, 6, 10, 8));
             return picture;
         }},
        // A masked, styled layer linked to the background and picked with it, under a guide.
        {"masked, linked, styled", LayerKind::raster,
         [] {
             auto layer = enPainted("Paint", RectI(4, 4, 20, 12), 0xFF3366CCu);
             layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             layer->effects = std::make_shared<LayerEffects>();
             auto picture = enOverBackground(layer);
             picture->layers[0]->link = 1;
             layer->link = 1;
             picture->picked.insert(picture->layers[0]->id);
             picture->guides.push_back(Guide{true, 12});
             return picture;
         }},
        {"text", LayerKind::text,
         [] {
             auto text = std::make_shared<TextLayer>();
             text->name = "Hello";
             text->text->text = "Hello";
             text->text->size = 12;
             Vector::render(*text);
             return enOverBackground(text);
         }},
        {"shape", LayerKind::shape,
         [] {
             auto shape = std::make_shared<ShapeLayer>();
             shape->name = "Shape";
             shape->shape->x = 4;
             shape->shape->y = 4;
             shape->shape->w = 20;
             shape->shape->h = 12;
             Vector::render(*shape);
             return enOverBackground(shape);
         }},
        {"smart object", LayerKind::smartObject,
         [] { return enOverBackground(enPainted("Paint", RectI(4, 4, 20, 12), 0xFF3366CCu)); },
         [](PictureWindowController& c) { Commands::run(Cmd::convertToSmartObject, c); }},
        {"adjustment", LayerKind::adjustment,
         [] { return enOverBackground(std::make_shared<AdjustmentLayer>()); }},
        // A layer of a kind a file held that is kept only to be written back.
        {"kept", LayerKind::kept, [] { return enOverBackground(std::make_shared<KeptLayer>()); }},
        {"group", LayerKind::group,
         [] {
             auto group = std::make_shared<GroupLayer>();
             group->name = "Group";
             group->children = {enPainted("Inside", RectI(8, 8, 12, 12), 0xFF22AA44u)};
             return enOverBackground(group);
         }},
        {"artboard", LayerKind::group,
         [] {
             auto board = std::make_shared<GroupLayer>();
             board->name = "Artboard 1";
             board->frame = std::make_shared<FrameSpec>();
             board->frame->w = double(enW);
             board->frame->h = double(enH);
             board->frame->artboard = true;
             board->children = {enPainted("Inside", RectI(8, 8, 12, 12), 0xFF22AA44u)};
             return enOverBackground(board);
         }},
    };
}

// One item of every command the menus carry, as the menus carry it (the
// first Align item, the first adjustment and filter), and every other record
// as its button or playback sends it.
std::vector<CommandInfo> enCommandItems() {
    std::vector<CommandInfo> items;
    std::set<std::string> seen;
    std::function<void(const std::vector<MenuEntry>&)> gather = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            if (e.omitOnLinux) continue;
            if (e.kind == MenuEntry::Kind::submenu) gather(e.children);
            else if (e.kind == MenuEntry::Kind::item && !e.action.empty() && seen.insert(e.action).second)
                items.push_back(CommandInfo{e.action, e.tag.value_or(0), e.represented.value_or("")});
        }
    };
    gather(DesktopMenus::arrange(MenuSpec::menuBar()));
    // The items of submenus filled at run time (Workspace, Place from Library).
    for (const auto& [action, command] : Commands::registry().all())
        if (CommandDefs::of(command.id).inMenu && seen.insert(action).second)
            items.push_back(CommandInfo{action, 0, {}});
    return items;
}

// What the status bar says, as it says it.
std::vector<std::string>* enHeard = nullptr;
QtMessageHandler enPassedOn = nullptr;

void enHear(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (enHeard && context.category && std::string(context.category) == "vintorcraft.status") {
        enHeard->push_back(text.toStdString());
        return;
    }
    if (enPassedOn) enPassedOn(type, context, text);
}

struct EnOutcome {
    int64_t beeps = 0;
    std::vector<std::string> toasts;
    std::vector<std::string> alerts;
    bool acted = false;
};

class CommandEnabled : public ::testing::TestWithParam<EnPicture> {
protected:
    void SetUp() override {
        QLoggingCategory::setFilterRules("vintorcraft.status.info=true");
        enHeard = &toasts;
        enPassedOn = qInstallMessageHandler(enHear);
        // Dialogs that wait in an event loop of their own are cancelled as they show;
        // the text of an alert is kept.
        QObject::connect(&dismiss, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal) asked = true;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) alerts.push_back(box->text().toStdString());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else if (modal) modal->close();
        });
        dismiss.start(5);
    }
    void TearDown() override {
        dismiss.stop();
        qInstallMessageHandler(enPassedOn);
        enHeard = nullptr;
        QLoggingCategory::setFilterRules("");
        closeAllPictures();
    }

    // Runs the item's command on a fresh copy of the picture; none when its item is greyed there.
    std::optional<EnOutcome> runEnabled(const EnPicture& picture, const CommandInfo& item) {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture.make()));
        QPointer<PictureWindowController> c = d->pictureController();
        if (picture.arrange) picture.arrange(*c);
        settle();
        const LayerPtr& active = c->doc().active;
        EXPECT_EQ(active ? std::optional(active->kind()) : std::nullopt, picture.active) << picture.name;
        if (!Commands::validate(c, item, nullptr)) {
            closeAllPictures();
            return std::nullopt;
        }
        std::set<QWidget*> before;
        for (QWidget* top : QApplication::topLevelWidgets()) before.insert(top);
        toasts.clear();
        alerts.clear();
        asked = false;
        const Tool* tool = c->tool;
        const auto edited = [&c] {
            const Document& now = c->doc();
            return std::make_tuple(now.editMask, now.quickMask != nullptr, now.editChannel);
        };
        const auto editedBefore = edited();
        OpenPanel::prepared.push_back({});
        SavePanel::prepared.push_back(std::nullopt);
        const int64_t beeps = UI::beepCount();
        const int64_t position = d->doc->history().position();
        const size_t steps = d->doc->history().stateList().size();
        EXPECT_TRUE(Commands::perform(c, item)) << item.action;
        settle();
        // Sheets opened with open() wait for no loop: cancel them too.
        // A tool took over (a transform), or the window now edits another plane (Paint on Mask).
        const bool toolChanged = c && (c->tool != tool || edited() != editedBefore);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<QDialog*>(top); sheet && sheet->isVisible()) {
                asked = true;
                sheet->reject();
            }
        settle();
        EXPECT_TRUE(BusySheet::waitForAll()) << item.action;
        settle();
        EnOutcome out;
        out.beeps = UI::beepCount() - beeps;
        out.toasts = toasts;
        out.alerts = alerts;
        // A dialog asked (and was cancelled), the tool or plane changed, or a step was made.
        const bool stepped = c && (c->doc().history().position() != position ||
                                   c->doc().history().stateList().size() != steps);
        out.acted = asked || toolChanged || stepped;
        OpenPanel::prepared.clear();
        SavePanel::prepared.clear();
        UIAnswers::queued.clear();
        // Windows the command opened (settings, shortcut lists) go with it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!before.count(top) && top->isVisible() && !qobject_cast<PictureWindow*>(top)) top->close();
        closeAllPictures();
        return out;
    }

    UserStoreSandbox sandbox;
    QTimer dismiss;
    std::vector<std::string> toasts;
    std::vector<std::string> alerts;
    bool asked = false;
};

bool enCouldNot(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        const std::string lower = asciiLower(text);
        if (lower.find("could not") != std::string::npos || lower.find("cannot") != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST_P(CommandEnabled, EveryEnabledItemRunsWithoutARefusal) {
    const EnPicture& picture = GetParam();
    size_t ran = 0;
    for (const CommandInfo& item : enCommandItems()) {
        if (enNotRun.count(item.action)) continue;
        const std::optional<EnOutcome> out = runEnabled(picture, item);
        if (!out) continue;
        ++ran;
        // A switch says which way it went.
        const bool isSwitch = bool(Commands::registry().find(item.action)->checked);
        EXPECT_EQ(out->beeps, 0) << picture.name << ": " << item.action << " beeped";
        EXPECT_FALSE(enCouldNot(out->alerts)) << picture.name << ": " << item.action << " alerted "
                                              << (out->alerts.empty() ? "" : out->alerts.front());
        if (!out->acted && !isSwitch) {
            for (const std::string& toast : out->toasts)
                if (!enExplains(item.action, toast))
                    ADD_FAILURE() << picture.name << ": " << item.action << " said \"" << toast
                                  << "\" and did nothing";
        }
    }
    // Zoom, the view switches and New Layer run on every picture.
    EXPECT_GT(ran, 20u) << picture.name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CommandEnabled, ::testing::ValuesIn(enPictures()),
                         [](const ::testing::TestParamInfo<EnPicture>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });
