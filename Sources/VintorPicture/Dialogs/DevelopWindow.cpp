/*
 * Shows a picture being developed in a dialog: a preview at the left, a scrolling column of
 * sliders and other controls at the right, and a bar with zoom, mode, status, Cancel and OK below.
 * The window holds widgets, the session holds state: a control calls into the session, and the
 * session answers through its shows callback, which lands in show() and refreshes the widgets that
 * kind of change touches. open() constructs the window (callbacks, widgets, size, event filters)
 * and then presents it, and that order matters because the session measures the preview. Ending
 * goes through session->finish() and comes back through onClose to closed(), which takes down the
 * filters and deletes the window.
 */
#include "VintorPicture/Dialogs/DevelopWindow.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

namespace vintor {

namespace {

using Change = DevelopSession::Change;

// What each control of the column is, for the outline.
const char* const roleProperty = "developRole";

void setRole(QWidget* w, const char* role) { w->setProperty(roleProperty, QString::fromLatin1(role)); }
// A widget that was never given a role yields an empty string, and outline() passes over it.
QString roleOf(const QWidget* w) { return w->property(roleProperty).toString(); }

// A gap of d points after the stack's last view, in place of its own spacing.
void space(QVBoxLayout* stack, int d) {
    // An empty stack has nothing to stand apart from. The layout puts its own spacing between two
    // widgets anyway, so just the difference is added: with the column's spacing of 4, a gap of 12
    // adds 8, and a gap of 4 or less adds nothing.
    if (stack->count() == 0) return;
    stack->addSpacing(std::max(d - stack->spacing(), 0));
}

QImage drawable(const std::shared_ptr<const Bitmap32>& bitmap) {
    // No bitmap, or one without area, gives a null QImage. The first QImage merely borrows the
    // bitmap's pixels, with rows packed at 4 bytes a pixel (1000 wide is 4000 bytes a row); the
    // conversion to another format makes a copy, so the result does not depend on the bitmap
    // staying alive.
    if (!bitmap || bitmap->w <= 0 || bitmap->h <= 0) return {};
    // Straight alpha in the engine's layout; converted once, not at every paint.
    return QImage(reinterpret_cast<const uchar*>(bitmap->px), int(bitmap->w), int(bitmap->h), int(bitmap->w * 4),
                  QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The characters of a key as the session reads them: without modifiers, lower case.
std::string keyCharacters(const QKeyEvent& event) {
    // Letters and digits come from the key code, not the text, because with Ctrl held the text is
    // a control character or nothing. The codes run in order, so Key_P is 15 past Key_A and gives
    // 'a' + 15, which is 'p'.
    const int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::string(1, char('a' + (k - Qt::Key_A)));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::string(1, char('0' + (k - Qt::Key_0)));
    switch (k) {
    case Qt::Key_Equal: return "=";
    case Qt::Key_Plus: return "+";
    case Qt::Key_Minus: return "-";
    case Qt::Key_Backslash: return "\\";
    default: return event.text().toLower().toStdString();
    }
}

// Whether the session takes this key, asked without taking it.
bool isDevelopKey(const QKeyEvent& event) {
    // Asked by developKey() for ShortcutOverride, where a yes claims the key before a shortcut can
    // have it. With Ctrl down just the digits and signs listed count, so Ctrl+P or Ctrl+Q stays
    // free for the application's shortcuts.
    const std::string c = keyCharacters(event);
    if (event.modifiers() & Qt::ControlModifier) return c == "0" || c == "1" || c == "=" || c == "+" || c == "-";
    return c == "p" || c == "\\" || c == "q" || c == "y" || c == "i";
}

QIcon chevron(bool open) { return Theme::symbolIcon(open ? "chevron.down" : "chevron.right", 12); }

} // namespace

// Set by present() and cleared by closed() and the destructor, but there only while it still names
// the window that is going, so a window opened later is not lost. Being a QPointer, it also goes
// null by itself on deletion.
QPointer<DevelopWindow> DevelopWindow::current;

DevelopWindow::Sizes DevelopWindow::sizeFor(const QRectF& visible, const std::optional<QRectF>& parentFrame,
                                            double titleBar) {
    // As a sheet the height reaches from the underside of the parent's bars
    // to the bottom of the visible area; alone, the visible height less 40.
    const QSizeF base = parentFrame ? parentFrame->size() : visible.size();
    const double allowedHeight =
        parentFrame ? visible.bottom() - (parentFrame->top() + titleBar) : visible.height() - 40;
    // The floor of 1000 x 700 comes before the caps, so the caps win: in a parent 900 wide the
    // floor first gives 1000 and the result is still 900.
    double w = std::max(base.width() * 0.94, 1000.0), h = std::max(base.height() * 0.94, 700.0);
    w = std::min(w, visible.width());
    h = std::min(h, allowedHeight);
    if (parentFrame) {
        // A sheet stays inside its window, from under its bars to its bottom
        // edge; the panel column scrolls for what does not fit.
        w = std::min(w, parentFrame->width());
        h = std::min(h, parentFrame->height() - titleBar);
    }
    // The minimum is held to the size just worked out. With a height of 450 the minimum is 450,
    // not 480; a larger minimum would push the window past the limits above.
    return {QSizeF(w, h), QSizeF(std::min(720.0, w), std::min(480.0, h))};
}

// The window deletes itself once the session closes, so a caller must not keep the returned
// pointer past that without a guard. Whatever widget is passed as parent, its top-level window
// becomes the real parent, as the sheet is measured against a window frame.
DevelopWindow* DevelopWindow::open(DevelopSource source, const QString& title, QWidget* parent, Done done) {
    auto* w = new DevelopWindow(std::move(source), title, parent ? parent->window() : nullptr, std::move(done));
    w->present();
    return w;
}

// Runs once, after construction. The window is shown and laid out before the session is asked to
// place or render anything, since the session gets the preview's rectangle from the laid-out view.
void DevelopWindow::present() {
    current = this;
    if (parentWindow) {
        SheetPlacement::open(*this);
    } else {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect visible = screen->availableGeometry();
            move(visible.center() - QPoint(width() / 2, height() / 2));
        }
        // Qualified because show(const Change&) of this class hides the dialog's own show().
        QDialog::show();
        raise();
        activateWindow();
    }
    // With the focus in a slider's field the single-letter keys would go to that field (see
    // developKey()), so it starts on the preview.
    view->setFocus(Qt::OtherFocusReason);
    // The preview at its final size before the picture is placed in it.
    if (layout()) layout()->activate();
    // viewBounds hands over view->rect(), which has its real size only after the activate() above.
    // Placed earlier, the picture would be fitted to a stale rectangle.
    session->place();
    DevelopSession::current = session;
    session->renderProxy();
}

DevelopWindow::DevelopWindow(DevelopSource source, const QString& title, QWidget* parent, Done done)
    : QDialog(parent), session(DevelopSession::make(std::move(source), title.toStdString(), std::move(done))),
      parentWindow(parent), sheet(parent != nullptr) {
    // The callbacks come first and cope with a view that does not exist yet. build() then reads
    // values from the session, sizeToScreen() replaces the provisional 1000 x 700, and the view
    // gets its owner last, when the widgets it may lead to are there.
    follow();
    setWindowTitle(title);
    setSizeGripEnabled(true);
    if (!sheet) setWindowFlag(Qt::WindowCloseButtonHint, true);
    resize(1000, 700);
    build(sheet);
    sizeToScreen();
    view->setOwner(this, this);
    // Keys of this window, wherever the focus is in it.
    qApp->installEventFilter(this);
    // Remembers that the application-wide filter is on, so that closed() and the destructor
    // between them take it off once.
    filtering = true;
    if (parentWindow) parentWindow->installEventFilter(this);
    // Quitting without closing the window first is a Cancel too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The isOpen test keeps finish() from running a second time when the window was closed
        // before the quit. With this as context object, the connection ends with the window.
        if (session->isOpen) session->finish(false);
    });
}

