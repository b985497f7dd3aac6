// The type tool's text view over the canvas: its look, its place, its keys,
// its input methods and its focus, through a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace vintor::AppTests {
namespace {

// Exercises the on-canvas text view in a real window, by two routes. The first makes a view
// straight from the canvas with viewFor; a test dresses it with a look, which returns its
// measurements, and places it by centre, size and turn, so layout, painting and keys are checked
// with no layer open. The second opens a layer through typeInto, so keys sent to the window travel
// through the view to the tool and on to the layer. Both keep the view in the tool's typingBox.
// Tests call settle after a change before they read what was painted or where focus went.
class TypingViewTest : public ToolWindowTest {
protected:
    // A 200 x 150 white picture at 1:1 with the Type tool in use.
    void SetUp() override {
        // The cast makes no check of its own, so the id passed here must be the Type tool's; the
        // assertion below catches only a missing tool.
        tool = std::static_pointer_cast<TypeTool>(openAtOneToOne(Tools::type));
        ASSERT_TRUE(tool);
        c->window->show();
        settle();
    }

    // A text layer drawn from these settings, active, above the picture.
    std::shared_ptr<TextLayer> addText(const TextSpec& spec) {
        // The layer is put into the document by hand, with no undo step and no word to the panels.
        // Being last in the list puts it above the picture. The settings are copied into the text
        // object the layer already holds.
        auto layer = std::make_shared<TextLayer>();
        *layer->text = spec;
        layer->id = held->newId();
        held->layers.push_back(layer);
        held->active = layer;
        return layer;
    }

    // A view on the canvas for the tool, as typing makes it, with the keyboard.
    TypingView* viewFor(const std::u16string& text) {
        // The tool owns the view; the pointer returned is borrowed and lasts only until typingBox
        // is replaced or cleared. No layer is opened on this route, so tool->editing plays no
        // part. The result can be null, which is why callers assert on it first.
        tool->typingBox = c->makeTypingBox(*tool, text);
        auto* view = static_cast<TypingView*>(tool->typingBox.get());
        if (view) view->takeKeyboard();
        return view;
    }

    // The look of plain text at fontSize with lines lineHeight apart.
    static TypingLook look(double fontSize, double lineHeight) {
        // The size goes into both the spec and the look, so the two agree. Tests that need a wrap
        // width, an alignment or hidden letters set those on the copy they get back.
        TypingLook l;
        l.spec.font = "DejaVu Sans";
        l.spec.size = fontSize;
        l.fontSize = fontSize;
        l.lineHeight = lineHeight;
        return l;
    }

    // The view centre over the picture's centre, on screen.
    QPointF pictureCentre() const { return c->canvas->toDisplay(c->canvas->toView(QPointF(100, 75))); }

    // Pixels of the canvas's own picture inside the rectangle darker than mid grey.
    int darkPixels(const QRect& area) const {
        // Grabbing a widget paints its children too, so letters drawn by the view and letters
        // drawn by the canvas itself both count.
        const QImage shot = c->canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const double dpr = shot.devicePixelRatio();
        int dark = 0;
        // The area is in widget points but the grabbed image is in device pixels: on a 2x display
        // a 50 x 20 area at (10, 10) becomes 100 x 40 pixels at (20, 20).
        const QRect device(QPoint(int(area.left() * dpr), int(area.top() * dpr)),
                           QSize(int(area.width() * dpr), int(area.height() * dpr)));
        // QRect's bottom and right are the last pixels inside, hence the inclusive comparisons.
        // The clamping keeps pixel() within the image when the area reaches past the canvas.
        for (int y = std::max(device.top(), 0); y <= std::min(device.bottom(), shot.height() - 1); ++y)
            for (int x = std::max(device.left(), 0); x <= std::min(device.right(), shot.width() - 1); ++x)
                if (qGray(shot.pixel(x, y)) < 100) ++dark;
        return dark;
    }

