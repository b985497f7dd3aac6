/*
 * Builds a row of live controls for the current tool and fits it to the bar's width. show empties
 * the row, asks ToolOptions for the tool's items and has Renderer turn each into a widget wired to
 * the item's own get and set functions. fit then folds the sliders if the row is too wide, and
 * layOutSlide places everything and decides whether the row must slide; that order matters,
 * because folding changes the width that layOutSlide measures. The wheel and the chevrons only
 * change slid and lay out again.
 */
#include "VintorPicture/Panels/OptionsBar.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/CustomShapePicker.hpp"
#include "VintorPicture/Panels/BrushPresetPopup.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>

namespace vintor {

namespace {

// Margins and widths of the bar's row, in points.
constexpr double margin = 12;
constexpr double panelsWidth = 26;
// The 26 point button and a gap of 6 between it and the row.
constexpr double panelsRoom = 32;
constexpr double chevronWidth = 22;
constexpr double buttonHeight = 24;
// The row's room beyond the margins before it counts as too wide.
constexpr double slack = 0.5;
// A wheel notch, in Qt's angle units, and the points it slides.
constexpr double notch = 120;
constexpr double notchPoints = 24;


// Every control but a text field leaves the keyboard with the canvas.
void keepKeysOff(QWidget* control) {
    if (!qobject_cast<QLineEdit*>(control)) control->setFocusPolicy(Qt::NoFocus);
    // Searches at every depth, but only among the children that exist now, so it has to run after
    // the control is fully built.
    for (QWidget* w : control->findChildren<QWidget*>())
        if (!qobject_cast<QLineEdit*>(w)) w->setFocusPolicy(Qt::NoFocus);
}

// The part before the first dot: "brush.size" gives "brush". An id without a dot comes back whole,
// since substr takes npos as the rest of the string.
std::string family(const std::string& id) { return id.substr(0, id.find('.')); }

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap round for a string
    // shorter than tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The bars that the window's zoom, fit and 100% buttons make.
bool isViewBar(const std::vector<OptionItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const OptionItem& i) {
        return i.id == "zoom.in" || endsWith(i.id, ".fit") || endsWith(i.id, ".actual");
    });
}

// Families whose controls read the window at once; without one they show nothing.
bool needsHost(const std::vector<OptionItem>& items) {
    static const std::set<std::string> families = {"quick", "object", "select", "wand",
                                                   "rotateview", "type", "shape", "gradient"};
    return std::any_of(items.begin(), items.end(), [](const OptionItem& i) { return families.count(family(i.id)); });
}

// The segment tool tips of the sibling switches.
const std::vector<QString>* segmentTips(const std::string& id) {
    // Static, so the pointer handed out stays valid after the return. Switches with other ids get
    // null and keep the tip of the whole control.
    static const std::vector<QString> tone = {"Lighten", "Darken", "Take colour out"};
    static const std::vector<QString> focus = {"Soften", "Crisp up", "Push the colour along"};
    if (id == "tone.which") return &tone;
    if (id == "focus.which") return &focus;
    return nullptr;
}

// Buttons that finish or leave an edit, and the pen's path buttons, are plain.
bool isPlainButton(const OptionItem& item) {
    return item.title == "Cancel" || item.title == "Apply" || item.title == "Done" || family(item.id) == "pen";
}

QLabel* nameLabel(const std::string& name) {
    QLabel* label = Theme::label(qtext(name), 12, Theme::text());
    label->setFont(Theme::font(12, QFont::DemiBold));
    return label;
}

QLabel* hintLabel(const std::string& hint) { return Theme::label(qtext(hint), 11, Theme::dim()); }

QComboBox* smallPopup() {
    auto* popup = new QComboBox;
    popup->setFont(Theme::font(11));
    return popup;
}

void selectIndex(QComboBox* popup, int64_t index) {
    // An index outside the list clears the selection: with 3 entries, 3 and -1 both show nothing.
    // Setting the index from code does not emit activated, so the popup's handler does not run.
    popup->setCurrentIndex(index >= 0 && index < popup->count() ? int(index) : -1);
}

// Makes the live control of one option item.
struct Renderer {
    // These references hold only while show visits the item. The handlers outlive that call, so
    // they capture copies of the item's functions and weak pointers, never this Renderer.
    OptionsBar& bar;
    const OptionItem& item;
    const ToolPtr& tool;
    // Weak, so that the bar's controls do not keep the host alive; lock it at each use and allow
    // for null.
    std::weak_ptr<ToolHost> host;