DevelopWindow::~DevelopWindow() {
    // Destroyed with its parent window: the opener still hears of it, once.
    dying = true;
    // dying is already set here because finish(false) can come back through onClose into closed(),
    // which then stops before done(), hide() and deleteLater(): those must not run on an object
    // already being destroyed.
    if (filtering) qApp->removeEventFilter(this);
    filtering = false;
    if (session->isOpen) session->finish(false);
    if (current == this) current = nullptr;
    view->setOwner(nullptr, nullptr);
    // Whoever still holds the session after this must find no way back into the window. The two
    // notifications become empty, while viewBounds and backing are replaced by neutral answers, an
    // empty rectangle and a scale of 1, so that they can still be called for a value.
    session->shows = nullptr;
    session->onClose = nullptr;
    session->viewBounds = [] { return QRectF(); };
    session->backing = [] { return 1.0; };
}

void DevelopWindow::follow() {
    // The callbacks hold a QPointer and not this, so a call after the window is gone does nothing
    // or gets a neutral answer. viewBounds checks the view as well, because the session exists
    // before build() has made it.
    const QPointer<DevelopWindow> self(this);
    session->viewBounds = [self] { return self && self->view ? QRectF(self->view->rect()) : QRectF(); };
    session->backing = [self] { return self ? self->backing() : 1.0; };
    session->shows = [self](const Change& change) {
        if (self) self->show(change);
    };
    session->onClose = [self] {
        if (self) self->closed();
    };
}

double DevelopWindow::backing() const { return devicePixelRatioF(); }

void DevelopWindow::sizeToScreen() {
    // Stands in when no screen is reported. Otherwise the available geometry is used, in the same
    // global coordinates as the parent's frame, which lets sizeFor() subtract one from the other.
    QRectF visible(0, 0, 1440, 900);
    const QScreen* screen = parentWindow ? parentWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) visible = screen->availableGeometry();
    std::optional<QRectF> frame;
    double titleBar = 0;
    if (parentWindow) {
        frame = QRectF(parentWindow->frameGeometry());
        // The sheet hangs under the window's menu bar, not its title bar alone.
        titleBar = double(SheetPlacement::sheetTop(*parentWindow) - parentWindow->frameGeometry().top());
    }
    const Sizes sizes = sizeFor(visible, frame, titleBar);
    // sizeFor() keeps the minimum at or below the content size, so the resize that follows is not
    // forced up by it.
    setMinimumSize(int(roundInt(sizes.minimum.width())), int(roundInt(sizes.minimum.height())));
    resize(int(roundInt(sizes.content.width())), int(roundInt(sizes.content.height())));
}

// Layout

