/*
 * Lays a plain-text editor over the canvas for the type tool and keeps its text, selection, look
 * and place in step with that tool. The tool gives the look through dress, which returns the
 * measured size, and the frame through place. An upright view paints itself and a turned one is
 * painted through paintTurned, both by way of paintDocument. Edits and caret moves go back to the
 * tool or canvas through textEdited and selectionMoved, which the dressing flag silences while the
 * view formats its own document. Keys are offered to the tool first, then tried as a command, and
 * last left to QTextEdit.
 */
#include "VintorPicture/Canvas/TypingView.hpp"

#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPicture/Canvas/CanvasInput.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <map>

namespace vintor {

namespace {

// Line fragment padding at the frame's left and right: the tool places the
// frame 2 points left of the text's anchor.
constexpr double typingPadding = 2;

// The family Qt knows a face's file by: fontconfig's own when Qt lists it with
// that style, else the file loaded into Qt's database once.
// Asked once per file: every keystroke dresses the view again.
QString typingFamily(const platform::FaceInfo& info) {
    // The map has no lock and lives as long as the program, so calls belong on the GUI thread.
    static std::map<std::pair<std::string, int>, QString> known;
    // One font file can hold several faces, so the face's index is part of the key.
    const auto key = std::make_pair(info.file, info.index);
    if (auto found = known.find(key); found != known.end()) return found->second;
    QString named = QString::fromStdString(info.family);
    if (!QFontDatabase::families().contains(named) ||
        !QFontDatabase::styles(named).contains(QString::fromStdString(info.style))) {
        // The font is added for the whole program. A failed load gives -1, and the face's own
        // family name then stays, for which Qt picks a substitute.
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(info.file));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) named = families.front();
        }
    }
    // A failed load is stored as well, so the file is not tried again at every keystroke.
    known.emplace(key, named);
    return named;
}

