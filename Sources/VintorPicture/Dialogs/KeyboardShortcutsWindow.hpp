#pragma once

// The Keyboard Shortcuts editor (Edit > Keyboard Shortcuts…): every menu
// command with a box showing its key; a search narrows the list, a key pressed
// in a box goes through the shortcut store's rules, Use Defaults puts every
// key back, OK applies and keeps the changes and Cancel drops them.

#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace vintor {

// Ctrl is Command, Alt Option, Meta Control, Shift Shift.
MenuMods menuMods(Qt::KeyboardModifiers modifiers);
uint64_t modifierFlags(Qt::KeyboardModifiers modifiers);

// The key of a key event as the editor records it: what the key gives
// without Shift or any other modifier, lower-cased, with the modifiers held.
// The key comes from the keyboard map by the event's scan code (Ctrl+Shift+2
// gives "2"), else from the event's key. Modifier keys alone give an empty key.
KeyCombo keyComboFrom(const QKeyEvent& event);
// The key at the first level of the keyboard map for an X key code; empty
// when the map has none or cannot be read.
std::string keyForScanCode(quint32 scanCode);

// A command's key field: a click gives it the focus, and while it has it
// every key (menu keys too) goes to onKey, but for Tab, Return, Escape and
// back-tab without modifiers, which keep their usual meaning.
class KeyBox : public QWidget {
    Q_OBJECT
public:
    KeyBox(std::string path, QWidget* parent = nullptr);

    const std::string path;
    // The key shown; empty for none.
    QString text;
    std::function<void(const KeyCombo&)> onKey;

    void setText(const QString& shown);
    static bool passes(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class KeyboardShortcutsWindow : public QDialog {
    Q_OBJECT
public:
    explicit KeyboardShortcutsWindow(QWidget* parent = nullptr);
    ~KeyboardShortcutsWindow() override;

    // Builds the editor and runs it modally; OK applies the changes.
    static void run(QWidget* parent = nullptr);
    // The editor while it is open, so code driving the application reaches it.
    static KeyboardShortcutsWindow* dialog;
    // Called once the editor is built, before it runs: tests drive it here.
    struct Prepare {
        using Hand = std::function<void(KeyboardShortcutsWindow&)>;
    };

    // The editor's own copy of the changes; changed is untouched before OK.
    Shortcuts::KeyTable copy;
    std::map<std::string, KeyBox*> boxes;
    QLineEdit* search = nullptr;
    QLabel* hint = nullptr;
    QScrollArea* list = nullptr;
    QWidget* document = nullptr;
    QPushButton* useDefaultsButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // Lists the commands matching the search text.
    void fill();
    // A key pressed in the box of path.
    void press(const std::string& path, const KeyCombo& key);
    // Every command back to the key it comes with, in the copy.
    void useDefaults();
    // Makes the copy the changes in effect and applies them.
    void accept() override;
};

} // namespace vintor
