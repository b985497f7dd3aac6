// The Layer Style dialog driven through its controls, and the Layer Style…,
// Blending Options… and Clear Layer Style commands of a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/GradientEditor.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Window/StyleCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The rows of the shown page, in the order they stand.
template <class T>
std::vector<T*> rowsOf(const StyleDialog& dialog) {
    // findChildren searches the whole tree below the settings area and returns widgets in
    // parent-child order, which need not match the layout. The sort below is what lets a test
    // index the result, such as popups[1] for the second pop-up from the top.
    std::vector<T*> out;
    for (T* w : dialog.settings->findChildren<T*>()) out.push_back(w);
    // Rows can have different parents, so each origin is mapped to its window before the heights
    // are compared; plain y() would compare positions measured from different origins. Two widgets
    // at the same height have no fixed order between them.
    std::sort(out.begin(), out.end(), [](T* a, T* b) { return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y(); });
    return out;
}

// Matches on the row's spec name and returns the first hit, or null when the shown page has no
// such row, so callers assert before using it. The row belongs to the page: look it up again after
// anything that switches pages.
ParamRow* sliderNamed(const StyleDialog& dialog, const std::string& name) {
    for (ParamRow* row : dialog.settings->findChildren<ParamRow*>())
        if (row->spec.name == name) return row;
    return nullptr;
}

// Sends a real press and release, so the handlers of clicked run as they do for a user. Calling
// setChecked on a box would change the tick without emitting clicked.
void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

// A dialog of its own on a raster layer, shown so clicks land, counting the
// session's change calls.
class StyleDialogTest : public ::testing::Test {
protected:
    // The QPointer is null if the test already deleted the dialog, and deleting null does nothing,
    // so both endings work.
    void TearDown() override { delete dialog.data(); }

