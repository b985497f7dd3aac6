/*
 * Builds the settings controls for one adjustment, choosing the layout by the editor name in its
 * spec. Controls write into the adjustment itself, then report through step while a value changes
 * and through commit when the edit is done. Their callbacks share one EditorContext, which keeps
 * the adjustment alive as long as they do. Levels, curves and selective colour reuse a single set
 * of controls for several channels or families, so a small shared state remembers which one is
 * shown and a reload fills the controls when it changes.
 */
#include "VintorPicture/Panels/AdjustmentEditor.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Controls/ToneViews.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace vintor::AdjustmentEditor {

namespace {

// What every editor's callbacks share: the adjustment (held strongly), the
// owner's two callbacks and the change step.
struct EditorContext {
    std::shared_ptr<Adjustment> adjustment;
    HistogramSource histogram;
    std::function<void()> changed;
    std::function<void()> committed;
    double width = 0;

    void step() const {
        // The adjustment hears of the change before the owner, so the owner's callback does not
        // run against an adjustment that has yet to be told.
        adjustment->changed();
        if (changed) changed();
    }
    void commit() const {
        // Separate from step so that a drag can report many changes and one finished edit. Buttons
        // and choices, which finish at once, call step and then commit.
        if (committed) committed();
    }
    std::optional<std::vector<int64_t>> counts(int64_t channel) const {
        // No histogram source and a source without counts both give an empty result, so callers
        // need a single test.
        return histogram ? histogram(channel) : std::nullopt;
    }
};

using EditorContextRef = std::shared_ptr<EditorContext>;

// A value list shorter than the editor's layout is shown and edited with the
// missing values at the defaults the engine also fills in when it compiles.
// The picture does not change by it.
void editorPadValues(Adjustment& adjustment) {
    const std::vector<double> defaults = Adjustments::defaultValues(adjustment.kind);
    // Appends just the missing tail: a list of 3 against 20 defaults keeps its three values and
    // gains defaults 3 to 19. A list that is already long enough is left as it is.
    for (size_t i = adjustment.v.size(); i < defaults.size(); ++i) adjustment.v.push_back(defaults[i]);
}

QWidget* editorLine(std::initializer_list<QWidget*> parts) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Adding a widget to the layout makes line its parent, so the parts live and die with the
    // line.
    for (QWidget* part : parts) layout->addWidget(part);
    layout->addStretch(1);
    return line;
}

// Passes on the picked index: 0 for RGB, then 1 to 3 for red, green and blue. The editors use that
// number directly as the channel's position in their stored values.
QComboBox* editorChannelPopup(std::function<void(int)> chosen) {
    auto* popup = new QComboBox;
    popup->setFocusPolicy(Qt::NoFocus);
    popup->addItems({"RGB", "Red", "Green", "Blue"});
    QPointer<QComboBox> weak(popup);
    auto* handler = PopupHandler::attach(popup, [weak, chosen = std::move(chosen)] {
        chosen(weak ? weak->currentIndex() : 0);
    });
    QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
    return popup;
}

// Hints wrap within the editor's width rather than lose their end.
QLabel* editorHint(const QString& text, double width) {
    QLabel* hint = Theme::label(text, 11, Theme::dim());
    hint->setWordWrap(true);
    hint->setFixedWidth(int(width));
    return hint;
}

// Levels

