// Layer Style twice over: first the shared style session on its own, through
// the check driver (which page opens, which fields a page has, live drawing,
// OK, Cancel and Clear Layer Style), then this desktop's Layer Style dialog:
// built from the same shared fields, with check boxes and names that switch
// a style as they say.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QCheckBox>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace vintor::SelfTest {

namespace {

// The pixel probe reads (98, 120), so a picture of 400 by 300 leaves it well inside; a size at or
// below those numbers would make the probe answer 0 and the stroke check fail.
constexpr int64_t style190Width = 400;
constexpr int64_t style190Height = 300;
// Page number of Stroke. The same number picks the session's page, the dialog's check box and its
// name button, so it has to follow the order of StyleSession::names.
constexpr int64_t style190Stroke = 6;

// The composite's pixel at (98, 120), just left of the square, where an
// outside stroke draws; 0 when the picture cannot be drawn.
uint32_t style190Probe(const Document& doc) {
    // The whole picture is rendered afresh on each call, so the value reflects what the layer's
    // style says at that moment, whether or not the window has repainted.
    const std::shared_ptr<Bitmap32> picture = Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
    // Coordinates count from 0, so column 98 needs a width of at least 99 and row 120 a height of
    // at least 121. A missing render gives 0 instead of being dereferenced.
    return picture && picture->w > 98 && picture->h > 120 ? (*picture)(98, 120) : 0u;
}

// A field's name: its title, "Blend If" for the Blend If block.
std::string style190Name(const StyleSession::Field& field) {
    // The branch is chosen at compile time because f.label has to exist for each kind that reaches
    // the else part. A new kind of field without a label stops the build here and needs a branch
    // of its own.
    return std::visit(
        [](const auto& f) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, StyleSession::BlendIf>)
                return "Blend If";
            else
                return f.label;
        },
        field);
}

// Keeps the order of the fields, since the checks compare the result with a literal list and a
// changed order counts as a difference.
std::vector<std::string> style190Names(const std::vector<StyleSession::Field>& fields) {
    std::vector<std::string> out;
    for (const StyleSession::Field& field : fields) out.push_back(style190Name(field));
    return out;
}

// A field edited as the dialog edits it: its setter, then the session told.
void style190EditSlider(StyleSession& session, const StyleSession::Field& field, double value) {
    // A field of another kind is left alone and the session is not told, so the check that follows
    // finds the value unchanged. The setter runs before edited(), which must see the new value.
    if (const auto* slider = std::get_if<StyleSession::Slider>(&field)) {
        slider->set(value);
        session.edited();
    }
}

// A layer without effects, effects without a stroke and a stroke that is switched off all count as
// off, so callers need not tell them apart.
bool style190StrokeOn(const LayerPtr& layer) {
    return layer && layer->effects && layer->effects->stroke && layer->effects->stroke->on;
}

bool style190ShadowOn(const LayerPtr& layer) {
    return layer && layer->effects && layer->effects->dropShadow && layer->effects->dropShadow->on;
}

// OK as the window takes it: the session ends keeping the edit and the step
// is "Blending Options" when only those were edited.
void style190OK(PictureWindowModel& model, StyleSession& session) {
    // The session ends before the model records the step. With only the blend options touched the
    // title is "Blending Options"; with both kinds touched, or neither, it is "Layer Style".
    session.finishOK();
    model.commit(session.blendTouched && !session.fxTouched ? "Blending Options" : "Layer Style");
}