    // Starts typing into the layer through the tool; false while the tool
    // cannot type yet.
    bool typeInto(const std::shared_ptr<TextLayer>& layer) {
        // The layer already exists, so it must not be handled as one just made by a click. begin
        // opens it and, when it can, fills typingBox.
        tool->isNew = false;
        tool->begin(layer);
        settle();
        return tool->typingBox != nullptr;
    }
    // Null whenever no text is open, so call it again after each commit rather than keep the
    // pointer.
    TypingView* typing() const { return static_cast<TypingView*>(tool->typingBox.get()); }
    // A key as the desktop delivers it: through the window to what has the
    // keyboard, its shortcut override first.
    void windowKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // windowHandle is null until the window has been created natively, so this relies on SetUp
        // having shown it. Sending the key to the view directly would skip the window's shortcuts,
        // which several tests are about.
        QTest::keyClick(c->window->windowHandle(), key, mods);
    }

    // The same tool object the window uses, so tests can read editing, isNew and typingBox on it
    // directly.
    std::shared_ptr<TypeTool> tool;
};

// The base for the tests that go through the tool: each adds the one setting it is about, such as
// tracking, an angle or vertical text.
TextSpec plainText(const std::string& text) {
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 24;
    spec.x = 40;
    spec.y = 80;
    spec.color = 0xFF000000;
    return spec;
}

// Look and place

TEST_F(TypingViewTest, DressSpacesLinesAtTheLineHeightAndSizesTheFaceInViewPoints) {
    // Each line is two letters and a break, so the lines start at offsets 0, 3 and 6.
    TypingView* view = viewFor(u"Ag\nBy\nCz");
    ASSERT_NE(view, nullptr);
    // The heights lie below the font size, well above it and on a fraction, so a line height that
    // only widened the natural spacing would fail at 18.
    for (const double lineHeight : {18.0, 40.0, 61.5}) {
        const TypingMetrics m = view->dress(look(24, lineHeight));
        std::vector<double> tops;
        for (const int at : {0, 3, 6}) {
            QTextCursor caret(view->document());
            caret.setPosition(at);
            tops.push_back(view->cursorRect(caret).top());
        }
        // cursorRect gives whole points, so two rounded tops can differ from the exact distance by
        // up to a point; the tolerance allows for that.
        EXPECT_NEAR(tops[1] - tops[0], lineHeight, 1.5) << "line height " << lineHeight;
        EXPECT_NEAR(tops[2] - tops[1], lineHeight, 1.5) << "line height " << lineHeight;
        EXPECT_NEAR(m.usedHeight, 3 * lineHeight, 1.5);
    }
    // The face stands at 24 view points, whatever Qt's own resolution.
    const platform::FontMetrics& em = Vector::face(look(24, 30).spec).font->metrics();
    const TypingMetrics m = view->dress(look(24, 30));
    // The engine's ascent and descent are shares of the size. A face sized in typographic points
    // at 96 dots per inch would come out a third larger, 32 for 24, and overshoot the tolerance of
    // 3.6.
    EXPECT_NEAR(m.fontHeight, 24 * (em.ascent + em.descent), 24 * 0.15);
    // Dressing is no edit: the view's own undo has nothing to take back.
    EXPECT_FALSE(view->document()->isUndoAvailable());
}

TEST_F(TypingViewTest, BoxTextWrapsAtTheWrapWidthAndPointTextKeepsOneLine) {
    TypingView* view = viewFor(u"one two three four five six seven eight");
    ASSERT_NE(view, nullptr);
    TypingLook point = look(20, 24);
    const TypingMetrics wide = view->dress(point);
    // The text has no break, so it is a single block and its line count shows wrapping alone. The
    // look leaves wrapWidth at its default, which means no wrapping.
    EXPECT_EQ(view->document()->begin().layout()->lineCount(), 1);
    EXPECT_GT(wide.usedWidth, 200);

    TypingLook box = point;
    box.wrapWidth = 84; // a box 80 points wide and the 2-point padding each side
    const TypingMetrics narrow = view->dress(box);
    // Fetched after the second dress, so the lines read are those of the wrapped layout.
    const QTextLayout* lines = view->document()->begin().layout();
    ASSERT_GT(lines->lineCount(), 2);
    // The letters get the wrap width less the padding, 84 - 2 - 2 = 80; the extra half point is
    // for rounding.
    for (int i = 0; i < lines->lineCount(); ++i) EXPECT_LE(lines->lineAt(i).naturalTextWidth(), 80.5) << "line " << i;
    EXPECT_LE(narrow.usedWidth, 84.5);
    // The height follows the lines as wrapped, not the paragraphs: four lines at 24 would measure
    // 96, with no padding added.
    EXPECT_NEAR(narrow.usedHeight, 24.0 * lines->lineCount(), 1.5);
}