void editorBuildLevels(QVBoxLayout* column, const EditorContextRef& c) {
    // The channel on show and the widgets that display it, shared by the popup, the buttons and
    // the rows. The pointers are guarded because the callbacks holding this state do not own the
    // widgets.
    struct Levels {
        int channel = 0;
        QPointer<HistogramView> view;
        std::array<QPointer<ParamRow>, 5> rows;
    };
    auto state = std::make_shared<Levels>();
    Adjustment& a = *c->adjustment;

    auto showChannel = [c, state] {
        // A channel owns five consecutive values: shadows, highlights, midtones, output black,
        // output white. The midtones of green, channel 2, are therefore at 5 * 2 + 2 = 12.
        const size_t base = size_t(5 * state->channel);
        for (QPointer<ParamRow>& row : state->rows) {
            if (!row) continue;
            // The slot comes from the row itself, since rows are kept in display order, which
            // differs from the order of the values.
            row->value = c->adjustment->v[base + size_t(row->property("slot").toInt())];
            row->showValue();
        }
        if (state->view) {
            state->view->fill = channelColours()[size_t(state->channel)];
            state->view->histogram = c->counts(state->channel);
            state->view->update();
        }
    };

    QComboBox* popup = editorChannelPopup([state, showChannel](int channel) {
        state->channel = std::clamp(channel, 0, 3);
        showChannel();
    });
    QPushButton* autoButton = textButton("Auto", QString(), [c, showChannel] {
        // Sets the three colours and leaves channel 0, the RGB values, alone. A red range of 12 to
        // 240 writes 12 to v[5] and 240 to v[6]; a channel with no counts or no range keeps its
        // values.
        for (int64_t channel = 1; channel <= 3; ++channel) {
            const auto counts = c->counts(channel);
            if (!counts) continue;
            const auto range = Histogram::range(*counts);
            if (!range) continue;
            c->adjustment->v[size_t(5 * channel)] = double(range->first);
            c->adjustment->v[size_t(5 * channel + 1)] = double(range->second);
        }
        showChannel();
        c->step();
        c->commit();
    });
    QPushButton* reset = textButton("Reset", QString(), [c, showChannel] {
        // Replaces the whole list, so the channels not on show are reset too. The default list
        // must cover four channels, because showChannel indexes it straight away.
        c->adjustment->v = Adjustments::levelsDefault();
        showChannel();
        c->step();
        c->commit();
    });
    column->addWidget(editorLine({popup, autoButton, reset}), 0, Qt::AlignLeft);

    auto* view = new HistogramView;
    view->setFixedSize(int(c->width), 96);
    view->fill = channelColours()[0];
    view->histogram = c->counts(0);
    state->view = view;
    column->addWidget(view, 0, Qt::AlignLeft);

    struct Row {
        ParamSpec spec;
        int slot;
    };
    // Listed from top to bottom. The number is the place among the channel's five values: midtones
    // stand second on screen but are stored third.
    const Row rows[] = {
        {ParamSpec::make("Shadows", 0, 253, 0, 0), 0},       {ParamSpec::make("Midtones", 0.1, 9.99, 1, 2), 2},
        {ParamSpec::make("Highlights", 2, 255, 255, 0), 1},  {ParamSpec::make("Output black", 0, 255, 0, 0), 3},
        {ParamSpec::make("Output white", 0, 255, 255, 0), 4},
    };
    const bool narrow = c->width < 300;
    for (size_t i = 0; i < 5; ++i) {
        const int slot = rows[i].slot;
        auto* row = new ParamRow(rows[i].spec, a.v[size_t(slot)], narrow ? 78 : 112, narrow ? 8 : 44);
        row->setProperty("slot", slot);
        row->setFixedWidth(int(c->width));
        row->changed = [c, state, slot](double value) {
            std::vector<double>& v = c->adjustment->v;
            // Worked out at each change, not when the row is made, because the same row serves
            // whichever channel is on show.
            const size_t base = size_t(5 * state->channel);
            v[base + size_t(slot)] = value;
            // Shadows stay below highlights: the row not being moved gives way.
            ParamRow* shadows = state->rows[0];
            // Index 2 is the place on screen; the stored slot of highlights is 1.
            ParamRow* highlights = state->rows[2];
            // Moving highlights to 100 with shadows at 120 sets shadows to 98. The gap of 2 fits
            // the rows' ranges: highlights at their lowest, 2, give shadows 0, and shadows at
            // their highest, 253, give highlights 255.
            if (slot == 1 && shadows && value <= shadows->value) {
                shadows->value = value - 2;
                shadows->showValue();
                v[base] = shadows->value;
            } else if (slot == 0 && highlights && value >= highlights->value) {
                highlights->value = value + 2;
                highlights->showValue();
                v[base + 1] = highlights->value;
            }
            // Called after both values are written, so a preview does not see shadows above
            // highlights halfway through.
            c->step();
        };
        row->committed = [c] { c->commit(); };
        state->rows[i] = row;
        column->addWidget(row, 0, Qt::AlignLeft);
    }
}