// The text's face as Qt draws it, size view points tall.
QFont typingFont(const TextSpec& spec, double size, double dpi) {
    // Without a font in the face the default QFont stays, and only size, weight, slant and bars
    // are applied to it.
    const Vector::Face face = Vector::face(spec);
    QFont font;
    if (face.font) {
        const QString family = typingFamily(face.font->info());
        // The 12 points only satisfy the call, as the size set below replaces them: at 96 dpi a
        // size of 32 becomes 32 * 72 / 96 = 24 points.
        font = QFontDatabase::font(family, QString::fromStdString(face.font->info().style), 12);
        font.setFamilies({family});
    }
    // Qt sizes in points of its own logical resolution.
    font.setPointSizeF(std::max(size, 1.0) * 72.0 / (dpi > 0 ? dpi : 96.0));
    // Set after the lookup by style, which returns a font with a weight and slant of its own and
    // would overwrite these.
    if (face.synthBold) font.setWeight(QFont::Bold);
    if (face.synthItalic) font.setItalic(true);
    // The face carries no bars: without these the letters shown while typing
    // lack the underline and strikethrough the layer will have.
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strike);
    font.setKerning(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Since y grows downwards, positive degrees turn clockwise on the screen, the same way as
// QPainter::rotate: (10, 0) turned by 90 about the origin lands on (0, 10).
QPointF turnedAbout(QPointF p, QPointF centre, double degrees) {
    const double a = degrees * M_PI / 180;
    const double c = std::cos(a), s = std::sin(a);
    const QPointF d = p - centre;
    return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

} // namespace

// The canvas is also the Qt parent, so the widget's geometry is in canvas widget points, which
// place and updateCanvas rely on.
TypingView::TypingView(CanvasView& canvas) : QTextEdit(&canvas), canvas(&canvas) {
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setCursorWidth(1);
    // cursorFlashTime is a whole on-and-off cycle, so each half gets half of it: 1000 ms gives
    // 500. The floor of 100 keeps a tiny or zero flash time from firing the timer without pause.
    blink.setInterval(std::max(QGuiApplication::styleHints()->cursorFlashTime() / 2, 100));
    connect(&blink, &QTimer::timeout, this, [this] {
        caretOn = !caretOn;
        viewport()->update();
    });
}

// The text and margins are set before the signals are connected, so the tool is not called back
// for the text it has just handed over.
std::unique_ptr<TypingView> TypingView::make(TypeTool& tool, const std::u16string& text, CanvasView& canvas) {
    std::unique_ptr<TypingView> view(new TypingView(canvas));
    // This needs a tool held by a shared_ptr. Otherwise the lock gives null and the view starts
    // without a live tool.
    view->tool = std::static_pointer_cast<TypeTool>(tool.weak_from_this().lock());
    view->dressing = true;
    QTextDocument* doc = view->document();
    doc->setPlainText(QString::fromStdU16String(text));
    doc->setDocumentMargin(0);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(typingPadding);
    frame.setRightMargin(typingPadding);
    doc->rootFrame()->setFrameFormat(frame);
    // The starting text must not be an undo step, or the user's first undo could go back past it.
    doc->clearUndoRedoStacks();
    view->moveCursor(QTextCursor::End);
    view->dressing = false;
    view->setGeometry(0, 0, 40, 40);
    connect(view.get(), &QTextEdit::textChanged, view.get(), &TypingView::textEdited);
    // One change can emit both signals. selectionMoved just restarts the blink and asks for
    // repaints, so running twice for one move changes nothing.
    connect(view.get(), &QTextEdit::cursorPositionChanged, view.get(), &TypingView::selectionMoved);
    connect(view.get(), &QTextEdit::selectionChanged, view.get(), &TypingView::selectionMoved);
    view->show();
    return view;
}

TypingView::~TypingView() {
    // The keyboard goes back to the canvas, not to the next control in the window.
    if (hasFocus() && canvas) canvas->setFocus(Qt::OtherFocusReason);
    const bool wasTurned = turned();
    // The base classes can still emit signals while they are torn down. Cut here, these cannot
    // reach handlers that use members already destroyed.
    disconnect(this, nullptr, this, nullptr);
    // The canvas painted the turned letters, so it has to be told to paint that area again without
    // them.
    if (wasTurned) updateCanvas();
}

// Ends the typing but leaves the object standing, unlike the destructor. Focus is handed over
// before hide, because hiding a focused widget makes Qt choose the next one itself.
void TypingView::retire() {
    // The keyboard goes back to the canvas, not to the next control in the window.
    if (hasFocus() && canvas) canvas->setFocus(Qt::OtherFocusReason);
    const bool wasTurned = turned();
    // From here liveTool gives null, so edits, keys and pointer events no longer reach the tool.
    tool.reset();
    hide();
    if (wasTurned) updateCanvas();
}

// The returned pointer keeps the tool alive for as long as the caller holds it, even if the tool's
// owner lets go during a call.
std::shared_ptr<TypeTool> TypingView::liveTool() const { return tool.lock(); }

// Text and selection

std::u16string TypingView::text() const {
    // Raw text keeps no-break spaces; only the paragraph breaks become line feeds.
    QString raw = document()->toRawText();
    // Each break is one UTF-16 unit before and after, so offsets in the returned text equal the
    // cursor positions that selection and setSelection use.
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw.toStdU16String();
}

// Replaces the text through a cursor, so the change can be undone and is reported by textChanged
// like typing. The caret ends up behind the new text.
void TypingView::setText(const std::u16string& text) {
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(QString::fromStdU16String(text));
    setTextCursor(all);
}

// Without a selection this is the caret's position with length 0. Which end the caret stands at is
// not kept.
TypingRange TypingView::selection() const {
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void TypingView::setSelection(TypingRange range) {
    // characterCount includes the closing paragraph mark: an empty document counts 1, so last is
    // 0, and "abc" counts 4, so last is 3, the place behind the c.
    const int64_t last = std::max(document()->characterCount() - 1, 0);
    QTextCursor c = textCursor();
    if (range.location == TypingRange::notFound) {
        // The caret stays where it is and only the selection goes.
        c.clearSelection();
    } else {
        // Ranges past the end are cut to the text. In "abc", location 2 with length 5 gives from 2
        // and to 3. The anchor is set at from and the caret at to.
        const int64_t from = std::clamp<int64_t>(range.location, 0, last);
        const int64_t to = std::clamp<int64_t>(from + std::max<int64_t>(range.length, 0), from, last);
        c.setPosition(int(from));
        c.setPosition(int(to), QTextCursor::KeepAnchor);
    }
    setTextCursor(c);
}

// A selection is replaced, and the caret moves behind the inserted text.
void TypingView::insert(const std::u16string& characters) {
    QTextCursor c = textCursor();
    c.insertText(QString::fromStdU16String(characters));
    setTextCursor(c);
}

void TypingView::takeKeyboard() {
    if (!liveTool() || !canvas || !window()) return;
    setFocus(Qt::OtherFocusReason);
}

// Look and place

TypingMetrics TypingView::dress(const TypingLook& look) {
    // Font and format changes below can fire textChanged. Without the flag, textEdited would call
    // back into the tool in the middle of this method.
    dressing = true;
    shown = look.lettersShown;
    // The look's alpha is replaced by full opacity. Hidden letters are transparent rather than
    // absent, so the document is still laid out and measured.
    letters = shown ? QColor::fromRgba(look.colour | 0xFF000000u) : QColor(Qt::transparent);

    QFont font = typingFont(look.spec, look.fontSize, logicalDpiY());
    if (look.kern) font.setLetterSpacing(QFont::AbsoluteSpacing, *look.kern);
    setFont(font);
    QTextDocument* doc = document();
    doc->setDefaultFont(font);

    const Qt::Alignment alignment = look.alignment == 1   ? Qt::AlignHCenter
                                    : look.alignment == 2 ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(alignment);
    doc->setDefaultTextOption(option);
    setWordWrapMode(look.wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Point text never wraps, but aligns within the frame's width, known once placed.
    pointText = !look.wrapWidth;
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The call takes whole pixels, so a wrap width of 120.6 becomes 121. For point text frameWidth
    // may be out of date here, and place sets it again.
    setLineWrapColumnOrWidth(int(std::lround(look.wrapWidth ? *look.wrapWidth : frameWidth)));

    // Line height and alignment ride on the paragraphs (a line without wrapping
    // aligns within the view's width only so); set only where they differ, so
    // that dressing adds nothing to the view's own undo.
    const bool hadUndo = doc->isUndoAvailable();
    QTextBlockFormat format;
    format.setLineHeight(look.lineHeight, QTextBlockFormat::FixedHeight);
    format.setAlignment(alignment);
    QTextCursor paragraphs(doc);
    bool changed = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat now = block.blockFormat();
        if (now.lineHeightType() == QTextBlockFormat::FixedHeight && now.lineHeight() == look.lineHeight &&
            now.alignment() == alignment)
            continue;
        if (!changed) {
            // Riding on the last edit, an undo takes the look back with it.
            if (hadUndo) paragraphs.joinPreviousEditBlock();
            else paragraphs.beginEditBlock();
            changed = true;
        }
        // Without a selection the merge applies to the paragraph the cursor stands in and leaves
        // its other properties alone.
        paragraphs.setPosition(block.position());
        paragraphs.mergeBlockFormat(format);
    }
    if (changed) paragraphs.endEditBlock();
    // With no earlier edit to join, the format change would stand as an undo step the user never
    // made.
    if (changed && !hadUndo) doc->clearUndoRedoStacks();

    QPalette colours = palette();
    // The highlight comes from the application's palette, because the view's own may have been
    // made transparent by an earlier dress with hidden letters.
    const QPalette system = QGuiApplication::palette();
    colours.setColor(QPalette::Text, letters);
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, shown ? system.color(QPalette::Highlight) : QColor(Qt::transparent));
    colours.setColor(QPalette::HighlightedText,
                     shown ? system.color(QPalette::HighlightedText) : QColor(Qt::transparent));
    setPalette(colours);
    // Letter-by-letter text is the layer's to show and the tool's to click.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown || turned());
    dressing = false;

    TypingMetrics metrics;
    // Natural widths leave out alignment and spare room, so the result does not depend on how wide
    // the frame is at the moment, apart from where wrapping breaks the lines.
    double widest = 0;
    doc->documentLayout()->documentSize(); // lays the text out
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    }
    // The padding counts on both sides: a widest line of 100.5 gives 104.5.
    metrics.usedWidth = widest + 2 * typingPadding;
    metrics.usedHeight = doc->documentLayout()->documentSize().height();
    const QFontMetricsF measure(font);
    // This is the font's own height, whatever line height the look asks for.
    metrics.fontHeight = measure.ascent() + measure.descent();
    viewport()->update();
    return metrics;
}

