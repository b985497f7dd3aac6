#pragma once

// The type tool: makes and edits text layers. Typing on the canvas comes
// later; its option edits already reach the active text layer, and it keeps
// the options bar's style controls in step with the text.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace vintor {

class TypeTool : public Tool {
public:
    TypeTool();
    explicit TypeTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // What the next new text is made with.
    TextSpec style;
    // The text layer being typed into; null when idle.
    std::shared_ptr<TextLayer> editing;

    // The live options bar's controls, replaced by every rebuild for this tool
    // and empty once the bar lets them go.
    QPointer<QObject> barBold;
    QPointer<QObject> barItalic;
    QPointer<QObject> barUnderline;
    QPointer<QObject> verticalButton;
    QPointer<QObject> characterButton;

    bool busy() const override { return editing != nullptr; }
    // Typing belongs to the text: a key that types a character, without
    // Ctrl, Alt or Meta, is the tool's and never chooses a tool or swaps
    // colours. Space still shows the hand while no text is being typed.
    bool keyDown(const ToolKey& key) override;
    ToolCursor cursor() const override { return ToolCursor::iBeam; }
    void barControlMade(const std::string& itemId, QObject* control) override;

    // The settings the options show: the edited text's, else the active text
    // layer's, else the tool's own style.
    TextSpec current() const;
    // Applies one option edit to the style and to the edited text, or else to
    // the active text layer as a step titled title (quick successive edits of
    // one title make one step).
    void change(const std::string& title, const std::function<void(TextSpec&)>& edit);
    // Sets the bar's Bold, Italic and Underline boxes from current().
    void syncBar();

    // Ends typing and commits the text as a step.
    void commit();

    // A key as the commit key reads it; the modifiers by their roles
    // (command is Ctrl, option Alt, control Meta).
    struct KeyStroke {
        bool keyDown = true;
        // Return, or Enter on the keypad.
        bool returnKey = false;
        bool shift = false;
        bool control = false;
        bool option = false;
        bool command = false;
    };
    // Ctrl+Return (with no other modifier) while the tool, active in its
    // window, types into a text layer: ends the editing of a text field first
    // (endFieldEditing) so its value is taken, then commits the text. True when
    // the key was used; otherwise nothing happens.
    static bool commitKey(const KeyStroke& key, TypeTool* tool, const std::function<void()>& endFieldEditing = {});
    // Ends typing without recording anything.
    void close();
    // The warp sheet and the Character and Paragraph panel; nothing until they exist.
    void warpText();
    void openCharacterPanel(QObject* anchor);

private:
    // The active layer when it is a text layer; null otherwise or without a host.
    TextLayer* activeText() const;
};

} // namespace vintor