// Curves

void editorBuildCurves(QVBoxLayout* column, const EditorContextRef& c) {
    struct Curves {
        int channel = 0;
        QPointer<CurveEditorView> view;
    };
    auto state = std::make_shared<Curves>();
    // Channels a short list leaves out stay straight, as the engine draws them.
    if (c->adjustment->curves && c->adjustment->curves->size() < 4) c->adjustment->curves->resize(4, Adjustments::straightCurve());

    auto load = [c, state] {
        if (!state->view) return;
        const auto& curves = c->adjustment->curves;
        // The index is in range because a short list was grown to four above and the popup's
        // channel is clamped to 0 to 3. Without stored curves a straight line is shown.
        std::vector<double> points = curves ? (*curves)[size_t(state->channel)] : Adjustments::straightCurve();
        state->view->show(std::move(points), c->counts(state->channel), channelColours()[size_t(state->channel)]);
    };

    QComboBox* popup = editorChannelPopup([state, load](int channel) {
        state->channel = std::clamp(channel, 0, 3);
        load();
    });
    QPushButton* reset = textButton("Reset", QString(), [c, state, load] {
        // Resets the channel on show and leaves the other curves, unlike the Levels button, which
        // resets the whole list.
        if (c->adjustment->curves) (*c->adjustment->curves)[size_t(state->channel)] = Adjustments::straightCurve();
        load();
        c->step();
        c->commit();
    });
    column->addWidget(editorLine({popup, reset}), 0, Qt::AlignLeft);

    auto* view = new CurveEditorView;
    view->setFixedSize(int(c->width), c->width < 310 ? 196 : 250);
    state->view = view;
    QPointer<CurveEditorView> weakView(view);
    view->changed = [c, state, weakView] {
        // The view's points are copied back whole, so adding, moving and removing a point take the
        // same path.
        if (c->adjustment->curves && weakView) (*c->adjustment->curves)[size_t(state->channel)] = weakView->points;
        c->step();
    };
    view->committed = [c] { c->commit(); };
    column->addWidget(view, 0, Qt::AlignLeft);
    column->addWidget(
        editorHint("Click the line to add a point and drag it. Drag a point out of the box to remove it.", c->width), 0,
        Qt::AlignLeft);
    // Has to follow the assignment of state->view, since load returns at once without a view.
    load();
}

// Selective colour