    QWidget* operator()(const OptionItem::Title&) const { return nameLabel(item.title); }

    QWidget* operator()(const OptionItem::Label&) const {
        // The ruler's read-out: names dim, values brighter and of one width.
        if (item.id.rfind("ruler.value", 0) == 0) {
            QLabel* value = Theme::label(qtext(item.title), 12, Theme::text());
            // A fixed width keeps the neighbouring controls still while the numbers change.
            value->setFixedWidth(54);
            return value;
        }
        if (item.id == "ruler.none") return Theme::label(qtext(item.title), 12, Theme::dim());
        return hintLabel(item.title);
    }

    QWidget* operator()(const OptionItem::Slider& s) const {
        // Copied because the field calls it long after the item is gone. With no format function
        // the field gets a null string.
        auto format = s.format;
        auto* field = new SliderField(qtext(item.title), s.get ? s.get() : 0, s.min, s.max, s.log, int(item.width), -1,
                                      [format](double v) { return format ? QString::fromStdString(format(v)) : QString(); });
        field->changed = s.set;
        if (!item.tip.empty()) field->setToolTip(qtext(item.tip));
        // Remembers the current size slider for users of the bar; clear resets it before the
        // widget is deleted.
        if (item.id == "brush.size" || item.id == "quick.size") bar.sizeField = field;
        return field;
    }

    QWidget* operator()(const OptionItem::Check& c) const {
        QCheckBox* box = check(qtext(item.title), c.get && c.get(), c.set);
        if (!item.tip.empty()) box->setToolTip(qtext(item.tip));
        return box;
    }

    QWidget* operator()(const OptionItem::Button& b) const {
        // The swatch needs a real gradient to draw, so it is made only when the tool is the host's
        // own gradient tool. In other cases the same item goes on to become an ordinary button.
        if (item.id == "gradient.edit" && bar.host && tool && tool == bar.host->gradientTool)
            return gradientButton(*bar.host->gradientTool, b);
        if (!isPlainButton(item)) return textButton(qtext(item.title), qtext(item.tip), b.run);
        auto* button = new QPushButton(buttonTitle(qtext(item.title)));
        button->setAutoDefault(false);
        auto* handler = PopupHandler::attach(button, b.run);
        QObject::connect(button, &QPushButton::clicked, handler, &PopupHandler::fire);
        return button;
    }

    // The gradient the tool would draw now, as a borderless swatch button.
    QWidget* gradientButton(const GradientTool& gradient, const OptionItem::Button& b) const {
        auto* button = new QToolButton;
        button->setAutoRaise(true);
        button->setToolTip(qtext(item.title));
        // The picture is drawn once, with the foreground and background of this moment; later
        // colours show only after the bar is rebuilt. If the host has gone, the button has no icon
        // but still runs its action.
        if (auto h = host.lock()) {
            const Bitmap32 picture = GradientPresets::swatch(*gradient.gradient(h->foreground(), h->background()), 96, 20);
            QImage image = imageOf(picture, true);
            // At a ratio of 1 the 96 x 20 pixels fill the 96 x 20 icon size exactly.
            image.setDevicePixelRatio(1);
            button->setIcon(QIcon(QPixmap::fromImage(image)));
            button->setIconSize(QSize(96, 20));
        }
        auto* handler = PopupHandler::attach(button, b.run);
        QObject::connect(button, &QToolButton::clicked, handler, &PopupHandler::fire);
        return button;
    }

    QWidget* operator()(const OptionItem::Icon& i) const {
        return Theme::iconButton(qtext(i.symbol), qtext(item.title), i.run);
    }

    QWidget* operator()(const OptionItem::Choice& c) const {
        std::vector<QString> labels;
        for (const std::string& l : c.labels) labels.push_back(qtext(l));
        // With no getter the index is -1, which stands for no segment chosen.
        ChoiceControl* control = choice(labels, c.get ? int(c.get()) : -1, c.set);
        if (!item.tip.empty()) control->setToolTip(qtext(item.tip));
        if (const auto* tips = segmentTips(item.id))
            for (size_t k = 0; k < tips->size(); ++k)
                if (QAbstractButton* segment = control->segment(int(k))) segment->setToolTip((*tips)[k]);
        return control;
    }