// Tiny angles count as upright, so the widget paints them itself. Full turns are not reduced: 360
// counts as turned and goes through the canvas.
bool TypingView::turned() const { return std::abs(frameDegrees) > 0.001; }

void TypingView::place(ToolPoint centre, double width, double height, double degrees) {
    const bool wasTurned = turned();
    // updateCanvas reads the frame fields, so the area being left has to be marked before they
    // change.
    if (wasTurned) updateCanvas();
    frameCentre = centre;
    frameWidth = std::max(width, 1.0);
    frameHeight = std::max(height, 1.0);
    // NaN or infinity would spoil every later rotation, so it counts as upright.
    frameDegrees = std::isfinite(degrees) ? degrees : 0;
    // Widgets stand on whole points; the letters are painted at the frame's own place.
    const QPointF corner(centre.x - frameWidth / 2, centre.y - frameHeight / 2);
    // floor, not truncation, keeps the inset at 0 or more for corners left of the canvas too: -0.4
    // gives origin -1 and inset 0.6.
    const QPoint origin(int(std::floor(corner.x())), int(std::floor(corner.y())));
    inset = corner - QPointF(origin);
    // The size is rounded up with the inset counted in, so the last column is not cut off. A
    // corner at 75.3 with width 50 gives origin 75, inset 0.3 and a widget 51 wide.
    setGeometry(QRect(origin, QSize(int(std::ceil(inset.x() + frameWidth)), int(std::ceil(inset.y() + frameHeight)))));
    if (pointText) setLineWrapColumnOrWidth(int(std::lround(frameWidth)));
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown || turned());
    viewport()->update();
    if (turned() || wasTurned) updateCanvas();
}

