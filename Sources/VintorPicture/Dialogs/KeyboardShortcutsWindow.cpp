/*
 * Turns key presses into recorded key combinations and runs the modal editor that assigns them to
 * menu commands. A press in a focused key box is resolved through the keyboard map, or through
 * Qt's own key code if that gives nothing, and handed to the window, which lets the shortcut store
 * judge it against a private copy of the changes. The shared table is written on accept, so Cancel
 * simply lets the copy go. Each refill of the list destroys the old rows and builds new ones from
 * that copy, so box pointers must not be kept across a change of the search text.
 */
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <type_traits>

namespace vintor {

namespace {

// Values from 0xF700 up take three bytes in UTF-8 (0xF728 becomes EF 9C A8), so the one-byte test
// in KeyBox::passes cannot mistake an arrow or Delete for Tab or Return.
std::string keyUtf8(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

// The keys whose characters the stored form fixes, by keysym and by Qt key.
struct EventKey {
    xkb_keysym_t sym;
    Qt::Key qt;
    char32_t key;
};

// Both key lookups search this table before anything else, because printableKey would drop control
// characters such as 0x08 and 0x0D. Delete stands twice under one Qt key; both rows carry the same
// character, so stopping at the first match is enough.
constexpr EventKey eventKeys[] = {
    {XKB_KEY_BackSpace, Qt::Key_Backspace, 0x08}, {XKB_KEY_Delete, Qt::Key_Delete, 0xF728},
    {XKB_KEY_KP_Delete, Qt::Key_Delete, 0xF728},  {XKB_KEY_Return, Qt::Key_Return, 0x0D},
    {XKB_KEY_KP_Enter, Qt::Key_Enter, 0x0D},      {XKB_KEY_Escape, Qt::Key_Escape, 0x1B},
    {XKB_KEY_Tab, Qt::Key_Tab, 0x09},             {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab, 0x19},
    {XKB_KEY_space, Qt::Key_Space, 0x20},         {XKB_KEY_Left, Qt::Key_Left, 0xF702},
    {XKB_KEY_Right, Qt::Key_Right, 0xF703},       {XKB_KEY_Up, Qt::Key_Up, 0xF700},
    {XKB_KEY_Down, Qt::Key_Down, 0xF701},
};

std::string lowerCasedKey(const QString& text) { return text.toLower().toStdString(); }

// The printableKey character, lower-cased; empty for a control character.
std::string printableKey(char32_t c) {
    // A keysym without a character arrives here as 0 and so becomes an empty key.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF) return {};
    return lowerCasedKey(QString::fromUcs4(&c, 1));
}

// Members are destroyed in reverse order, so the map's reference is given up before the context's.
struct XkbKeymap {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{nullptr, xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> map{nullptr, xkb_keymap_unref};
};

// The keyboard map of the layout the environment names (XKB_DEFAULT_LAYOUT
// and its kin), else xkbcommon's default; built once.
xkb_keymap* xkbKeymap() {
    // A failed build is kept as well: later calls return null without trying again, and
    // keyForScanCode then answers with an empty key.
    static const XkbKeymap made = [] {
        XkbKeymap k;
        k.context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        if (!k.context) return k;
        xkb_context_set_log_level(k.context.get(), XKB_LOG_LEVEL_CRITICAL);
        const xkb_rule_names names{};
        k.map.reset(xkb_keymap_new_from_names(k.context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        return k;
    }();
    return made.map.get();
}

// The fallback for events the keyboard map can't answer: fixed keys, then function keys, then the
// Qt code as a character, and last the event's text.
std::string keyForQtKey(int key, const QString& text) {
    for (const EventKey& eventKey : eventKeys)
        if (eventKey.qt == key) return keyUtf8(eventKey.key);
    // F1 gives 0xF704 and F5 gives 0xF708, the same values keyForScanCode computes from keysyms,
    // so both routes record one form.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return keyUtf8(char32_t(0xF704 + (key - Qt::Key_F1)));
    // These codes lie above 0x110000 and would otherwise fall through to the event's text; a
    // modifier pressed alone must give an empty key.
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Super_L:
    case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_unknown:
        return {};
    default:
        break;
    }
    // Qt names a printableKey key by its upper-case character.
    if (key > 0 && key < 0x110000) return printableKey(char32_t(key));
    // Counted in code points, so a character outside the basic plane is still one; text of several
    // characters gives no key.
    const QList<uint> scalars = text.toUcs4();
    return scalars.size() == 1 ? printableKey(char32_t(scalars.front())) : std::string();
}

QString boxText(const std::optional<KeyCombo>& combo) {
    return combo ? QString::fromStdString(combo->shown()) : QString();
}

} // namespace

// The flags are passed by position: Ctrl, Shift, Alt, Meta. Swapping two would still compile and
// record the wrong modifiers.
MenuMods menuMods(Qt::KeyboardModifiers modifiers) {
    return MenuMods{modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier),
                    modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::MetaModifier)};
}

// The key is left empty because only the bits KeyCombo derives from the modifiers are wanted.
uint64_t modifierFlags(Qt::KeyboardModifiers modifiers) { return KeyCombo("", menuMods(modifiers)).mods; }

std::string keyForScanCode(quint32 scanCode) {
    xkb_keymap* map = xkbKeymap();
    if (!map || scanCode < xkb_keymap_min_keycode(map) || scanCode > xkb_keymap_max_keycode(map)) return {};
    const xkb_keysym_t* syms = nullptr;
    // Layout 0, level 0 is the key without Shift, which is why Shift+2 is recorded as "2". The
    // symbols belong to the map and are not freed here.
    if (xkb_keymap_key_get_syms_by_level(map, scanCode, 0, 0, &syms) < 1 || !syms) return {};
    const xkb_keysym_t sym = syms[0];
    for (const EventKey& eventKey : eventKeys)
        if (eventKey.sym == sym) return keyUtf8(eventKey.key);
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F35) return keyUtf8(char32_t(0xF704 + (sym - XKB_KEY_F1)));
    return printableKey(xkb_keysym_to_utf32(sym));
}

KeyCombo keyComboFrom(const QKeyEvent& event) {
    std::string key = event.nativeScanCode() ? keyForScanCode(event.nativeScanCode()) : std::string();
    // Offscreen and synthetic events carry no scan code; their key must do.
    if (key.empty()) key = keyForQtKey(event.key(), event.text());
    // The modifiers come from the event even when the key came from the map, which was read
    // without them.
    return KeyCombo(std::move(key), modifierFlags(event.modifiers()));
}

// Key box

KeyBox::KeyBox(std::string path, QWidget* parent) : QWidget(parent), path(std::move(path)) {
    setFocusPolicy(Qt::StrongFocus);
    // With input methods off, keys arrive as plain key events instead of being composed into text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void KeyBox::setText(const QString& shown) {
    text = shown;
    update();
}

bool KeyBox::passes(const QKeyEvent& event) {
    // The keypad flag is left out, so the keypad's Enter without modifiers passes just as Return
    // does. Ctrl+Return does not pass and can be recorded.
    constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.modifiers() & held) return false;
    const KeyCombo combo = keyComboFrom(event);
    // Tab, Return, Escape and back-tab are one byte each.
    return combo.key.size() == 1 && std::string_view("\t\r\x1B\x19").find(combo.key.front()) != std::string_view::npos;
}

