/*
 * Turns menu entries into a QMenuBar and translates key combinations into Qt's. Each item carries
 * its command as dynamic properties, which info reads back when the item is triggered. While build
 * and fill walk the tree, a shared stack of titles yields each item's shortcut path, and a set of
 * owned paths decides which item takes the key from the Shortcuts table. That path stays on the
 * item, so putKeys can later renew the keys without rebuilding the menus.
 */
#include "VintorPicture/Window/MenuBarBuilder.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <set>

namespace vintor::MenuBarBuilder {

namespace {

// Dynamic property names on the actions and menus.
constexpr const char* actionProperty = "action";
constexpr const char* tagProperty = "tag";
constexpr const char* representedProperty = "represented";
constexpr const char* delegateProperty = "toDelegate";
constexpr const char* pathProperty = "path";
constexpr const char* roleProperty = "role";

struct SpecialKey {
    char32_t key;
    Qt::Key qt;
};

// Both 0x08 and 0x7F mean Backspace here; forward Delete is 0xF728.
constexpr SpecialKey specialKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x7F, Qt::Key_Backspace}, {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
    {0x09, Qt::Key_Tab},       {0x20, Qt::Key_Space},     {0xF728, Qt::Key_Delete}, {0xF700, Qt::Key_Up},
    {0xF701, Qt::Key_Down},    {0xF702, Qt::Key_Left},    {0xF703, Qt::Key_Right},
};

// Gives no key for an empty string or for more than one character, and the item then gets no
// shortcut. Function keys go first, as their names may be longer: number 5 becomes Key_F1 + 4,
// which is F5.
std::optional<Qt::Key> qtKey(const std::string& key) {
    if (int n = MenuSpec::functionKeyNumber(key)) return Qt::Key(Qt::Key_F1 + (n - 1));
    const QString text = QString::fromStdString(key);
    // Counted in code points, since a character outside the basic plane takes two QChars and would
    // look like two keys.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() != 1) return std::nullopt;
    const char32_t c = scalars.front();
    // Must run before the range check below, which would turn away Tab (0x09) and the arrows
    // (0xF700 to 0xF703).
    for (const SpecialKey& special : specialKeys)
        if (special.key == c) return special.qt;
    // Other control characters and the desktop's private-use key characters name no key Qt knows.
    if (c < 0x20 || (c >= 0xF700 && c <= 0xF8FF)) return std::nullopt;
    // Qt names a printable key by its upper-case character.
    const QList<uint> upper = text.toUpper().toUcs4();
    // "a" gives "A", which is Key_A. A character whose upper case is longer, such as "ß" with
    // "SS", is used as it stands.
    return Qt::Key(upper.size() == 1 ? upper.front() : c);
}

QString menuText(const std::string& title) {
    // "&" would otherwise mark a mnemonic ("Black & White").
    return QString::fromStdString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The title with an access key on its first letter that no earlier menu took.
QString accessKeyTitle(const std::string& title, QString& taken) {
    // The doubled "&" of an escaped title is no letter, so the search passes over it. With "File"
    // placed first, "Filter" finds f taken and becomes "F&ilter".
    const QString text = menuText(title);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        if (!c.isLetter() || taken.contains(c)) continue;
        taken += c;
        return text.left(i) + QLatin1Char('&') + text.mid(i);
    }
    // Every letter is taken: the menu goes without an access key.
    return text;
}

// Passed down through the whole walk. The connections copy only the functions, never owned, which
// points at a local of build and is gone once the bar is made.
struct Hooks {
    std::function<void(QAction*)> triggered;
    std::function<void(QMenu*)> aboutToShow;
    // The paths whose first item the bar already has.
    std::set<std::string>* owned;
};

QMenu* newMenu(const MenuEntry& entry, QWidget* parent, const Hooks& hooks) {
    auto* menu = new QMenu(menuText(entry.title), parent);
    if (!entry.role.empty()) menu->setProperty(roleProperty, QString::fromStdString(entry.role));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, call = hooks.aboutToShow] {
        if (call) call(menu);
    });
    return menu;
}

QAction* newAction(const MenuEntry& entry, const std::string& path, QMenu* menu, const Hooks& hooks) {
    auto* action = new QAction(menuText(entry.title), menu);
    action->setProperty(actionProperty, QString::fromStdString(entry.action));
    // An item without a tag gets no property, and info then reads it as 0.
    if (entry.tag) action->setProperty(tagProperty, qlonglong(*entry.tag));
    if (entry.represented) action->setProperty(representedProperty, QString::fromStdString(*entry.represented));
    action->setProperty(delegateProperty, entry.toDelegate);
    // Of two items with one path the first owns it; the other keeps its own key.
    const bool known = Shortcuts::table.count(path) != 0;
    // Only a path found in the table is claimed, and insert reports true just for its first item.
    const bool owner = known && hooks.owned->insert(path).second;
    if (owner || !known) action->setProperty(pathProperty, QString::fromStdString(path));
    // Commands are ours; Qt must not move About, Settings or Quit by their titles.
    action->setMenuRole(QAction::NoRole);
    // Each window has its own bar with the same keys; with window context they act in the active
    // window and do not clash with another window's.
    action->setShortcutContext(Qt::WindowShortcut);
    const std::optional<KeyCombo> key = owner ? Shortcuts::effective(path) : KeyCombo::normalised(entry.key, entry.mods);
    action->setShortcuts(keySequences(key));
    QObject::connect(action, &QAction::triggered, action, [action, call = hooks.triggered] {
        if (call) call(action);
    });
    return action;
}