TEST_F(TypingViewTest, PointTextAlignsWithinTheFrameTwoPointsFromItsEdges) {
    TypingView* view = viewFor(u"Wide line\nab");
    ASSERT_NE(view, nullptr);
    struct Case {
        int64_t alignment;
        double shortLineEnd; // where "ab" ends, as a share of the room between the padding
    };
    // The share is how much of the spare room lies to the left of "ab": none for 0, half for 1 and
    // all of it for 2.
    for (const Case k : {Case{0, 0}, Case{1, 0.5}, Case{2, 1}}) {
        TypingLook l = look(20, 24);
        l.alignment = k.alignment;
        const TypingMetrics m = view->dress(l);
        // The frame is made wider than the text needs, so the alignment must work within the
        // placed frame and not just the measured width.
        const double w = m.usedWidth + 6;
        view->place({100, 100}, w, m.usedHeight + 2, 0);
        settle();
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        QTextCursor start(view->document());
        // "Wide line" is nine letters and the break is the tenth unit, so offset 10 is just before
        // the "a" of the second line.
        start.setPosition(10);
        const double shortLine = view->cursorRect(end).left() - view->cursorRect(start).left();
        const double left = view->cursorRect(start).left() - view->viewport()->geometry().left();
        // The room is what is left after the padding and the short line. With a used width of 90
        // the frame is 96; if "ab" is 20 wide the room is 96 - 4 - 20 = 72, so "ab" starts 36
        // points past the padding when centred and 72 when right-aligned.
        const double room = w - 4 - shortLine;
        EXPECT_NEAR(left - 2, k.shortLineEnd * room, 1.5) << "alignment " << k.alignment;
    }
}

TEST_F(TypingViewTest, LettersShowOnlyForPlainTextAndATurnedViewIsPaintedByTheCanvas) {
    struct Case {
        const char* name;
        bool lettersShown;
        double degrees;
        bool lettersOnCanvas;
    };
    // The rows cross the two conditions, and alternate between letters seen and not seen, so a
    // picture left over from the row before would fail the next one.
    const Case cases[] = {
        {"plain", true, 0, true},
        {"letter by letter", false, 0, false},
        {"plain turned", true, 30, true},
        {"letter by letter turned", false, 30, false},
    };
    TypingView* view = viewFor(u"HHHH");
    ASSERT_NE(view, nullptr);
    const QPointF centre = pictureCentre();
    const QRectF picture = c->canvas->toView(RectI(0, 0, 200, 150));
    // The inset keeps the picture's edge, and whatever the canvas paints around it, out of the
    // count.
    const QRect area = picture.adjusted(4, 4, -4, -4).toAlignedRect();
    ASSERT_EQ(darkPixels(area), 0) << "white picture";
    // The size follows the picture's height on screen, so the letters fit whatever the display
    // scale: a picture 150 points high gives 30-point letters.
    const double size = picture.height() / 5;
    for (const Case& k : cases) {
        TypingLook l = look(size, size * 1.2);
        l.lettersShown = k.lettersShown;
        const TypingMetrics m = view->dress(l);
        // The frame takes the larger of the text's height and the face's own, so that a tight line
        // height does not cut the letters.
        view->place({centre.x(), centre.y()}, m.usedWidth + 6, std::max(m.usedHeight + 2, m.fontHeight), k.degrees);
        settle();
        EXPECT_EQ(view->rotation(), k.degrees) << k.name;
        // With this attribute Qt hands mouse events to the widget underneath. A view at 30 degrees
        // therefore leaves presses to the canvas even though its letters are seen, and the canvas
        // passes them back through pointerDown.
        EXPECT_EQ(view->testAttribute(Qt::WA_TransparentForMouseEvents), !k.lettersShown || k.degrees != 0)
            << k.name << ": presses reach the canvas unless the view shows plain unturned letters";
        if (k.lettersOnCanvas) EXPECT_GT(darkPixels(area), 40) << k.name;
        else EXPECT_EQ(darkPixels(area), 0) << k.name;
    }
}