// The shared Layer Style check, written against the driver only.
void style190Shared(CheckDriver& driver) {
    section("Shared code: Layer Style (the same checks on every edition)");
    const CheckWindow w = driver.show(SharedChecks::layered(style190Width, style190Height));
    PictureWindowModel* model = driver.model(w);
    if (!model) {
        check(false, "a picture opens in a window");
        return;
    }
    // One layer passes through all the blocks below, and each relies on what the one before left:
    // s1 leaves a stroke, s2 adds a blend mode, s3 and s4 are cancelled, and the clearing at the
    // end takes the stroke away. Reordering them changes the expected undo titles.
    Document& doc = model->doc();
    const LayerPtr layer = doc.active;
    if (!layer) {
        driver.close(w);
        return;
    }
    // The callback holds the document by shared pointer, so a session can still call it if the
    // window lets go of the document first.
    const std::shared_ptr<Document> held = model->sharedDoc();
    const auto changed = [held] { held->invalidateAll(); };
    // Taken before any style exists, to be compared with the pixel after the stroke is set.
    const uint32_t before = style190Probe(doc);

    {
        StyleSession s1(layer, changed);
        bool noneOn = true;
        for (int64_t page = 0; page < StyleSession::pageCount; ++page) noneOn = noneOn && !s1.on(page);
        const std::vector<std::string> blending = style190Names(s1.fields(StyleSession::blendingPage));
        check(noneOn && blending == std::vector<std::string>{"Blend Mode", "Opacity", "Fill Opacity", "Blend If"},
              "with no style on, Layer Style opens on Blending Options: blend mode, opacity, fill opacity, Blend If");

        s1.shown = style190Stroke;
        // The style is switched on before its fields are asked for, and the list is then checked
        // as the page of a style in use.
        if (!s1.on(style190Stroke)) s1.set(style190Stroke, true);
        const std::vector<StyleSession::Field> stroke = s1.fields(style190Stroke);
        const std::vector<std::string> strokeNames{"Size", "Position", "Blend mode", "Opacity", "Colour"};
        check(s1.on(style190Stroke) && style190Names(stroke) == strokeNames,
              "a style's name switches it on and shows its settings (Stroke's five)");

        // Size is the first of Stroke's fields, as the list above has just confirmed. Set to 4,
        // the stroke has to reach the probed column, and a luminance below 60 shows that a dark
        // stroke arrived and not just some change.
        if (!stroke.empty()) style190EditSlider(s1, stroke.front(), 4);
        const uint32_t after = style190Probe(doc);
        const bool sized = layer->effects && layer->effects->stroke && layer->effects->stroke->size == 4;
        check(sized && after != before && Px::lum(after) < 60,
              "the stroke shows on the picture while it is set up (" + hex(after) + ")");

        style190OK(*model, s1);
        check(doc.history().undoTitle() == "Layer Style" && style190StrokeOn(layer),
              "OK keeps the style, as one step: Layer Style");
    }
    {
        StyleSession s2(layer, changed);
        s2.shown = StyleSession::blendingPage;
        const std::vector<StyleSession::Field> blending = s2.fields(StyleSession::blendingPage);
        // Blend Mode heads the page, as s1 found. Raw value 3 has to come back as multiply for the
        // check below to pass; if any of these lookups fails, nothing is edited and that check
        // reports it.
        if (!blending.empty())
            if (const auto* mode = std::get_if<StyleSession::Blend>(&blending.front()))
                if (const std::optional<BlendMode> multiply = blendModeFromRaw(3)) {
                    mode->set(*multiply);
                    s2.edited();
                }
        style190OK(*model, s2);
        check(layer->blend == BlendMode::multiply && doc.history().undoTitle() == "Blending Options" &&
                  style190StrokeOn(layer),
              "only the blend mode changed: one step, Blending Options, the stroke kept");
    }
    {
        StyleSession s3(layer, changed);
        s3.shown = 0;
        if (!style190ShadowOn(layer)) s3.set(0, true);
        check(style190ShadowOn(layer), "Drop Shadow's name switches it on");
        // Nothing was committed in this block, so the newest step must still be the one from s2,
        // and the stroke kept by s1 must outlast the cancel.
        s3.finishCancel();
        check(!style190ShadowOn(layer) && style190StrokeOn(layer) && doc.history().undoTitle() == "Blending Options",
              "Cancel puts the styles back");
    }
    {
        StyleSession s4(layer, changed);
        std::vector<int64_t> counts;
        for (int64_t page = 0; page < StyleSession::pageCount; ++page) {
            s4.shown = page;
            if (!s4.on(page)) s4.set(page, false);
            counts.push_back(int64_t(s4.fields(page).size()));
        }
        // The lists must agree in length as well as in values, so this also fixes the number of
        // pages at ten. The entry at index 6 is Stroke's 5, the same five fields named above.
        check(counts == std::vector<int64_t>{7, 7, 5, 5, 13, 7, 5, 3, 7, 4},
              "each style's page has its settings (" + list(counts) + ")");
        // Cancelled, so that the switching done in the loop leaves neither a style nor a step
        // before Clear Layer Style runs.
        s4.finishCancel();
    }

    driver.perform(w, Cmd::clearLayerStyle);
    check(!layer->effects && doc.history().undoTitle() == "Clear Layer Style", "Clear Layer Style");
    driver.close(w);
}

// The widgets the dialog's settings area holds: the page's heading, then one
// per row.
int64_t style190Rows(const StyleDialog& dialog) {
    QLayout* stack = dialog.settings ? dialog.settings->layout() : nullptr;
    // With no layout the count is 0, which the caller turns into -1 rows after taking off the
    // heading, so each page is reported as a mismatch.
    if (!stack) return 0;
    int64_t widgets = 0;
    // Spacers and nested layouts are items without a widget and are not counted.
    for (int i = 0; i < stack->count(); ++i)
        if (QLayoutItem* item = stack->itemAt(i); item && item->widget()) ++widgets;
    return widgets;
}