    // Overwrites the pointer without deleting an earlier dialog, so a test that opens several must
    // delete each one first. The ASSERT returns from this helper alone: the calling test goes on
    // after a failure.
    void open(const LayerPtr& on) {
        layer = on;
        // The callback holds this fixture's address, so the dialog must not outlive the fixture;
        // TearDown sees to that.
        dialog = new StyleDialog(layer, [this] { ++changes; });
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    // A null function leaves effects null, meaning a layer with no style at all. A function that
    // is given gets a fresh LayerEffects and adds the records it wants.
    static LayerPtr layerWith(const std::function<void(LayerEffects&)>& style) {
        auto l = std::make_shared<RasterLayer>();
        if (style) {
            l->effects = std::make_shared<LayerEffects>();
            style(*l->effects);
        }
        return l;
    }
    // Blue marks the entry in the list whose page is shown and the plain text colour marks the
    // others, so these two helpers tell which page the list claims to be on.
    bool tintedBlue(const QAbstractButton* b) const { return StyleDialog::tintOf(b) == Theme::blue(); }
    bool tintedText(const QAbstractButton* b) const { return StyleDialog::tintOf(b) == Theme::text(); }

    LayerPtr layer;
    QPointer<StyleDialog> dialog;
    // open does not reset the count, so a test reads it before an edit and compares afterwards.
    int changes = 0;
};

TEST_F(StyleDialogTest, OpensOnTheFirstEffectThatIsOnElseOnBlendingOptions) {
    // The page number is -1 for Blending Options and otherwise an index shared by nameButtons,
    // checks and the session. These tests use 0 for drop shadow, 1 inner shadow, 5 satin, 6
    // stroke, 7 colour overlay and 8 gradient overlay.
    struct Case {
        const char* what;
        std::function<void(LayerEffects&)> style;
        int64_t page;
    };
    const std::vector<Case> cases = {
        {"no style", nullptr, -1},
        {"a style with every record off", [](LayerEffects& fx) { fx.dropShadow = std::make_shared<ShadowFx>(); fx.dropShadow->on = false; }, -1},
        {"stroke and inner shadow", [](LayerEffects& fx) {
             // The stroke is made first, yet page 1 is expected: inner shadow (1) stands before
             // stroke (6) in the list, and the order in which the records were made plays no part.
             fx.stroke = std::make_shared<StrokeFx>();
             fx.innerShadow = std::make_shared<ShadowFx>();
         }, 1},
        {"drop shadow off, satin on", [](LayerEffects& fx) {
             // A drop shadow record exists but is off, so page 0 is passed over and the first one
             // that is on, satin at 5, opens.
             fx.dropShadow = std::make_shared<ShadowFx>();
             fx.dropShadow->on = false;
             fx.satin = std::make_shared<SatinFx>();
         }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(layerWith(c.style));
        EXPECT_EQ(dialog->session->shown, c.page);
        // Page -1 has to be handled before the cast: as a size_t it would become a huge index.
        QAbstractButton* shown = c.page < 0 ? dialog->blendingButton : dialog->nameButtons[size_t(c.page)];
        EXPECT_TRUE(tintedBlue(shown));
        // Also checks an entry that is not shown, so a dialog tinting everything blue would fail:
        // the first name for page -1, the Blending Options button otherwise.
        EXPECT_TRUE(tintedText(c.page < 0 ? dialog->nameButtons[0] : dialog->blendingButton));
        for (int64_t p = 0; p < 10; ++p) EXPECT_EQ(dialog->checks[size_t(p)]->isChecked(), dialog->session->on(p)) << p;
        // Clears the QPointer, so the next round's open does not lose a live dialog.
        delete dialog.data();
    }
}

TEST_F(StyleDialogTest, ClickingTheNameOfAnOffEffectSwitchesItOnTicksItAndTintsIt) {
    // A newly made ShadowFx counts as on, which is why the dialog opens at page 0 here and in the
    // tests below.
    open(layerWith([](LayerEffects& fx) { fx.dropShadow = std::make_shared<ShadowFx>(); }));
    ASSERT_EQ(dialog->session->shown, 0);
    ASSERT_FALSE(dialog->checks[6]->isChecked());
    click(dialog->nameButtons[6]);
    EXPECT_EQ(dialog->session->shown, 6);
    EXPECT_TRUE(dialog->session->on(6));
    EXPECT_TRUE(dialog->checks[6]->isChecked());
    EXPECT_TRUE(tintedBlue(dialog->nameButtons[6]));
    EXPECT_TRUE(tintedText(dialog->nameButtons[0]));
    EXPECT_TRUE(tintedText(dialog->blendingButton));
    // The Stroke page: Size, Position, Blend mode, Opacity, Colour.
    EXPECT_EQ(rowsOf<ParamRow>(*dialog).size(), 2u);
    EXPECT_EQ(rowsOf<ChoiceControl>(*dialog).size(), 1u);
    EXPECT_EQ(rowsOf<ColourWell>(*dialog).size(), 1u);
    EXPECT_EQ(rowsOf<QComboBox>(*dialog).size(), 1u);
    // The layer had no stroke record before the click. The session creates it on the layer itself
    // while the dialog is still open, without waiting for OK.
    ASSERT_TRUE(layer->effects && layer->effects->stroke);
    EXPECT_TRUE(layer->effects->stroke->on);
    // The blend-if bars are part of the Blending Options page, so the pointer is empty while
    // Stroke is shown and set once the click below switches pages.
    EXPECT_FALSE(dialog->blendIfBars);

    click(dialog->blendingButton);
    EXPECT_EQ(dialog->session->shown, -1);
    ASSERT_TRUE(dialog->blendIfBars);
    EXPECT_TRUE(dialog->blendIfBars->thisLayer && dialog->blendIfBars->underlying);
    EXPECT_TRUE(tintedBlue(dialog->blendingButton));
    EXPECT_TRUE(tintedText(dialog->nameButtons[6]));
    EXPECT_TRUE(dialog->session->on(6)) << "showing another page leaves the effect on";
}

TEST_F(StyleDialogTest, UntickingTheShownPageSwitchesItOffAndKeepsShowingIt) {
    open(layerWith([](LayerEffects& fx) { fx.dropShadow = std::make_shared<ShadowFx>(); }));
    ASSERT_EQ(rowsOf<ParamRow>(*dialog).size(), 5u);
    // The tick box switches the effect off, whereas a click on the name switches an off effect on.
    // The record stays on the layer with its on flag false, so the page can still show its five
    // sliders.
    click(dialog->checks[0]);
    EXPECT_FALSE(dialog->checks[0]->isChecked());
    EXPECT_FALSE(dialog->session->on(0));
    EXPECT_FALSE(layer->effects->dropShadow->on);
    EXPECT_EQ(dialog->session->shown, 0);
    EXPECT_TRUE(tintedBlue(dialog->nameButtons[0]));
    EXPECT_EQ(rowsOf<ParamRow>(*dialog).size(), 5u);

    // Ticking another box shows its page without switching anything else.
    click(dialog->checks[7]);
    EXPECT_TRUE(dialog->session->on(7));
    EXPECT_EQ(dialog->session->shown, 7);
    EXPECT_FALSE(dialog->session->on(0));
}

TEST_F(StyleDialogTest, SlidersShowWholeNumbersAndWriteStoredValues) {
    open(layerWith([](LayerEffects& fx) {
        fx.dropShadow = std::make_shared<ShadowFx>();
        // Both values fall between whole slider steps on purpose: 0.376 is 37.6 %, shown as 38,
        // and -44.5 is shown as -45. Rounding by adding a half and taking the floor would give -44
        // for the angle.
        fx.dropShadow->opacity = 0.376;
        fx.dropShadow->angle = -44.5;
    }));
    ParamRow* opacity = sliderNamed(*dialog, "Opacity");
    ParamRow* angle = sliderNamed(*dialog, "Angle");
    ASSERT_TRUE(opacity && angle);
    EXPECT_EQ(opacity->value, 38);
    EXPECT_EQ(ParamRow::format(opacity->spec, opacity->value), "38");
    EXPECT_EQ(angle->value, -45) << "halves round away from zero";
    EXPECT_EQ(opacity->spec.unit, "%");
    EXPECT_EQ(opacity->spec.max, 100);

    const int before = changes;
    const int64_t version = layer->effects->version;
    // The step starts from the number shown, not the one stored: 38 + 1 = 39 is written as 0.39.
    // Stepping the stored 0.376 would have given 0.386.
    opacity->stepBy(1);
    EXPECT_DOUBLE_EQ(layer->effects->dropShadow->opacity, 0.39);
    EXPECT_GT(changes, before);
    EXPECT_NE(layer->effects->version, version) << "an effect edit gives the style a new version";
    EXPECT_TRUE(dialog->session->fxTouched);
}

TEST_F(StyleDialogTest, AColourChosenWithPartialAlphaIsStoredOpaque) {
    // The prepared answer is shared beyond this test, so the former one is kept and put back as
    // soon as the colour has been chosen.
    const auto savedAsk = UIAnswers::prepared<ColourWell::Ask>();
    // Stands in for the colour picker, so choose() returns without waiting for a user.
    UIAnswers::prepared<ColourWell::Ask>() = [](const QColor&, QWidget*) { return QColor(10, 20, 30, 128); };
    open(layerWith([](LayerEffects& fx) { fx.colorOverlay = std::make_shared<OverlayFx>(); }));
    ASSERT_EQ(dialog->session->shown, 7);
    const auto wells = rowsOf<ColourWell>(*dialog);
    ASSERT_EQ(wells.size(), 1u);
    wells[0]->choose();
    UIAnswers::prepared<ColourWell::Ask>() = savedAsk;
    // 10, 20 and 30 are 0A, 14 and 1E in hex. The alpha of 128 is replaced by FF; kept as it was,
    // it would have given 0x800A141E.
    EXPECT_EQ(layer->effects->colorOverlay->color, 0xFF0A141Eu);
}

TEST_F(StyleDialogTest, TheBlendPopUpCarriesModeNumbersWithoutPassThrough) {
    open(layerWith([](LayerEffects& fx) { fx.dropShadow = std::make_shared<ShadowFx>(); }));
    const auto popups = rowsOf<QComboBox>(*dialog);
    ASSERT_EQ(popups.size(), 1u);
    QComboBox* popup = popups[0];
    // Items carry the raw value of their BlendMode as data, so modes are looked up by that value
    // and not by their position in the list.
    EXPECT_EQ(selectedTag(popup), rawValue(BlendMode::multiply));
    // findData answers -1 when no item carries the value.
    EXPECT_EQ(popup->findData(rawValue(BlendMode::passThrough)), -1);
    const int screen = popup->findData(rawValue(BlendMode::screen));
    ASSERT_GE(screen, 0);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it by hand; the pop-up's edit hangs on that signal.
    popup->setCurrentIndex(screen);
    Q_EMIT popup->activated(screen);
    EXPECT_EQ(layer->effects->dropShadow->blend, BlendMode::screen);
}

TEST_F(StyleDialogTest, ThePatternPopUpListsEveryPatternAndWritesTheChosenName) {
    open(layerWith([](LayerEffects& fx) { fx.patternOverlay = std::make_shared<PatternFx>(); }));
    const auto popups = rowsOf<QComboBox>(*dialog);
    ASSERT_EQ(popups.size(), 2u);
    // rowsOf sorts by height, so index 1 is the lower of the page's two pop-ups.
    QComboBox* patterns = popups[1];
    const auto all = PatternLibrary::all();
    ASSERT_EQ(patterns->count(), int(all.size()));
    // Compares position by position, so the pop-up must keep the library's order as well as its
    // names.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(patterns->itemText(int(i)).toStdString(), all[i].name);
    EXPECT_EQ(patterns->currentText().toStdString(), "Checkerboard");
    // The last entry is taken so that the choice differs from the one selected at the start.
    const int last = patterns->count() - 1;
    patterns->setCurrentIndex(last);
    Q_EMIT patterns->activated(last);
    EXPECT_EQ(layer->effects->patternOverlay->pattern, all.back().name);
}

// The preview button of the Gradient Overlay page.
QPushButton* gradientButton(const StyleDialog& dialog) {
    // The button is recognised by its 96 x 20 icon, so a change to the preview's size must be made
    // here too. On a page without such a button the result is null.
    for (QPushButton* b : dialog.settings->findChildren<QPushButton*>())
        if (b->iconSize() == QSize(96, 20)) return b;
    return nullptr;
}

TEST_F(StyleDialogTest, TheGradientEditorsOKRebuildsThePageAndItsCancelChangesNothing) {
    open(layerWith([](LayerEffects& fx) { fx.gradientOverlay = std::make_shared<GradientFx>(); }));
    // A QPointer, because a rebuilt page may delete this button. It then reads as null instead of
    // an old address that a new button could happen to reuse, which keeps both comparisons below
    // meaningful.
    QPointer<QPushButton> first = gradientButton(*dialog);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->icon().pixmap(96, 20).toImage().pixelColor(0, 10).red(), 0) << "black at the left";

    // The hook answers the editor as it opens, so the click below comes back without anyone at the
    // screen.
    UIAnswers::prepared<GradientEditor::Prepare>() = [](GradientEditor& editor) { editor.form.cancel(); };
    click(first);
    EXPECT_EQ(layer->effects->gradientOverlay->colors, (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF}));
    EXPECT_EQ(gradientButton(*dialog), first.data()) << "a cancelled editor leaves the page as it was";