TEST_F(TypingViewTest, UnderlineAndStrikethroughShowOnTheLettersWhileTyping) {
    struct Case {
        bool underline;
        bool strike;
    };
    TypingView* view = viewFor(u"HHHH");
    ASSERT_NE(view, nullptr);
    const QPointF centre = pictureCentre();
    const QRectF picture = c->canvas->toView(RectI(0, 0, 200, 150));
    const QRect area = picture.adjusted(4, 4, -4, -4).toAlignedRect();
    const double size = picture.height() / 5;
    // The dark pixels of the letters shown with this look.
    const auto shown = [&](const Case& k) {
        // Every call builds a fresh look, so a bar from an earlier call can stay only if the view
        // itself kept it.
        TypingLook l = look(size, size * 1.2);
        l.spec.underline = k.underline;
        l.spec.strike = k.strike;
        const TypingMetrics m = view->dress(l);
        view->place({centre.x(), centre.y()}, m.usedWidth + 6, std::max(m.usedHeight + 2, m.fontHeight), 0);
        settle();
        EXPECT_EQ(view->font().underline(), k.underline);
        EXPECT_EQ(view->font().strikeOut(), k.strike);
        return darkPixels(area);
    };
    // The count without bars is the baseline that the later counts are measured against; the
    // assertion makes sure that letters were painted at all.
    const int plain = shown({false, false});
    ASSERT_GT(plain, 40) << "the letters show";
    for (const Case& k : {Case{true, false}, Case{false, true}, Case{true, true}})
        EXPECT_GT(shown(k), plain + 40) << "underline " << k.underline << ", strike " << k.strike;
    // The same look must paint the same pixels, so the count has to match exactly and not just
    // drop.
    EXPECT_EQ(shown({false, false}), plain) << "the bars go again";
}

// Text, selection and keys that need no tool

TEST_F(TypingViewTest, TextAndSelectionAreInUtf16UnitsAndKeepEveryCharacter) {
    // Eight units in all: a, the no-break space, b, two for the emoji, c, the break and d.
    TypingView* view = viewFor(u"a\u00A0b\U0001F600c\nd");
    ASSERT_NE(view, nullptr);
    // Qt's own toPlainText turns a no-break space into an ordinary one, so the text cannot simply
    // be read that way without losing it.
    EXPECT_EQ(view->text(), u"a\u00A0b\U0001F600c\nd") << "no-break spaces and line breaks kept";
    view->setSelection({3, 2});
    EXPECT_EQ(view->selection(), (TypingRange{3, 2})) << "the emoji is two units";
    EXPECT_EQ(view->textCursor().selectedText(), QString::fromStdU16String(u"\U0001F600"));
    // Five units lie before the start, so of the 100 asked for only 8 - 5 = 3 remain.
    view->setSelection({5, 100});
    EXPECT_EQ(view->selection(), (TypingRange{5, 3})) << "clamped to the text";
    view->setText(u"xy");
    EXPECT_EQ(view->text(), u"xy");
}

TEST_F(TypingViewTest, ReturnAndShiftReturnBreakTheLineAndEscapeTypesNothing) {
    TypingView* view = viewFor(u"ab");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(c->window->focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_X);
    // By default Qt's text edit answers Shift+Return with a line separator, U+2028, inside the
    // same paragraph; here both keys must give a plain line feed.
    QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Y);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->text(), u"ab\nx\ny") << "line feeds, never a line separator";
}

TEST_F(TypingViewTest, KeysBecomeTheCommandsTheToolSees) {
    using C = TypingCommand;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        C command;
    };
    // The keypad flag makes no difference to a command, while Alt on an arrow or on Ctrl+Return
    // makes it other. Ctrl+Return maps to the same command as Return although one commits and one
    // breaks the line, so the command alone does not tell the two apart.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, C::cancel},
        {Qt::Key_Return, Qt::NoModifier, C::insertNewline},
        {Qt::Key_Return, Qt::ControlModifier, C::insertNewline},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, C::insertNewline},
        {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, C::other},
        {Qt::Key_Up, Qt::NoModifier, C::moveUp},
        {Qt::Key_Down, Qt::ShiftModifier, C::moveDownAndModifySelection},
        {Qt::Key_Left, Qt::KeypadModifier, C::moveLeft},
        {Qt::Key_Right, Qt::AltModifier, C::other},
        {Qt::Key_Home, Qt::ShiftModifier, C::moveToBeginningOfLineAndModifySelection},
        {Qt::Key_End, Qt::NoModifier, C::moveToEndOfLine},
        {Qt::Key_Home, Qt::ControlModifier, C::other},
        {Qt::Key_A, Qt::NoModifier, C::other},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TypingView::commandFor(k.key, k.mods), k.command) << QKeySequence(k.key | k.mods).toString().toStdString();
}

