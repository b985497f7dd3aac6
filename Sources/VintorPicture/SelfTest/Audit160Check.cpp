// The third audit's majors 36, 37, 38 and 50: carets and caret moves in
// vertical type, which texts are laid out a letter at a time, what is read of
// Photoshop type-layer data, and how fast the Timeline and the Save for Web
// preview are for a long animation.

#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPalette>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace vintor::SelfTest {

namespace {

// Turns a missing result into an empty list, so callers test the size before they index.
std::vector<Vector::Caret> verticalCarets(const TextSpec& spec) {
    return Vector::carets(spec).value_or(std::vector<Vector::Caret>{});
}

// Copies the characters byte for byte, without a terminating zero.
std::vector<uint8_t> verticalBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Uses the steady clock, so a change of the system time cannot distort a measurement. Parts of a
// millisecond are dropped: 399.9 ms counts as 399.
int64_t verticalSince(std::chrono::steady_clock::time_point from) {
    return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from)
                       .count());
}

// Lays out three letters in one column, which gives four carets: one before each letter and one
// after the last.
void verticalCaretsAndPick() {
    TextSpec spec;
    spec.text = "ABC";
    spec.size = 30;
    spec.vertical = true;
    spec.x = 100;
    spec.y = 20;
    const std::vector<Vector::Caret> carets = verticalCarets(spec);
    // The point lies 10 to the right of caret 1 but just 2 below it. Caret 1 must win, so the
    // distance down the column has to decide. The -1 stays when there are too few carets to aim
    // at.
    int64_t pick = -1;
    if (carets.size() > 1)
        pick = TypeTool::nearestCaret(carets, {carets[1].x + 10, carets[1].y + 2}, true, spec.size);
    std::string shown;
    for (const Vector::Caret& caret : carets)
        shown += std::string(shown.empty() ? "" : " ") + "(" + value(int64_t(std::llround(caret.x))) + "," +
                 value(int64_t(std::llround(caret.y))) + ")";
    if (shown.empty()) shown = "no caret";
    // The size is tested first, so the indexes after it are valid. The last caret must share the
    // column of the one before and stand lower; the small tolerance allows for rounding in the
    // layout.
    const bool ok = carets.size() == 4 && std::abs(carets[3].x - carets[2].x) <= 0.000001 &&
                    carets[3].y > carets[2].y && pick == 1;
    check(ok, "major 36: in vertical type the caret after the last letter is under it in its column, and a click "
              "picks the place down the column (" +
                  shown + ", picked " + value(pick) + ")");
}

// Arabic and Latin get the same tracking, so a different answer can come only from the text
// itself. The Hebrew text has no tracking set and is made vertical instead.
void verticalWholeLayout() {
    TextSpec arabic;
    arabic.text = "\u0645\u0631\u062D\u0628\u0627";
    arabic.tracking = 100;
    TextSpec latin;
    latin.text = "Hello";
    latin.tracking = 100;
    TextSpec hebrew;
    hebrew.text = "\u05E9\u05DC\u05D5\u05DD";
    hebrew.vertical = true;
    check(!Vector::perLetter(arabic) && Vector::perLetter(latin) && !Vector::perLetter(hebrew),
          "major 37: Arabic text with letter spacing is laid out whole (shaped and joined), Latin text a letter at a "
          "time; Hebrew set vertical is laid out whole too");
}

