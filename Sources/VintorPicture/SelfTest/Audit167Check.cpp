// The third audit's minors 121 to 128, type and shapes: text round a closed
// path and clicking it, Arc against Arch and clicking bent text, underlines
// under warped and letter-spaced text, letter-spaced text laid out once,
// vertical text in a box, a straight line refused as a custom shape, the last
// letter of a broken line highlighted; then one picture window whose Type tool
// types into letter-spaced text (Tab, double-click, drag and Shift-click, the
// style and spacing keys, line-wise moves, the keypad's Enter), keeps a text
// layer's own name, makes path text on the active shape only, and whose
// Define Custom Shape keeps an oval's curves.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <chrono>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

namespace vintor::SelfTest {

namespace {

std::string audit167Fixed1(double v) { return fixedDecimals(v, 1); }

// The shortest decimal that reads back as v, whole numbers with ".0".
std::string audit167Shortest(double v) {
    // A double's shortest form needs at most 24 characters, so 64 cannot run out and the error
    // code is not looked at. No terminator is written, hence the text is built from the two
    // pointers.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, result.ptr);
    // 3 becomes "3.0", while 1.25 and 1e+30 stay as they are. The "n" in the set catches "nan" and
    // "inf", which would otherwise turn into "nan.0" and "inf.0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Drops the fraction toward zero, so 7.9 gives 7 and -7.9 gives -7. The number has to fit 64 bits.
std::string audit167Whole(double v) { return value(int64_t(std::trunc(v))); }

// Alpha is the top byte, so one unsigned comparison tests it whatever the colour below: 0x80FFFFFF
// fails and 0x81000000 passes. Letter edges at about half strength or fainter therefore count as
// empty.
bool audit167Opaque(uint32_t pixel) { return pixel >= 0x81000000u; }

// A layout that fails gives an empty list, so callers test the size before they index into it.
std::vector<Vector::Caret> audit167Carets(const TextSpec& spec) {
    return Vector::carets(spec).value_or(std::vector<Vector::Caret>{});
}

// Type set in Arial at the size; with x and y, its first line's origin there.
TextSpec audit167Arial(std::string text, double size, std::optional<double> x = {}, std::optional<double> y = {}) {
    TextSpec spec;
    spec.text = std::move(text);
    spec.font = "Arial";
    spec.size = size;
    if (x) spec.x = *x;
    if (y) spec.y = *y;
    return spec;
}

// The spec has to be in place before the render, since the checks read the pixels drawn from it.
// The layer comes back without an id or a name of its own; a caller that puts it in a document
// gives it both.
std::shared_ptr<TextLayer> audit167Drawn(TextSpec spec) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = std::move(spec);
    Vector::render(*layer);
    return layer;
}

// Model-only checks of where clicks land on text that follows a path or is bent. No window is
// opened; each case builds a spec and asks about single points, so the numbers depend on the spec
// and the font alone.
void audit167RingAndWarps() {
    TextSpec ring = audit167Arial("ABCDEFGHIJ", 20);
    // Flat x, y pairs for a 200 by 200 square. The last point repeats the first, which is what
    // closes the path.
    ring.onPath = std::vector<double>{0, 0, 200, 0, 200, 200, 0, 200, 0, 0};
    // The path is 800 long, so the text starts 20 before its end, at (0, 20) on the left side, and
    // soon has to pass the corner. The point (60, -7) lies 80 further along, just outside the top
    // side, where letters stand only if the text carries on round.
    ring.pathStart = 780;
    check(Vector::nearPathText(ring, {60, -7}),
          "minor 121: text on a closed path goes on round past its first point (it stopped there)");
    // The middle is 100 away from each side, far more than the 20 of the type, so no letter can be
    // near it.
    const bool middle = TypeTool::hits(ring, {100, 100});
    check(!middle && TypeTool::hits(ring, {60, -7}),
          "minor 121: text on a path is clicked on near its letters, not anywhere round its path (the middle of "
          "the ring opened it)");

    TextSpec arc;
    arc.warp = 1;
    arc.warpBend = 50;
    TextSpec arch;
    arch.warp = 4;
    arch.warpBend = 50;
    const RectD box{0, 0, 200, 40};
    // The box's top right corner is used because a sideways move shows at the ends; a point on the
    // centre line could stay put under either warp. Arc must shift its x by more than 1, Arch must
    // leave it at 200.
    const double arcX = Vector::warpPoint({200, 0}, box, arc).x;
    const double archX = Vector::warpPoint({200, 0}, box, arch).x;
    check(std::abs(arcX - 200) > 1.0 && std::abs(archX - 200) < 1e-9,
          "minor 122: Arc turns the letters out along a circle (they moved only up and down, as Arch does) (Arc "
          "end x " + audit167Fixed1(arcX) + ", Arch " + audit167Fixed1(archX) + ")");

    TextSpec bending = audit167Arial("Bending", 40, 50, 100);
    bending.warp = 4;
    bending.warpBend = 100;
    const RectD bent = Vector::warped(bending).box();
    // An empty bent box ends the test before its numbers are used. The click is 3 below the top of
    // the bent box at half its width, where the arch lifts the letters highest.
    const bool hit = !bent.isNull() && TypeTool::hits(bending, {bent.x + bent.w / 2, bent.y + 3});
    check(hit, "minor 122: warped text is clicked on where the bend has taken it (" + audit167Whole(bent.x) + ", " +
                   audit167Whole(bent.y) + ", " + audit167Whole(bent.w) + " x " + audit167Whole(bent.h) + ")");
    // With size 40 this is 32 below the bottom of the bent box, still on its centre line.
    const ToolPoint clear{bent.x + bent.w / 2, bent.y + bent.h + 0.8 * bending.size};
    const RectD plain = Vector::textBox(bending);
    // Goes into the message and not into the result: it tells whether the plain text box would
    // have held the same point, which helps to explain a failure.
    const bool inPlain =
        clear.x >= plain.x && clear.x <= plain.x + plain.w && clear.y >= plain.y && clear.y <= plain.y + plain.h;
    check(!TypeTool::hits(bending, clear),
          "minor 122: a click well clear of the bent letters does not open the text (the box widened by the bend "
          "holds it: " + value(inPlain) + ")");
}

void audit167Underlines() {
    TextSpec underlined = audit167Arial("Underlined", 40, 50, 200);
    underlined.warp = 1;
    underlined.warpBend = 80;
    underlined.underline = true;
    const std::shared_ptr<TextLayer> bentLayer = audit167Drawn(underlined);
    const RectI b = bentLayer->pixels->bounds();
    // Climbs a column from the bottom and returns the first solid row. "Underlined" has no letter
    // that reaches below the line, so the lowest solid pixel belongs to the underline. A column
    // with nothing solid gives -1.
    const auto foot = [&](int64_t column) -> int64_t {
        for (int64_t row = b.y + b.h - 1; row >= b.y; --row)
            if (audit167Opaque(bentLayer->pixels->get(column, row))) return row;
        return -1;
    };
    const int64_t middleFoot = b.w > 0 ? foot(b.x + b.w / 2) : -1;
    // Taken three columns in from the left edge, where the outermost pixels can be too faint to
    // count as solid.
    const int64_t endFoot = b.w > 0 ? foot(b.x + 3) : -1;
    // Rows grow downward, so a smaller number is higher up. The underline's middle must sit more
    // than 5 rows above its end; a straight underline would give equal rows.
    check(middleFoot >= 0 && endFoot >= 0 && middleFoot < endFoot - 5,
          "minor 122: a warp bends straight edges along their length (an underline stayed a straight line under "
          "arched letters) (the underline's foot at the middle " + value(middleFoot) + ", at the end " +
              value(endFoot) + ")");

    TextSpec spaced = audit167Arial("SPACED", 40, 20, 20);
    spaced.tracking = 400;
    spaced.underline = true;
    const std::shared_ptr<TextLayer> spacedLayer = audit167Drawn(spaced);
    const RectI s = spacedLayer->pixels->bounds();
    // Finds the longest unbroken stretch of solid pixels in a single row. One see-through pixel
    // sets the count back to 0, so a gap between letters cuts an underline that does not run
    // through it.
    int64_t longest = 0;
    if (s.w > 0 && s.h > 0) {
        for (int64_t row = s.y; row < s.y + s.h; ++row) {
            int64_t run = 0;
            for (int64_t column = s.x; column < s.x + s.w; ++column) {
                run = audit167Opaque(spacedLayer->pixels->get(column, row)) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
    }
    // The six letters are set far apart, so an underline drawn letter by letter could reach
    // roughly a sixth of the width. One that runs on passes 0.8 of it, with room left for faint
    // ends.
    check(double(longest) > 0.8 * double(s.w),
          "minor 123: letter-spaced text is underlined in one line, under the gaps too (it was underlined letter by "
          "letter) (longest run " + value(longest) + " of " + value(s.w) + ")");
}

void audit167LayoutAndBoxes() {
    TextSpec longSpec;
    // 150 times 15 characters makes 2250, enough for one layout to take a time that can be
    // measured.
    for (int i = 0; i < 150; ++i) longSpec.text += "Letter spacing ";
    longSpec.font = "Arial";
    longSpec.size = 20;
    longSpec.tracking = 100;
    longSpec.boxWidth = 800;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto t0 = Clock::now();
    // This call has to be the first to ask about this spec, because it is the one that pays for
    // the layout. An earlier question with the same spec would make the first time meaninglessly
    // short.
    Vector::textBox(longSpec);
    const auto t1 = Clock::now();
    for (int i = 0; i < 20; ++i) Vector::textBox(longSpec);
    const auto t2 = Clock::now();
    const double first = ms(t1 - t0);
    const double more = ms(t2 - t1);
    // Twenty repeats together must take less than the first call alone. If each laid the text out
    // again they would take about twenty times as long, so the comparison holds on slow and fast
    // machines without a fixed limit.
    check(first > more,
          "minor 124: letter-spaced text is laid out once, not again each time it is asked about (first " +
              audit167Fixed1(first) + " ms, 20 more " + audit167Fixed1(more) + " ms)");

    TextSpec vertical = audit167Arial("ABC\nDEF", 30, 100, 20);
    vertical.vertical = true;
    vertical.boxWidth = 200;
    const std::vector<Vector::Caret> v = audit167Carets(vertical);
    // Carets count the line break too: A, B and C are 0 to 2, the break is 3 and D is 4, the top
    // of the second column. The box runs from 100 to 300, so the first column must be in its right
    // half and the second further left but still past 100.
    const bool columns = v.size() >= 5 && v[0].x > 200 && v[0].x > v[4].x && v[4].x > 100;
    check(columns, "minor 127: vertical text in a dragged box starts at the box's right edge and runs left inside it "
                   "(it ran out to the left) (first column at " +
                       (v.empty() ? std::string("-1") : audit167Whole(v[0].x)) + ", second at " +
                       (v.size() < 5 ? std::string("-1") : audit167Whole(v[4].x)) + ")");

    const std::string line = "M 0,0 L 0,100";
    // The path has no width. The order matters: should the line pass as valid, the test stops
    // there and nothing is added to the library. A value returned by add is the reason for
    // refusing, so having one is the success here.
    const bool refused = !ShapeLibrary::valid(line) && ShapeLibrary::add("Line", line).has_value();
    check(refused, "minor 128: a straight line is not a custom shape (it divided 0 by 0), and keeping it says why it "
                   "was not kept");

    // There is no space in the alphabet, so a box 200 wide has to break it between two letters.
    TextSpec alphabet = audit167Arial("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 30);
    alphabet.tracking = 50;
    alphabet.boxWidth = 200;
    const std::vector<Vector::Caret> a = audit167Carets(alphabet);
    int64_t last = -1;
    // Looks for the first caret whose follower stands lower, which makes it the last letter of the
    // first line. The bound i + 1 also keeps an empty list from being read.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i + 1].y > a[i].y + 1e-6) {
            last = int64_t(i);
            break;
        }
    }
    std::vector<RectD> marks;
    // The caret after this letter is on the next line, so the distance to it cannot serve as the
    // letter's width. That makes this one letter the case worth asking about.
    if (last >= 0) marks = TypeTool::highlights(a, TypingRange{last, 1}, false, 30);
    std::string shown;
    for (const RectD& r : marks) {
        if (!shown.empty()) shown += ", ";
        shown += audit167Whole(r.x) + " wide " + audit167Fixed1(r.w);
    }
    // The size is tested first: when no break was found there are no marks, and the caret at index
    // -1 is then never read.
    check(marks.size() == 1 && marks[0].w > 1.0 && std::abs(marks[0].x - a[size_t(last)].x) < 1e-6,
          "minor 125: the last letter of a broken line is highlighted when chosen (it never was) (letter " +
              value(last) + ", " + shown + ")");
}

// The window part.

struct Audit167Window {
    CheckWindow window;
    PictureWindowModel* c = nullptr;
    std::shared_ptr<TextLayer> title;
    std::shared_ptr<TextLayer> lines;
    std::shared_ptr<RasterLayer> background;
};

// Null when nothing is being typed. Callers use that both to get the view and to learn that an
// edit has ended.
TypingView* audit167View(const TypeTool& tool) {
    return tool.typingBox ? qobject_cast<TypingView*>(tool.typingBox->view()) : nullptr;
}

PointerInfo audit167Pointer(const CheckWindow& window, ToolPoint at, int64_t clicks, bool shift = false) {
    PointerInfo info;
    info.doc = at;
    CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
    // Both positions are filled in, the document's and the view's, because the tool is given a
    // ready pointer and no mouse event. Without a canvas the document's own numbers stand in for
    // the view's.
    const QPointF view = canvas ? canvas->toView(QPointF(at.x, at.y)) : QPointF(at.x, at.y);
    info.view = {view.x(), view.y()};
    info.clicks = clicks;
    info.shift = shift;
    return info;
}

// A press, ended as a mouse-up would end it, and the keyboard given to the typing view.
void audit167Press(const CheckWindow& window, TypeTool& tool, ToolPoint at, int64_t clicks, bool shift = false) {
    // The tool is called directly, so no mouse-up follows. The two lines after it clear the state
    // of a box being dragged or letters being chosen, which would otherwise still be on at the
    // next press.
    tool.down(audit167Pointer(window, at, clicks, shift));
    tool.boxFrom.reset();
    tool.selecting = false;
    if (tool.typingBox) tool.typingBox->takeKeyboard();
    // A press that closes the text leaves no view, and the wait then ends at once instead of
    // running out.
    wait(5, [&tool] {
        const TypingView* view = audit167View(tool);
        return !view || !view->window() || view->window()->focusWidget() == view;
    });
}

// A key pressed in the typing view. Qt offers a key sent this way to the
// shortcuts first, as a shortcut check on the focused view, so the style keys
// meet the same path as typed ones. True when the key was taken.
bool audit167Key(TypingView* view, int key, Qt::KeyboardModifiers mods, const QString& text) {
    if (!view) return false;
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    // A key event starts out accepted. Marked as ignored first, it comes back accepted only if
    // something took the key.
    press.ignore();
    QCoreApplication::sendEvent(view, &press);
    return press.isAccepted();
}

std::string audit167Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

std::string audit167Editing(const TypeTool& tool) { return tool.editing ? tool.editing->name : "nothing"; }

// A point 1 to the right of caret i and halfway down it, close enough for a click to settle on
// that caret. The index must be within the list.
ToolPoint audit167Middle(const std::vector<Vector::Caret>& carets, size_t i) {
    return {carets[i].x + 1, carets[i].y + carets[i].h * 0.5};
}

std::shared_ptr<Document> audit167Picture(Audit167Window& w) {
    auto doc = std::make_shared<Document>(600, 300, 72.0);
    doc->name = "Type 2";
    w.background = std::make_shared<RasterLayer>();
    w.background->id = doc->newId();
    w.background->name = "Background";
    w.background->pixels->fill(RectI{0, 0, 600, 300}, 0xFFFFFFFF);
    TextSpec title = audit167Arial("Hello there", 40, 40, 60);
    title.tracking = 200;
    w.title = audit167Drawn(title);
    w.title->id = doc->newId();
    // Differs from the words on purpose: the last typing check changes the words and then looks
    // for this name.
    w.title->name = "My Title";
    TextSpec lines = audit167Arial("Letters on the first line and more on the second", 30, 40, 150);
    lines.boxWidth = 400;
    // The first line starts about 120 further right than the second. That gap lets the Down check
    // tell a move that keeps its place from one that jumps to the start of the line.
    lines.indentFirst = 120;
    lines.tracking = 50;
    w.lines = audit167Drawn(lines);
    w.lines->id = doc->newId();
    w.lines->name = "Letters on the first line and more on the second";
    doc->layers = {w.background, w.title, w.lines};
    doc->active = w.title;
    // The history starts after the layers are in, so their making is not a step in it.
    doc->history().reset("New");
    return doc;
}

// One edit of the title carried through five checks, each relying on the state the one before
// left: the words are put back after Tab, Bold is switched on before Faux Bold takes it off, and
// the last step closes the text. Changing their order changes what they prove.
void audit167Typing(Audit167Window& w, TypeTool& tool, CheckDriver& driver) {
    const CheckWindow& window = w.window;
    const std::vector<Vector::Caret> carets = audit167Carets(*w.title->text);
    // The drag below uses caret 10, so eleven are needed. Otherwise five failures are recorded,
    // one for each check skipped, and the failure cannot pass unseen.
    if (carets.size() <= 10) {
        check(false, "minor 125: letter-spaced text has its carets (" + value(int64_t(carets.size())) + ")");
        check(false, "minor 125: (not tried)");
        check(false, "minor 125: (not tried)");
        check(false, "minor 126: (not tried)");
        check(false, "minor 126: (not tried)");
        return;
    }
    // Just inside the third letter, the first l of "Hello", so a double-click there has that word
    // to choose.
    const ToolPoint p{carets[2].x + 2, carets[2].y + carets[2].h * 0.5};
    audit167Press(window, tool, p, 1);
    TypingView* view = audit167View(tool);

    // Tab and a double-click.
    bool tabbed = false;
    std::string way = "key";
    if (view && tool.editing == w.title) {
        const std::u16string start = tool.typingBox->text();
        // The typing position goes to the end so that a typed tab becomes the last character, the
        // one tested below.
        tool.typingBox->setSelection({int64_t(start.size()), 0});
        audit167Key(view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
        const std::u16string now = tool.typingBox ? tool.typingBox->text() : std::u16string();
        tabbed = !now.empty() && now.back() == u'\t' && tool.editing == w.title;
        // Takes the tab out again. The carets were measured on "Hello there" and are used for the
        // drags further on, so the words must match them.
        tool.typingBox->setText(u"Hello there");
        tool.refreshEditing();
        tool.dress();
    }
    audit167Press(window, tool, p, 2);
    std::string chosen;
    if (tool.typingBox) {
        const TypingRange r = tool.typingBox->selection();
        const std::u16string text = tool.typingBox->text();
        // A start past the end would make substr throw, so it is tested first. A length that runs
        // over is cut by substr itself.
        if (r.location != TypingRange::notFound && r.location <= int64_t(text.size()))
            chosen = audit167Utf8(text.substr(size_t(r.location), size_t(r.length)));
    }
    check(tabbed && chosen == "Hello", "minor 125: Tab types a tab in the text (it left the box), and a double-click "
                                       "selects the word (tab " + value(tabbed) + ", by its " + way + "; selected \"" +
                                           chosen + "\")");

    // A drag, then a click and a Shift-click.
    const auto range = [&tool] {
        return tool.typingBox ? tool.typingBox->selection() : TypingRange{};
    };
    // From t at 6 to the last e at 10 covers "ther", four letters, hence 6+4.
    driver.drag(window, audit167Middle(carets, 6), audit167Middle(carets, 10), 0);
    const TypingRange dragged = range();
    // A drag that ends where it began is a plain click. It sets the fixed end at 2, and the
    // Shift-click at 8 then extends from there to 2+6, the letters "llo th".
    driver.drag(window, audit167Middle(carets, 2), audit167Middle(carets, 2), 0);
    driver.drag(window, audit167Middle(carets, 8), audit167Middle(carets, 8), KeyCombo::shiftFlag);
    const TypingRange shifted = range();
    const auto shownRange = [](TypingRange r) {
        return (r.location == TypingRange::notFound ? std::string("-1") : value(r.location)) + "+" + value(r.length);
    };
    check(tool.editing == w.title && dragged == TypingRange{6, 4} && shifted == TypingRange{2, 6},
          "minor 125: in letter-spaced text a drag chooses the letters, and Shift-click chooses on to there (drag " +
              shownRange(dragged) + ", Shift-click " + shownRange(shifted) + ")");

    if (view && tool.typingBox) {
        tool.typingBox->takeKeyboard();
        tool.typingBox->setSelection({0, 0});
        // Read before the keys are sent, since the result is judged by the change: 20 more letter
        // spacing, which takes the title's 200 to 220, and 0.05 more line spacing.
        const double tracking = tool.current().tracking;
        const double leading = tool.current().leading;
        const Qt::KeyboardModifiers styleMods = Qt::ControlModifier | Qt::ShiftModifier;
        const bool boldTaken = audit167Key(view, Qt::Key_B, styleMods, QStringLiteral("B"));
        // With Shift held the slash key arrives as a question mark, so that is the key sent.
        const bool strikeTaken = audit167Key(view, Qt::Key_Question, styleMods, QStringLiteral("?"));
        // The arrows carry the keypad flag as well, so Alt with an arrow has to be recognised with
        // that flag set.
        const Qt::KeyboardModifiers arrowMods = Qt::AltModifier | Qt::KeypadModifier;
        audit167Key(view, Qt::Key_Right, arrowMods, QString());
        audit167Key(view, Qt::Key_Down, arrowMods, QString());
        const TextSpec now = tool.current();
        auto* barBox = qobject_cast<QAbstractButton*>(tool.barBold.data());
        const bool barOn = barBox && barBox->isChecked();
        // The words must still read "Hello there": a style key that also typed its letter would
        // fail here even if the style changed.
        check(boldTaken && strikeTaken && now.bold && now.strike && barOn &&
                  std::abs(now.tracking - (tracking + 20)) < 1e-9 && std::abs(now.leading - (leading + 0.05)) < 1e-9 &&
                  tool.typingBox && tool.typingBox->text() == u"Hello there",
              "minor 125: while typing, Ctrl+Shift+B and / are bold and strikethrough (the options bar's Bold "
              "follows), Alt+Right adds 20 to the letter spacing, Alt+Down 5% to the line spacing (bold " +
                  value(now.bold) + ", bar " + value(barOn) + ", strike " + value(now.strike) + ", tracking " +
                  audit167Fixed1(now.tracking) + ", leading " + audit167Shortest(now.leading) + ")");
    }

    if (view && tool.typingBox) {
        if (auto* button = qobject_cast<QAbstractButton*>(tool.characterButton.data())) button->click();
        // The button inside the panel is looked up next, so both the panel and its visible popover
        // have to be there first.
        wait(5, [&tool] {
            const auto* popover = qobject_cast<QWidget*>(tool.characterPopover.data());
            return tool.characterPanel && popover && popover->isVisible();
        });
        QAbstractButton* fauxBold = nullptr;
        if (auto* panel = qobject_cast<QWidget*>(tool.characterPanel.data()))
            for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
                if (b->text() == QStringLiteral("Faux Bold")) fauxBold = b;
        if (fauxBold) fauxBold->click();
        auto* barBox = qobject_cast<QAbstractButton*>(tool.barBold.data());
        const bool specBold = tool.current().bold;
        const bool barOn = barBox && barBox->isChecked();
        // The options bar's box must exist as well as be unticked; a box that is missing does not
        // pass for one that is off.
        const bool off = !specBold && barBox && !barOn;
        // This pointer turns null by itself if closing deletes the popover, so the wait can go on
        // asking about it.
        const QPointer<QWidget> popover = qobject_cast<QWidget*>(tool.characterPopover.data());
        if (popover) popover->close();
        wait(5, [&popover] { return !popover || !popover->isVisible(); });
        check(fauxBold && off, "minor 126: Faux Bold taken off in the Character panel takes the options bar's Bold box "
                               "off too (they fell out of step) (bold " +
                                   value(specBold) + ", bar " + (barOn ? "on" : "off") + ")");
    }

    if (view && tool.typingBox) {
        tool.typingBox->takeKeyboard();
        tool.typingBox->setText(u"Hello world");
        tool.refreshEditing();
        tool.dress();
        // Below and to the right of both texts, so the press ends the edit and keeps the new
        // words.
        audit167Press(window, tool, {500, 270}, 1);
    }
    // Looked up by id in the document, so the layer judged is the one the document holds now,
    // whichever object the edit left there.
    std::shared_ptr<TextLayer> named = as<TextLayer>(w.c->doc().find(w.title->id));
    const std::string name = named ? named->name : "";
    const std::string words = named ? named->text->text : "";
    check(!tool.editing && name == "My Title" && words == "Hello world",
          "minor 126: a text layer the user named keeps its name when its words change (every edit renamed it) (\"" +
              name + "\", \"" + words + "\")");
}

// Drives the line-wise moves through the tool's commands and compares each landing place with the
// carets as drawn. The carets are measured after the click, and the words do not change until the
// keypad's Enter, so the indexes stay good throughout.
void audit167Lines(Audit167Window& w, TypeTool& tool) {
    const CheckWindow& window = w.window;
    const RectD box = Vector::textBox(*w.lines->text);
    audit167Press(window, tool, {box.x + box.w / 2, box.y + 10}, 1);
    const std::vector<Vector::Caret> carets = audit167Carets(*w.lines->text);
    if (carets.empty() || !audit167View(tool) || !tool.editing || tool.editing->id != w.lines->id) {
        check(false, "minor 125: a click on text in a box with the Type tool begins editing it (editing " +
                         audit167Editing(tool) + ")");
        check(false, "minor 125: the number pad's Enter (not tried)");
        // Drops whatever edit the click did begin, so the checks that follow start with no text in
        // hand.
        tool.cancel();
        return;
    }
    const double firstY = carets[0].y;
    double secondY = firstY;
    bool found = false;
    // Picks the smallest y below the first line, which is the second line even if there are more.
    // The 1e-6 keeps rounding from making a new line out of the first.
    for (const Vector::Caret& k : carets) {
        if (k.y > firstY + 1e-6 && (!found || k.y < secondY)) {
            secondY = k.y;
            found = true;
        }
    }
    std::vector<int64_t> second;
    for (size_t i = 0; i < carets.size(); ++i)
        if (std::abs(carets[i].y - secondY) < 1e-6) second.push_back(int64_t(i));
    // Without a second line secondY is still the first line's, and the list would hold that line's
    // carets. Emptied, it makes the check fail.
    if (!found) second.clear();
    TypingBox& typing = *tool.typingBox;
    const auto at = [&typing] { return typing.selection().location; };
    typing.setSelection({0, 0});
    tool.command(TypingCommand::moveDown, false);
    const int64_t down = at();
    // Despite its name the command is expected to stay on the line: starting from where Down
    // landed, it must reach the first caret of the second line, not the start of the text.
    tool.command(TypingCommand::scrollToBeginningOfDocument, false);
    const int64_t home = at();
    tool.command(TypingCommand::scrollToEndOfDocument, false);
    const int64_t end = at();
    tool.command(TypingCommand::moveUp, false);
    const int64_t up = at();
    typing.setSelection({0, 0});
    // From an empty selection at 0, Shift-Down must reach the same caret as Down did, so the start
    // stays 0 and the length equals that index.
    tool.command(TypingCommand::moveDownAndModifySelection, false);
    const TypingRange extended = typing.selection();
    const auto isCaret = [&carets](int64_t i) { return i >= 0 && i < int64_t(carets.size()); };
    // Down must keep its place across the page: within 30 of the first caret's x. The start of the
    // second line is about 120 to the left because of the indent, so landing there fails.
    const bool downOk = isCaret(down) && std::find(second.begin(), second.end(), down) != second.end() &&
                        std::abs(carets[size_t(down)].x - carets[0].x) < 30;
    const bool ok = downOk && !second.empty() && home == second.front() && end == second.back() && isCaret(up) &&
                    std::abs(carets[size_t(up)].y - firstY) < 1e-6 && extended.location == 0 &&
                    extended.length == down;
    check(ok, "minor 125: in letter-spaced text running across, Down goes to the line below as drawn (past its "
              "indent), Home and End to its start and end, Up back to the first line, Shift-Down chooses (they "
              "followed the hidden typing box) (Down " + value(down) + ", Home " + value(home) + ", End " +
                  value(end) + ", Up " + value(up) + ", Shift-Down " + value(extended.location) + "+" +
                  value(extended.length) + "; second line " + value(second.empty() ? int64_t(-1) : second.front()) +
                  "-" + value(second.empty() ? int64_t(-1) : second.back()) + ")");

    // Qt names the keypad's key Enter and the main one Return. The event carries a control
    // character as its text, which must finish the edit and not be typed.
    audit167Key(audit167View(tool), Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\x03"));
    wait(5, [&tool] { return !tool.editing && !audit167View(tool); });
    check(!tool.editing && !audit167View(tool), "minor 125: the number pad's Enter is done");
}

void audit167Chip(Audit167Window& w, TypeTool& tool) {
    PictureWindowModel& c = *w.c;
    // Changing to the Move tool and back while the background is active leaves the Type tool with
    // no text to colour, so the chip's choice has to go to the foreground colour.
    c.selectTool(c.moveTool.get());
    c.doc().active = w.background;
    c.selectTool(&tool);
    // The options bar is built for the Type tool, its colour chip with it.
    wait(5, [&w] {
        const OptionsBar* bar = QtCheckDriver::widgets(w.window).optionsBar;
        return !bar || !bar->findChildren<ColourWell*>().isEmpty();
    });
    const uint32_t before = c.foreColour;
    ColourWell* well = nullptr;
    if (OptionsBar* bar = QtCheckDriver::widgets(w.window).optionsBar) {
        const QList<ColourWell*> wells = bar->findChildren<ColourWell*>();
        if (!wells.isEmpty()) well = wells.front();
    }
    if (well) {
        well->setColour(0xFF2050D0);
        // The colour set from code is passed on by calling the handler by hand, as a choice in the
        // chip would.
        if (well->changed) well->changed(well->colour());
    }
    const uint32_t now = c.foreColour;
    // Allows a difference of 1 in each colour byte, so 0x20 may come back as 0x1F or 0x21, for
    // instance through rounding in a colour conversion.
    const auto near = [](uint32_t colour, int shift, int want) {
        return std::abs(int((colour >> shift) & 0xFF) - want) <= 1;
    };
    check(well && near(now, 16, 0x20) && near(now, 8, 0x50) && near(now, 0, 0xD0),
          "minor 126: with no text in hand the Type tool's colour chip sets the foreground colour the next text is "
          "typed in (the choice went nowhere) (" + hex8(now) + ")");
    // Puts the colour back so the chip check leaves nothing behind for the next one.
    c.setForeColour(before);
}

void audit167Shapes(Audit167Window& w, TypeTool& tool, CheckDriver& driver) {
    PictureWindowModel& c = *w.c;
    Document& doc = c.doc();
    auto oval = std::make_shared<ShapeLayer>();
    oval->id = doc.newId();
    oval->name = "Oval";
    oval->shape->kind = ShapeKind::ellipse;
    oval->shape->x = 300;
    oval->shape->y = 150;
    oval->shape->w = 120;
    oval->shape->h = 80;
    oval->shape->hasFill = true;
    oval->shape->fill = 0xFF2050D0;
    Vector::render(*oval);
    doc.layers.push_back(oval);
    doc.invalidateAll();
    // With no work path, the oval's outline is the one thing left that could answer at the point
    // asked about.
    doc.setWorkPath(std::nullopt);
    doc.active = w.background;
    // The oval spans 300 to 420 across and 150 to 230 down, so (300, 190) is its leftmost point,
    // right on the outline.
    const PointerInfo on = audit167Pointer(w.window, {300, 190}, 1);
    // The same point is asked about twice with a different layer active, so the active layer alone
    // decides the answer. Nothing is made in the picture.
    const bool other = tool.pathUnder(doc, on).has_value();
    doc.active = oval;
    const bool own = tool.pathUnder(doc, on).has_value();
    check(!other && own, std::string("minor 121: the Type tool makes path text on the active shape layer's outline "
                                     "only (any shape shown did) (another active: ") +
                             (other ? "made" : "none") + ", the shape active: " + (own ? "made" : "none") + ")");

    c.selectTool(c.moveTool.get());
    const std::filesystem::path folder = out / "shapes167";
    // Sends the library to a folder inside the report's, so the user's own shapes are not touched.
    // It must be set before the shape is defined and stay set until the shape has been removed.
    ShapeLibrary::testFolder = folder;
    driver.defineCustomShape(w.window, "Oval 167");
    std::string data;
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all()) {
        if (e.name == "Oval 167") {
            data = e.data;
            break;
        }
    }
    // Longer data is cut to 60 characters for the message; the check below reads the whole of it.
    const std::string shown = data.size() >= 61 ? data.substr(0, 60) + "…" : data;
    // In path data C is a curve and L a straight step, so an outline cut into steps would have no
    // C. If the shape was not found the data is empty and this fails too.
    check(data.find('C') != std::string::npos && ShapeLibrary::valid(data),
          "minor 128: Define Custom Shape from a shape layer keeps its curves (they were cut into straight steps) (" +
              shown + ")");
    ShapeLibrary::remove("Oval 167");
    ShapeLibrary::testFolder.reset();
    std::error_code ignored;
    // With the error code given, a folder that cannot be removed raises no exception and the run
    // goes on.
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

// The checks on specs alone come first and need no window. The rest share one window and one
// document in a fixed order, each ending its own edit before the next begins.
void audit167(CheckDriver& driver) {
    section("Third audit: minors 121-128, type and shapes (" + VintorFile::appName + " 1.66)");
    audit167RingAndWarps();
    audit167Underlines();
    audit167LayoutAndBoxes();

    Audit167Window w;
    const std::shared_ptr<Document> doc = audit167Picture(w);
    w.window = driver.show(doc);
    w.c = driver.model(w.window);
    if (!w.c || !w.c->typeTool) {
        check(false, "a picture for the Type tool opens");
        if (w.c) driver.close(w.window);
        return;
    }
    // Good until the window is closed at the end; every use of it has to come before that.
    TypeTool& tool = *w.c->typeTool;
    w.c->selectTool(&tool);
    audit167Typing(w, tool, driver);
    audit167Lines(w, tool);
    audit167Chip(w, tool);
    audit167Shapes(w, tool, driver);
    note("minors 125's caret drawn as it moves and 128's question before a shape is deleted need a hand; not checked "
         "here");
    // Widths and line breaks above follow the font really used, so the report names it: on a
    // desktop without Arial the numbers differ.
    note("the type here is set in Arial, drawn as " + Vector::fontChoice("Arial").used + " on this desktop");
    // Leaves the Type tool before closing, so that no text is still being typed when the window
    // goes.
    w.c->selectTool(w.c->moveTool.get());
    driver.close(w.window);
}

} // namespace vintor::SelfTest