    QWidget* operator()(const OptionItem::SymbolChoice& c) const {
        // Made with as many empty labels as there are symbols, so that the segments exist before
        // the loop gives them their icons.
        ChoiceControl* control = choice(std::vector<QString>(c.symbols.size()), c.get ? int(c.get()) : -1, c.set);
        for (size_t k = 0; k < c.symbols.size(); ++k) {
            auto* segment = qobject_cast<QToolButton*>(control->segment(int(k)));
            if (!segment) continue;
            segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
            segment->setIcon(Theme::symbolIcon(qtext(c.symbols[k]), 13));
            // The tips may be fewer than the symbols; segments beyond the last tip get none here.
            if (k < c.tips.size()) segment->setToolTip(qtext(c.tips[k]));
        }
        return control;
    }

    QWidget* operator()(const OptionItem::BlendModeKind& m) const {
        QComboBox* popup = smallPopup();
        fillBlendMenu(popup, false);
        // Modes are matched by tag and not by row, because the separators take up rows too.
        if (m.get) selectTag(popup, rawValue(m.get()));
        if (!item.tip.empty()) popup->setToolTip(qtext(item.tip));
        QPointer<QComboBox> weak(popup);
        auto* handler = PopupHandler::attach(popup, [weak, set = m.set] {
            if (!weak || !set) return;
            // A separator's tag names no mode and changes nothing.
            if (const auto mode = blendModeFromRaw(selectedTag(weak))) set(*mode);
        });
        QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
        return popup;
    }

    QWidget* operator()(const OptionItem::Popup& p) const {
        QComboBox* popup = smallPopup();
        // One entry per label, so equal names all stay.
        for (const std::string& l : p.labels) popup->addItem(qtext(l));
        selectIndex(popup, p.get ? p.get() : -1);
        if (!item.tip.empty()) popup->setToolTip(qtext(item.tip));
        QPointer<QComboBox> weak(popup);
        QPointer<OptionsBar> weakBar(&bar);
        auto* handler = PopupHandler::attach(popup, [weak, weakBar, get = p.get, set = p.set] {
            if (!weak || !set) return;
            // set may open a dialog or rebuild the whole bar. After a rebuild this popup can still
            // exist, since clear deletes it late, so the weak pointer alone does not show that it
            // is out of date; the changed generation does.
            const uint64_t before = weakBar ? weakBar->generation() : 0;
            set(weak->currentIndex());
            // A choice that did not take (a cancelled dialog) shows the value
            // there is; a rebuilt bar shows it already.
            if (weak && weakBar && weakBar->generation() == before && get) selectIndex(weak, get());
        });
        QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
        return popup;
    }

    QWidget* operator()(const OptionItem::Toggle& t) const {
        auto* button = new QToolButton;
        button->setIcon(Theme::symbolIcon(qtext(t.symbol), 14));
        button->setCheckable(true);
        button->setChecked(t.get && t.get());
        button->setToolTip(qtext(item.title));
        QPointer<QToolButton> weak(button);
        auto* handler = PopupHandler::attach(button, [weak, set = t.set] {
            // Qt flips a checkable button before it emits clicked, so isChecked is already the new
            // state.
            if (set) set(weak ? weak->isChecked() : false);
        });
        QObject::connect(button, &QToolButton::clicked, handler, &PopupHandler::fire);
        return button;
    }

    QWidget* operator()(const OptionItem::BrushPresets& b) const {
        QPointer<OptionsBar> weakBar(&bar);
        // Weak on both sides: the callback neither keeps the tool alive nor reaches a bar that has
        // been destroyed.
        std::weak_ptr<Tool> weakTool = b.tool;
        auto rebuild = [weakBar, weakTool] {
            // The lock gives a shared pointer, so this picks the overload of show that builds the
            // full set of controls.
            if (auto t = weakTool.lock(); t && weakBar) weakBar->show(t);
        };
        return presetPopup(b.tool, rebuild, host);
    }

    QWidget* operator()(const OptionItem::Colour& c) const {
        const int width = item.id == "type.colour" ? 34 : 30;
        return new ColourWell(c.get ? c.get() : 0xFF000000u, qtext(item.tip), c.set, width);
    }

