#pragma once

// What the type tool needs of the text view that takes the keyboard while a
// text is typed: its text, its selection, the keyboard, its look and its place
// over the canvas. The canvas's text view implements it; tests use a plain one.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

class QObject;

namespace vintor {

// A range of UTF-16 units; location notFound means no selection at all.
struct TypingRange {
    static constexpr int64_t notFound = std::numeric_limits<int64_t>::max();
    int64_t location = notFound;
    int64_t length = 0;
    bool operator==(const TypingRange&) const = default;
};

// The look the type tool hands the view, at the screen's scale.
struct TypingLook {
    // The text's settings: the view sets its letters in their face at fontSize.
    TextSpec spec;
    // The face's size in view points.
    double fontSize = 1;
    // 0xAARRGGBB, alpha 255.
    uint32_t colour = 0xFF000000u;
    // The view shows its letters, caret and selection (plain text); otherwise
    // everything of it is clear and the layer shows the letters.
    bool lettersShown = true;
    // 0 left, 1 centre, 2 right.
    int64_t alignment = 0;
    // Line height in view points.
    double lineHeight = 0;
    // Extra room between letters in view points; letter-by-letter text only.
    std::optional<double> kern;
    // Where lines wrap, in view points; none for point text.
    std::optional<double> wrapWidth;
};

// What applying a look gives back, in view points.
struct TypingMetrics {
    // The laid-out text.
    double usedWidth = 0;
    double usedHeight = 0;
    // The face's ascender minus its descender.
    double fontHeight = 0;
};

// The commands a text view performs for its keys, as the type tool sees them.
enum class TypingCommand {
    other,
    cancel,        // Esc
    insertNewline, // Return
    moveUp,
    moveDown,
    moveLeft,
    moveRight,
    moveUpAndModifySelection,
    moveDownAndModifySelection,
    moveLeftAndModifySelection,
    moveRightAndModifySelection,
    moveToBeginningOfLine,
    moveToBeginningOfLineAndModifySelection,
    moveToEndOfLine,
    moveToEndOfLineAndModifySelection,
    scrollToBeginningOfDocument,
    scrollToEndOfDocument,
};

class TypingBox {
public:
    virtual ~TypingBox() = default;

    virtual std::u16string text() const = 0;
    // Replaces the whole text; the view tells the tool as after typing.
    virtual void setText(const std::u16string& text) = 0;
    virtual TypingRange selection() const = 0;
    virtual void setSelection(TypingRange range) = 0;
    // Types the characters over the selection (at the end without one), the
    // caret after them, as their keys would in the view.
    virtual void insert(const std::u16string& characters) {
        const std::u16string now = text();
        const TypingRange at = selection();
        const size_t from = at.location == TypingRange::notFound
                                ? now.size()
                                : std::min(size_t(std::max<int64_t>(at.location, 0)), now.size());
        const size_t length = std::min(size_t(std::max<int64_t>(at.length, 0)), now.size() - from);
        setText(now.substr(0, from) + characters + now.substr(from + length));
        setSelection({int64_t(from + characters.size()), 0});
    }
    // The view takes the keyboard; nothing once its window is gone.
    virtual void takeKeyboard() = 0;
    // Applies a look; gives what the text and its face measure.
    virtual TypingMetrics dress(const TypingLook& look) = 0;
    // Sets the view's frame: its centre in the canvas's turned (on-screen)
    // points, its size, and its turn in degrees about that centre.
    virtual void place(ToolPoint centre, double width, double height, double degrees) = 0;
    // The frame as last placed.
    virtual ToolPoint centre() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual double rotation() const = 0;
    // Performs a command as the view would for its key (the vertical keys'
    // stand-ins).
    virtual void perform(TypingCommand command) = 0;
    // A press at a point of the canvas's unturned view that the view did not
    // receive itself (a turned view is drawn by the canvas): inside the view it
    // places the caret (extends with shift, picks a word on a double click) and
    // answers true. A drag then extends the selection.
    virtual bool pointerDown(ToolPoint view, bool shift, int64_t clicks) = 0;
    virtual void pointerDrag(ToolPoint view) = 0;
    // The platform view itself; null for a view without one.
    virtual QObject* view() const = 0;
    // The typing is over: the view leaves the screen and gives the keyboard
    // back at once. A platform view is deleted only once the event that ended
    // the typing is done, since that may be the view's own key.
    virtual void retire() {}
};

} // namespace vintor