    UIAnswers::prepared<GradientEditor::Prepare>() = [](GradientEditor& editor) {
        // Red, green and blue at 0, 0.5 and 1 differ from the black-to-white default in the number
        // of stops and in both end colours. The record keeps them as two parallel lists, at and
        // colors.
        editor.stops = {{0, 0xFFFF0000}, {0.5, 0xFF00FF00}, {1, 0xFF0000FF}};
        editor.form.ok();
    };
    click(first);
    // Removes the answer, so a gradient editor opened by a later test is not filled in by this
    // one.
    UIAnswers::prepared<GradientEditor::Prepare>() = nullptr;
    const GradientFx& fx = *layer->effects->gradientOverlay;
    EXPECT_EQ(fx.at, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(fx.colors, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    QPushButton* rebuilt = gradientButton(*dialog);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, first.data());
    const QColor left = rebuilt->icon().pixmap(96, 20).toImage().pixelColor(0, 10);
    // The leftmost pixel was black before. Full red with no blue shows that the preview was drawn
    // from the new stops and runs from the first to the last.
    EXPECT_EQ(left.red(), 255);
    EXPECT_EQ(left.blue(), 0);
    EXPECT_EQ(dialog->session->shown, 8);
}

TEST_F(StyleDialogTest, OKAndCancelEndTheSessionOnceOnly) {
    open(layerWith(nullptr));
    int oks = 0;
    int cancels = 0;
    dialog->onOK = [&] { ++oks; };
    dialog->onCancel = [&] { ++cancels; };
    // The first ok() ends the session; the second ok() and the cancel() must then call neither
    // callback.
    dialog->ok();
    dialog->ok();
    dialog->cancel();
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(layer->effects, nullptr) << "OK without an effect drops the empty style";
}

// ---- Through a window

class StyleWindow : public ToolWindowTest {
protected:
    // A painted layer under the given active one.
    void openWith(const LayerPtr& top) {
        openLayers({paintedLayer(20, 20, [](int64_t, int64_t) { return 0xFFFFFFFF; }), top}, 20, 20);
        settle();
    }
    std::shared_ptr<RasterLayer> square() {
        // The strict comparisons leave x and y from 5 to 14: an opaque 10 x 10 block with 5
        // transparent pixels on each side.
        return paintedLayer(20, 20, [](int64_t x, int64_t y) { return x > 4 && x < 15 && y > 4 && y < 15 ? 0xFF3366CC : 0; });
    }
    StyleDialog* dialog() const { return c->styleDialog.data(); }
    std::string undoTitle() const { return held->history().undoTitle(); }
    // Asks whether the command is enabled without a menu item to update, hence the null last
    // argument.
    bool enabled(CommandId id) const { return Commands::validate(c, CommandInfo{std::string(id.action), 0, {}}, nullptr); }
};

TEST_F(StyleWindow, OpeningAtTheStrokePageShowsItOffAndOKKeepsTheOffRecord) {
    auto layer = square();
    openWith(layer);
    // Opening at a page given by number shows it without switching the effect on, unlike a click
    // on its name.
    StyleMenu::openLayerStyle(*c, 6);
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog()->size(), QSize(620, 480));
    EXPECT_EQ(dialog()->session->shown, 6);
    EXPECT_FALSE(dialog()->checks[6]->isChecked());
    EXPECT_FALSE(dialog()->session->on(6));
    EXPECT_EQ(rowsOf<ParamRow>(*dialog()).size() + rowsOf<ChoiceControl>(*dialog()).size() +
                  rowsOf<ColourWell>(*dialog()).size() + rowsOf<QComboBox>(*dialog()).size(),
              5u);
    // The stroke record makes the style non-empty even though it is off, so OK keeps it. A style
    // without a record is dropped instead.
    dialog()->ok();
    EXPECT_FALSE(c->styleDialog);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Layer Style");
    ASSERT_TRUE(layer->effects && layer->effects->stroke);
    EXPECT_FALSE(layer->effects->stroke->on);
}