// Painting

void TypingView::paintDocument(QPainter& painter) const {
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, letters);
    // -1 keeps the layout from drawing a caret of its own. It is drawn at the end, in another
    // colour.
    context.cursorPosition = -1;
    const QTextCursor cursor = textCursor();
    if (shown && cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection chosen;
        chosen.cursor = cursor;
        chosen.format.setBackground(palette().color(QPalette::Highlight));
        chosen.format.setForeground(palette().color(QPalette::HighlightedText));
        context.selections.append(chosen);
    }
    painter.save();
    // Puts the document's origin at the frame's true corner, less what the view has scrolled.
    painter.translate(inset - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    // The clip is in document coordinates, so it starts at the scroll offset rather than at 0.
    context.clip = QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                          QSizeF(frameWidth, frameHeight));
    document()->documentLayout()->draw(&painter, context);
    painter.restore();
    // The caret in the accent colour, apart from the letters' own colour.
    if (shown && hasFocus() && caretOn && !cursor.hasSelection()) {
        // cursorRect already has the scrolling taken off, so only the inset is added. This relies
        // on the painter having been restored just before.
        const QRectF caret = cursorRect(cursor).toRectF().translated(inset);
        painter.fillRect(QRectF(caret.x(), caret.y(), 1, caret.height()), Theme::blue());
    }
}

// Takes the place of QTextEdit's painting altogether, so what paintDocument does not draw does not
// appear.
void TypingView::paintEvent(QPaintEvent*) {
    if (turned() || !shown) return;
    QPainter painter(viewport());
    paintDocument(painter);
}

void TypingView::paintTurned(QPainter& painter) const {
    if (!turned() || !shown) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(frameCentre.x, frameCentre.y);
    painter.rotate(frameDegrees);
    // paintDocument adds the inset again, so it is taken off here. With width 100 and inset 0.3
    // the shift is -50.3, and the document starts at -50 from the centre.
    painter.translate(-frameWidth / 2 - inset.x(), -frameHeight / 2 - inset.y());
    paintDocument(painter);
    painter.restore();
}

void TypingView::updateCanvas() const {
    if (!canvas) return;
    // The turned frame's bounds on the canvas, with room for the caret.
    const double reach = std::hypot(frameWidth, frameHeight) / 2 + 4;
    // Half the diagonal covers the frame at any angle: 60 by 80 gives 50, and 54 with the margin,
    // so a square of 108 is repainted.
    canvas->update(QRectF(frameCentre.x - reach, frameCentre.y - reach, 2 * reach, 2 * reach).toAlignedRect());
}

// The caret shows at once after a move or keystroke, and starting a running timer begins its
// interval anew, so it does not blink off in mid-typing.
void TypingView::restartCaret() {
    caretOn = true;
    if (hasFocus()) blink.start();
}

void TypingView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    restartCaret();
}

void TypingView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // caretOn may be left either way, as paintDocument asks for focus before drawing the caret.
    blink.stop();
    viewport()->update();
    if (turned()) updateCanvas();
}

// Changes