// A key to be recorded can come twice: first as ShortcutOverride, which is only accepted, then as
// KeyPress, which calls onKey. Calling it for both would report one press two times. Keys that
// pass go on to QWidget with their ordinary handling.
bool KeyBox::event(QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (press || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!passes(*key)) {
            // Taking the override keeps menu keys from firing, so the press comes here.
            if (press && onKey) onKey(keyComboFrom(*key));
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void KeyBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = hasFocus();
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = focused ? accent : QColor::fromRgbF(0.18f, 0.18f, 0.18f);
    // Only the fill is made translucent; accent stays opaque for the outline.
    if (focused) fill.setAlphaF(0.25f);
    p.setBrush(fill);
    p.setPen(focused ? accent : QColor::fromRgbF(0.35f, 0.35f, 0.35f));
    p.drawRoundedRect(box, 4, 4);
    const QString shown = text.isEmpty() && focused ? QStringLiteral("Press a key") : text;
    if (shown.isEmpty()) return;
    p.setFont(Theme::font(12));
    // An empty text at this point means the prompt is being drawn, hence the dim colour.
    p.setPen(text.isEmpty() ? Theme::dim() : Theme::text());
    p.drawText(rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void KeyBox::mousePressEvent(QMouseEvent*) { setFocus(Qt::MouseFocusReason); }

void KeyBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Fill, outline and prompt depend on the focus, so both focus handlers repaint.
    update();
}

void KeyBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// The editor

KeyboardShortcutsWindow* KeyboardShortcutsWindow::dialog = nullptr;

KeyboardShortcutsWindow::KeyboardShortcutsWindow(QWidget* parent) : QDialog(parent), copy(Shortcuts::changed) {
    setWindowTitle("Keyboard Shortcuts");
    // The rows are written in the chrome's light text, so the editor wears its dark palette.
    setPalette(Theme::chromePalette());
    setAutoFillBackground(true);
    auto* accessory = new QWidget(this);
    accessory->setFixedSize(560, 520);

    search = new QLineEdit(accessory);
    search->setPlaceholderText("Find a command");
    search->setGeometry(0, 0, 560, 24);

    hint = Theme::label("Click a command's key, then press the new key (Ctrl or Meta with a key, or F1-F12). "
                        "Backspace: none.",
                        11, Theme::dim());
    hint->setParent(accessory);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint->setGeometry(0, 30, 560, 32);

    list = new QScrollArea(accessory);
    list->setGeometry(0, 66, 560, 420);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fill() sizes the document itself; a resizable widget would be stretched to the viewport
    // instead.
    list->setWidgetResizable(false);
    document = new QWidget;
    document->setAutoFillBackground(false);
    list->setWidget(document);
    list->viewport()->setAutoFillBackground(false);

    useDefaultsButton = new QPushButton("Use Defaults", accessory);
    useDefaultsButton->setToolTip("Put back every key the commands come with");
    // Keeps Return with OK, the default button, even when this one has the focus.
    useDefaultsButton->setAutoDefault(false);
    useDefaultsButton->adjustSize();
    useDefaultsButton->move(0, 492);
    connect(useDefaultsButton, &QPushButton::clicked, this, [this] { useDefaults(); });

    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(accessory);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(search, &QLineEdit::textChanged, this, [this] { fill(); });
    // Must come after search, list and document are made, since fill() reads the query and places
    // its rows in document.
    fill();
    search->setFocus(Qt::OtherFocusReason);
}

KeyboardShortcutsWindow::~KeyboardShortcutsWindow() {
    // Covers an exception thrown while the editor runs, when the reset at the end of run() is
    // skipped; the test leaves another editor's pointer alone.
    if (dialog == this) dialog = nullptr;
}

void KeyboardShortcutsWindow::run(QWidget* parent) {
    KeyboardShortcutsWindow editor(parent);
    bool ended = false;
    connect(&editor, &QDialog::finished, &editor, [&ended] { ended = true; });
    dialog = &editor;
    if (const auto& prepare = UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>()) prepare(editor);
    // The prepared hand may already have accepted or rejected the editor; exec() would then open
    // it again and wait for a second answer.
    if (!ended) editor.exec();
    dialog = nullptr;
}

// Rebuilds the rows from the search text and the copy. It deletes the boxes at once, so press(),
// which runs inside a box's own event, updates boxes in place instead of calling this.
void KeyboardShortcutsWindow::fill() {
    for (QWidget* child : document->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    boxes.clear();
    const QString query = search->text();
    // Trims spaces and tabs at both ends: "  copy " has 7 characters, first stops at 2 and last at
    // 6, leaving "copy". A blank query ends with first equal to last and so becomes empty.
    qsizetype first = 0, last = query.size();
    while (first < last && (query[first] == ' ' || query[first] == '\t')) ++first;
    while (last > first && (query[last - 1] == ' ' || query[last - 1] == '\t')) --last;
    const std::string trimmed = query.mid(first, last - first).toStdString();

    int y = 2;
    for (const std::string& path : Shortcuts::paths(trimmed)) {
        const QString title = QString::fromStdString(path);
        QLabel* label = Theme::label(title, 12, Theme::text());
        label->setParent(document);
        label->setGeometry(6, y + 3, 348, 18);
        label->setText(QFontMetrics(label->font()).elidedText(title, Qt::ElideRight, 348));
        label->setToolTip(title);
        auto* box = new KeyBox(path, document);
        box->setGeometry(362, y, 170, 22);
        // Read through the copy, so keys changed but not yet confirmed survive a new search.
        box->setText(boxText(Shortcuts::keys(path, &copy)));
        // The path is captured by value because the loop's list is gone by the time a key is
        // pressed.
        box->onKey = [this, path](const KeyCombo& key) { press(path, key); };
        // Children added to a parent already on screen stay hidden until shown, which matters for
        // each refill after the first.
        label->show();
        box->show();
        boxes[path] = box;
        y += 26;
    }
    // Rows are 26 apart from y = 2: 3 rows end at 80 and the height stays 400, while 20 rows give
    // 522 and scroll.
    document->resize(538, std::max(400, y));
}

void KeyboardShortcutsWindow::press(const std::string& path, const KeyCombo& key) {
    // The store gets the copy, so a key given here has no effect on the menus before OK.
    const Shortcuts::Pressed outcome = Shortcuts::pressed(path, key.key, key.menuMods(), copy);
    std::visit(
        [&](const auto& result) {
            using Result = std::decay_t<decltype(result)>;
            // A refusal changes the hint alone; the box goes on showing the key it had.
            if constexpr (std::is_same_v<Result, Shortcuts::Refused>) {
                hint->setText(QString::fromStdString(result.note));
            } else if constexpr (std::is_same_v<Result, Shortcuts::Given>) {
                if (auto box = boxes.find(path); box != boxes.end()) box->second->setText(boxText(result.combo));
                // The command that lost its key may be filtered out by the search and have no box;
                // its row is then right at the next fill(), which reads the copy.
                if (result.taken)
                    if (auto box = boxes.find(*result.taken); box != boxes.end()) box->second->setText({});
                hint->setText(QString::fromStdString(result.note));
            }
        },
        outcome);
}

void KeyboardShortcutsWindow::useDefaults() {
    // Must be emptied before fill(), which takes the shown keys from it.
    copy.clear();
    fill();
    hint->setText("Every command has its own key again.");
}

void KeyboardShortcutsWindow::accept() {
    // apply() is given no table, so the copy has to be in place before it runs. The base call
    // comes last and closes the dialog.
    Shortcuts::changed = copy;
    Shortcuts::apply();
    QDialog::accept();
}

} // namespace vintor
