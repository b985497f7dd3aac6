#pragma once

// The text view the type tool types into: a frameless plain-text editor laid
// over the canvas where the text stands. It holds the keyboard, the input
// methods, the text and its selection; in plain text it shows the letters in
// the text's face at the screen's scale, for letter-by-letter text it is clear
// and lets the pointer through to the canvas. A turned view paints nothing
// itself: the canvas paints its document turned (paintTurned).

#include "VintorPicture/Shared/Tools/TypingBox.hpp"

#include <QColor>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace vintor {

class CanvasView;
class TypeTool;

class TypingView : public QTextEdit, public TypingBox {
    Q_OBJECT
public:
    // Makes the view with the text on the canvas. The view and the tool refer
    // to each other weakly: a closed tool or canvas leaves the view inert.
    static std::unique_ptr<TypingView> make(TypeTool& tool, const std::u16string& text, CanvasView& canvas);
    ~TypingView() override;

    std::u16string text() const override;
    void setText(const std::u16string& text) override;
    TypingRange selection() const override;
    void setSelection(TypingRange range) override;
    void insert(const std::u16string& characters) override;
    void takeKeyboard() override;
    TypingMetrics dress(const TypingLook& look) override;
    void place(ToolPoint centre, double width, double height, double degrees) override;
    ToolPoint centre() const override { return frameCentre; }
    double width() const override { return frameWidth; }
    double height() const override { return frameHeight; }
    double rotation() const override { return frameDegrees; }
    void perform(TypingCommand command) override;
    bool pointerDown(ToolPoint view, bool shift, int64_t clicks) override;
    void pointerDrag(ToolPoint view) override;
    QObject* view() const override { return const_cast<TypingView*>(this); }
    void retire() override;

    // The frame is turned: the canvas paints the view.
    bool turned() const;
    bool lettersShown() const { return shown; }
    // Paints a turned view's letters, selection and caret onto the canvas's
    // painter (untransformed widget points).
    void paintTurned(QPainter& painter) const;
    // The command a key performs in the view; other for keys without one.
    static TypingCommand commandFor(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    explicit TypingView(CanvasView& canvas);
    std::shared_ptr<TypeTool> liveTool() const;
    void textEdited();
    void selectionMoved();
    // The letters, selection and caret within the frame's own points.
    void paintDocument(QPainter& painter) const;
    // A point of the canvas's unturned view in the document's points.
    QPointF documentPoint(ToolPoint view) const;
    void restartCaret();
    void updateCanvas() const;

    std::weak_ptr<TypeTool> tool;
    QPointer<CanvasView> canvas;
    // The look's letters are shown; the colour they are drawn in.
    bool shown = true;
    bool pointText = true;
    QColor letters = Qt::black;
    // Formats set while dressing change the document without the user typing.
    bool dressing = false;
    // A style key taken before the menus saw it; its key press is not typed.
    bool styleKeyTaken = false;
    ToolPoint frameCentre;
    double frameWidth = 0, frameHeight = 0, frameDegrees = 0;
    // The frame's top-left corner within the widget's whole-point geometry.
    QPointF inset;
    QTimer blink;
    bool caretOn = true;
};

} // namespace vintor