void TypingView::textEdited() {
    if (dressing) return;
    restartCaret();
    // The shared pointer keeps the tool standing through both calls, whatever the first one sets
    // off.
    if (auto t = liveTool()) {
        t->refreshEditing();
        t->dress();
    }
}

void TypingView::selectionMoved() {
    if (dressing) return;
    restartCaret();
    // The tool draws the caret and selection of letter-by-letter text; a turned
    // view is drawn by the canvas.
    if (!liveTool() || !canvas) return;
    // Where the tool draws its letters is not known here, so the whole canvas is repainted. A
    // turned frame needs just its own bounds.
    if (!shown) canvas->update();
    else if (turned()) updateCanvas();
}

// Keys

TypingCommand TypingView::commandFor(int key, Qt::KeyboardModifiers modifiers) {
    using C = TypingCommand;
    // Other modifiers, such as the keypad's, are masked out, so Enter and the arrows on the number
    // pad match too.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = mods == Qt::ShiftModifier;
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) return C::cancel;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return with Alt or with several modifiers together has no command.
        if (mods == Qt::NoModifier || mods == Qt::ControlModifier || shift) return C::insertNewline;
        return C::other;
    }
    struct Row {
        int key;
        C plain, extended;
    };
    // Just the bare key and Shift alone are looked up here. Ctrl with an arrow gives other, which
    // leaves it to QTextEdit.
    static const Row rows[] = {
        {Qt::Key_Up, C::moveUp, C::moveUpAndModifySelection},
        {Qt::Key_Down, C::moveDown, C::moveDownAndModifySelection},
        {Qt::Key_Left, C::moveLeft, C::moveLeftAndModifySelection},
        {Qt::Key_Right, C::moveRight, C::moveRightAndModifySelection},
        {Qt::Key_Home, C::moveToBeginningOfLine, C::moveToBeginningOfLineAndModifySelection},
        {Qt::Key_End, C::moveToEndOfLine, C::moveToEndOfLineAndModifySelection},
    };
    for (const Row& row : rows)
        if (row.key == key) {
            if (mods == Qt::NoModifier) return row.plain;
            if (shift) return row.extended;
            return C::other;
        }
    return C::other;
}

namespace {

// Ctrl+Shift with a letter or mark: the key's character without modifiers.
std::optional<std::string> styleCharacter(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier)) return std::nullopt;
    const int key = event.key();
    // The character is built from the key code, since with Ctrl held the event's own text can be a
    // control character. Ctrl+Shift+B gives "b".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + (key - Qt::Key_A)));
    if (key == Qt::Key_Slash) return "/";
    // With Shift held many keyboard layouts report the slash key as a question mark, so both are
    // taken.
    if (key == Qt::Key_Question) return "?";
    return std::nullopt;
}

} // namespace