    QWidget* operator()(const OptionItem::Font& f) const {
        QComboBox* popup = fontPopup(f.get ? f.get() : std::string(), f.set);
        // fontPopup sets a tip of its own when the font is missing; that warning takes precedence
        // over the item's general tip.
        if (popup->toolTip().isEmpty() && !item.tip.empty()) popup->setToolTip(qtext(item.tip));
        return popup;
    }

    QWidget* operator()(const OptionItem::CustomShapes& c) const {
        auto* button = new QPushButton(buttonTitle(qtext(item.title)));
        button->setFont(Theme::font(11.5));
        button->setAutoDefault(false);
        if (!item.tip.empty()) button->setToolTip(qtext(item.tip));
        // A tool of another kind leaves a button with its title alone, without picture or picker.
        if (std::shared_ptr<ShapeTool> shape = toolAs<ShapeTool>(c.tool)) {
            button->setIcon(ShapeLibrary::picture(shape->shapeData, Theme::text()));
            button->setIconSize(QSize(18, 18));
            std::weak_ptr<ShapeTool> weakShape = shape;
            QPointer<QPushButton> weak(button);
            auto* handler = PopupHandler::attach(button, [weakShape, weak] {
                // The button is passed along as the picker's anchor, so both it and the tool must
                // still exist when the click arrives.
                if (auto s = weakShape.lock(); s && weak) s->showPicker(weak);
            });
            QObject::connect(button, &QPushButton::clicked, handler, &PopupHandler::fire);
        }
        return button;
    }

    QWidget* operator()(const OptionItem::Whole& w) const {
        auto* box = new IntBox(w.get ? w.get() : 0, qtext(item.tip));
        box->changed = w.set;
        box->enter = w.enter;
        box->canvas = bar.canvas;
        return box;
    }
};

} // namespace

// Lists the installed families in sorted order and reports the user's choice by name. A name that
// is not installed is added at the end and selected, so the popup still shows the name in use and
// not some other font.
QComboBox* fontPopup(const std::string& family, std::function<void(const std::string&)> set) {
    QComboBox* popup = smallPopup();
    popup->setFixedWidth(170);
    QStringList families = QFontDatabase::families();
    families.sort();
    popup->addItems(families);
    const QString current = qtext(family);
    const int at = families.indexOf(current);
    if (at >= 0) {
        popup->setCurrentIndex(at);
    } else if (!current.isEmpty()) {
        popup->addItem(current);
        popup->setCurrentIndex(popup->count() - 1);
        // QFontInfo gives the family Qt really matched for the missing name, which is the one the
        // text is drawn in.
        const QString shownIn = QFontInfo(QFont(current)).family();
        popup->setToolTip(QString::fromUtf8("\u201c") + current +
                          QString::fromUtf8("\u201d is not on this computer: shown in ") + shownIn);
    }
    QPointer<QComboBox> weak(popup);
    // Connected to activated, which only a user's choice emits, so the selection made above does
    // not call set.
    auto* handler = PopupHandler::attach(popup, [weak, set = std::move(set)] {
        if (weak && set && weak->currentIndex() >= 0) set(weak->currentText().toStdString());
    });
    QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
    return popup;
}

OptionsBar::OptionsBar(QWidget* parent) : FilledView(Theme::panel(), parent) {
    setPalette(Theme::chromePalette());
    bottomLine = true;
    clip = new QWidget(this);
    // stack lies inside clip, so the parts of the row that slide past clip's edges are cut off and
    // do not cover the chevrons or the panels button.
    stack = new QWidget(clip);
    stackRow = new QHBoxLayout(stack);
    stackRow->setContentsMargins(0, 0, 0, 0);
    stackRow->setSpacing(14);
    // The bar places stack itself; its layout only arranges the controls.
    stackRow->setSizeConstraint(QLayout::SetNoConstraint);
    slideLeft = Theme::iconButton("chevron.left", "More options", [this] { slideClicked(-1); });
    slideRight = Theme::iconButton("chevron.right", "More options", [this] { slideClicked(1); });
    for (QToolButton* chevron : {slideLeft, slideRight}) {
        chevron->setParent(this);
        // Hidden until layOutSlide finds that there is something to slide to.
        chevron->hide();
    }
    slideLeft->setProperty("tag", -1);
    slideRight->setProperty("tag", 1);
    panels = Theme::iconButton("sidebar.right", "Panels: show or hide Color, Swatches, Navigator, Info, Histogram and Layers",
                               [this] {
                                   if (host) host->runCommand(Cmd::toggleLayersPanel, 0);
                               });
    panels->setParent(this);
    // The side panels start shown.
    Theme::tint(panels, QApplication::palette().color(QPalette::Highlight));
}