void DevelopWindow::build(bool asSheet) {
    // The content is stacked from top to bottom: a title for a sheet, which has no title bar to
    // show it, then preview and column side by side, then the bar.
    auto* content = new FilledView(Theme::bg());
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, asSheet ? 12 : 14, 16, 14);
    outer->setSpacing(0);
    if (asSheet) {
        titleLabel = Theme::label(QString::fromStdString(session->title), 13, Theme::text());
        titleLabel->setFont(Theme::font(13, QFont::DemiBold));
        titleLabel->setContentsMargins(2, 0, 0, 0);
        outer->addWidget(titleLabel);
        outer->addSpacing(10);
    }
    view = new DevelopView;
    view->rounded = true;
    view->setMinimumWidth(200);

    panelScroll = new QScrollArea;
    panelScroll->setFrameShape(QFrame::NoFrame);
    panelScroll->setWidgetResizable(true);
    panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column is fixed and the view takes the stretch. In a content 1000 wide the view gets
    // 1000 less 32 of margins, 14 of spacing and 326 of column, which is 628.
    panelScroll->setFixedWidth(326);
    Theme::fill(panelScroll->viewport(), Theme::bg());
    panel = new QWidget;
    Theme::fill(panel, Theme::bg());
    // This layout is also the record of what is unfolded: toggle() puts section bodies in and
    // takes them out, and outline() walks it.
    panelStack = new QVBoxLayout(panel);
    panelStack->setContentsMargins(0, 0, 10, 8);
    panelStack->setSpacing(4);
    panelScroll->setWidget(panel);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(14);
    middle->addWidget(view, 1);
    middle->addWidget(panelScroll);
    outer->addLayout(middle, 1);
    outer->addSpacing(10);

    bar = new QWidget;
    bar->setFixedHeight(28);
    outer->addWidget(bar);
    setDarkContent(this, content);

    // Both fill containers made above, panelStack and bar, so they have to come after them.
    buildPanel();
    buildBar();
}

// Follows the panel table. A panel that folds puts its rows into the stack section() returns; one
// that does not gets a header with its buttons, and its rows go straight into the column.
void DevelopWindow::buildPanel() {
    histogram = new DevelopHistogramView;
    histogram->setFixedHeight(104);
    setRole(histogram, "histogram");
    panelStack->addWidget(histogram);
    space(panelStack, 12);
    for (const DevelopPanel& p : DevelopPanels::panels()) {
        QVBoxLayout* stack = panelStack;
        if (p.folds) {
            stack = section(p);
        } else {
            auto* header = new QWidget;
            setRole(header, "header");
            auto* row = new QHBoxLayout(header);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            QLabel* name = Theme::label(QString::fromStdString(p.name), 14, Theme::text());
            name->setFont(Theme::font(14, QFont::DemiBold));
            name->setObjectName("name");
            row->addWidget(name);
            row->addStretch(1);
            const QPointer<DevelopWindow> self(this);
            for (const DevelopButton& b : p.buttons) {
                // Copied, because the lambda outlives the loop. An id other than "auto" or
                // "default" gives a button that does nothing.
                const std::string id = b.id;
                QPushButton* button = textButton(QString::fromStdString(b.title), QString::fromStdString(b.tip),
                                                 [self, id] {
                                                     if (!self) return;
                                                     if (id == "auto") self->session->autoTones();
                                                     else if (id == "default") self->session->defaults();
                                                 });
                row->addWidget(button);
            }
            panelStack->addWidget(header);
            space(panelStack, 8);
        }
        for (const DevelopRow& row : p.rows) add(row, stack, p.folds);
    }
    space(panelStack, 12);
    QLabel* closing = note("Double-click a slider to set it back. Drag the picture to look round it, scroll or pinch "
                           "to zoom; P shows the picture before, Q steps through before and after.");
    panelStack->addWidget(closing);
    // Takes up the spare height, so with the sections folded the rows stay together at the top and
    // are not spread down the column.
    panelStack->addStretch(1);
}