TEST_F(TypingViewTest, PerformedCommandsMoveTheCaretAsTheirKeysWould) {
    TypingView* view = viewFor(u"abc\ndef");
    ASSERT_NE(view, nullptr);
    // The first line holds offsets 0 to 3 and the second 4 to 7, so 5 is one letter into the
    // second line; going up lands one letter into the first, at 1.
    view->setSelection({5, 0});
    view->perform(TypingCommand::moveUp);
    EXPECT_EQ(view->selection(), (TypingRange{1, 0}));
    view->perform(TypingCommand::moveRightAndModifySelection);
    EXPECT_EQ(view->selection(), (TypingRange{1, 1}));
    // The start stays at 1 while the moving end goes from 2 to 3, just before the break, which
    // makes the length 2.
    view->perform(TypingCommand::moveToEndOfLineAndModifySelection);
    EXPECT_EQ(view->selection(), (TypingRange{1, 2}));
    // Despite its name this command also moves the caret, to 7, and drops the selection.
    view->perform(TypingCommand::scrollToEndOfDocument);
    EXPECT_EQ(view->selection(), (TypingRange{7, 0}));
}

TEST_F(TypingViewTest, AnInputMethodsCommitReachesTheText) {
    TypingView* view = viewFor(u"ab");
    ASSERT_NE(view, nullptr);
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(view, &composing);
    EXPECT_EQ(view->text(), u"ab") << "the preedit is no text yet";
    // This event has no preedit, so it ends the composition: "ka" disappears and the commit string
    // goes in at the caret.
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("漢字"));
    QCoreApplication::sendEvent(view, &done);
    EXPECT_EQ(view->text(), u"ab漢字");
    // Both characters take one UTF-16 unit each, so the caret ends at 2 + 2 = 4.
    EXPECT_EQ(view->selection(), (TypingRange{4, 0}));
}

TEST_F(TypingViewTest, PressesInATurnedViewPlaceTheCaretWhereTheLettersAreDrawn) {
    TypingView* view = viewFor(u"WWWW\nWWWW");
    ASSERT_NE(view, nullptr);
    const TypingMetrics m = view->dress(look(20, 24));
    const QPointF centre = pictureCentre();
    // The two lines meet at the centre, so 12 points to the side, half the line height of 24, is
    // the middle of a line.
    view->place({centre.x(), centre.y()}, m.usedWidth + 6, m.usedHeight + 2, 90);
    // Turned a quarter right, the second line stands left of the centre and
    // the letters run downwards: a press left of and below the centre is late
    // in the second line.
    const QPointF onScreen = centre + QPointF(-12, m.usedWidth / 2 - 4);
    // The view's pointer methods take points in the canvas's own space, before the canvas is
    // turned, so a place on screen is converted first.
    const QPointF unturned = c->canvas->fromDisplay(onScreen);
    EXPECT_TRUE(view->pointerDown({unturned.x(), unturned.y()}, false, 1));
    // The second line runs from offset 5 to 9, so 8 or more means at least three letters into it.
    EXPECT_GE(view->selection().location, 8);
    const QPointF early = c->canvas->fromDisplay(centre + QPointF(-12, -m.usedWidth / 2 + 4));
    view->pointerDrag({early.x(), early.y()});
    // The drag runs backwards from the press, yet the location is the lower end of the selection,
    // not the place where the press was.
    EXPECT_EQ(view->selection().location, 5);
    EXPECT_GE(view->selection().length, 3);
    // After the quarter turn the frame reaches only about half its height to the side, so a point
    // a whole height away misses it. False tells the caller the press was not for this text.
    const QPointF outside = c->canvas->fromDisplay(centre + QPointF(m.usedHeight, 0));
    EXPECT_FALSE(view->pointerDown({outside.x(), outside.y()}, false, 1));
}