TEST_F(StyleWindow, OKIsTitledByWhatWasTouchedAndCancelMakesNoStep) {
    // An empty title means that no undo step is expected.
    struct Case {
        const char* what;
        std::function<void(StyleDialog&)> edit;
        bool ok;
        std::optional<std::string> title;
    };
    const auto blendOnly = [](StyleDialog& d) {
        // Needs the Blending Options page to be showing, where the first pop-up is the blend mode.
        // In the mixed case it therefore runs before the effect click, which switches to another
        // page.
        QComboBox* popup = rowsOf<QComboBox>(d).at(0);
        const int multiply = popup->findData(rawValue(BlendMode::multiply));
        popup->setCurrentIndex(multiply);
        Q_EMIT popup->activated(multiply);
    };
    const auto effect = [](StyleDialog& d) { click(d.nameButtons[2]); };
    const std::vector<Case> cases = {
        {"blend mode only", blendOnly, true, "Blending Options"},
        {"an effect", effect, true, "Layer Style"},
        {"blend mode and an effect", [&](StyleDialog& d) { blendOnly(d); effect(d); }, true, "Layer Style"},
        {"nothing", [](StyleDialog&) {}, true, "Layer Style"},
        {"blend mode, then Cancel", blendOnly, false, std::nullopt},
        {"an effect, then Cancel", effect, false, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto layer = square();
        openWith(layer);
        // Without a page number the dialog chooses for itself; this layer has no style, so it
        // opens at Blending Options.
        StyleMenu::openLayerStyle(*c, std::nullopt);
        ASSERT_TRUE(dialog());
        ASSERT_EQ(dialog()->session->shown, -1);
        k.edit(*dialog());
        if (k.ok)
            dialog()->ok();
        else
            dialog()->cancel();
        EXPECT_FALSE(c->styleDialog);
        if (k.title) {
            EXPECT_EQ(steps(), 1);
            EXPECT_EQ(undoTitle(), *k.title);
        } else {
            EXPECT_EQ(steps(), 0);
            // Edits reach the layer while the dialog is open, so Cancel has to put back both the
            // blend mode and the missing style.
            EXPECT_EQ(layer->blend, BlendMode::normal);
            EXPECT_EQ(layer->effects, nullptr);
        }
        // Each case counts its steps from zero, so the picture is closed before the next one
        // opens.
        closeAllPictures();
    }
}

TEST_F(StyleWindow, ReturnIsOKAndEscapeIsCancel) {
    openWith(square());
    StyleMenu::openLayerStyle(*c, 0);
    ASSERT_TRUE(dialog());
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(c->styleDialog);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(held->active->effects, nullptr);

    // Uses the same picture again: the single step counted below also proves that the Escape
    // before it left nothing in the history.
    StyleMenu::openLayerStyle(*c, 0);
    ASSERT_TRUE(dialog());
    QTest::keyClick(dialog(), Qt::Key_Return);
    EXPECT_FALSE(c->styleDialog);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Layer Style");
}

TEST_F(StyleWindow, TheDialogRedrawsThePictureAsItOpensAndEdits) {
    auto layer = square();
    openWith(layer);
    int invalidated = 0;
    held->onInvalidated.push_back([&](const RectI&) { ++invalidated; });
    StyleMenu::openLayerStyle(*c, std::nullopt);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(invalidated, 1) << "once after opening";
    click(dialog()->nameButtons[7]);
    EXPECT_GT(invalidated, 1);
    dialog()->cancel();
}

TEST_F(StyleWindow, LiveEditsOfAShrunkPictureDraftAtTheViewsLevelAndEndInTheFullRender) {
    const int64_t w = 1600, h = 1200;
    auto layer = paintedLayer(w, h, [](int64_t x, int64_t y) {
        const bool inside = x >= 200 && x < 1400 && y >= 200 && y < 1000;
        // Red follows x and blue follows y, so a render shifted or sampled at the wrong place
        // differs. At (300, 200), for example, red is 300 & 255 = 44 and blue is 200.
        return inside ? 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) : 0u;
    });
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    layer->effects->stroke = std::make_shared<StrokeFx>();
    layer->effects->touch();
    openLayers({paintedLayer(w, h, [](int64_t, int64_t) { return 0xFFFFFFFFu; }), layer}, w, h);
    settle();
    const double zoom = c->canvas->viewState().zoom;
    ASSERT_LT(zoom, 0.5) << "the picture must show shrunk";
    vintor::Display& display = *c->canvasDisplay();
    // The level gives the sampling step of 1 << level pixels. At level 2 that is every fourth
    // pixel, or 400 x 300 samples of this picture. The cap keeps it at most three above the
    // display's top level.
    const int64_t level = std::min(display.level(zoom), display.topLevel() + 3);
    int invalidated = 0;
    held->onInvalidated.push_back([&](const RectI&) { ++invalidated; });
    // The document's own render of the picture as it is now, at the view's level.
    const auto fullRender = [&] {
        // A Display of its own shares no draft with the one in the window, so it serves as the
        // reference.
        vintor::Display own(*held);
        own.update(held->canvas(), level, 0);
        std::vector<uint32_t> out;
        for (int64_t y = 0; y < h; y += int64_t(1) << level)
            for (int64_t x = 0; x < w; x += int64_t(1) << level) out.push_back(own.pixel(level, x, y).value_or(1u));
        return out;
    };
    const auto shown = [&] {
        // repaint() paints before it returns, so the window's display has been asked for the
        // current picture when its pixels are read.
        c->canvas->repaint();
        std::vector<uint32_t> out;
        for (int64_t y = 0; y < h; y += int64_t(1) << level)
            for (int64_t x = 0; x < w; x += int64_t(1) << level) out.push_back(display.pixel(level, x, y).value_or(1u));
        return out;
    };

    StyleMenu::openLayerStyle(*c, 0);
    ASSERT_TRUE(dialog());
    ParamRow* size = sliderNamed(*dialog(), "Size");
    ASSERT_TRUE(size);
    // Opening has already invalidated the picture, so the count restarts here and the zero checked
    // below speaks for the slider step alone.
    invalidated = 0;
    size->stepBy(1);
    EXPECT_EQ(display.standInLevel(), level) << "a draft at the view's level";
    EXPECT_EQ(invalidated, 0) << "the full render waits";
    // Once the edits pause the full render takes over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.standInLevel() == -1; }, 10000));
    EXPECT_GT(invalidated, 0);
    EXPECT_EQ(shown(), fullRender());

    // OK ends the draft at once.
    size->stepBy(1);
    // The second edit must start a draft again after the first one ended, and ok() then has to end
    // it with no waiting in between.
    EXPECT_EQ(display.standInLevel(), level);
    dialog()->ok();
    EXPECT_EQ(display.standInLevel(), -1);
    EXPECT_EQ(layer->effects->dropShadow->size, 12);
    EXPECT_EQ(shown(), fullRender());
}