// Adds the rule and the heading to the column and returns the stack of the still detached body,
// which the caller fills. The heading's click leads to toggle() by name.
QVBoxLayout* DevelopWindow::section(const DevelopPanel& p) {
    // Folded at first: the body is kept out of the column until its heading opens it.
    auto* body = new QWidget(this);
    // The body is a child of the window but in no layout. Left unhidden it would appear at the
    // window's top left corner when the window is shown.
    body->hide();
    setRole(body, "body");
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 2, 0, 4);
    stack->setSpacing(4);
    // The rule above a heading is the heading's, no row of the table.
    setRole(line(panelStack, 10, 4), "rule");

    // The two leading spaces keep the title off the icon. outline() trims them again before it
    // looks the name up in bodies.
    auto* heading = new QPushButton("  " + QString::fromStdString(p.name));
    setRole(heading, "heading");
    heading->setFlat(true);
    // A click on a heading leaves the keyboard focus where it was. Auto-default goes off below
    // because a push button in a dialog has it on, and Return could then press the heading and not
    // OK.
    heading->setFocusPolicy(Qt::NoFocus);
    heading->setAutoDefault(false);
    heading->setIcon(chevron(false));
    heading->setIconSize(QSize(12, 12));
    // An icon cannot be asked for its name, so the property carries it; toggle() changes both
    // together.
    heading->setProperty("symbol", QString("chevron.right"));
    heading->setFont(Theme::font(14, QFont::DemiBold));
    Theme::tint(heading, Theme::text());
    if (!p.tip.empty()) heading->setToolTip(QString::fromStdString(p.tip));
    const QPointer<DevelopWindow> self(this);
    const std::string name = p.name;
    auto* handler = PopupHandler::attach(heading, [self, name] {
        if (self) self->toggle(name);
    });
    connect(heading, &QPushButton::clicked, handler, &PopupHandler::fire);
    // Its own width at the left, so the title starts at the column's edge: the
    // style widens a short button and centres its title, which would set one
    // heading off from the others.
    const QFontMetrics metrics(heading->font());
    // Title, icon, a gap of 4 and the style's margin on both sides: a title 80 wide with a margin
    // of 6 gives 80 + 12 + 4 + 12 = 108. The font must be set before the metrics are read.
    heading->setFixedWidth(metrics.horizontalAdvance(heading->text()) + heading->iconSize().width() + 4 +
                           2 * heading->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, heading));
    // As high as its title, as a borderless button is: the style's push-button
    // padding would push the column's closing note out of sight.
    heading->setFixedHeight(std::max(metrics.height(), heading->iconSize().height()) + 2);
    panelStack->addWidget(heading, 0, Qt::AlignLeft);
    // Both maps are keyed by the panel's name, which therefore has to be unique: a second panel of
    // the same name would take over the entry, and the first heading would open the wrong body.
    sections[p.name] = heading;
    bodies[p.name] = body;
    return stack;
}

// Builds the widget for one row and tags it with its role. wbPopup, dropper, curve and mixChoice
// each hold one widget, so the table can have one row of each of those kinds; a second would take
// the pointer and leave the first without refreshes.
void DevelopWindow::add(const DevelopRow& row, QVBoxLayout* stack, bool inBody) {
    const QPointer<DevelopWindow> self(this);
    switch (row.kind) {
    case DevelopRow::Kind::slider: slider(stack, row); break;
    case DevelopRow::Kind::whiteBalance: {
        auto* box = new QWidget;
        setRole(box, "whiteBalance");
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel* title = Theme::label(QString::fromStdString(row.title), 12, Theme::text());
        title->setFixedWidth(96);
        title->setObjectName("title");
        wbPopup = new QComboBox;
        for (const char* name : DevelopPanels::whiteBalanceNames) wbPopup->addItem(name);
        wbPopup->setFont(Theme::font(11));
        wbPopup->setFixedWidth(110);
        wbPopup->setFocusPolicy(Qt::NoFocus);
        // activated comes from the user's choice alone, not from setCurrentIndex(), so showAll()
        // can move the popup without setting the white balance again.
        connect(wbPopup, &QComboBox::activated, this, [self](int) {
            if (self) self->whiteChosen();
        });
        dropper = new QToolButton;
        dropper->setCheckable(true);
        dropper->setAutoRaise(true);
        dropper->setFocusPolicy(Qt::NoFocus);
        dropper->setIcon(Theme::symbolIcon("eyedropper", 14));
        dropper->setToolTip("White Balance tool (I): click something in the picture that should be grey or white");
        connect(dropper, &QToolButton::toggled, this, [self](bool on) {
            // toggled also fires when the state is set from code. If the session already agrees
            // there is nothing to do, which stops an echo; otherwise the session is changed first,
            // because show() reads it for the button and the cursor.
            if (!self || self->session->picking == on) return;
            self->session->picking = on;
            self->show(Change{Change::Kind::picking, {}});
        });
        line->addWidget(title);
        line->addWidget(wbPopup);
        line->addStretch(1);
        line->addWidget(dropper);
        stack->addWidget(box);
        space(stack, 6);
        break;
    }
    case DevelopRow::Kind::line: line(stack, inBody ? 6 : 8, inBody ? 6 : 8); break;
    case DevelopRow::Kind::curve: {
        auto* box = new QWidget;
        setRole(box, "curve");
        box->setFixedHeight(162);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 4, 0, 0);
        curve = new DevelopCurveView;
        curve->setFixedSize(150, 150);
        column->addWidget(curve, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        stack->addWidget(box);
        // Fills in the points now; otherwise the curve would stay empty until the next change of
        // settings.
        refreshCurve();
        break;
    }
    case DevelopRow::Kind::mixChoice: {
        std::vector<QString> names;
        for (const char* name : DevelopPanels::mixNames) names.emplace_back(name);
        mixChoice = choice(names, 0, [self](int index) {
            if (self) self->setMixMode(index);
        });
        setRole(mixChoice, "mixChoice");
        // Bounded by both counts, so a shorter list of tips just leaves the last segments without
        // one.
        for (int i = 0; i < mixChoice->count() && i < int(DevelopPanels::mixTips.size()); ++i)
            mixChoice->segment(i)->setToolTip(DevelopPanels::mixTips[size_t(i)]);
        stack->addWidget(mixChoice, 0, Qt::AlignLeft);
        space(stack, 6);
        break;
    }
    case DevelopRow::Kind::note: stack->addWidget(note(QString::fromStdString(row.title))); break;
    }
}