void OptionsBar::clear() {
    // A control may be rebuilding the bar from its own action: it is taken
    // out and hidden now and deleted once that action has returned.
    while (QLayoutItem* entry = stackRow->takeAt(0)) {
        if (QWidget* w = entry->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget, so each
        // of the two is disposed of separately.
        delete entry;
    }
    // The slider it pointed to is about to be deleted.
    sizeField = nullptr;
}

// Rendering the options needs shared ownership, so a plain pointer is first looked up among the
// host's tools and passed to the other overload. A tool not found there gets just its name and
// hint, and null leaves the bar empty.
void OptionsBar::show(Tool* tool) {
    if (host && tool)
        for (const auto& [field, t] : host->toolFields)
            if (t.get() == tool) return show(t);
    ++rebuilds;
    clear();
    if (tool) {
        for (QLabel* label : {nameLabel(tool->name), hintLabel(tool->hint)}) {
            stackRow->addWidget(label, 0, Qt::AlignVCenter);
            label->show();
        }
    }
    fit();
    layOutSlide();
}

// Builds the row from the tool's items. Tools without items show their name and hint; without a
// host, bars that depend on the window shrink to the name, with the hint kept for view bars. Null
// clears the row.
void OptionsBar::show(const ToolPtr& tool) {
    ++rebuilds;
    clear();
    const auto add = [this, &tool](QWidget* control, const std::string& id) {
        keepKeysOff(control);
        stackRow->addWidget(control, 0, Qt::AlignVCenter);
        // A box layout gives hidden widgets no room, so each control has to be shown before fit
        // measures the row.
        control->show();
        // Called last, so the tool gets a control that already has its place in the row and its
        // focus policy.
        if (tool) tool->barControlMade(id, control);
    };
    if (tool) {
        const std::weak_ptr<ToolHost> weakHost = host ? host->handle() : std::weak_ptr<ToolHost>();
        const auto items = ToolOptions::items(tool, weakHost);
        if (!items) {
            add(nameLabel(tool->name), tool->id + ".name");
            add(hintLabel(tool->hint), tool->id + ".hint");
        } else if (!host && isViewBar(*items)) {
            add(nameLabel(tool->name), tool->id + ".name");
            add(hintLabel(tool->hint), tool->id + ".hint");
        } else if (!host && needsHost(*items)) {
            add(nameLabel(tool->name), tool->id + ".name");
        } else {
            for (const OptionItem& item : *items) {
                // The variant held in item.kind selects the Renderer operator that makes the
                // control.
                QWidget* made = std::visit(Renderer{*this, item, tool, weakHost}, item.kind);
                if (made && item.tipKey) {
                    // An icon button uses the item's title as its tip, so the version with the
                    // shortcut must start from the title too.
                    const bool icon = std::holds_alternative<OptionItem::Icon>(item.kind);
                    keepCommandTip(made, icon ? item.title : item.tip, *item.tipKey, "  ");
                }
                add(made, item.id);
            }
        }
    }
    fit();
    layOutSlide();
    update();
}

// Layout

namespace {

// Walks the widget tree in depth and does not look inside a field once it is found, so each slider
// is listed once.
void collectFields(QWidget* view, std::vector<SliderField*>& out) {
    if (auto* field = qobject_cast<SliderField*>(view)) {
        out.push_back(field);
        return;
    }
    for (QObject* child : view->children())
        if (auto* w = qobject_cast<QWidget*>(child)) collectFields(w, out);
}

} // namespace

std::vector<SliderField*> OptionsBar::fields() const {
    std::vector<SliderField*> out;
    for (int i = 0; i < stackRow->count(); ++i)
        if (QWidget* w = stackRow->itemAt(i)->widget()) collectFields(w, out);
    return out;
}

double OptionsBar::fittingWidth() const {
    // Drops the layout's cached size, which would otherwise hide a change of the controls' widths
    // since the last measurement.
    stackRow->invalidate();
    return stackRow->sizeHint().width();
}

// Compares the geometry set by the last layOutSlide, so it says nothing about controls added since
// then.
bool OptionsBar::overflows() const { return stack->width() > clip->width() + slack; }

void OptionsBar::layOutSlide() {
    const double W = width();
    const double H = height();
    // What is left for the row: W - 56, so 544 in a bar 600 wide.
    const double room = W - 2 * margin - panelsRoom;
    const double buttonY = (H - buttonHeight) / 2;
    const auto frame = [](QWidget* view, double x, double y, double w, double h) {
        view->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h)));
    };
    frame(panels, W - margin - panelsWidth, buttonY, panelsWidth, buttonHeight);
    const double F = fittingWidth();
    // Takes the row's natural width against the room without chevrons, since they take space only
    // when this is true.
    const bool over = F > room + slack;
    double clipWidth = std::max(room, 0.0);
    double furthest = 0;
    if (over) {
        // Space for both chevrons is set aside even while one is hidden, so the row does not jump
        // at either end. With room 544 and F = 700, clip is 500 wide from 34 to 534 and slid may
        // run from 0 to 200.
        clipWidth = std::max(room - 2 * chevronWidth, 40.0);
        furthest = std::max(F - clipWidth, 0.0);
        // The one place where slid is brought into range; the callers add to it freely and rely on
        // this call afterwards.
        slid = std::min(std::max(slid, 0.0), furthest);
    } else {
        // A row that fits again, after widening or a change of tool, goes back to its start.
        slid = 0;
    }
    frame(clip, over ? margin + chevronWidth : margin, 0, clipWidth, H);
    // Moving stack left by slid brings the later controls into clip.
    frame(stack, -slid, 0, over ? F : std::min(F, std::max(room, 0.0)), H);
    frame(slideLeft, margin, buttonY, chevronWidth, buttonHeight);
    frame(slideRight, W - margin - panelsRoom - chevronWidth, buttonY, chevronWidth, buttonHeight);
    // Each chevron shows only while there is more than half a point left to slide on its side.
    slideLeft->setVisible(over && slid > slack);
    slideRight->setVisible(over && slid < furthest - slack);
}