// Feeds two hand-written pieces of engine data to the reader and compares the resulting text
// settings. The run length of 5 in both covers the five letters of "hello".
void verticalPsdText() {
    std::vector<std::string> notes;
    // The numbers are not carried over as they stand: FontCaps 2 must arrive as caps 1, and
    // Justification 6 as align 4.
    const std::vector<uint8_t> first = verticalBytes(
        "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 24.0 /FontCaps 2 "
        ">> >> >> ] /RunLengthArray [ 5 ] >> /ParagraphRun << /RunArray [ << /ParagraphSheet << /Properties << "
        "/Justification 6 /StartIndent 10.0 /SpaceBefore 4.0 >> >> >> ] >> >> >>");
    // The matrix has scale 1 and an offset of 20, 40, so the indent of 10 and the space of 4 must
    // come through unscaled.
    const std::shared_ptr<TextSpec> heading = PsdText::read({1, 0, 0, 1, 20, 40}, "hello", &first, "Heading", notes);
    const std::string headingText =
        heading ? "caps " + value(heading->caps) + ", align " + value(heading->align) + ", indent " +
                      value(heading->indentLeft) + ", space before " + value(heading->spaceBefore)
                : std::string("not read");
    // The pointer is tested first, so text that could not be read fails the check instead of being
    // dereferenced.
    check(heading && heading->caps == 1 && heading->align == 4 && std::abs(heading->indentLeft - 10) <= 0.01 &&
              std::abs(heading->spaceBefore - 4) <= 0.01,
          "major 38: Photoshop text's All Caps, Justify All, left indent and space before are read (not lost once "
          "the text is edited) (" +
              headingText + ")");

    const std::vector<uint8_t> second = verticalBytes(
        "<< /EngineDict << /StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 20.0 "
        "/BaselineShift 3.0 >> >> >> ] /RunLengthArray [ 5 ] >> /Rendered << /Shapes << /WritingDirection 2 >> >> "
        ">> >>");
    // This matrix scales by 2, so the size of 20 must become 40 and the baseline shift of 3 must
    // become 6. A shift left at 3 would sit wrongly against the doubled letters.
    const std::shared_ptr<TextSpec> down = PsdText::read({2, 0, 0, 2, 20, 40}, "hello", &second, "Down", notes);
    const std::string downText = down ? "vertical " + value(down->vertical) + ", shift " +
                                            value(down->baselineShift) + ", size " + value(down->size)
                                      : std::string("not read");
    check(down && down->vertical && std::abs(down->baselineShift - 6) <= 0.01 && std::abs(down->size - 40) <= 0.01,
          "major 38 (a desktop check): Photoshop text written top to bottom opens as vertical type, its baseline "
          "shift read and scaled with it (" +
              downText + ")");
}

