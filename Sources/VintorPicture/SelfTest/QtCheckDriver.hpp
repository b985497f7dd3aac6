#pragma once

// The check driver over this program's Qt windows: the shared check scripts
// run against it in self-check mode.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QPrinter;
class QString;

namespace vintor {

struct ActionStep;
class Adjustment;
class CanvasView;
struct CommandInfo;
class ExportSheet;
class InspectorPanel;
class Layer;
class LayersPanel;
class LiquifySheet;
class OptionsBar;
class ParamPanel;
class PictureDocument;
class PictureWindow;
class PictureWindowController;
class PrintPage;
class PropertiesPanel;
class RootView;
class RulerView;
class SettingsSheet;
class SmartFilterRow;
class StatusBar;
class StyleDialog;
class TimelinePanel;
class ToolboxView;

// What a desktop check reaches of a window besides its model: the widgets it
// shows. All null once the window has gone.
struct WindowWidgets {
    PictureWindow* window = nullptr;
    CanvasView* canvas = nullptr;
    ToolboxView* toolbox = nullptr;
    OptionsBar* optionsBar = nullptr;
    LayersPanel* layersPanel = nullptr;
    InspectorPanel* inspector = nullptr;
    PropertiesPanel* propertiesPanel = nullptr;
    StatusBar* statusBar = nullptr;
    RulerView* topRuler = nullptr;
    RulerView* leftRuler = nullptr;
    TimelinePanel* timeline = nullptr;
};

class QtCheckDriver : public CheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override;
    void close(const CheckWindow& window) override;
    void type(const CheckWindow& window, const std::string& text) override;
    void drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) override;
    void dragThrough(const CheckWindow& window, const std::vector<ToolPoint>& points, uint64_t flags) override;
    void press(const CheckWindow& window, const std::string& characters, int64_t keyCode, uint64_t flags) override;
    std::optional<std::string> validate(const CheckWindow& window, const std::string& action, int64_t tag) override;
    bool perform(const CheckWindow& window, const std::string& action, int64_t tag) override;
    bool performItem(const CheckWindow& window, CommandId command, const std::string& represented) override;
    bool answers(const CheckWindow& window, const std::string& action) override;
    void replayNumbers(std::optional<std::vector<double>> numbers) override;
    void contentAwareScale(const CheckWindow& window, int64_t width, int64_t height) override;
    void resizeImage(const CheckWindow& window, int64_t width, int64_t height, Resampling quality) override;
    void setCanvasSize(const CheckWindow& window, const RectI& canvas) override;
    void defineCustomShape(const CheckWindow& window, const std::string& name) override;
    bool selectTool(const CheckWindow& window, ToolId tool) override;
    std::vector<std::string> optionsBarWords(const CheckWindow& window) override;
    std::optional<CardTabs> tabs(const CheckWindow& window) override;
    void showTabs(const CheckWindow& window, CardTabs tabs) override;
    void showInspectorTab(const CheckWindow& window, int64_t tab) override;
    void selectLayersSegment(const CheckWindow& window, int64_t segment) override;
    std::optional<int64_t> layersTabKind(const CheckWindow& window) override;
    void markForLayout(const CheckWindow& window) override;
    bool isFront(const CheckWindow& window) override;
    void exportLayers(const CheckWindow& window, const LayerExportChoice& choice) override;
    bool busy(const CheckWindow& window) override;
    std::optional<LayersDialogWords> layersDialog(const CheckWindow& window) override;
    std::shared_ptr<GroupLayer> newArtboard(const CheckWindow& window, const std::string& name, int64_t width,
                                            int64_t height, uint32_t background) override;
    void exportArtboards(const CheckWindow& window, const std::filesystem::path& folder) override;
    void spinUntil(double seconds, const std::function<bool()>& until) override;
    PictureWindowModel* model(const CheckWindow& window) override;
    bool sheetShown(const CheckWindow& window) override;
    void sheetOK(const CheckWindow& window) override;
    void sheetCancel(const CheckWindow& window) override;
    bool waitForSheet(const CheckWindow& window, bool shown, double seconds) override;
    bool previewShown(const CheckWindow& window) override;
    void runFilter(const CheckWindow& window, const FilterKindPtr& kind, bool again) override;
    std::shared_ptr<Adjustment> sheetAdjustment(const CheckWindow& window) override;
    void firstSnapshot(const CheckWindow& window) override;
    void newSnapshot(const CheckWindow& window, bool ask, const std::optional<std::string>& name) override;
    CheckWindow newDocumentFromState(const CheckWindow& window) override;
    void clickHistoryRow(const CheckWindow& window, int64_t row) override;
    bool confirm(const std::string& title) override;
    int64_t choose(const std::string& title, const std::vector<std::string>& buttons) override;
    void tell(const std::string& title, const std::function<void()>& then) override;
    std::optional<ViewState> viewState(const CheckWindow& window) override;
    std::shared_ptr<Bitmap32> gridSheet(const CheckWindow& window) override;
    void addGuide(const CheckWindow& window, bool vertical, double at) override;
    void startGuide(const CheckWindow& window, bool vertical) override;
    bool pickUpGuide(const CheckWindow& window, ViewPoint at) override;
    void moveGuide(const CheckWindow& window, ViewPoint at) override;
    void endGuide(const CheckWindow& window, ViewPoint at) override;
    std::optional<Guide> guidePreview(const CheckWindow& window) override;
    int64_t movingGuide(const CheckWindow& window) override;

    // The widgets of a window; all null once it has gone.
    static WindowWidgets widgets(const CheckWindow& window);
    // The picture document a window shows; null once it has gone.
    static PictureDocument* document(const CheckWindow& window);
    // The window of a picture document; expired for none.
    static CheckWindow windowOf(const PictureDocument* document);
    // The front picture window; expired for none.
    static CheckWindow frontWindow();

    // The window controller behind a handle; null once the window has gone.
    static PictureWindowController* controller(const CheckWindow& window);
    // The handle of a window controller.
    static CheckWindow handle(PictureWindowController& controller);

    // Undo and Redo of the window, as its history steps them; nothing without a window.
    static void undoStep(const CheckWindow& window);
    static void redoStep(const CheckWindow& window);
    // The window's open adjustment sheet and Layer Style dialog; null when none is open.
    static SettingsSheet* activeSheet(const CheckWindow& window);
    static StyleDialog* styleDialog(const CheckWindow& window);
    // The hooks a warp sheet sets on its window while it is up (see the window
    // controller); null without a window, an empty function without a sheet.
    using WarpPin = std::function<void(std::pair<double, double>, std::pair<double, double>)>;
    using WarpPlane = std::function<void(int, const std::optional<std::vector<std::pair<double, double>>>&)>;
    using WarpLevel = std::function<std::vector<std::pair<double, double>>(int)>;
    static WarpPin* puppetPin(const CheckWindow& window);
    static WarpPlane* perspectiveSet(const CheckWindow& window);
    static WarpLevel* perspectiveAuto(const CheckWindow& window);
    // What desktop checks reach of a window beyond its model, each as the
    // controller does it; nothing (null, none, false) once the window has gone.
    // A command as its menu item runs it, unvalidated.
    static void run(const CheckWindow& window, CommandId command, int64_t tag = 0);
    // Validates the window's command, then runs it (Commands::perform); false
    // when it did not run or there is no window.
    static bool performCommand(CommandId id, const CheckWindow& window, int64_t tag = 0);
    // A menu item's command validated against the window as its menu does (the
    // item retitled and checked), then run; false when it did not run.
    static bool performMenuItem(const CheckWindow& window, QAction* item);
    // The History panel's jump to the step at the index.
    static void goToHistory(const CheckWindow& window, int64_t index);
    // Layer > Layer Style opened on the page (none: the first one chosen).
    static void openLayerStyle(const CheckWindow& window, std::optional<int64_t> page);
    // File > Place Embedded of a file into the window, as the command runs
    // it; false without a window.
    static bool placeEmbedded(const CheckWindow& window, const std::filesystem::path& file);
    // Edits the layer's smart filter at the index as its row's double-click does.
    static void editSmartFilter(const CheckWindow& window, const std::shared_ptr<Layer>& layer, int64_t index);
    // A Channels tab row's channel picked (with add, as with Shift, added to
    // or taken from the colours picked), and a row's eye opened or closed.
    static void pickChannel(const CheckWindow& window, int64_t row, bool add);
    static void toggleChannelEye(const CheckWindow& window, int64_t row);
    // The window's views laid out again now.
    static void layOut(const CheckWindow& window);
    // The Layers panel's Opacity set, over the picked layers too; final ends
    // the step.
    static void setLayerOpacity(const CheckWindow& window, double value, bool final);
    // A PDF or SVG file placed as a smart object, as Place Embedded does with one.
    static void placeVector(const CheckWindow& window, const std::filesystem::path& file);
    // File > Place from Library of the overlay of that name.
    static void placeOverlay(const CheckWindow& window, const std::string& name);
    // The picture flattened and written at once as the type, without a dialog;
    // what goes wrong is thrown. Nothing without a window.
    static void exportFile(const CheckWindow& window, const std::filesystem::path& to, const std::string& type,
                           int64_t quality);
    // A command validated for the window, then run; false when it did not run.
    static bool performCommand(const CheckWindow& window, const CommandInfo& command);
    // The adjustment the open adjustment sheet edits.
    static std::shared_ptr<Adjustment> activeAdjustment(const CheckWindow& window);
    // The parameter panel of the newest filter sheet.
    static ParamPanel* activeFilterPanel(const CheckWindow& window);
    static LiquifySheet* liquifySheet(const CheckWindow& window);
    static ExportSheet* exportSheet(const CheckWindow& window);
    // Lets go of the window's Export As sheet, as once it has closed.
    static void forgetExportSheet(const CheckWindow& window);
    // Where Export As writes instead of asking; none asks again.
    static void exportTo(const CheckWindow& window, const std::optional<std::filesystem::path>& file);
    static RootView* root(const CheckWindow& window);
    static void refreshProperties(const CheckWindow& window);
    static void updateInfo(const CheckWindow& window);
    // The window's menu commands that take an argument. A filter of no kind does nothing.
    static void applyFilter(const CheckWindow& window, const FilterKindPtr& kind, bool again);
    static void clearLayerStyle(const CheckWindow& window);
    static void canvasChanged(const CheckWindow& window, const std::string& title);
    static std::optional<std::pair<std::shared_ptr<Bitmap32>, RectI>> copyPixels(const CheckWindow& window,
                                                                                  bool merged);
    static void selectSubject(const CheckWindow& window);
    static void removeBackground(const CheckWindow& window);
    static void exportPicture(const CheckWindow& window);
    static std::unique_ptr<PrintPage> printPage(const CheckWindow& window, const QPrinter& printer);
    // The Layers panel's edits of a layer.
    static void setLayerBlend(const CheckWindow& window, BlendMode mode);
    static void setLayerVisible(const CheckWindow& window, const LayerPtr& layer, bool visible);
    static void renameLayer(const CheckWindow& window, const LayerPtr& layer, const std::string& name);
    static bool moveLayer(const CheckWindow& window, const LayerPtr& layer, bool above, const LayerPtr& target);
    // Space pressed (down) or let go on the window's canvas, as the key would;
    // whether the canvas holds Space afterwards (false once the window has gone).
    static bool holdSpace(const CheckWindow& window, bool down);
    // The frame commands the model's Timeline host does not offer, as the
    // window runs them: Play (Stop while playing), one playback step, and
    // Tween with its answers given; 0 frames once the window has gone.
    static void playAnimation(const CheckWindow& window);
    static void playStep(const CheckWindow& window);
    static int64_t tweenFrames(const CheckWindow& window, Animation::TweenWith with, int64_t count, bool position,
                               bool opacity);
    // Frame > Tween as its menu item asks, through its dialog.
    static void tweenDialog(const CheckWindow& window);
    // Save for Web with the choice in place of its dialog, and as its menu
    // item runs it, asking in the dialog.
    static void saveOptimized(const CheckWindow& window, const SaveForWebChoice& choice);
    static void saveForWebAsked(const CheckWindow& window);
    // Photomerge of the pictures over the window (none: standing on their
    // own), done given the panorama or null, as the command runs it.
    static void runPhotomerge(const CheckWindow& window, std::vector<Photomerge::Picture> pictures,
                              Align::Projection projection, bool blend, bool fill, double dpi,
                              std::function<void(PictureDocument*)> done);
    // Auto-Align and Auto-Blend Layers on the window's chosen layers, as their
    // dialogs' OK runs them; nothing once the window has gone.
    static void autoAlignLayers(const CheckWindow& window, Align::Projection projection);
    static void autoBlendLayers(const CheckWindow& window, bool stack, bool seamless, bool fillTransparent);

    // For the audit check of Import PDF's page limit: runs ask as the program
    // runs outside the self-check mode, so a question it puts is shown and
    // waits for the check's own hand (a timer) instead of counting as left
    // unanswered. The self-check mode is back when it returns or throws.
    static void askInPerson(const std::function<void()>& ask);

    // For the checks that play recorded steps on a window (Smart Filters, menu
    // steps with "/" in their titles): one step played as an action plays it;
    // the sentence a person reads when it stopped, none when it played or
    // there is no window.
    static std::optional<std::string> playActionStep(const CheckWindow& window,
                                                     const std::shared_ptr<ActionStep>& step);
    // A smart filter of the kind with these values added to the layer at once,
    // as a played step adds it; false when it was not (or there is no window).
    static bool applySmartFilter(const CheckWindow& window, const FilterKindPtr& kind,
                                 const std::vector<double>& values, const std::shared_ptr<SmartObjectLayer>& layer);
    // The texts of a view's labels and fields, its own before its children's,
    // depth first; none for none.
    static std::vector<std::string> viewTexts(const QObject* view);
    // A click on the first button among the view's direct children (a Smart
    // Filters row's eye); false when it has none.
    static bool clickFirstButton(QObject* view);
    // Runs the first entry of that title in a Smart Filters row's menu, as
    // choosing it does; false when the row has none.
    static bool runRowMenuItem(SmartFilterRow* row, const std::string& title);

    // For the Actions and smart-object checks.
    CheckWindow playAction(const CheckWindow& window, const PictureActionPtr& action, int64_t from,
                           bool strict) override;
    CheckWindow playOneStep(const CheckWindow& window, const ActionStepPtr& step) override;
    // One step played on the window, its error thrown; the window it ended on.
    static CheckWindow stepPlayed(const CheckWindow& window, const ActionStepPtr& step);
    std::vector<std::string> actionsPanelButtons() override;
    bool placeFile(const CheckWindow& window, const std::filesystem::path& file) override;
    bool placeBytes(const CheckWindow& window, const std::vector<uint8_t>& data, const std::string& name) override;
    void undo(const CheckWindow& window) override;
    void redo(const CheckWindow& window) override;
    void settle() override;
    std::shared_ptr<Document> readPicture(const std::filesystem::path& file, std::vector<std::string>& warnings) override;
    std::optional<std::vector<Document::WalkEntry>> filteredLayerRows(const CheckWindow& window,
                                                                     const LayersFilter& filter) override;
    void playFrames(const CheckWindow& window) override;
    void playNextFrame(const CheckWindow& window) override;
    int64_t tween(const CheckWindow& window, Animation::TweenWith with, int64_t count, bool position,
                  bool opacity) override;
    bool framesPlaying(const CheckWindow& window) override;
    std::shared_ptr<Document> playedPicture(const CheckWindow& window) override;
    void saveForWeb(const CheckWindow& window, const SaveForWebChoice& choice) override;
    SaveForWebWords saveForWebWords(const CheckWindow& window) override;
    CheckWindow photomerge(const PhotomergeChoice& choice) override;
    std::optional<CheckWindow> photomergePictures(const CheckWindow& window, std::vector<Photomerge::Picture> pictures,
                                                  Align::Projection projection, bool blend, bool fill,
                                                  double dpi) override;
    CheckWindow lastPanorama() override;
    void autoAlign(const CheckWindow& window, Align::Projection projection) override;
    void autoBlend(const CheckWindow& window, bool stack, bool seamless, bool fillTransparent) override;
    PhotomergeDialogWords photomergeDialogWords() override;
    std::vector<CheckWindow> openPdfPages(const std::filesystem::path& file, const std::vector<int>& pages,
                                          double ppi) override;
    CheckWindow showOpened(std::shared_ptr<Document> picture) override;
    void placeVectorFile(const CheckWindow& window, const std::filesystem::path& file) override;
    bool waitForBusySheets(double seconds) override;
};

namespace SelfTest {

// A menu action's key equivalent in the menu table's words, as MenuSpec's
// keyText gives it for the command's key and modifiers ("Ctrl+Shift+N");
// empty when the action has no key.
std::string keyTextOf(const QAction* item);
// The first item of that title (as the user reads it) in a menu; null when
// missing. A path from a window's menu bar is SelfTest::menuItem(window, titles).
QAction* menuItem(QMenu* menu, const QString& title);

} // namespace SelfTest

} // namespace vintor