// A positive dx brings later controls into sight. The result tells whether the row overflows, not
// whether it moved, so it is true at either end as well.
bool OptionsBar::slide(double dx) {
    const bool over = overflows();
    if (over) {
        slid += dx;
        layOutSlide();
    }
    return over;
}

void OptionsBar::slideClicked(int d) {
    if (!overflows()) return;
    // Moves by 60% of the visible part and at least 160 points: a clip of 500 gives 300, one of
    // 200 gives 160. Less than a full width keeps some controls in sight as a landmark while the
    // clip is wider than 160.
    slid += std::max(0.6 * clip->width(), 160.0) * d;
    layOutSlide();
}

void OptionsBar::fit() {
    const std::vector<SliderField*> all = fields();
    if (all.empty() || width() <= 0) return;
    // Unfolds every slider before measuring, so the test uses the full width; otherwise sliders
    // once folded would stay folded after the bar had grown.
    for (SliderField* f : all) f->setCompact(false);
    // All fold together or none does.
    if (fittingWidth() > width() - 2 * margin + slack)
        for (SliderField* f : all) f->setCompact(true);
}

void OptionsBar::resizeEvent(QResizeEvent* event) {
    FilledView::resizeEvent(event);
    // Height does not affect folding, so only a change of width measures the sliders again. The
    // layout below runs in both cases, as the buttons are centred on the height.
    if (std::abs(event->size().width() - event->oldSize().width()) > slack) fit();
    layOutSlide();
}

void OptionsBar::wheelEvent(QWheelEvent* event) {
    // Trackpads give pixels; a wheel gives notches of 120.
    const bool precise = !event->pixelDelta().isNull();
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / notch;
    // The stronger axis wins, so an ordinary vertical wheel slides the row sideways too.
    const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (!overflows()) {
        // Ignoring the event lets Qt offer it to the parent widget when there is nothing to slide
        // here.
        event->ignore();
        return;
    }
    // Pixels count one to one and a notch counts as 24 points. One notch down gives d = -1, so
    // slid grows by 24 and later controls come into view.
    slid -= d * (precise ? 1 : notchPoints);
    layOutSlide();
    event->accept();
}

} // namespace vintor