TEST_F(StyleWindow, AdjustmentLayersAreRefusedAndGroupsAreNoted) {
    openWith(std::make_shared<AdjustmentLayer>());
    EXPECT_FALSE(enabled(Cmd::layerStyle));
    EXPECT_FALSE(enabled(Cmd::blendingOptions));
    // Called directly, past the enabled check, so the refusal and its message must come from
    // openLayerStyle itself.
    StyleMenu::openLayerStyle(*c, std::nullopt);
    EXPECT_FALSE(c->styleDialog);
    EXPECT_EQ(message(), "Adjustment layers have no styles.");
    EXPECT_EQ(steps(), 0);
    closeAllPictures();

    auto group = std::make_shared<GroupLayer>();
    group->children.push_back(square());
    openWith(group);
    EXPECT_TRUE(enabled(Cmd::layerStyle));
    Commands::run(Cmd::blendingOptions, *c, 0);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(message(), "Styles on groups are kept in files but not drawn yet: put the style on a layer inside the group.");
    EXPECT_EQ(dialog()->session->shown, -1);
    EXPECT_EQ(rowsOf<ParamRow>(*dialog()).size(), 1u) << "a group's Blending Options hold Opacity alone";
    EXPECT_TRUE(rowsOf<QComboBox>(*dialog()).empty());
    dialog()->cancel();
}

TEST_F(StyleWindow, ClearLayerStyleIsOneStepAndNothingWithoutAStyle) {
    auto layer = square();
    openWith(layer);
    EXPECT_FALSE(enabled(Cmd::clearLayerStyle));
    // Running the disabled command anyway shows that it does nothing by itself when there is no
    // style.
    Commands::run(Cmd::clearLayerStyle, *c, 0);
    EXPECT_EQ(steps(), 0);

    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->stroke = std::make_shared<StrokeFx>();
    // The style was put on the layer without a command, so the history does not know it. The reset
    // makes the styled picture the starting state; without it, the undo below would have no style
    // to bring back.
    held->history().reset("New");
    EXPECT_TRUE(enabled(Cmd::clearLayerStyle));
    Commands::run(Cmd::clearLayerStyle, *c, 0);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Clear Layer Style");
    EXPECT_EQ(held->active->effects, nullptr);
    c->undoStep();
    ASSERT_TRUE(held->active->effects);
    EXPECT_TRUE(held->active->effects->stroke);
}

} // namespace