// Whether every widget of the settings area is on screen.
bool style190RowsShown(const StyleDialog& dialog) {
    QLayout* stack = dialog.settings ? dialog.settings->layout() : nullptr;
    if (!stack) return false;
    // One hidden widget is enough for false. Qt calls a widget visible only when its parents are
    // shown too, so this also waits for the dialog itself.
    for (int i = 0; i < stack->count(); ++i)
        if (QLayoutItem* item = stack->itemAt(i); item && item->widget() && !item->widget()->isVisible()) return false;
    return true;
}

// The style names the dialog's list shows, as the user reads them.
std::vector<std::string> style190Listed(const StyleDialog& dialog) {
    std::vector<std::string> out;
    // Qt writes a literal ampersand in a button as two, so "A && B" is read as "A & B". A missing
    // button adds an empty text, which keeps the later names at their own positions.
    for (const QPushButton* button : dialog.nameButtons)
        out.push_back(button ? button->text().replace("&&", "&").toStdString() : std::string());
    return out;
}

// Works on a new window with an unstyled layer. The dialog is held by a QPointer and tested again
// after each wait, because events that run meanwhile may delete it.
void style190Dialog(CheckDriver& driver) {
    section("Layer Style's dialog from the shared fields (1.90)");
    const CheckWindow w = driver.show(SharedChecks::layered(style190Width, style190Height));
    PictureWindowModel* model = driver.model(w);
    if (!model) {
        check(false, "a window opens");
        return;
    }
    QtCheckDriver::openLayerStyle(w, std::nullopt);
    wait(2, [&] { return QtCheckDriver::styleDialog(w) != nullptr; });
    const QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(w);
    if (!dialog) {
        check(false, "Layer Style opens");
        driver.close(w);
        return;
    }
    // A dialog that has gone also ends the wait, so the time is not spent on something that can no
    // longer appear.
    wait(2, [&] { return !dialog || dialog->isVisible(); });

    std::vector<std::string> shared;
    for (const std::string_view name : StyleSession::names) shared.emplace_back(name);
    const std::vector<std::string> listed = style190Listed(*dialog);
    check(listed == shared, "the dialog lists the shared styles" + (listed == shared ? "" : " (" + list(listed) + ")"));

    std::vector<std::string> problems;
    for (int64_t page = 0; page < StyleSession::pageCount && dialog; ++page) {
        // The second argument says whether opening the page also switches its style on; here it
        // must not, and the test of on(page) below holds the dialog to that.
        dialog->showPage(page, false);
        // The heading is one of the counted widgets: a page with 8 widgets has 7 rows, to match 7
        // shared fields.
        const int64_t rows = style190Rows(*dialog) - 1;
        const int64_t fields = int64_t(dialog->session->fields(page).size());
        const std::string name(StyleSession::names[size_t(page)]);
        if (rows != fields) problems.push_back(name + " " + decimal(rows) + " of " + decimal(fields));
        if (dialog->session->on(page)) problems.push_back(name + " on");
    }
    check(dialog && problems.empty(),
          "each style's page has one row for each shared field, and opening pages switches nothing on (" +
              list(problems) + ")");

    if (dialog) dialog->showPage(style190Stroke, true);
    // New rows show once the event loop has run.
    wait(2, [&] { return !dialog || style190RowsShown(*dialog); });
    if (!dialog) {
        check(false, "a style's name switches it on, its box ticks, its name in blue (not tried)");
        driver.close(w);
        return;
    }
    QCheckBox* box = dialog->checks[size_t(style190Stroke)];
    check(dialog->session->on(style190Stroke) && box && box->isChecked() &&
              StyleDialog::tintOf(dialog->nameButtons[size_t(style190Stroke)]) == Theme::blue(),
          "a style's name switches it on, its box ticks, its name in blue");

    // click() goes through the button's own signals as a user's click does, so the dialog's
    // handler has to bring the session into line with the box.
    if (box) box->click();
    check(!dialog->session->on(style190Stroke) && box && !box->isChecked() &&
              dialog->session->shown == style190Stroke,
          "unticking its box switches it off and keeps its page (it was ticked again at once before 1.90)");
    if (box) box->click();
    check(dialog->session->on(style190Stroke) && box && box->isChecked(), "and ticking it switches it on again");

    dialog->cancel();
    wait(2, [&] { return QtCheckDriver::styleDialog(w) == nullptr; });
    // The active layer is read again after the dialog has gone, so the test is on the model's
    // present state.
    const LayerPtr active = model->doc().active;
    check((!active || !active->effects) && !QtCheckDriver::styleDialog(w), "Cancel leaves the layer with no style");
    // The closed dialog is deleted for good before its window is closed under it.
    flushDeletions();
    driver.close(w);
}

} // namespace

// Each part opens and closes a picture of its own, so the dialog part starts from a layer that
// carries nothing over from the shared part.
void portability190(CheckDriver& driver) {
    style190Shared(driver);
    style190Dialog(driver);
}

} // namespace vintor::SelfTest