TEST_F(TypingViewTest, ClickingBoldWhileTypingLeavesTheKeyboardInTheView) {
    TypingView* view = viewFor(u"ab");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(c->window->focusWidget(), view);
    auto* bold = qobject_cast<QAbstractButton*>(tool->barBold.data());
    ASSERT_NE(bold, nullptr) << "the options bar shows Bold";
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(c->window->focusWidget(), view);
    // A button that accepted focus on a click would take the keyboard away in the middle of
    // typing, so the rule is checked for all buttons in the bar and not just Bold.
    for (QAbstractButton* button : c->optionsBar->findChildren<QAbstractButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->toolTip().toStdString();
}

TEST_F(TypingViewTest, AViewIsInertOnceItsToolIsGoneAndOutlivesItsCanvas) {
    auto lone = std::make_shared<TypeTool>();
    // A plain pointer, because the test deletes the canvas itself while the view is still alive.
    auto* canvas = new CanvasView;
    // The view has two possible owners: this pointer and its Qt parent, the canvas. Qt deletes
    // children with their parent, so the view must be detached before the canvas goes or it would
    // be deleted twice.
    std::unique_ptr<TypingView> view = TypingView::make(*lone, u"ab", *canvas);
    EXPECT_EQ(view->parent(), canvas);
    view->dress(look(20, 24));
    view->place({50, 50}, 40, 30, 0);
    EXPECT_TRUE(view->pointerDown({50, 50}, false, 1));
    // From here the view must not reach for its tool, whether by pointer or by key.
    lone.reset();
    EXPECT_FALSE(view->pointerDown({50, 50}, false, 1)) << "no tool: the view no longer answers";
    view->setSelection({2, 0});
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Z);
    EXPECT_EQ(view->text(), u"abz") << "keys are the text view's own";
    delete canvas;
    EXPECT_EQ(view->parent(), nullptr) << "the tool's view is not deleted under it";
    // Placing at an angle involves the canvas in painting, so this shows that the view copes with
    // having none.
    view->place({10, 10}, 40, 30, 20);
    view.reset();
}

// Through the tool