// Makes the row, wires it to the session by id and enters it in fields, through which set() and
// showAll() find it. A row of another kind gives null.
ParamRow* DevelopWindow::slider(QVBoxLayout* stack, const DevelopRow& row) {
    if (row.kind != DevelopRow::Kind::slider) return nullptr;
    const std::string id = row.id;
    // A test for a prefix: searching backwards from position 0 can match at 0 and nowhere else.
    const bool mix = id.rfind("Mix", 0) == 0;
    // Mixer sliders start from 0. The others take their start value from the settings for this
    // kind of source, raw or not, while the row below opens at the session's present value, which
    // may differ.
    const double start = mix ? 0 : DevelopPanels::get(*DevelopSettings::start(session->src.isRaw()), id);
    const ParamSpec spec = ParamSpec::make(row.title, row.min, row.max, start, row.decimals);
    auto* r = new ParamRow(spec, session->value(id), 96, 0);
    setRole(r, "slider");
    const QString tip = QString::fromStdString(session->resetTip(id));
    r->setToolTip(tip);
    r->slider->setToolTip(tip);
    const QPointer<DevelopWindow> self(this);
    r->changed = [self, id](double value) {
        if (self) self->session->slid(id, value);
    };
    r->doubleClicked = [self, id] {
        if (self) self->session->reset(id);
    };
    // The slider gets the handler too, so a double-click on either the row or its slider resets
    // the value.
    r->slider->doubleClicked = r->doubleClicked;
    // The wheel over a slider scrolls the column and leaves the value alone.
    r->slider->installEventFilter(this);
    r->field->installEventFilter(this);
    fields[id] = r;
    stack->addWidget(r);
    if (!row.bar.empty()) {
        // Under the slider's track: the row's label column and spacing before
        // it, the field's spacing, field and unit spacing after it.
        auto* strip = new GradientBar(row.bar, r);
        // The slider runs the row's height, so the strip's points are the slider's.
        r->slider->setSizePolicy(r->slider->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        strip->setObjectName("bar");
        r->installEventFilter(this);
        // The strip is in no layout, so it is placed by hand: 102 is the 96 of the label and 6 of
        // spacing, 66 is what follows the track. In a row 316 wide it is 148 long. eventFilter()
        // repeats this sum when the row is resized, and the two must stay the same.
        strip->setGeometry(102, r->height() - 2, std::max(r->width() - 102 - 66, 0), 3);
    }
    return r;
}

// Returns the rule so that section() can change its role to "rule", which outline() does not list.
QWidget* DevelopWindow::line(QVBoxLayout* stack, int before, int after) {
    auto* rule = new FilledView(Theme::line());
    rule->setFixedHeight(1);
    setRole(rule, "line");
    space(stack, before);
    stack->addWidget(rule);
    space(stack, after);
    return rule;
}

QLabel* DevelopWindow::note(const QString& text) {
    QLabel* label = Theme::label(text, 11.5, Theme::dim());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setRole(label, "note");
    return label;
}

void DevelopWindow::buildBar() {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QPointer<DevelopWindow> self(this);

    zoomPopup = new QComboBox;
    for (const char* name : DevelopSession::zoomNames) zoomPopup->addItem(name);
    zoomPopup->setFont(Theme::font(11));
    zoomPopup->setFixedWidth(120);
    zoomPopup->setFocusPolicy(Qt::NoFocus);
    // As activated does not fire for changes made in code, followZoom() can set the index without
    // causing another zoom.
    connect(zoomPopup, &QComboBox::activated, this, [self](int index) {
        if (self) self->zoomChosen(index);
    });

    std::vector<QString> names;
    for (const char* name : DevelopPanels::modeNames) names.emplace_back(name);
    modes = choice(names, 0, [self](int index) {
        if (self) self->setMode(index);
    });
    for (int i = 0; i < modes->count() && i < int(DevelopPanels::modeTips.size()); ++i)
        modes->segment(i)->setToolTip(DevelopPanels::modeTips[size_t(i)]);

    status = Theme::label("", 12, Theme::dim());
    // Ignored leaves the text's length out of the layout, so a long status cannot widen the bar or
    // the window; it gets the room that is left.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Return presses OK; Escape rejects the dialog, which is Cancel.
    const OkCancel buttons = okCancelButtons(false);
    okButton = buttons.ok;
    cancelButton = buttons.cancel;
    connect(cancelButton, &QPushButton::clicked, this, &DevelopWindow::cancel);
    connect(okButton, &QPushButton::clicked, this, &DevelopWindow::ok);

    row->addWidget(zoomPopup);
    row->addWidget(modes);
    row->addWidget(status, 1);
    row->addStretch(0);
    row->addWidget(cancelButton);
    row->addWidget(okButton);
}

// Actions

bool DevelopWindow::key(const QKeyEvent& event) {
    return session->key(keyCharacters(event), bool(event.modifiers() & Qt::ControlModifier),
                        bool(event.modifiers() & Qt::AltModifier));
}

void DevelopWindow::set(const std::string& id, double value) {
    // An id without a slider in the column is dropped here and never reaches the session.
    if (fields.count(id)) session->set(id, value);
}

void DevelopWindow::pick(double x, double y) { session->pick(x, y); }

// Zero or less means fit the picture in the view; 1 is 100 %. Any other zoom keeps the middle of
// the view in place.
void DevelopWindow::zoom(double z) {
    if (z <= 0) {
        session->fit = true;
        session->place();
        session->kickDetail();
        return;
    }
    session->zoomTo(z, QRectF(view->rect()).center());
}

void DevelopWindow::zoomChosen(int index) {
    // The seventh item only shows the zoom; it does nothing when chosen.
    if (index < 0 || index >= int(DevelopSession::zoomValues.size())) return;
    zoom(DevelopSession::zoomValues[size_t(index)]);
}

void DevelopWindow::setMode(int mode) {
    // Stored before show(), which reads the mode back from the session to select the segment.
    session->mode = mode;
    show(Change{Change::Kind::mode, {}});
    session->changed();
}

void DevelopWindow::setMixMode(int mode) {
    // Only what the mixer rows show changes: nothing renders.
    session->mixMode = mode;
    // A settings change makes showAll() read each slider's value again, and that is how the mixer
    // rows come to show the values of the new mode.
    show(Change{Change::Kind::settings, {}});
}

void DevelopWindow::whiteChosen() {
    if (!wbPopup) return;
    // The popup's index and session->whiteBalance are the same number: showAll() sets one from the
    // other, so the order of the names must not change by itself.
    switch (wbPopup->currentIndex()) {
    case 0: session->setWhite(0, 0, 0); break;
    case 1: {
        // Measured on the proxy picture. Before there is one, a default WhiteBalance is used.
        const Develop::WhiteBalance white =
            session->proxy ? Develop::autoWhite(*session->proxy) : Develop::WhiteBalance{};
        session->setWhite(white.temperature, white.tint, 1);
        break;
    }
    // Just records the choice; temperature and tint stay as they are.
    case 2: session->whiteBalance = 2; break;
    default: break;
    }
}

// There is no flag for open or folded: a body counts as open while panelStack contains it. An
// unknown name does nothing.
void DevelopWindow::toggle(const std::string& name) {
    const auto heading = sections.find(name);
    const auto body = bodies.find(name);
    if (heading == sections.end() || body == bodies.end()) return;
    QWidget* b = body->second;
    QPushButton* h = heading->second;
    if (panelStack->indexOf(b) >= 0) {
        panelStack->removeWidget(b);
        // removeWidget() takes the body out of the layout but leaves it visible, so without this
        // it would stay painted over the rows that move up.
        b->hide();
        h->setIcon(chevron(false));
        h->setProperty("symbol", QString("chevron.right"));
        return;
    }
    const int at = panelStack->indexOf(h);
    if (at < 0) return;
    // Directly under its heading. Inserting also moves the body from the window to the column's
    // widget, and it has to be shown explicitly afterwards.
    panelStack->insertWidget(at + 1, b);
    b->show();
    h->setIcon(chevron(true));
    h->setProperty("symbol", QString("chevron.down"));
}

void DevelopWindow::ok() { session->finish(true); }

void DevelopWindow::cancel() { session->finish(false); }

void DevelopWindow::closeEvent(QCloseEvent* event) {
    // The close button is a Cancel; the session's finish takes the window down.
    event->ignore();
    cancel();
}

// Reached through the session's onClose after OK and Cancel alike. Filters and current are cleared
// first, also when the window is dying; the rest is for a window that is still whole.
void DevelopWindow::closed() {
    if (filtering) qApp->removeEventFilter(this);
    filtering = false;
    if (parentWindow) parentWindow->removeEventFilter(this);
    if (current == this) current = nullptr;
    if (dying) return;
    dragFrom.reset();
    // The result code says nothing about the outcome, being Rejected after OK as well; the
    // opener's Done callback was handed to the session for that.
    QDialog::done(QDialog::Rejected);
    hide();
    // Deferred, because this can run inside the click of the window's own OK button, whose code
    // still has to return.
    deleteLater();
}

// Following the session

void DevelopWindow::takeImages() {
    // Converting a whole picture is slow and show() comes here at each placing, during a drag too,
    // so an unchanged pointer costs nothing. It follows that new pixels must come as a new bitmap:
    // a change inside the same one would not be seen. Keeping the shared pointer also keeps its
    // address from being reused.
    if (session->baseImage != baseFrom) {
        baseFrom = session->baseImage;
        baseShown = drawable(baseFrom);
    }
    if (session->detailImage != detailFrom) {
        detailFrom = session->detailImage;
        detailShown = drawable(detailFrom);
    }
}

void DevelopWindow::refreshCurve() {
    if (!curve) return;
    curve->points = DevelopPanels::curvePoints(*session->s);
    curve->update();
}

// Shows the session's zoom in the popup. An item left from an earlier odd zoom goes first, so at
// most one stands after the fixed names.
void DevelopWindow::followZoom() {
    if (!zoomPopup) return;
    const int fixed = int(DevelopSession::zoomNames.size());
    while (zoomPopup->count() > fixed) zoomPopup->removeItem(zoomPopup->count() - 1);
    if (session->fit) {
        zoomPopup->setCurrentIndex(0);
        return;
    }
    for (int i = 1; i < fixed; ++i) {
        const double v = DevelopSession::zoomValues[size_t(i)];
        // Compared with a tolerance, as zooming by 1.25 and 0.8 in turn can leave a rounding
        // error. Entries of zero or less are no zoom and cannot match.
        if (v > 0 && std::abs(v - session->z) < 0.000001) {
            zoomPopup->setCurrentIndex(i);
            return;
        }
    }
    // A zoom between the fixed steps gets an item of its own: 0.333 becomes 33.3, rounds to 33 and
    // reads "33%". Appended after the fixed names, it has the index fixed.
    zoomPopup->addItem(QString::fromStdString(std::to_string(toInt(std::round(session->z * 100))) + "%"));
    zoomPopup->setCurrentIndex(fixed);
}

// The way the session's news reaches the widgets; setters here call it as well, after they have
// changed the session. It reads the state from the session and takes no more than an id from the
// change.
void DevelopWindow::show(const Change& change) {
    switch (change.kind) {
    case Change::Kind::settings: showAll(); break;
    case Change::Kind::mode:
        if (modes) modes->setSelected(session->mode);
        view->update();
        break;
    case Change::Kind::picking:
        if (dropper && dropper->isChecked() != session->picking) {
            // Without the blocker, setChecked() would fire toggled and run the dropper's handler
            // in the middle of this refresh.
            const QSignalBlocker quiet(dropper);
            dropper->setChecked(session->picking);
        }
        view->updateCursor();
        break;
    // Placing can change the zoom, so the popup follows here; a drawn image leaves it alone.
    case Change::Kind::placed:
        takeImages();
        view->update();
        followZoom();
        break;
    case Change::Kind::drawn:
        takeImages();
        view->update();
        break;
    case Change::Kind::preview:
        takeImages();
        histogram->hist = session->hist;
        histogram->update();
        view->update();
        break;
    case Change::Kind::status: status->setText(QString::fromStdString(session->status)); break;
    // The slider's own row is not rewritten here, just what hangs on the value: Temperature or
    // Tint can change the white balance choice, and an id starting with "Curve" the curve.
    case Change::Kind::value:
        if (change.id == "Temperature" || change.id == "Tint") {
            if (wbPopup) wbPopup->setCurrentIndex(session->whiteBalance);
        } else if (change.id.rfind("Curve", 0) == 0) {
            refreshCurve();
        }
        break;
    }
}

void DevelopWindow::showAll() {
    for (auto& [id, row] : fields) {
        row->value = session->value(id);
        row->showValue();
    }
    refreshCurve();
    if (wbPopup) wbPopup->setCurrentIndex(session->whiteBalance);
    if (mixChoice) mixChoice->setSelected(session->mixMode);
}

// The preview's owner

DevelopView::Scene DevelopWindow::scene() const {
    DevelopView::Scene s;
    s.frame = session->frame();
    s.base = baseShown;
    // The session is asked, not detailShown, which can still hold the last picture after the
    // session has dropped its detail. The scene then goes without one.
    if (session->detailImage) {
        s.detail = detailShown;
        s.detailFrame = session->detailFrame();
    }
    s.z = session->z;
    s.proxyScale = session->proxyScale;
    s.ox = session->ox;
    s.sourceWidth = double(session->src.w);
    s.backing = session->backing();
    s.mode = session->mode;
    s.picking = session->picking;
    return s;
}

// While picking, a press is a pick and starts no drag. Otherwise a press notes the pointer and the
// offsets that dragged() measures from.
void DevelopWindow::mouseDown(QPointF point, int clicks) {
    if (session->picking) {
        session->pick(point);
        return;
    }
    if (clicks != 2) {
        dragFrom = point;
        dragOx = session->ox;
        dragOy = session->oy;
        return;
    }
    // A double-click goes between Fit in View and 100 % about the pointer.
    if (session->fit) {
        session->zoomTo(1, point);
        return;
    }
    session->fit = true;
    session->place();
    session->kickDetail();
}

void DevelopWindow::dragged(QPointF point) {
    if (!dragFrom) return;
    // Only the cheap placing while the button is down; the detail when it is let go.
    session->ox = dragOx + (point.x() - dragFrom->x());
    session->oy = dragOy + (point.y() - dragFrom->y());
    session->place();
}

void DevelopWindow::scrolled(const QWheelEvent& event, QPointF point) {
    // A device with fine scrolling reports pixels; a plain mouse wheel reports angles alone and
    // zooms further down.
    const QPoint pixels = event.pixelDelta();
    if (!pixels.isNull()) {
        // A touchpad's scroll pans.
        session->ox += pixels.x();
        session->oy += pixels.y();
        session->place();
        // Scrolling has no button release to wait for, so the detail is asked for at each step,
        // unlike in dragged().
        session->kickDetail();
        return;
    }
    const int dy = event.angleDelta().y();
    // The two factors undo each other, 1.25 x 0.8 = 1, so a notch up and a notch down return to
    // the same zoom. A purely sideways wheel has a dy of 0 and does nothing.
    if (dy > 0) session->zoomTo(session->z * 1.25, point);
    else if (dy < 0) session->zoomTo(session->z * 0.8, point);
}

void DevelopWindow::pinched(double magnification, QPointF point) {
    // The magnification is relative to the present zoom: 0.1 at a zoom of 2 gives 2.2, and 0
    // leaves it as it is.
    session->zoomTo((magnification + 1) * session->z, point);
}

void DevelopWindow::panEnded() {
    // Ends the drag, then asks for the detail that dragged() put off.
    dragFrom.reset();
    session->kickDetail();
}

void DevelopWindow::resized() {
    session->place();
    session->kickDetail();
}

// Events

bool DevelopWindow::developKey(QKeyEvent& event) {
    if (!session->isOpen) return false;
    // A number being typed into a slider's field keeps its keys.
    if (qobject_cast<QLineEdit*>(focusWidget())) return false;
    if (event.type() == QEvent::ShortcutOverride) {
        if (!isDevelopKey(event)) return false;
        // Qt sends ShortcutOverride ahead of the key press. Accepting it makes the key arrive as
        // an ordinary KeyPress and not fire a shortcut; the action itself waits for that press, so
        // it happens once.
        event.accept();
        return true;
    }
    return key(event);
}

// Serves the application-wide filter, the one on the parent window and those on single rows.
// Returning true stops an event from reaching its widget.
bool DevelopWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == parentWindow && parentWindow) {
        // The picture window going (Close All, quit) takes the sheet with it: Cancel first.
        if (type == QEvent::Hide && !event->spontaneous() && session->isOpen) session->finish(false);
        return false;
    }
    // The filter sees every widget's events: only this window's are ours.
    auto* widget = qobject_cast<QWidget*>(watched);
    // An open combo box list is a window of its own, so its keys and wheel are left to it.
    if (!widget || widget->window() != this) return false;
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
        return developKey(*static_cast<QKeyEvent*>(event));
    if (type == QEvent::Wheel && (qobject_cast<TrackingSlider*>(watched) || qobject_cast<ValueField*>(watched))) {
        // The scroll bar gets the wheel in place of the slider or field, and returning true keeps
        // the value from changing.
        QCoreApplication::sendEvent(panelScroll->verticalScrollBar(), event);
        return true;
    }
    // Puts the colour strip back under the track with the same sum as in slider(). Direct children
    // alone are searched, by the name given there.
    if (type == QEvent::Resize) {
        if (auto* row = qobject_cast<ParamRow*>(watched))
            if (auto* strip = row->findChild<GradientBar*>("bar", Qt::FindDirectChildrenOnly))
                strip->setGeometry(102, row->height() - 2, std::max(row->width() - 102 - 66, 0), 3);
    }
    return QDialog::eventFilter(watched, event);
}

