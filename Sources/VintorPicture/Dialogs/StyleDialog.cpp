/*
 * Builds the layer style sheet and keeps its page list, its rows and a StyleSession in step.
 * Choosing a page goes through showPage, which may switch the effect, corrects the check boxes and
 * rebuilds the rows from the session's fields. Each row writes through its field's setter and then
 * calls the session's edited, so a change shows at once. Closing by any route ends in ok or
 * cancel, which finish the session once and then call the owner's callback. The session has to
 * exist before the widgets, since they are filled from it.
 */
#include "VintorPicture/Dialogs/StyleDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/GradientEditor.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <type_traits>

namespace vintor {

namespace {

// Shared by the slider rows and the label-and-control pairs, so their controls start at the same
// column.
constexpr int sdLabelWidth = 96;

QFont sdPageFont(bool shown) { return Theme::font(13, shown ? QFont::DemiBold : QFont::Normal); }

// A borderless page button as wide as its title, so it reads left-aligned in the list.
QString sdPageName(int64_t page) {
    // The page must be a real effect index: the Blending Options page is negative and would become
    // a huge size_t, so callers name that page themselves. The length is passed along because a
    // string_view need not end in a null.
    const std::string_view name = StyleSession::names[size_t(page)];
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QPushButton* sdPageButton(const QString& title) {
    auto* button = new QPushButton(buttonTitle(title));
    button->setFlat(true);
    button->setFont(sdPageFont(false));
    // Titles start at the button's left edge; the text colour stays the palette's.
    button->setStyleSheet("QPushButton { text-align: left; border: none; padding: 2px 2px; }");
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Polishing under a style sheet resets the palette: done now, before any tint.
    button->ensurePolished();
    // Push buttons in a QDialog are auto-default, so without this Enter could press a page button.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    Theme::tint(button, Theme::text());
    return button;
}

QLabel* sdRowLabel(const std::string& text) {
    QLabel* label = Theme::label(qtext(text), 12, Theme::text());
    label->setFixedWidth(sdLabelWidth);
    return label;
}

// A label and its control side by side.
QWidget* sdPair(const std::string& label, QWidget* control) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(sdRowLabel(label));
    line->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addStretch(1);
    return row;
}

// A swatch that gives no image yields an empty pixmap, which leaves the gradient button without a
// picture.
QPixmap sdGradientPreview(const Gradient& gradient) {
    const QImage image = imageOf(GradientPresets::swatch(gradient, 96, 20), true);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// Declared early because showPage calls it, while its body needs the complete dialog code further
// down.
void sdAddRow(StyleDialog& dialog, QVBoxLayout& stack, const StyleSession::Field& field, int64_t page);

} // namespace

// The order matters: the session is made first because the check boxes read it, and the boxes,
// name buttons and settings layout must all exist before the closing showPage, which uses them
// without null checks.
StyleDialog::StyleDialog(const LayerPtr& layer, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), session(std::make_unique<StyleSession>(layer, std::move(changed))) {
    setWindowTitle("Layer Style");
    // Handlers capture this guarded pointer, which turns null when the dialog is destroyed, and
    // test it before use.
    QPointer<StyleDialog> self(this);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    QLabel* title = Theme::label("Layer Style", 13, Theme::text());
    title->setFont(Theme::font(13, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignLeft);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(20);
    column->addLayout(middle, 1);

    auto* list = new QWidget;
    list->setFixedWidth(180);
    auto* pages = new QVBoxLayout(list);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(6);
    blendingButton = sdPageButton("Blending Options");
    connect(blendingButton, &QPushButton::clicked, this, [self] {
        if (self) self->showPage(StyleSession::blendingPage, true);
    });
    pages->addWidget(blendingButton);
    pages->addSpacing(12);
    for (int64_t page = 0; page < StyleSession::pageCount; ++page) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* box = new QCheckBox;
        box->setChecked(session->on(page));
        box->setFocusPolicy(Qt::NoFocus);
        // clicked fires for the user's clicks but not for setChecked, so the ticks written by set
        // and showPage do not come back here. The page is shown with enable false, since true
        // would switch an effect back on just after the user unticked it.
        connect(box, &QCheckBox::clicked, this, [self, page](bool on) {
            if (!self) return;
            self->set(page, on);
            self->showPage(page, false);
        });
        QPushButton* name = sdPageButton(sdPageName(page));
        // Unlike the check box, clicking the name also switches on an effect that is off.
        connect(name, &QPushButton::clicked, this, [self, page] {
            if (self) self->showPage(page, true);
        });
        row->addWidget(box);
        row->addWidget(name);
        row->addStretch(1);
        pages->addLayout(row);
        checks[size_t(page)] = box;
        nameButtons[size_t(page)] = name;
    }
    pages->addStretch(1);
    middle->addWidget(list);

    // The longest page (Bevel & Emboss) is taller than the sheet: the rows scroll.
    settings = new QWidget;
    auto* stack = new QVBoxLayout(settings);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(settings);
    scroller->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this fill on, so it has to be switched off after that call for
    // the sheet's own background to show through.
    settings->setAutoFillBackground(false);
    middle->addWidget(scroller, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    const auto [okButton, cancelButton] = okCancelButtons(true);
    connect(cancelButton, &QPushButton::clicked, this, &StyleDialog::cancel);
    connect(okButton, &QPushButton::clicked, this, &StyleDialog::ok);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    column->addLayout(buttons);

    setDarkContent(this, content);
    setFixedSize(620, 480);

    // The lowest numbered effect that is on wins: with pages 2 and 5 on, page 2 opens. With none
    // on, Blending Options stays the choice.
    int64_t first = StyleSession::blendingPage;
    for (int64_t page = 0; page < StyleSession::pageCount; ++page)
        if (session->on(page)) {
            first = page;
            break;
        }
    showPage(first, false);
}

// Defined here, where StyleSession is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
StyleDialog::~StyleDialog() = default;

// Switches the effect if asked, restyles the page list, then throws the old rows away and builds
// new ones. Since the rows are made from the session's current values, calling this for the page
// already shown also serves as a refresh. A page out of range changes nothing.
void StyleDialog::showPage(int64_t page, bool enable) {
    if (page < StyleSession::blendingPage || page >= StyleSession::pageCount) return;
    // The states are noted before the switch and compared after it, so a box is corrected for any
    // effect the session changed, not just the shown page's.
    std::array<bool, 10> was{};
    for (int64_t p = 0; p < StyleSession::pageCount; ++p) was[size_t(p)] = session->on(p);
    session->shown = page;
    if (page != StyleSession::blendingPage && !session->on(page)) session->set(page, enable);
    for (int64_t p = 0; p < StyleSession::pageCount; ++p)
        if (session->on(p) != was[size_t(p)]) checks[size_t(p)]->setChecked(session->on(p));

    const auto tintButton = [](QPushButton* button, bool shown) {
        Theme::tint(button, shown ? Theme::blue() : Theme::text());
        button->setFont(sdPageFont(shown));
    };
    tintButton(blendingButton, page == StyleSession::blendingPage);
    for (int64_t p = 0; p < StyleSession::pageCount; ++p) tintButton(nameButtons[size_t(p)], p == page);

    auto* stack = qobject_cast<QVBoxLayout*>(settings->layout());
    // The control whose action runs now may be among these, so they go later.
    while (QLayoutItem* item = stack->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so the two are disposed of
        // separately. The widget is hidden and detached at once, and deleted when control is back
        // in the event loop. A stretch has no widget and goes with its item.
        if (QWidget* view = item->widget()) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
        delete item;
    }
    // The old Blend If controls were among the rows just removed; a BlendIf field on the new page
    // fills this again.
    blendIfBars.reset();

    const QString title = page == StyleSession::blendingPage ? "Blending Options" : sdPageName(page);
    QLabel* heading = Theme::label(title, 13, Theme::text());
    heading->setFont(Theme::font(13, QFont::DemiBold));
    stack->addWidget(heading, 0, Qt::AlignLeft);
    for (const StyleSession::Field& field : session->fields(page)) sdAddRow(*this, *stack, field, page);
    stack->addStretch(1);
}

namespace {

// One row per field at the foot of the stack; page is the page it belongs to.
void sdAddRow(StyleDialog& dialog, QVBoxLayout& stack, const StyleSession::Field& field, int64_t page) {
    // The handlers made below can run long after this call, so they hold the guarded pointer and
    // copies of the field's functions instead of references to dialog or field.
    QPointer<StyleDialog> self(&dialog);
    // Every write through a field is marked, so the picture follows.
    const auto edited = [self] {
        if (self) self->session->edited();
    };
    // The branch is picked at compile time from the type the field holds. A field type without a
    // branch here would compile and simply add no row.
    std::visit(
        [&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, StyleSession::Slider>) {
                const ParamSpec spec = ParamSpec::make(f.label, f.minimum, f.maximum, 0, 0, f.unit);
                // The slider shows the stored value times the scale and divides on the way back,
                // so a scale of 0 is taken as 1. With scale 100 a stored 0.756 shows as 76, and a
                // slider moved to 80 stores 0.8.
                const double scale = f.scale != 0 ? f.scale : 1;
                auto* row = new ParamRow(spec, std::round(f.get() * scale), sdLabelWidth, 24);
                row->setFixedWidth(360);
                if (!f.hint.empty()) row->setToolTip(qtext(f.hint));
                row->changed = [set = f.set, scale, edited](double shown) {
                    set(shown / scale);
                    edited();
                };
                stack.addWidget(row, 0, Qt::AlignLeft);
            } else if constexpr (std::is_same_v<F, StyleSession::Colour>) {
                // The picked colour is made opaque before it is stored: 0x00336699 is written as
                // 0xFF336699.
                auto* well = new ColourWell(f.get(), {}, [set = f.set, edited](uint32_t colour) {
                    set(colour | 0xFF000000u);
                    edited();
                }, 44);
                stack.addWidget(sdPair(f.label, well));
            } else if constexpr (std::is_same_v<F, StyleSession::Blend>) {
                auto* popup = new QComboBox;
                fillBlendMenu(popup, false);
                selectTag(popup, rawValue(f.get()));
                auto* handler = PopupHandler::attach(popup, [popup, set = f.set, edited] {
                    const std::optional<BlendMode> mode = blendModeFromRaw(selectedTag(popup));
                    // An entry whose tag is no blend mode leaves the layer as it was and marks no
                    // edit.
                    if (!mode) return;
                    set(*mode);
                    edited();
                });
                // activated is sent for the user's choice, even of the same entry, and not for the
                // selectTag call above, so filling the popup writes nothing.
                QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
                stack.addWidget(sdPair(f.label, popup));
            } else if constexpr (std::is_same_v<F, StyleSession::Options>) {
                std::vector<QString> titles;
                for (const std::string& t : f.choices) titles.push_back(qtext(t));
                // The choice's position in the list is itself the value read and stored.
                ChoiceControl* control = choice(titles, int(f.get()), [set = f.set, edited](int index) {
                    set(index);
                    edited();
                });
                stack.addWidget(sdPair(f.label, control));
            } else if constexpr (std::is_same_v<F, StyleSession::Toggle>) {
                QCheckBox* box = check(qtext(f.label), f.get(), [set = f.set, edited](bool on) {
                    set(on);
                    edited();
                });
                stack.addWidget(box, 0, Qt::AlignLeft);
            } else if constexpr (std::is_same_v<F, StyleSession::GradientChoice>) {
                auto* button = new QPushButton;
                button->setFlat(true);
                button->setAutoDefault(false);
                button->setIcon(QIcon(sdGradientPreview(f.get())));
                button->setIconSize(QSize(96, 20));
                button->setFixedSize(100, 24);
                // get is called at the click, so the editor starts from the gradient the layer has
                // now, not the one it had when the row was built.
                QObject::connect(button, &QPushButton::clicked, button, [self, get = f.get, set = f.set, page] {
                    if (!self) return;
                    GradientEditor editor(get(), self);
                    const GradientPtr chosen = editor.run();
                    // The editor ran its own event loop, so the dialog is checked again. A null
                    // gradient means nothing was chosen, and nothing is written.
                    if (!self || !chosen) return;
                    set(*chosen);
                    self->session->edited();
                    // Rebuilds the rows so the button's picture shows the new gradient. This also
                    // retires the button whose click is being handled, which is why showPage
                    // deletes rows later and not at once.
                    self->showPage(page, true);
                });
                stack.addWidget(sdPair(f.label, button));
            } else if constexpr (std::is_same_v<F, StyleSession::Pattern>) {
                auto* popup = new QComboBox;
                std::vector<QString> names;
                for (const PatternLibrary::Pattern& p : PatternLibrary::all()) names.push_back(qtext(p.name));
                addAllowingRepeats(popup, names);
                // The match is exact, so "Dots" does not find "dots". A name missing from the
                // library gives -1 and an empty popup, and of repeated names the first is
                // selected.
                popup->setCurrentIndex(popup->findText(qtext(f.get()), Qt::MatchExactly | Qt::MatchCaseSensitive));
                auto* handler = PopupHandler::attach(popup, [popup, set = f.set, edited] {
                    if (popup->currentIndex() < 0) return;
                    set(popup->currentText().toStdString());
                    edited();
                });
                QObject::connect(popup, &QComboBox::activated, handler, &PopupHandler::fire);
                stack.addWidget(sdPair(f.label, popup));
            } else if constexpr (std::is_same_v<F, StyleSession::BlendIf>) {
                dialog.blendIfBars = addBlendIfBlock(stack, dialog.session->layer, edited);
            }
        },
        field);
}

} // namespace

// The box is ticked from what the session reports afterwards, not from the value asked for, so the
// two cannot disagree. Blending Options has no box and is turned away by the range check.
void StyleDialog::set(int64_t page, bool on) {
    if (page < 0 || page >= StyleSession::pageCount) return;
    session->set(page, on);
    checks[size_t(page)]->setChecked(session->on(page));
}

// Closes the sheet first, then keeps or undoes the edit. ended is set before anything else so that
// an ok or cancel arriving during these calls returns at once. deleteLater leaves the object alive
// for the callback that ok or cancel makes next, and it requires the dialog to have been made with
// new.
void StyleDialog::end(bool accepted) {
    ended = true;
    QDialog::done(accepted ? Accepted : Rejected);
    if (accepted)
        session->finishOK();
    else
        session->finishCancel();
    deleteLater();
}

void StyleDialog::ok() {
    if (ended) return;
    end(true);
    if (onOK) onOK();
}

// Escape and the window's close button reach this too, through QDialog's reject, so they also put
// the layer back.
void StyleDialog::cancel() {
    if (ended) return;
    end(false);
    if (onCancel) onCancel();
}

void StyleDialog::run(QWidget* on) {
    // setParent without flags would turn the dialog into a plain child widget inside the window;
    // passing the Dialog flag keeps it a window of its own. With no window given, the
    // constructor's parent stays.
    if (on) setParent(on, windowFlags() | Qt::Dialog);
    SheetPlacement::open(*this);
}

// A null button gives an invalid QColor.
QColor StyleDialog::tintOf(const QAbstractButton* button) {
    return button ? button->palette().color(QPalette::ButtonText) : QColor();
}

} // namespace vintor
