#pragma once

// The type tool: makes and edits text layers. While a text is typed a text
// view over the canvas (TypingBox) holds the keyboard, the input methods and
// the selection; the tool keeps the layer's pixels in step with it, draws the
// typing frame, the caret and the selection of letter-by-letter text, and ends
// the typing as one step. Option edits reach the edited or the active text.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/TypingBox.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId type{"typeTool", "text"};

} // namespace Tools

class TypeTool : public Tool {
public:
    TypeTool();
    explicit TypeTool(const ToolEntry& row);
    ~TypeTool() override;
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // What the next new text is made with.
    TextSpec style;
    // The text layer being typed into; null when idle.
    std::shared_ptr<TextLayer> editing;
    // The edited layer was added when this typing began.
    bool isNew = false;
    // The text view typed into; null when idle.
    std::unique_ptr<TypingBox> typingBox;
    // The edited layer's settings as typing began.
    std::optional<TextSpec> old;
    // Where the click that made a new text was, until the button goes up or a
    // box is drawn out.
    std::optional<ToolPoint> boxFrom;
    // The open Character and Paragraph panel and its popup window.
    QPointer<QObject> characterPanel;
    QPointer<QObject> characterPopover;

    // The live options bar's controls, replaced by every rebuild for this tool
    // and empty once the bar lets them go; the warp sheet's style menu.
    QPointer<QObject> barBold;
    QPointer<QObject> barItalic;
    QPointer<QObject> barUnderline;
    QPointer<QObject> verticalButton;
    QPointer<QObject> characterButton;
    QPointer<QObject> warpStylePopup;

    // The selection the tool made last (UTF-16 indices): its fixed and moving end.
    int64_t anchorEnd = 0;
    int64_t caretEnd = 0;
    // A press inside a letter-by-letter text started a drag selection.
    bool selecting = false;
    // The text's angle as last applied to the typing view.
    double boxAngle = 0;
    // Text layers whose edit notes this window has shown.
    std::set<int64_t> told;

    bool busy() const override { return editing != nullptr; }
    std::string currentHint() const override;
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void finish() override;
    ToolCursor cursor() const override { return ToolCursor::iBeam; }
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool overlayFollowsPointer() const override { return editing == nullptr; }
    // Only while a text is open: Esc cancels when the canvas has the keyboard,
    // and a key that types a character (space too), without Ctrl, Alt or Meta,
    // types it into the text instead of choosing a tool or swapping colours.
    // With no text open every key is the canvas's: the tools' keys, the hand.
    bool keyDown(const ToolKey& key) override;
    void viewChanged() override;
    void barControlMade(const std::string& itemId, QObject* control) override;

    // Starts typing into a layer (the caller sets isNew first).
    void begin(const std::shared_ptr<TextLayer>& layer);
    // Ends typing and records it: "Text", "Edit Type", "Delete Text", or
    // nothing for an unchanged text or a new one left blank.
    void commit();
    // Abandons the typing; the document goes back to its last step.
    void cancel();
    // Leaves typing without recording anything.
    void close();
    // The layer's pixels brought in line with the typed text.
    void refreshEditing();
    // Styles and places the typing view for the edited text.
    void dress();
    // Draws a text as if it had no warp and no path.
    static void renderUnwarped(TextLayer& layer);

    // The settings the options show: the edited text's, else the active text
    // layer's, else the tool's own style.
    TextSpec current() const;
    // Applies one option edit to the style and to the edited text, or else to
    // the active text layer as a delayed step titled title (quick successive
    // edits of one title make one step).
    void change(const std::string& title, const std::function<void(TextSpec&)>& edit);
    // Sets the bar's Bold, Italic and Underline boxes from current().
    void syncBar();
    // The Warp Text sheet for the active text layer.
    void warpText();
    // The Character and Paragraph panel under the anchor control.
    void openCharacterPanel(QObject* anchor);

    // The keys of the typing view (true when handled): keypad Enter, Alt with
    // the arrows (tracking, line spacing); Ctrl+Shift with B, I, U, K or / (styles).
    bool typingKey(const ToolKey& key);
    bool styleKey(const ToolKey& key);
    // A command the typing view is about to perform; true when the tool did
    // it instead. commandHeld: Ctrl is down.
    bool command(TypingCommand command, bool commandHeld);

    // Places the caret by pointer in letter-by-letter text (or in a turned
    // view); false when the press is not the text's.
    bool pick(const PointerInfo& info);
    void drag(const PointerInfo& info);

    // The caret index nearest a document point in the edited text; none when
    // idle or when the text has no carets.
    std::optional<int64_t> indexAt(ToolPoint p) const;
    // The path a new text under the pointer follows (flat x, y pairs) and the
    // distance along it; none beyond 6 screen points.
    std::optional<std::pair<std::vector<double>, double>> pathUnder(const Document& doc, const PointerInfo& info) const;
    // To the line above or below (move 0, 1) or the start or end of the line
    // (2, 3) in letter-by-letter text.
    void alongLines(TypingBox& box, const TextSpec& spec, int64_t move, bool extend);
    // Selects from anchor to caret and remembers both ends.
    void choose(TypingBox& box, int64_t anchor, int64_t caret);

    // The typing frame's corners before the text's pose.
    static std::vector<ToolPoint> typingFrame(const TextSpec& spec, double scale);
    // A document point hits the text.
    static bool hits(const TextSpec& spec, ToolPoint p);
    // The rectangles (x, y, w, h before the pose) that show a selected range.
    static std::vector<RectD> highlights(const std::vector<Vector::Caret>& carets, TypingRange range, bool vertical,
                                         double size);
    // The nearest caret to a point before the pose: lines first, ties to the
    // lower index; columns first in vertical text.
    static int64_t nearestCaret(const std::vector<Vector::Caret>& carets, ToolPoint local, bool vertical, double size);
    // The text's box as typed, without warp and path.
    static RectD typedBox(const TextSpec& spec);
    // The word around a UTF-16 index: (start, length).
    static std::pair<int64_t, int64_t> word(const std::u16string& text, int64_t index);
    // A layer's name from its text: one line, trimmed, at most 32 characters and "…".
    static std::string nameFor(const std::string& text);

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

private:
    // The active layer when it is a text layer; null otherwise or without a host.
    TextLayer* activeText() const;
    // What the typing view holds, or the edited text's own words without a view.
    std::u16string typed() const;
    // A document point taken back through the text's pose, and the reverse.
    static ToolPoint toLocal(const TextSpec& spec, ToolPoint p);
    static ToolPoint fromLocal(const TextSpec& spec, ToolPoint p);
};

} // namespace vintor