// Outline

std::vector<std::string> DevelopWindow::outline() const {
    std::vector<std::string> out;
    // A std::function because the walk calls itself for the bodies; a plain lambda has no name to
    // call itself by.
    std::function<void(const QVBoxLayout*)> walk = [&](const QVBoxLayout* stack) {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget* w = stack->itemAt(i)->widget();
            // Gaps and stretches are layout items without a widget.
            if (!w) continue;
            const QString role = roleOf(w);
            if (role == "histogram") {
                out.push_back("histogram");
            } else if (role == "header") {
                const auto* name = w->findChild<QLabel*>("name");
                std::string text = "heading " + (name ? name->text().toStdString() : std::string());
                const auto buttons = w->findChildren<QPushButton*>();
                for (qsizetype b = 0; b < buttons.size(); ++b)
                    text += (b == 0 ? ": " : ", ") + buttons[b]->text().toStdString();
                out.push_back(text);
            } else if (role == "heading") {
                const std::string name = w->property("text").toString().trimmed().toStdString();
                out.push_back("heading " + name + " (folded)");
                // Looked up by the trimmed title, the key section() used. A body that is already
                // in the stack is skipped here, as the walk meets it next under its own role and
                // would list it twice.
                const auto body = bodies.find(name);
                // A folded body is listed where it would open.
                if (body != bodies.end() && stack->indexOf(body->second) < 0)
                    walk(static_cast<const QVBoxLayout*>(body->second->layout()));
            } else if (role == "body") {
                walk(static_cast<const QVBoxLayout*>(w->layout()));
            } else if (role == "slider") {
                // The plain casts here and below rest on the role alone, so a role must be given
                // just to the type of widget it is read as: "slider" to a ParamRow, "mixChoice" to
                // a ChoiceControl, "note" to a QLabel.
                const auto* r = static_cast<const ParamRow*>(w);
                const int d = int(r->spec.decimals);
                std::string text = "slider " + r->name->text().toStdString() + " " +
                                   DevelopPanels::say(r->spec.min, d) + "..." + DevelopPanels::say(r->spec.max, d);
                if (r->findChild<GradientBar*>("bar", Qt::FindDirectChildrenOnly)) text += " bar";
                out.push_back(text);
            } else if (role == "whiteBalance") {
                const auto* title = w->findChild<QLabel*>("title");
                const auto* popup = w->findChild<QComboBox*>();
                std::string text = "white balance " + (title ? title->text().toStdString() : std::string()) + ": ";
                // The names are joined with " / " between them: three items A, B and C read "A / B
                // / C". Without a popup the line ends after the colon.
                for (int j = 0; popup && j < popup->count(); ++j)
                    text += (j ? " / " : "") + popup->itemText(j).toStdString();
                out.push_back(text);
            } else if (role == "line") {
                out.push_back("line");
            } else if (role == "curve") {
                out.push_back("curve");
            } else if (role == "mixChoice") {
                const auto* c = static_cast<const ChoiceControl*>(w);
                std::string text = "choice ";
                for (int j = 0; j < c->count(); ++j) text += (j ? " / " : "") + c->segment(j)->text().toStdString();
                out.push_back(text);
            } else if (role == "note") {
                out.push_back("note " + static_cast<const QLabel*>(w)->text().toStdString());
            }
        }
    };
    walk(panelStack);
    return out;
}

} // namespace vintor
