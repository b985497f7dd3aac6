// The third audit's later minors on the window audit164 opened: the RGB
// thumbnail with one colour shown alone (89), the screen cache with an alpha
// channel shown (90), Quick Mask with an alpha channel picked (91), Blending
// Options changing only the blend mode (94), a number key and the Mixer
// Brush (106), the pattern list decoded once (113) and Cancel in the custom
// crop ratio dialog (117). Closes the window at the end.

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Panels/ChannelsTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/Audit164Check.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTabBar>

#include <bit>

namespace vintor::SelfTest {

namespace {

// A pop-up's choice as a user makes it: the item shown, then its action.
void laterChoose(QComboBox* popup, int index) {
    // An index of -1, which findData gives when it finds nothing, is ignored here, so callers can
    // pass its result straight on.
    if (!popup || index < 0 || index >= popup->count()) return;
    popup->setCurrentIndex(index);
    // setCurrentIndex alone does not send activated, which QComboBox keeps for a user's own
    // choice.
    Q_EMIT popup->activated(index);
}

// The middle pixel of the composite row's thumbnail in the Channels tab; 0
// when any part is missing.
uint32_t laterThumbMiddle(const WindowWidgets& c) {
    if (!c.layersPanel || !c.layersPanel->channelsView) return 0;
    for (ChannelRowView* row : c.layersPanel->channelsView->rowViews()) {
        if (!row || row->row != 100) continue;
        for (QLabel* label : viewsOf<QLabel>(row)) {
            const QPixmap shown = label->pixmap();
            // A label that shows only text has a null pixmap, so the search goes on to the one
            // with the thumbnail.
            if (shown.isNull()) continue;
            // In this format a pixel reads as 0xAARRGGBB, the order that laterRed and laterGreen
            // take apart.
            const QImage image = shown.toImage().convertToFormat(QImage::Format_ARGB32);
            if (image.width() <= 0) return 0;
            return image.pixel(image.width() / 2, image.height() / 2);
        }
        return 0;
    }
    return 0;
}

// Brings the canvas's screen cache up to date by calling it directly.
void laterFlush(const WindowWidgets& c) {
    // Without a canvas or its display there is nothing to bring up to date, and callers find that
    // out from their own tests.
    Display* display = c.canvas ? c.canvas->display.get() : nullptr;
    if (!display) return;
    const int64_t level = display->level(c.canvas->viewState().zoom);
    // The work is done in the condition, each call going on where the last stopped. The limit of
    // 21 rounds keeps a display that never settles from holding up the run.
    for (int i = 0; i < 21 && display->update(RectI::empty(), level, 1000000); ++i) {
    }
}

// For 0xFFE02020 the red is 0xE0, or 224, and the green 0x20, or 32.
int64_t laterRed(uint32_t pixel) { return int64_t((pixel >> 16) & 0xFFu); }
int64_t laterGreen(uint32_t pixel) { return int64_t((pixel >> 8) & 0xFFu); }

// Changes only the active layer's blend mode through Blending Options and OK.
void laterBlendOnly(const CheckWindow& window, BlendMode mode) {
    QtCheckDriver::openLayerStyle(window, StyleSession::blendingPage);
    // A guarded pointer, because OK may delete the dialog; it then turns null and the wait below
    // ends.
    QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(window);
    if (!dialog) return;
    const std::vector<QComboBox*> popups = viewsOf<QComboBox>(dialog->settings);
    // Each item's data is its tag, the mode's raw value.
    if (!popups.empty()) laterChoose(popups.front(), popups.front()->findData(rawValue(mode)));
    // Tested again because choosing the blend mode runs the dialog's handlers first.
    if (dialog) dialog->ok();
    wait(5, [&dialog] { return !dialog || !dialog->isVisible(); });
}

// Joins the built-in, library and user patterns in a fixed order, so two results can be compared
// entry by entry.
std::vector<PatternLibrary::Pattern> laterPatterns() {
    std::vector<PatternLibrary::Pattern> list(Fills::builtIn().begin(), Fills::builtIn().end());
    for (const auto& p : PatternLibrary::library()) list.push_back(p);
    for (const auto& p : PatternLibrary::user()) list.push_back(p);
    return list;
}

// A user pattern entry as the settings keep it: its name and its PNG bytes.
JSON laterStoredPattern(const std::string& name, uint32_t colour) {
    // The size of 4 x 4 is what laterPatternList looks for to tell that the picture was really
    // decoded.
    Bitmap32 picture(4, 4);
    picture.fill(colour);
    std::vector<uint8_t> png;
    try {
        png = ImageFiles::encode(picture, std::string(FileTypes::png), 72, 90, 0xFFFFFFFFu, nullptr);
    } catch (...) {
        png.clear();
    }
    return JSON::object({{"name", JSON::string(name)},
                         {"png", JSON::object({{"$data", JSON::string(base64(png))}})}});
}

// Each step starts from the state the one before left: the red layer, then the alpha channel, then
// that channel picked when Quick Mask is switched on. Moving a step changes what the later ones
// test.
void laterChannels(const CheckWindow& window, PictureWindowModel& c) {
    const WindowWidgets w = QtCheckDriver::widgets(window);
    Document& doc = c.doc();
    const LayerPtr flat = doc.active;

    // Minor 89.
    if (auto* raster = as<RasterLayer>(flat.get())) raster->pixels->fill(RectI{0, 0, doc.width(), doc.height()}, 0xFFE02020u);
    // The layer's pixels were filled directly, so the whole picture has to be marked as changed
    // before the step is committed.
    doc.invalidateAll();
    c.commit("Red");
    if (w.layersPanel && w.layersPanel->tabs) {
        w.layersPanel->tabs->setCurrentIndex(1);
        // Called directly because QTabBar sends no change signal when the tab was the current one
        // already.
        w.layersPanel->tabChanged();
    }
    QtCheckDriver::pickChannel(window, 0, false);
    // Zero means that the thumbnail is not there yet, so any other value ends the wait.
    wait(5, [&w] { return laterThumbMiddle(w) != 0; });
    const uint32_t middle = laterThumbMiddle(w);
    // The red channel alone, shown as grey, would give 224 for green as well and fail the limit of
    // 60. The picture's own colours give 224 and 32.
    check(laterRed(middle) > 200 && laterGreen(middle) < 60,
          "minor 89: with Red alone on screen the RGB thumbnail is still the picture's colours (it was the red "
          "channel's grey) (" +
              hex8(middle) + ")");
    // Goes back to the composite row so that the next check does not start with one colour shown
    // alone.
    QtCheckDriver::pickChannel(window, 100, false);

    // Minor 90: a step that changes no pixels.
    doc.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", std::make_shared<Tiles>(0xFF000000u)));
    c.commit("New Channel");
    QtCheckDriver::toggleChannelEye(window, 10);
    // The cache must be clean before the rename. Otherwise areas left to draw from the steps above
    // would look like the rename's doing.
    laterFlush(w);
    // Fetched afresh at each use, so no pointer to the display is held across a step.
    const auto display = [&]() { return w.canvas ? w.canvas->display.get() : nullptr; };
    const bool upToDate = display() && !display()->hasDirty();
    if (flat) flat->name = "Renamed";
    c.commit("Rename Layer");
    // No display at all counts as dirty, which fails the check.
    const bool dirtyAfter = !display() || display()->hasDirty();
    check(upToDate && !dirtyAfter,
          "minor 90: with an alpha channel shown, a step that changes no pixels leaves the screen's copy alone (it "
          "composed the whole picture again) (up to date first " +
              value(upToDate) + ", dirty after " + value(dirtyAfter) + ")");

    // Minor 90: a step that changes the alpha channel on screen.
    QtCheckDriver::pickChannel(window, 10, false);
    // Picking the channel may itself leave areas to draw. They are cleared first so that only the
    // fill can account for what is marked afterwards.
    laterFlush(w);
    // Filled without marking anything as changed, unlike the red fill above: the commit has to
    // notice the channel by itself.
    if (!doc.channels.empty()) doc.channels.front()->pixels->fill(RectI{0, 0, 40, 40}, 0xFFFFFFFFu);
    c.commit("Fill Channel");
    // Read before the next flush, which would clear it.
    const bool marked = display() && display()->hasDirty();
    laterFlush(w);
    // Both start on the wrong side of their limits, black where white is wanted and the reverse,
    // so a display that is not there cannot pass.
    uint32_t corner = 0, elsewhere = 0xFFFFFFFFu;
    if (Display* d = display()) {
        const int64_t scale = d->overviewScale();
        // For a power of two, countr_zero gives its exponent, so a scale of 8 becomes level 3. A
        // scale of 0 maps to 64, the result countr_zero has for a zero of this width.
        const int64_t top = scale == 0 ? 64 : int64_t(std::countr_zero(uint64_t(scale)));
        // (10, 10) lies inside the filled 40 x 40 corner, and (150, 120) well outside it.
        corner = d->pixel(top, 10, 10).value_or(0u);
        elsewhere = d->pixel(top, 150, 120).value_or(0xFFFFFFFFu);
    }
    check(marked && laterRed(corner) > 200 && laterRed(elsewhere) < 50,
          "minor 90 (a desktop check): a step that changes the alpha channel on screen draws that part "
          "again (marked " +
              value(marked) + "; the filled corner " + hex8(corner) + ", elsewhere " + hex8(elsewhere) + ")");

    // Minor 91.
    QtCheckDriver::performCommand(Cmd::toggleQuickMask, window);
    check(doc.quickMask && doc.editChannel < 0 && c.viewColours == 7,
          "minor 91: Quick Mask with an alpha channel picked goes back to the picture (RGB) and works on the Quick "
          "Mask (channel worked on " +
              value(doc.editChannel) + ", colours shown " + value(c.viewColours) + ")");
    // Switched off again, so that the blending check works on layers and not on the mask.
    QtCheckDriver::performCommand(Cmd::toggleQuickMask, window);
    wait(5, [&doc] { return !doc.quickMask; });
}

// Changes only the blend mode on two layers, one with a switched-off style and one with none. The
// first must keep its style switched off and the second must not gain an empty one.
void laterBlending(const CheckWindow& window, PictureWindowModel& c, const LayerPtr& flat) {
    const WindowWidgets w = QtCheckDriver::widgets(window);
    Document& doc = c.doc();
    const int64_t flatId = flat ? flat->id : 0;
    if (flat) {
        // Blending Options works on the active layer, and the channel checks may have moved away
        // from it.
        c.activate(flat);
        if (w.layersPanel) w.layersPanel->reload();
        auto style = std::make_shared<LayerEffects>();
        auto shadow = std::make_shared<ShadowFx>();
        shadow->on = true;
        shadow->color = 0xFF000000u;
        shadow->opacity = 0.5;
        shadow->angle = 120;
        shadow->distance = 8;
        shadow->size = 10;
        shadow->spread = 0;
        shadow->blend = BlendMode::multiply;
        shadow->knockOut = true;
        style->dropShadow = shadow;
        // The shadow is on while the style as a whole is off. The two flags are separate, and the
        // check is that OK does not turn the second one on.
        style->enabled = false;
        flat->effects = style;
    }
    laterBlendOnly(window, BlendMode::multiply);
    // Found again by id, because after OK the document may hold another object for this layer.
    const LayerPtr found = flatId ? doc.find(flatId) : nullptr;

    // No activate call follows, so laterBlendOnly relies on add having made the new layer the
    // active one.
    auto bare = doc.add(std::make_shared<RasterLayer>());
    bare->name = "Bare";
    bare->pixels->fill(RectI{0, 0, 20, 20}, 0xFF000000u);
    if (w.layersPanel) w.layersPanel->reload();
    laterBlendOnly(window, BlendMode::screen);

    const bool kept = found && found->effects;
    const std::string on = kept ? value(found->effects->enabled) : std::string("nil");
    const int64_t blend = found ? int64_t(found->blend) : -1;
    // The order of the tests matters: kept comes first and guards every use of found after it.
    check(kept && !found->effects->enabled && found->effects->dropShadow && found->blend == BlendMode::multiply &&
              !bare->effects && bare->blend == BlendMode::screen,
          "minor 94: changing only the blend mode in Blending Options keeps a switched-off style (off), and gives a "
          "layer with none no empty style (style kept " +
              value(bool(kept)) + ", on " + on + ", blend " + value(blend) + "; the other " +
              (bare->effects ? "a style" : "none") + ")");
}

// Presses the 3 key with the Mixer Brush chosen. The digit stands for tens, so Wet must become 30
// while the brush's opacity stays at the value read before the key.
void laterMixer(const CheckWindow& window, PictureWindowModel& c) {
    const std::shared_ptr<MixerBrushTool> mixer = c.mixerBrushTool;
    if (mixer) c.selectTool(mixer.get());
    const double keptWet = mixer ? mixer->wet : 0;
    const double keptOpacity = mixer ? mixer->brush.opacity : 0;
    keyDown(window, "3", 20, 0);
    const double wet = mixer ? mixer->wet : -1, opacity = mixer ? mixer->brush.opacity : -1;
    check(mixer && wet == 30.0 && opacity == keptOpacity,
          "minor 106: a number key sets the Mixer Brush's Wet (it changed a hidden Opacity) (wet " + value(wet) +
              ", opacity " + value(opacity) + ")");
    // The tool's settings outlast the check, so Wet is put back to what it was.
    if (mixer) mixer->wet = keptWet;
    if (c.moveTool) c.selectTool(c.moveTool.get());
}

void laterPatternList() {
    const std::vector<PatternLibrary::Pattern> first = laterPatterns();
    const std::vector<PatternLibrary::Pattern> second = laterPatterns();
    bool same = first.size() == second.size();
    // The entries hold pointers, so this compares the decoded pictures by identity. Pictures
    // decoded a second time would be equal in content but fail here.
    for (size_t i = 0; same && i < first.size(); ++i) same = first[i].pattern == second[i].pattern;
    check(same, "minor 113: the pattern list is not read again while nothing changed (" +
                    value(int64_t(first.size())) + " patterns, the very same pictures " + value(same) + ")");

    const JSON a = JSON::array({laterStoredPattern("Test A", 0xFFE02020u), laterStoredPattern("Test B", 0xFF2050D0u)});
    // The entry has the same name as the first one above but another colour, so a list recognised
    // by its names alone would wrongly return the old picture.
    const JSON cList = JSON::array({laterStoredPattern("Test A", 0xFF30A050u)});
    const std::vector<PatternLibrary::Pattern> a1 = PatternLibrary::user(&a);
    const std::vector<PatternLibrary::Pattern> a2 = PatternLibrary::user(&a);
    const std::vector<PatternLibrary::Pattern> c1 = PatternLibrary::user(&cList);
    // Reads the real lists once more, so the test entries are not the last thing the library was
    // given.
    laterPatterns();
    bool again = true;
    // An empty list would leave again true without comparing anything; the check's test for two
    // entries rules that out.
    for (size_t i = 0; i < std::min(a1.size(), a2.size()); ++i) again = again && a1[i].pattern == a2[i].pattern;
    const bool redone = c1.size() == 1 && !a1.empty() && c1[0].pattern != a1[0].pattern && c1[0].pattern &&
                        c1[0].pattern->w == 4;
    check(a1.size() == 2 && again && redone,
          "minor 113 (a desktop check): the same list gives the same pictures, a changed one is read again (" +
              value(int64_t(a1.size())) + " then " + value(int64_t(c1.size())) + ")");
}

// The options bar's pop-up whose items are exactly the crop ratios. A bar
// built again hides its old controls until they are deleted: those are skipped.
QComboBox* laterRatioBox(const WindowWidgets& c) {
    for (QComboBox* popup : viewsOf<QComboBox>(c.optionsBar)) {
        // The count is compared first, so the label loop below can use the same index for the
        // items and the ratios.
        if (popup->isHidden() || popup->count() != int(CropTool::ratios.size())) continue;
        bool all = true;
        for (int i = 0; all && i < popup->count(); ++i)
            all = popup->itemText(i).toStdString() == CropTool::ratios[size_t(i)].label;
        if (all) return popup;
    }
    return nullptr;
}

// Chooses Custom… in the Shape box, turns the dialog down and looks at the box again. The index
// must be back at 0, as must the tool's ratio, or choosing the same item again would not be a
// change.
void laterCropRatio(const CheckWindow& window, PictureWindowModel& c) {
    const WindowWidgets w = QtCheckDriver::widgets(window);
    const std::shared_ptr<CropTool> crop = c.cropTool;
    if (crop) {
        c.selectTool(crop.get());
        // The tool is set before the bar is shown for it, so the new controls start from the first
        // ratio.
        crop->ratio = 0;
        crop->swap = false;
        if (w.optionsBar) w.optionsBar->show(crop.get());
    }
    // Lets the controls of the old bar go before the search, which could otherwise meet both sets.
    flushDeletions();
    // Guarded because building the bar again may delete this box while it is still held here.
    QPointer<QComboBox> box = laterRatioBox(w);
    bool asked = false;
    if (box) {
        // Custom… asks in a modal dialog, turned down once it is up.
        const DialogAnswer cancel([] { return QApplication::activeModalWidget(); },
                                  [&asked](QWidget* modal) {
                                      // Set only when a dialog really came up. A box that simply
                                      // stayed at 0 would otherwise look like a correct Cancel.
                                      asked = true;
                                      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                                      else modal->close();
                                  },
                                  6);
        // The answer above has to be in place before this, since a modal dialog can keep the call
        // from returning until it is closed.
        laterChoose(box, box->count() - 1);
    }
    // The bar is built again after the dialog; its ratio box is the one shown now.
    wait(5, [&w] { return laterRatioBox(w) != nullptr; });
    if (QComboBox* now = laterRatioBox(w)) box = now;
    const std::string shows = box && box->currentIndex() >= 0 ? box->currentText().toStdString() : "nothing";
    check(box && asked && box->currentIndex() == 0 && crop && crop->ratio == 0,
          "minor 117 (a desktop check): Cancel in the custom crop ratio dialog puts the Shape box back, so "
          "Custom… can be chosen again (asked " +
              value(asked) + ", the box shows " + shows + ")");
}

} // namespace

// Takes the active layer first, before the channel checks move the focus, and hands it to
// laterBlending. The window is closed here, so a caller must not use it afterwards.
void audit164Later(CheckDriver& driver, const CheckWindow& window) {
    PictureWindowModel* c = driver.model(window);
    if (!c) return;
    const LayerPtr flat = c->doc().active;
    laterChannels(window, *c);
    laterBlending(window, *c, flat);
    laterMixer(window, *c);
    laterPatternList();
    laterCropRatio(window, *c);

    if (c->moveTool) c->selectTool(c->moveTool.get());
    c->doc().selection = nullptr;
    driver.close(window);
}

} // namespace vintor::SelfTest