void editorBuildSelective(QVBoxLayout* column, const EditorContextRef& c) {
    struct Selective {
        int family = 0;
        std::array<QPointer<ParamRow>, 4> rows;
    };
    auto state = std::make_shared<Selective>();
    const std::vector<std::string>& families = Adjustments::selectiveFamilies();
    // The inks of the families fill the slots from 0, four to a family, and the method comes right
    // after them: nine families would put it at 36.
    const size_t methodSlot = 4 * families.size();

    auto load = [c, state] {
        for (size_t ink = 0; ink < 4; ++ink) {
            if (!state->rows[ink]) continue;
            // Four inks to a family: ink 1 of family 2 is at 4 * 2 + 1 = 9.
            state->rows[ink]->value = c->adjustment->v[4 * size_t(state->family) + ink];
            state->rows[ink]->showValue();
        }
    };

    auto* popup = new QComboBox;
    popup->setFocusPolicy(Qt::NoFocus);
    for (const std::string& family : families) popup->addItem(QString::fromStdString(family));
    QPointer<QComboBox> weakPopup(popup);
    const int familyCount = int(families.size());
    auto* handler = PopupHandler::attach(popup, [state, load, weakPopup, familyCount] {
        // An index of -1, a popup with nothing selected, becomes family 0, so the slot worked out
        // from it is not negative.
        state->family = std::clamp(weakPopup ? weakPopup->currentIndex() : 0, 0, familyCount - 1);
        load();
    });
    QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
    column->addWidget(editorLine({Theme::label("Colours", 12, Theme::text()), popup}), 0, Qt::AlignLeft);

    const char* inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const int unitWidth = c->width < 300 ? 16 : 44;
    for (size_t ink = 0; ink < 4; ++ink) {
        // The 0 is a placeholder until the load at the end of this function puts in the family's
        // values.
        auto* row = new ParamRow(ParamSpec::make(inks[ink], -100, 100, 0, 0, "%"), 0, 70, unitWidth);
        row->setFixedWidth(int(c->width));
        row->changed = [c, state, ink](double value) {
            c->adjustment->v[4 * size_t(state->family) + ink] = value;
            c->step();
        };
        row->committed = [c] { c->commit(); };
        state->rows[ink] = row;
        column->addWidget(row, 0, Qt::AlignLeft);
    }

    // The choice is kept as a double among the ink values, so it is read with a threshold: 0
    // selects the first segment, 1 the second.
    const int method = c->adjustment->v[methodSlot] >= 0.5 ? 1 : 0;
    ChoiceControl* methods = choice({"Relative", "Absolute"}, method, [c, methodSlot](int index) {
        c->adjustment->v[methodSlot] = double(index);
        c->step();
        c->commit();
    });
    column->addWidget(editorLine({Theme::label("Method", 12, Theme::text()), methods}), 0, Qt::AlignLeft);
    column->addWidget(
        editorHint("Pick a family of colours, then add or take away the inks a printer would use to make it.", c->width),
        0, Qt::AlignLeft);
    load();
}

// Parameter panels and the colour lookup

ParamPanel* editorPanel(const EditorContextRef& c) {
    auto* panel = new ParamPanel(c->adjustment->spec().params, c->adjustment->v, c->width);
    QPointer<ParamPanel> weak(panel);
    panel->changed = [c, weak] {
        // The panel edits its own copy of the values, and each change copies the whole list back.
        // It does not notice values changed elsewhere, which is why loading a lookup table
        // replaces the panel.
        if (weak) c->adjustment->v = weak->values;
        c->step();
    };
    panel->committed = [c] { c->commit(); };
    return panel;
}

QString editorLoadedText(const Adjustment& adjustment) {
    return adjustment.lut ? "Loaded: " + QString::fromStdString(adjustment.lut->name) : "No .cube file loaded";
}