TEST_F(TypingViewTest, TheTypingKeysReachTheToolThroughTheView) {
    TextSpec spec = plainText("Tracked");
    // Just under the limit, so the first press reaches 800 and the second has to be held there.
    spec.tracking = 790;
    auto layer = addText(spec);
    ASSERT_TRUE(typeInto(layer));
    windowKey(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(layer->text->tracking, 800);
    windowKey(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(layer->text->tracking, 800) << "at most 800";

    // Set on the layer behind the tool's back: the next key must start from the layer's own value.
    // From 2 the shortcut goes to 1, and from 1 to 0.
    layer->text->caps = 2;
    windowKey(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(layer->text->caps, 1);
    windowKey(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(layer->text->caps, 0);

    windowKey(Qt::Key_Return);
    EXPECT_NE(tool->editing, nullptr) << "Return breaks the line";
    // The break is in the layer before any commit, because tracked text is drawn letter by letter
    // and the layer follows each change.
    EXPECT_NE(layer->text->text.find('\n'), std::string::npos);
    windowKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(tool->editing, nullptr) << "keypad Enter commits";
    EXPECT_EQ(tool->typingBox, nullptr);

    // The keypad Enter above closed the text, so the same layer is opened again for the second way
    // of committing.
    ASSERT_TRUE(typeInto(layer));
    windowKey(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(tool->editing, nullptr) << "Ctrl+Return commits";
}

TEST_F(TypingViewTest, AToolsLetterTypesWhileATextIsOpenAndChoosesTheToolOnceItIsDone) {
    auto layer = addText(plainText("ab"));
    ASSERT_TRUE(typeInto(layer));
    // V and M also choose tools in the window. The view has to claim them at the shortcut override
    // that Qt sends first, or the tool would change instead of a letter being typed.
    windowKey(Qt::Key_V);
    windowKey(Qt::Key_M);
    EXPECT_EQ(typing()->text(), u"abvm");
    EXPECT_EQ(c->currentTool(), tool.get());
    windowKey(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(tool->editing, nullptr);
    EXPECT_EQ(layer->text->text, "abvm");
    // Lets the events left over from closing the view run, so the next key finds the keyboard back
    // with the window.
    settle();
    windowKey(Qt::Key_V);
    EXPECT_EQ(c->currentTool(), c->toolByField(Tools::move).get()) << "with no text open, v chooses the Move tool";
}

TEST_F(TypingViewTest, KeysThatEndTheTypingInsideTheViewLeaveItToBeDeletedAfterwards) {
    // The view's own key event ends the typing; the view must outlive that event.
    for (const auto& [key, mods] : {std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
                                    std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        auto layer = addText(plainText("Kept"));
        ASSERT_TRUE(typeInto(layer));
        // QPointer turns null when the view is destroyed, so the test can ask whether it still
        // exists without touching freed memory.
        QPointer<TypingView> view = typing();
        QTest::keyClick(view.data(), key, mods);
        EXPECT_EQ(tool->editing, nullptr);
        ASSERT_FALSE(view.isNull()) << "deleted inside its own key event";
        // The view leaves the screen at once, though the object itself stays until the event loop
        // deletes it.
        EXPECT_TRUE(view->isHidden());
        // Deferred deletions are not run by ordinary event processing at this loop level, so they
        // are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(view.isNull());
    }
}

TEST_F(TypingViewTest, VerticalArrowsWalkTheColumnInVerticalText) {
    TextSpec spec = plainText("abc\ndef");
    spec.vertical = true;
    auto layer = addText(spec);
    ASSERT_TRUE(typeInto(layer));
    typing()->setSelection({0, 0});
    windowKey(Qt::Key_Down);
    EXPECT_EQ(typing()->selection(), (TypingRange{1, 0})) << "Down: the next character";
    windowKey(Qt::Key_Left);
    // Columns run from right to left, so Left leads to "def", which begins at offset 4.
    EXPECT_GE(typing()->selection().location, 4) << "Left: the next column";
}

TEST_F(TypingViewTest, ATurnedCanvasAndTextTurnTheViewByBoth) {
    TextSpec spec = plainText("Turned");
    spec.angle = 10;
    auto layer = addText(spec);
    // Turned before the text is opened, so the view's first placement must already add both
    // angles: 90 + 10 = 100.
    c->canvas->rotateTo(90);
    settle();
    ASSERT_TRUE(typeInto(layer));
    EXPECT_NEAR(typing()->rotation(), 100, 1e-9);
}

TEST_F(TypingViewTest, AnInputMethodsCommitReachesTheLayer) {
    // Letter by letter, the layer follows every change; plain text takes it on commit.
    TextSpec spec = plainText("ab");
    spec.tracking = 50;
    auto layer = addText(spec);
    ASSERT_TRUE(typeInto(layer));
    // Puts the caret after "ab", so the committed letters have a known place.
    typing()->setSelection({2, 0});
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("é漢"));
    QCoreApplication::sendEvent(typing(), &done);
    EXPECT_EQ(layer->text->text, "abé漢");
    windowKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(layer->text->text, "abé漢");
    // The commit with Enter records the change as an undo step under this title.
    EXPECT_EQ(held->history().undoTitle(), "Edit Type");
}

TEST_F(TypingViewTest, DoubleClickingATextThumbnailStartsEditingIt) {
    auto layer = addText(plainText("Edit me"));
    // Another layer is made active first, so the double-click has to select the text layer as well
    // as open it.
    held->active = held->layers.front();
    LayersPanel* panel = c->layersPanel;
    // The layer was added to the document directly, so the panel must rebuild its rows before one
    // can be found.
    panel->reload();
    settle();
    int64_t row = -1;
    for (int64_t r = 0; r < panel->numberOfRows(); ++r)
        if (LayerCell* cell = panel->table->cellAt(r); cell && cell->item.lock() == layer) row = r;
    ASSERT_GE(row, 0);
    LayerCell* cell = panel->table->cellAt(row);
    // The click position is expected in the coordinates of the table's viewport, while the
    // thumbnail's geometry is relative to its cell.
    const QPoint onThumb = cell->mapTo(panel->table->viewport(), cell->thumb->geometry().center());
    panel->doubleClicked(row, onThumb);
    EXPECT_EQ(held->active, layer);
    EXPECT_EQ(c->currentTool(), tool.get());
    EXPECT_EQ(tool->editing, layer);
    EXPECT_FALSE(tool->isNew);
}

} // namespace
} // namespace vintor::AppTests