// 300 x 200: a white "Background" under the vertical text "Down" ("AB" over
// "CD", two columns), which is active.
std::shared_ptr<Document> verticalPicture() {
    auto doc = SharedChecks::newDocument(300, 200, "Vertical.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 300, 200), 0xFFFFFFFF);
    auto down = std::make_shared<TextLayer>();
    down->id = doc->newId();
    down->name = "Down";
    // The newline starts the second column and takes an index itself: A is 0, B is 1, the newline
    // 2, C 3 and D 4. The caret checks in verticalTyping rest on these numbers.
    down->text->text = "AB\nCD";
    down->text->size = 30;
    down->text->vertical = true;
    down->text->x = 200;
    down->text->y = 20;
    Vector::render(*down);
    SharedChecks::finish(*doc, {background, down}, down);
    doc->history().reset("Open");
    return doc;
}

// Clicks into the vertical text with the Type tool, then drives the caret by commands and reads
// the selection after each. Each early failure path reports two failed checks, as many as the full
// run makes.
void verticalTyping(CheckDriver& driver) {
    const CheckWindow window = driver.show(verticalPicture());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "major 36: a picture with vertical type opens");
        check(false, "major 36: (not tried)");
        driver.close(window);
        return;
    }
    const std::shared_ptr<Layer> layer = c->doc().active;
    const std::shared_ptr<TextLayer> down = layer ? as<TextLayer>(layer) : nullptr;
    driver.selectTool(window, Tools::type);
    auto& tool = c->toolField<TypeTool>(Tools::type);
    CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
    if (down && canvas) {
        // The text box is taken through the text's pose, if it has one, so the click lands in the
        // middle of the text as it appears in the document.
        RectD box = Vector::textBox(*down->text);
        if (const std::optional<Vector::Affine> pose = Vector::pose(*down->text)) box = Vector::boundsUnder(box, *pose);
        PointerInfo info;
        info.doc = {box.x + box.w / 2, box.y + box.h / 2};
        // The tool is handed the same point twice, in document and in view coordinates, so the
        // view position is derived from the document one to keep them in step.
        const QPointF view = canvas->toView(QPointF(info.doc.x, info.doc.y));
        info.view = {view.x(), view.y()};
        info.clicks = 1;
        tool.down(info);
        // No release follows the press above, so the drag it may have begun is cleared by hand.
        // Otherwise later steps could run in the middle of a selection drag.
        tool.boxFrom.reset();
        tool.selecting = false;
        if (tool.typingBox) tool.typingBox->takeKeyboard();
        if (tool.typingBox) waitUntilShown(5, qobject_cast<QWidget*>(tool.typingBox->view()));
    }
    // Stays null when there is no typing box or its view is of another type; the next condition
    // then reports that editing did not begin.
    TypingView* typing = tool.typingBox ? qobject_cast<TypingView*>(tool.typingBox->view()) : nullptr;
    if (!down || tool.editing != down || !typing) {
        check(false, "major 36: a click on vertical type with the Type tool begins editing it (editing " +
                         (tool.editing ? tool.editing->name : std::string("nothing")) + ")");
        check(false, "major 36: the typing box's own highlight is hidden in vertical type (not tried)");
    } else {
        const std::vector<Vector::Caret> carets = verticalCarets(*down->text);
        // A tool that finds no place gives -1, which cannot equal the expected 1.
        int64_t click = -1;
        if (carets.size() > 1)
            click = tool.indexAt({carets[1].x + 10, carets[1].y + 2}).value_or(-1);
        TypingBox& box = *tool.typingBox;
        // Reads the selection afresh at each call, so it gives the caret after the command just
        // run.
        const auto at = [&box] { return box.selection().location; };
        // From 0, before A, Down goes to 1. Left moves to the second column, where the indexes are
        // higher because the columns follow each other from right to left. Right comes back to the
        // first, and Up goes one letter back.
        box.setSelection({0, 0});
        tool.command(TypingCommand::moveDown, false);
        const int64_t downAt = at();
        tool.command(TypingCommand::moveLeft, false);
        const int64_t left = at();
        tool.command(TypingCommand::moveRight, false);
        const int64_t right = at();
        tool.command(TypingCommand::moveUp, false);
        const int64_t up = at();
        // The caret returns to the start, so that extending the selection down by one letter must
        // give location 0 and length 1.
        box.setSelection({0, 0});
        tool.command(TypingCommand::moveDownAndModifySelection, false);
        const TypingRange chosen = box.selection();
        // Left may land anywhere in the second column, 3 or later, and Right anywhere in the
        // first, up to 2. The height the caret keeps between columns is therefore not fixed here,
        // while Up must be exactly one less than Right.
        check(click == 1 && downAt == 1 && left >= 3 && right <= 2 && up == right - 1 && chosen.location == 0 &&
                  chosen.length == 1,
              "major 36 (a desktop check): typing vertical type, a click beside a letter puts the caret by it; Up "
              "and Down go along the column, Left to the next column, Right back, Shift too (click " +
                  value(click) + "; from 0: Down " + value(downAt) + ", Left " + value(left) + ", Right " +
                  value(right) + ", Up " + value(up) + "; Shift-Down chose " + value(chosen.location) + "+" +
                  value(chosen.length) + ")");

        box.setSelection({0, 2});
        // repaint() paints at once instead of queueing the work, so the canvas is up to date
        // before the picture is taken.
        canvas->repaint();
        const QColor highlight = typing->palette().color(QPalette::Highlight);
        shot(QtCheckDriver::widgets(window).window, "19z vertical type chosen");
        // The highlight is judged by its palette colour: alpha 0 makes it fully see-through even
        // though A and B are selected.
        check(highlight.alpha() == 0,
              "major 36 (a desktop check): in vertical type the typing box's own highlight (which runs across) is "
              "hidden, the chosen letters highlighted down the column instead");
        // Reached only where editing began; it ends the edit before the tool changes and the
        // window closes.
        tool.cancel();
    }
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

// 1200 x 800 of 0xFF336699 in one "Background", with 41 frames alike.
std::shared_ptr<Document> verticalLongPicture() {
    auto doc = SharedChecks::newDocument(1200, 800, "Long.png");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 1200, 800), 0xFF336699);
    SharedChecks::finish(*doc, {background}, background);
    doc->history().reset("Open");
    // Started once the layers are in place. The first frame and 40 duplicates make 41, and because
    // they are alike, one encoded frame can stand for any of them in the size check.
    doc->animation = Animation::start(*doc);
    for (int i = 0; i < 40; ++i) doc->animation->duplicate();
    return doc;
}