void editorBuildLookup(QWidget* root, QVBoxLayout* column, const EditorContextRef& c) {
    // Must stay the first item of the column: loading a table looks for the panel at index 0.
    column->addWidget(editorPanel(c), 0, Qt::AlignLeft);
    QLabel* status = Theme::label(editorLoadedText(*c->adjustment), 11, Theme::dim());
    status->setMaximumWidth(int(c->width));
    QPointer<QLabel> weakStatus(status);
    QPointer<QWidget> weakRoot(root);

    // Loads one file for both the Looks menu and the file dialog. The file is read before anything
    // is touched, so one that cannot be read shows a message and leaves the adjustment, the panel
    // and the history callbacks alone.
    auto use = [c, weakStatus, weakRoot](const std::filesystem::path& file) {
        std::shared_ptr<const Lut3D> lut = LutFiles::readCube(file);
        if (!lut) {
            UI::tell("That is not a 3D LUT this program can read.",
                     "A .cube file (LUT_3D_SIZE, then its rows of three numbers) is needed; 1D tables and .3dl or "
                     ".look files are not read.",
                     {}, weakRoot ? weakRoot->window() : nullptr);
            return;
        }
        LutFiles::loadLut(*c->adjustment, std::move(lut));
        if (weakStatus) weakStatus->setText(editorLoadedText(*c->adjustment));
        if (weakRoot) {
            auto* layout = qobject_cast<QVBoxLayout*>(weakRoot->layout());
            QLayoutItem* first = layout ? layout->itemAt(0) : nullptr;
            if (auto* old = first ? qobject_cast<ParamPanel*>(first->widget()) : nullptr) {
                // A new panel takes its copy from the adjustment as it is after loading. It goes
                // in at index 0, which moves the old one to index 1 until the next line removes
                // it.
                layout->insertWidget(0, editorPanel(c), 0, Qt::AlignLeft);
                layout->removeWidget(old);
                old->hide();
                old->setParent(nullptr);
                // Hiding and unparenting take the old panel off the screen now; its deletion waits
                // for the event loop, so events still under way can finish with it.
                old->deleteLater();
            }
        }
        // Runs after the panel is replaced, so the owner is told once the editor already matches
        // the adjustment.
        c->step();
        c->commit();
    };

    const std::vector<LibraryFiles::Entry> looks = LibraryFiles::files("Looks", "cube");
    // With no look files there is no button, rather than one with an empty menu.
    if (!looks.empty()) {
        auto* pullDown = new QPushButton("Looks");
        pullDown->setFont(Theme::font(11));
        pullDown->setFocusPolicy(Qt::NoFocus);
        pullDown->setToolTip("Color looks made by Vintorcraft, loaded as a .cube file is.");
        auto* menu = new QMenu(pullDown);
        for (const LibraryFiles::Entry& look : looks) {
            QAction* item = menu->addAction(QString::fromStdString(look.name));
            // Copied for the callback, because the list of looks ends with this function while the
            // menu lives on.
            const std::filesystem::path url = look.url;
            QObject::connect(item, &QAction::triggered, item, [use, url] { use(url); });
        }
        pullDown->setMenu(menu);
        column->addWidget(pullDown, 0, Qt::AlignLeft);
    }
    column->addWidget(textButton("Load 3D LUT\u2026", QString(),
                                 [use, weakRoot] {
                                     const auto file = OpenPanel::runAnyFile(
                                         weakRoot ? weakRoot->window() : nullptr, "Load 3D LUT");
                                     // A cancelled dialog gives no file and changes nothing.
                                     if (file) use(*file);
                                 }),
                      0, Qt::AlignLeft);
    column->addWidget(status, 0, Qt::AlignLeft);
}

void editorBuildPlain(QVBoxLayout* column, const EditorContextRef& c) {
    // An empty parameter list gets a line of text in place of an empty panel.
    if (c->adjustment->spec().params.empty()) {
        column->addWidget(Theme::label("This adjustment has no settings.", 12, Theme::dim()), 0, Qt::AlignLeft);
        return;
    }
    column->addWidget(editorPanel(c), 0, Qt::AlignLeft);
}

} // namespace

// Returns a widget without a parent, which the caller has to place in a window or delete. Without
// an adjustment it is an empty widget of the given width, not null.
QWidget* build(const std::shared_ptr<Adjustment>& adjustment, HistogramSource histogram,
               std::function<void()> changed, std::function<void()> committed, double width) {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    root->setFixedWidth(int(width));
    if (!adjustment) return root;

    // Must come before the builders below: they index the values by fixed slots without checking
    // the length, so a short list would be read past its end.
    editorPadValues(*adjustment);
    auto c = std::make_shared<EditorContext>();
    c->adjustment = adjustment;
    c->histogram = std::move(histogram);
    c->changed = std::move(changed);
    c->committed = std::move(committed);
    c->width = width;

    const std::string& editor = adjustment->spec().editor;
    // An editor name that matches none of these falls through to the plain parameter panel, so a
    // new kind of adjustment works without a layout of its own.
    if (editor == "levels")
        editorBuildLevels(column, c);
    else if (editor == "curves")
        editorBuildCurves(column, c);
    else if (editor == "selective")
        editorBuildSelective(column, c);
    else if (editor == "lookup")
        editorBuildLookup(root, column, c);
    else
        editorBuildPlain(column, c);
    return root;
}

} // namespace vintor::AdjustmentEditor