bool TypingView::event(QEvent* event) {
    // Qt sends this event before it looks for a menu shortcut. Accepting it makes Qt deliver the
    // key as an ordinary press to keyPressEvent instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto t = liveTool();
        // Style keys go to the tool before the menus see them.
        if (const auto character = styleCharacter(*key); t && character) {
            ToolKey stroke = inputToolKey(*key);
            stroke.text = *character;
            if (t->styleKey(stroke)) {
                // The tool has acted already. The flag lets keyPressEvent swallow the press that
                // follows.
                styleKeyTaken = true;
                event->accept();
                return true;
            }
        }
        // The typing's own keys are never a menu's.
        const Qt::KeyboardModifiers mods =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const int k = key->key();
        const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
        // Alt with an arrow has no command, but it is claimed too, so that it reaches the tool's
        // typingKey and not a menu.
        if (t && (commandFor(k, key->modifiers()) != TypingCommand::other || (arrow && mods == Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void TypingView::keyPressEvent(QKeyEvent* event) {
    if (styleKeyTaken && styleCharacter(*event)) {
        styleKeyTaken = false;
        event->accept();
        return;
    }
    // Any other press clears the flag, so a style key whose press did not arrive cannot swallow a
    // later one.
    styleKeyTaken = false;
    auto t = liveTool();
    if (!t) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (t->typingKey(inputToolKey(*event))) {
        event->accept();
        return;
    }
    // The tool may end the typing and so this view: nothing of it is used after.
    const TypingCommand command = commandFor(event->key(), event->modifiers());
    if (command != TypingCommand::other) {
        // The pointer turns null if the command deletes this view. t keeps the tool itself alive
        // until the method returns.
        QPointer<TypingView> alive(this);
        const bool handled = t->command(command, event->modifiers() & Qt::ControlModifier);
        if (handled || !alive) {
            event->accept();
            return;
        }
        // A cancel the tool declines ends here and is not passed on to QTextEdit or the parent.
        if (command == TypingCommand::cancel) {
            event->accept();
            return;
        }
        // A line break is a new paragraph, whatever the modifiers.
        if (command == TypingCommand::insertNewline) {
            perform(command);
            event->accept();
            return;
        }
    }
    // Movement commands the tool declined come here too, along with letters and undo, and
    // QTextEdit carries them out.
    QTextEdit::keyPressEvent(event);
}

void TypingView::perform(TypingCommand command) {
    using C = TypingCommand;
    using M = QTextCursor::MoveOperation;
    struct Row {
        C command;
        M move;
        bool extend;
    };
    static const Row rows[] = {
        {C::moveUp, M::Up, false},
        {C::moveDown, M::Down, false},
        {C::moveLeft, M::Left, false},
        {C::moveRight, M::Right, false},
        {C::moveUpAndModifySelection, M::Up, true},
        {C::moveDownAndModifySelection, M::Down, true},
        {C::moveLeftAndModifySelection, M::Left, true},
        {C::moveRightAndModifySelection, M::Right, true},
        {C::moveToBeginningOfLine, M::StartOfLine, false},
        {C::moveToBeginningOfLineAndModifySelection, M::StartOfLine, true},
        {C::moveToEndOfLine, M::EndOfLine, false},
        {C::moveToEndOfLineAndModifySelection, M::EndOfLine, true},
        {C::scrollToBeginningOfDocument, M::Start, false},
        {C::scrollToEndOfDocument, M::End, false},
    };
    // textCursor returns a copy, so nothing moves in the view until setTextCursor.
    QTextCursor c = textCursor();
    if (command == C::insertNewline) {
        // The new paragraph takes over the current one's format and so keeps the line height and
        // alignment set by dress.
        c.insertBlock();
        setTextCursor(c);
        return;
    }
    // Commands without a row, such as cancel and other, do nothing.
    for (const Row& row : rows)
        if (row.command == command) {
            c.movePosition(row.move, row.extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            setTextCursor(c);
            return;
        }
}

// Pointer

QPointF TypingView::documentPoint(ToolPoint view) const {
    // Callers check canvas first. The point is turned back about the centre, then measured from
    // the frame's corner. With centre (100, 100), frame 80 by 40 and 90 degrees, display point
    // (100, 120) turns back to (120, 100) and gives (60, 20).
    QPointF p = canvas->toDisplay(QPointF(view.x, view.y));
    const QPointF c(frameCentre.x, frameCentre.y);
    p = turnedAbout(p, c, -frameDegrees);
    return p - (c - QPointF(frameWidth / 2, frameHeight / 2)) +
           QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Returns true when the press lands in the frame, and false when it falls outside or the tool or
// canvas is gone.
bool TypingView::pointerDown(ToolPoint view, bool shift, int64_t clicks) {
    if (!canvas || !liveTool()) return false;
    const QPointF p = documentPoint(view);
    // The frame's bounds do not scroll, so the test needs the point without the scroll offset that
    // hitTest wants.
    const QPointF local = p - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (local.x() < 0 || local.y() < 0 || local.x() > frameWidth || local.y() > frameHeight) return false;
    const int at = document()->documentLayout()->hitTest(p, Qt::FuzzyHit);
    QTextCursor c = textCursor();
    if (at < 0) return true;
    if (clicks >= 3) {
        // Three clicks select the whole paragraph, which can run over several wrapped lines.
        c.setPosition(at);
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else if (clicks == 2) {
        c.setPosition(at);
        c.select(QTextCursor::WordUnderCursor);
    } else {
        // Shift keeps the anchor, so the selection stretches from where it began to the press.
        c.setPosition(at, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    }
    setTextCursor(c);
    takeKeyboard();
    return true;
}

void TypingView::pointerDrag(ToolPoint view) {
    if (!canvas || !liveTool()) return;
    // There is no bounds test here: outside the frame the fuzzy hit gives the nearest position, so
    // the selection follows a pointer that has left it. The anchor is the one pointerDown set.
    const int at = document()->documentLayout()->hitTest(documentPoint(view), Qt::FuzzyHit);
    if (at < 0) return;
    QTextCursor c = textCursor();
    c.setPosition(at, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

} // namespace vintor