// Times the Timeline and the Save for Web preview on the 41 frames. The Timeline setting is shared
// state, so it is read before anything changes it and put back on both ways out.
void verticalLongAnimation(CheckDriver& driver) {
    const CheckWindow window = driver.show(verticalLongPicture());
    const std::optional<std::string> kept = Timeline::setting();
    PictureWindowModel* c = driver.model(window);
    TimelinePanel* panel = QtCheckDriver::widgets(window).timeline;
    if (!c || !panel) {
        check(false, "major 50: a picture with 41 frames opens");
        check(false, "major 50: (not tried)");
        Timeline::setSetting(kept);
        driver.close(window);
        return;
    }
    Document& doc = c->doc();
    // Switched on before the clock starts, so this step is not part of the measured time.
    Timeline::setSetting(std::string("on"));
    const auto started = std::chrono::steady_clock::now();
    panel->rebuild();
    const int64_t built = verticalSince(started);
    // The time is already taken, so the background work does not count towards it. Waiting here
    // lets that work finish before the cards are counted and before the preview is timed.
    wait(5, [panel] { return !panel->rebuildPending(); });
    const int64_t cards = int64_t(panel->cards.size());
    // Whole milliseconds are compared, so a limit of 399 means under 400 ms.
    check(built <= 399 && cards == 41,
          "major 50: the Timeline of 41 frames on a 1200 x 800 picture is built at once, its small pictures drawn "
          "in the background (" +
              value(built) + " ms, " + value(cards) + " frames)");

    // These choices belong with the arguments of the Gif::encode call further down. The two sizes
    // are compared exactly, so changing one side alone would break the check.
    SaveForWeb::Settings settings;
    settings.colours = 256;
    settings.dither = true;
    settings.transparency = true;
    const auto previewStarted = std::chrono::steady_clock::now();
    // Stays -1 if the preview throws, which cannot equal 41 times a real frame size.
    int64_t stated = -1;
    bool previewed = false;
    try {
        const auto [picture, bytes] = SaveForWeb::preview(doc, settings);
        previewed = picture != nullptr;
        stated = bytes;
    } catch (const std::exception&) {
        stated = -1;
    }
    // Taken before the comparison frame is rendered and encoded, so that work is not charged to
    // the preview.
    const int64_t previewMs = verticalSince(previewStarted);
    int64_t oneFrame = -1;
    try {
        // The comparison uses the animation's current frame, the one the preview is expected to
        // show.
        const int64_t index = doc.animation ? doc.animation->current : 0;
        const auto frame = doc.animation ? doc.animation->render(doc.layers, doc.width(), doc.height(), index)
                                         : nullptr;
        if (frame) oneFrame = int64_t(Gif::encode({Gif::Frame(frame, 0)}, 1, 256, true, true, 0xFFFFFFFF).size());
    } catch (const std::exception&) {
        oneFrame = -1;
    }
    // A frame of 1,000 bytes must be stated as 41,000. A GIF file has its header once, so an exact
    // multiple of a one-frame file points to an estimate, not to 41 frames really encoded.
    check(previewed && oneFrame >= 0 && stated == 41 * oneFrame && previewMs < 2000,
          "major 50 (a desktop check): Save for Web previews by making the frame shown only, the file's size "
          "estimated from it (" +
              value(previewMs) + " ms; " + value(stated) + " bytes said, one frame " + value(oneFrame) + " x 41)");
    driver.selectTool(window, Tools::move);
    Timeline::setSetting(kept);
    driver.close(window);
}

} // namespace

// The first three checks need no window. The last two each open a picture of their own and close
// it again, so neither depends on what the other left behind.
void audit160(CheckDriver& driver) {
    section("Third audit: majors 36, 37, 38, 50 (" + VintorFile::appName + " 1.59)");
    verticalCaretsAndPick();
    verticalWholeLayout();
    verticalPsdText();
    verticalTyping(driver);
    verticalLongAnimation(driver);
}

} // namespace vintor::SelfTest