// Adds the entries Linux shows; separators that would lead, trail or double
// up once items are left out are dropped.
void fill(QMenu* menu, const std::vector<MenuEntry>& entries, std::vector<std::string>& titles, const Hooks& hooks) {
    // A separator is only remembered here and added when a shown item follows. For A, separator,
    // omitted item, separator, B, one line appears between A and B; one at the end is never added.
    bool separatorDue = false;
    for (const MenuEntry& entry : entries) {
        if (entry.omitOnLinux) continue;
        if (entry.kind == MenuEntry::Kind::separator) {
            separatorDue = !menu->actions().isEmpty();
            continue;
        }
        if (separatorDue) menu->addSeparator();
        separatorDue = false;
        // Pushed before the path is built and popped after the children, so titles always runs
        // from the top menu down to the current entry.
        titles.push_back(entry.title);
        if (entry.kind == MenuEntry::Kind::submenu) {
            QMenu* sub = newMenu(entry, menu, hooks);
            fill(sub, entry.children, titles, hooks);
            menu->addMenu(sub);
        } else {
            menu->addAction(newAction(entry, MenuSpec::shortcutPath(titles), menu, hooks));
        }
        titles.pop_back();
    }
}

} // namespace

// Command becomes Ctrl and control becomes Meta. A key Qt cannot name gives an empty sequence.
QKeySequence keySequence(const KeyCombo& combo) {
    const std::optional<Qt::Key> key = qtKey(combo.key);
    if (!key) return {};
    Qt::KeyboardModifiers modifiers;
    if (combo.mods & KeyCombo::commandFlag) modifiers |= Qt::ControlModifier;
    if (combo.mods & KeyCombo::optionFlag) modifiers |= Qt::AltModifier;
    if (combo.mods & KeyCombo::controlFlag) modifiers |= Qt::MetaModifier;
    if (combo.mods & KeyCombo::shiftFlag) modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, *key));
}

QKeySequence keySequence(const std::optional<KeyCombo>& combo) { return combo ? keySequence(*combo) : QKeySequence(); }

// An unshifted "=" also answers to "+" with the same modifiers, so Ctrl+= works as Ctrl++ too,
// unless Shortcuts already has a place for that combination. The empty check comes first and also
// covers a missing combo, which makes the later dereferences valid.
QList<QKeySequence> keySequences(const std::optional<KeyCombo>& combo) {
    const QKeySequence own = keySequence(combo);
    if (own.isEmpty()) return {};
    QList<QKeySequence> all{own};
    if (combo->key == "=" && !(combo->mods & KeyCombo::shiftFlag)) {
        const KeyCombo plus("+", combo->mods);
        if (!Shortcuts::place(plus)) all.append(keySequence(plus));
    }
    return all;
}

// Top-level entries that are not submenus are skipped. The window is the bar's parent and so owns
// it.
QMenuBar* build(const std::vector<MenuEntry>& menus, QWidget* window, const std::function<void(QAction*)>& triggered,
                const std::function<void(QMenu*)>& aboutToShow) {
    auto* bar = new QMenuBar(window);
    // Each connection keeps its own copy, so the caller's functions may go.
    std::set<std::string> owned;
    const Hooks hooks{triggered, aboutToShow, &owned};
    std::vector<std::string> titles;
    QString taken;
    for (const MenuEntry& entry : menus) {
        if (entry.omitOnLinux || entry.kind != MenuEntry::Kind::submenu) continue;
        titles.push_back(entry.title);
        QMenu* menu = newMenu(entry, bar, hooks);
        // Replaces the plain title from newMenu; only top-level menus get access keys, and they
        // share one set of taken letters.
        menu->setTitle(accessKeyTitle(entry.title, taken));
        fill(menu, entry.children, titles, hooks);
        bar->addMenu(menu);
        titles.pop_back();
    }
    return bar;
}

QString plainText(const QString& text) { return QString::fromStdString(MenuSpec::withoutMnemonics(text.toStdString())); }

// Missing properties come back as an empty string or 0, and a null action as a default
// CommandInfo.
CommandInfo info(const QAction* action) {
    CommandInfo command;
    if (!action) return command;
    command.action = action->property(actionProperty).toString().toStdString();
    command.tag = action->property(tagProperty).toLongLong();
    command.represented = action->property(representedProperty).toString().toStdString();
    return command;
}

// Searches submenus at any depth and returns null when no menu has the role, so callers must
// check.
QMenu* menuWithRole(QMenuBar* bar, const std::string& role) {
    if (!bar) return nullptr;
    const QString wanted = QString::fromStdString(role);
    for (QMenu* menu : bar->findChildren<QMenu*>())
        if (menu->property(roleProperty).toString() == wanted) return menu;
    return nullptr;
}

// Renews the keys of items that carry a path still in the table. Items without one, such as the
// second of two with the same path, keep the keys they have.
void putKeys(QMenuBar* bar) {
    if (!bar) return;
    for (QAction* action : bar->findChildren<QAction*>()) {
        const QVariant path = action->property(pathProperty);
        if (!path.isValid()) continue;
        const std::string p = path.toString().toStdString();
        if (Shortcuts::table.count(p)) action->setShortcuts(keySequences(Shortcuts::effective(p)));
    }
}

// Run after the table changes, this brings the bars of all open windows up to date.
void putKeys() {
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QMenuBar* bar : window->findChildren<QMenuBar*>()) putKeys(bar);
}

} // namespace vintor::MenuBarBuilder
