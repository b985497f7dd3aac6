// The Type tool through a real window, with a plain text view standing in for
// the canvas's: new, edited, blank and cancelled texts and their steps, names,
// box drags, the typing keys, option edits, edit notes, paths under the
// pointer, and the geometry of carets, selections and words. Warp Text runs
// against a small host that keeps the sheet's calls.
#include "ToolWindow.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/TypingBox.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A text view without a screen: it holds the text and the selection and
// measures ten points a character.
class PlainBox : public TypingBox {
public:
    explicit PlainBox(std::u16string words) : words(std::move(words)) {}
    std::u16string words;
    TypingRange range;
    std::optional<TypingLook> look;
    // Commands the tool hands on to the view, in order. They are recorded and not carried out, so
    // the selection stays put and a test can compare the command sent in with the one passed on.
    std::vector<TypingCommand> performed;
    ToolPoint placedCentre;
    double placedWidth = 0, placedHeight = 0, placedDegrees = 0;
    // Counts the calls that ask for the keyboard, so a test can tell one more request from none.
    int keyboard = 0;

    std::u16string text() const override { return words; }
    void setText(const std::u16string& t) override { words = t; }
    TypingRange selection() const override { return range; }
    void setSelection(TypingRange r) override { range = r; }
    void takeKeyboard() override { ++keyboard; }
    TypingMetrics dress(const TypingLook& l) override {
        look = l;
        // The width counts UTF-16 units and takes no notice of the font, so "abc" is 30 wide on
        // every machine. That lets the tests work out the frame's place exactly.
        return {10.0 * static_cast<double>(words.size()), l.lineHeight, l.fontSize};
    }
    void place(ToolPoint centre, double width, double height, double degrees) override {
        placedCentre = centre;
        placedWidth = width;
        placedHeight = height;
        placedDegrees = degrees;
    }
    ToolPoint centre() const override { return placedCentre; }
    double width() const override { return placedWidth; }
    double height() const override { return placedHeight; }
    double rotation() const override { return placedDegrees; }
    void perform(TypingCommand command) override { performed.push_back(command); }
    bool pointerDown(ToolPoint, bool, int64_t) override { return false; }
    void pointerDrag(ToolPoint) override {}
    QObject* view() const override { return nullptr; }
};

// The same pixels, whether or not they share their tiles.
bool sameLook(const Tiles& a, const Tiles& b) {
    if (a.bounds() != b.bounds()) return false;
    const RectI r = a.bounds();
    for (int64_t y = r.y; y < r.y + r.h; ++y)
        for (int64_t x = r.x; x < r.x + r.w; ++x)
            if (a.get(x, y) != b.get(x, y)) return false;
    return true;
}

std::shared_ptr<TextLayer> textLayer(const std::string& words, double x, double y, const std::string& name) {
    auto layer = std::make_shared<TextLayer>();
    layer->name = name;
    layer->text->text = words;
    layer->text->font = "DejaVu Sans";
    layer->text->size = 40;
    layer->text->x = x;
    layer->text->y = y;
    // The fields alone draw nothing. Rendering here gives the layer its pixels, which the tests
    // keep as the look to return to.
    Vector::render(*layer);
    return layer;
}

class TypeToolWindow : public ToolWindowTest {
protected:
    // A 200 x 150 picture at 1:1: an empty raster layer below the given texts
    // (the top one active), the Type tool in use.
    void open(std::vector<LayerPtr> texts = {}) {
        texts.insert(texts.begin(), std::make_shared<RasterLayer>());
        openLayers(std::move(texts), 200, 150);
        settle();
        c->canvas->setZoom(1);
        tool = toolOf<TypeTool>(Tools::type);
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
        // Read after the zoom is set, since it depends on it. Tests divide screen distances by z
        // to get document distances and multiply for the way back.
        z = c->viewScale();
    }

    PointerInfo at(double x, double y, bool shift = false, int64_t clicks = 1) const {
        PointerInfo info;
        info.doc = {x, y};
        // Both positions describe the same spot: the view point is worked out from the document
        // point, so it follows the canvas's current zoom and turn.
        info.view = c->toView(info.doc);
        info.shift = shift;
        info.clicks = clicks;
        return info;
    }

    // A press (and release) at a document point; while a text is typed
    // afterwards, the plain view stands in for the canvas's.
    void click(double x, double y) {
        tool->down(at(x, y));
        tool->up(at(x, y));
        viewIn();
    }
    void viewIn() {
        // A click that opened no text leaves the box pointer as it was, so it may still point to a
        // box that is gone. Check tool->editing before using it.
        if (!tool->editing) return;
        auto made = std::make_unique<PlainBox>(QString::fromStdString(tool->editing->text->text).toStdU16String());
        // The caret starts behind the last character with nothing selected: "Hello" gives {5, 0}.
        made->range = {static_cast<int64_t>(made->words.size()), 0};
        box = made.get();
        // Ownership passes to the tool, which drops the box when the typing ends. Dressing comes
        // after, as it measures and places the box the tool holds at that moment.
        tool->typingBox = std::move(made);
        tool->dress();
    }
    // What the view does on every typed change.
    void type(const std::u16string& words) {
        // The words and the caret must be in the box before the refresh, which brings the edited
        // layer up to date from it. Dressing comes last so that the frame fits the new words.
        box->words = words;
        box->range = {static_cast<int64_t>(words.size()), 0};
        tool->refreshEditing();
        tool->dress();
    }
    ToolKey key(ToolKey::Code code, bool option = false, bool shift = false, bool command = false,
                std::string text = {}) const {
        ToolKey k;
        k.code = code;
        k.option = option;
        k.shift = shift;
        k.command = command;
        k.text = std::move(text);
        return k;
    }
    std::string lastTitle() const { return held->history().undoTitle(); }
    // Looks the layer up by its id in the document as it is now, and gives null when the layer is
    // gone. That is how the tests notice a deleted text or one that was taken back.
    std::shared_ptr<TextLayer> layerOf(int64_t id) const { return as<TextLayer>(held->find(id)); }

    std::shared_ptr<TypeTool> tool;
    PlainBox* box = nullptr;
    double z = 1;
};

TEST_F(TypeToolWindow, NewTextsAreRecordedNamedOrTakenBack) {
    struct Case {
        std::u16string typed;
        bool kept;
        std::string name;
    };
    // Forty letters, longer than a layer name may get. The name keeps the first 32, a to z and A
    // to F, and ends in an ellipsis, while the text itself keeps all forty.
    const std::u16string forty = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    // A name comes from the text with its outer white space trimmed and a line break turned into a
    // space. A text of nothing but white space is not kept.
    const Case cases[] = {
        {u"Hello\nworld", true, "Hello world"},
        {u"  \tSpaced\t ", true, "Spaced"},
        {forty, true, "abcdefghijklmnopqrstuvwxyzABCDEF\xE2\x80\xA6"},
        {u"", false, ""},
        {u" \n\t\n ", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromStdU16String(k.typed).toStdString());
        open();
        // With a size of 100 the offset from the click to the text's top is a whole number, 65.
        tool->style.size = 100;
        const int64_t before = steps();
        // The press lies below the picture, which is only 150 high, and still starts a text. The x
        // of 20.4 is rounded to 20, and the y becomes 500 - 0.65 * 100 = 435.
        click(20.4, 500);
        ASSERT_TRUE(tool->editing);
        EXPECT_TRUE(tool->isNew);
        EXPECT_EQ(tool->currentHint(), "Type your text.  Ctrl+Return or a click outside: done  \xC2\xB7  Esc: cancel");
        // The click lies 0.65 of the size below the text's top.
        EXPECT_EQ(tool->editing->text->x, 20);
        EXPECT_EQ(tool->editing->text->y, 435);
        const int64_t id = tool->editing->id;
        type(k.typed);
        tool->commit();
        EXPECT_FALSE(tool->editing);
        EXPECT_FALSE(tool->typingBox);
        EXPECT_EQ(tool->currentHint(), tool->hint);
        const auto layer = layerOf(id);
        if (k.kept) {
            EXPECT_EQ(steps(), before + 1);
            EXPECT_EQ(lastTitle(), "Text");
            ASSERT_TRUE(layer);
            EXPECT_EQ(layer->name, k.name);
            // The text is kept exactly as typed, with its tabs and breaks; only the name is
            // tidied. The tool's style takes over the same words.
            EXPECT_EQ(layer->text->text, QString::fromStdU16String(k.typed).toStdString());
            EXPECT_EQ(tool->style.text, layer->text->text);
        } else {
            EXPECT_EQ(steps(), before);
            EXPECT_FALSE(layer);
            // Only the raster layer is left, so the layer made by the click went away with the
            // typing and no step tells of it.
            EXPECT_EQ(held->layers.size(), 1u);
        }
        closeAllPictures();
    }
}

TEST_F(TypeToolWindow, EditingAnExistingText) {
    enum class End { commit, cancel };
    struct Case {
        const char* what;
        std::string name;
        std::u16string typed;
        End end;
        int64_t newSteps;
        std::string title;
        std::string nameAfter;
        std::string wordsAfter;
        bool layerKept;
    };
    // A layer's name follows new words if it matched the old ones or was plain "Text"; a name like
    // "Mine" stays. Leaving only white space deletes the layer, and that is a step of its own.
    const Case cases[] = {
        {"unchanged", "Hello", u"Hello", End::commit, 0, "", "Hello", "Hello", true},
        {"changed", "Hello", u"Hi", End::commit, 1, "Edit Type", "Hi", "Hi", true},
        {"own name kept", "Mine", u"Hi", End::commit, 1, "Edit Type", "Mine", "Hi", true},
        {"named Text", "Text", u"Hi", End::commit, 1, "Edit Type", "Hi", "Hi", true},
        {"blanked", "Hello", u"\n ", End::commit, 1, "Delete Text", "", "", false},
        {"cancelled", "Hello", u"Hi", End::cancel, 0, "", "Hello", "Hello", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        open({textLayer("Hello", 20, 20, k.name)});
        const int64_t id = held->active->id;
        // Taken before the click, because opening the text empties the layer's pixels. The
        // unchanged and cancelled cases must give back these very pixels.
        const auto drawn = layerOf(id)->pixels->snapshot();
        // With the raster layer active, the click itself must find the text and make it the active
        // layer, which is checked further down by its id.
        held->active = held->layers.front();
        click(30, 40);
        ASSERT_TRUE(tool->editing);
        EXPECT_FALSE(tool->isNew);
        EXPECT_EQ(held->active->id, id);
        EXPECT_EQ(box->words, u"Hello");
        EXPECT_EQ(box->range, (TypingRange{5, 0}));
        // Plain text: the view shows the letters, the layer none.
        EXPECT_TRUE(tool->editing->pixels->bounds().isEmpty());
        const int64_t before = steps();
        type(k.typed);
        if (k.end == End::commit) tool->commit();
        else EXPECT_TRUE(tool->keyDown(key(ToolKey::Code::escape)));
        EXPECT_FALSE(tool->editing);
        EXPECT_EQ(steps(), before + k.newSteps);
        EXPECT_EQ(lastTitle(), k.title);
        const auto layer = layerOf(id);
        ASSERT_EQ(layer != nullptr, k.layerKept);
        if (!layer) continue;
        EXPECT_EQ(layer->name, k.nameAfter);
        EXPECT_EQ(layer->text->text, k.wordsAfter);
        // Without a step the pixels from before are put back. With one the layer is drawn again,
        // so it only has to show something.
        if (k.newSteps == 0) EXPECT_TRUE(layer->pixels->sameAs(*drawn));
        else EXPECT_FALSE(layer->pixels->bounds().isEmpty());
        closeAllPictures();
    }
}

TEST_F(TypeToolWindow, ACharacterTheCanvasGetsWhileTypingGoesOverTheSelection) {
    struct Case {
        const char* what;
        TypingRange range;
        ToolKey::Code code;
        const char* text;
        std::u16string words;
        TypingRange after;
    };
    // The character replaces the selected range and the caret goes behind it. In "Hello" the range
    // {1, 3} covers "ell", so "a" gives "Hao" with the caret at 2. Of {4, 99} only the last letter
    // exists, so only that is replaced. Without a selection the character is added at 5 and the
    // caret ends at 6. The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so it
    // moves the caret by one.
    const Case cases[] = {
        {"over a selection", {1, 3}, ToolKey::Code::other, "a", u"Hao", {2, 0}},
        {"no selection: at the end", {TypingRange::notFound, 0}, ToolKey::Code::other, "v", u"Hellov", {6, 0}},
        {"a selection past the end", {4, 99}, ToolKey::Code::other, "\u00e9", u"Hell\u00e9", {5, 0}},
        {"space", {0, 0}, ToolKey::Code::space, " ", u" Hello", {1, 0}},
    };
    open({textLayer("Hello", 20, 20, "Text")});
    EXPECT_FALSE(tool->keyDown(key(ToolKey::Code::other, false, false, false, "v"))) << "no text open: the canvas's key";
    EXPECT_FALSE(tool->keyDown(key(ToolKey::Code::space, false, false, false, " "))) << "the hand";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        click(30, 40);
        ASSERT_TRUE(tool->editing);
        box->words = u"Hello";
        box->range = k.range;
        const int keyboard = box->keyboard;
        EXPECT_TRUE(tool->keyDown(key(k.code, false, false, false, k.text)));
        EXPECT_EQ(box->words, k.words);
        EXPECT_EQ(box->range, k.after);
        EXPECT_EQ(box->keyboard, keyboard + 1) << "the view takes the keys that follow";
        // Cancelling brings the layer's own text back, so the next case can open it with the same
        // click.
        tool->cancel();
    }
}

TEST_F(TypeToolWindow, ClickOnOverlappingTextsOpensTheUpperOne) {
    open({textLayer("Lower", 20, 20, "Lower"), textLayer("Upper", 20, 20, "Upper")});
    // Neither text is active, so the order of the layers alone decides which one opens.
    held->active = held->layers.front();
    click(30, 40);
    ASSERT_TRUE(tool->editing);
    EXPECT_EQ(tool->editing->name, "Upper");
    tool->cancel();
    // A hidden text is passed over.
    held->find(held->layers.back()->id)->visible = false;
    click(30, 40);
    ASSERT_TRUE(tool->editing);
    EXPECT_EQ(tool->editing->name, "Lower");
    tool->cancel();
}

TEST_F(TypeToolWindow, AnOptionEditJustBeforeTypingIsKept) {
    // Typing that ends unchanged, cancelled or blank reverts to the last
    // step, which must already hold the size edited just before.
    enum class Start { clickOnText, beginDirectly, clickOnEmpty };
    struct Case {
        const char* what;
        Start start;
        bool cancel;
    };
    const Case cases[] = {
        {"opened and left", Start::clickOnText, false},
        {"opened and cancelled", Start::clickOnText, true},
        {"opened from the layers panel and left", Start::beginDirectly, false},
        {"opened from the layers panel and cancelled", Start::beginDirectly, true},
        {"new text left blank", Start::clickOnEmpty, false},
        {"new text cancelled", Start::clickOnEmpty, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        open({textLayer("Hello", 20, 20, "Hello")});
        const auto layer = as<TextLayer>(held->active);
        const int64_t id = layer->id;
        // The edit waits as a pending step and is not in the history yet. Starting to type has to
        // record it first, or going back to the last step would lose the size of 30.
        tool->change("Text Size", [](TextSpec& s) { s.size = 30; });
        EXPECT_EQ(c->pendingStep(), "Text Size");
        if (k.start == Start::beginDirectly) {
            // Calling begin directly skips the press that would tell a new text from an existing
            // one, so the caller has to set isNew beforehand.
            tool->isNew = false;
            tool->begin(layer);
            viewIn();
        } else {
            click(k.start == Start::clickOnText ? 25 : 150, k.start == Start::clickOnText ? 30 : 120);
        }
        ASSERT_TRUE(tool->editing);
        EXPECT_EQ(tool->isNew, k.start == Start::clickOnEmpty);
        if (k.cancel) tool->cancel();
        else tool->commit();
        EXPECT_EQ(layerOf(id)->text->size, 30);
        EXPECT_FALSE(layerOf(id)->pixels->bounds().isEmpty());
        EXPECT_EQ(lastTitle(), "Text Size");
        // The one step is the size edit. The typing adds none of its own, and the two layers are
        // the raster and the old text, so an abandoned new text is gone as well.
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->layers.size(), 2u);
        closeAllPictures();
    }
}

TEST_F(TypeToolWindow, BoxDragsBeyondEightScreenPoints) {
    struct Case {
        double points;
        bool box;
    };
    for (const Case k : {Case{7, false}, Case{9, true}}) {
        SCOPED_TRACE(k.points);
        open();
        tool->style.size = 20;
        // Only the press is sent, not a whole click, since the button has to stay down for the
        // drag. The plain view goes in by hand before the first move.
        tool->down(at(40, 60));
        viewIn();
        ASSERT_TRUE(tool->editing);
        // The threshold is measured on the screen, so the distance is divided by the view scale.
        // That makes the drag 7 or 9 screen points long at any scale.
        const double dx = k.points / z;
        tool->move(at(40 + dx / 2, 62), true);
        tool->move(at(40 + dx, 80), true);
        const TextSpec& s = *tool->editing->text;
        if (k.box) {
            // A box begins at the press itself, (40, 60), and takes the rounded distance as its
            // width. At a scale of 1 the drag of 9 gives a box 9 wide, and the view's frame and
            // wrap width are 4 wider, 13.
            EXPECT_EQ(s.boxWidth, std::round(dx));
            EXPECT_EQ(s.x, 40);
            EXPECT_EQ(s.y, 60);
            EXPECT_NEAR(box->placedWidth, s.boxWidth * z + 4, 1e-9);
            ASSERT_TRUE(box->look && box->look->wrapWidth);
            EXPECT_NEAR(*box->look->wrapWidth, s.boxWidth * z + 4, 1e-9);
        } else {
            EXPECT_EQ(s.boxWidth, 0);
            // Too short a drag leaves a plain text, which sits 0.65 of its size above the press:
            // 0.65 * 20 = 13.
            EXPECT_EQ(s.y, 60 - 13);
        }
        tool->up(at(40 + dx, 80));
        tool->cancel();
        closeAllPictures();
    }
    // Once a character is typed a drag draws no box.
    open();
    tool->down(at(40, 60));
    viewIn();
    type(u"a");
    tool->move(at(40 + 20 / z, 80), true);
    EXPECT_EQ(tool->editing->text->boxWidth, 0);
    tool->cancel();
}

TEST_F(TypeToolWindow, TypingKeysAndLimits) {
    open();
    click(20, 100);
    ASSERT_TRUE(tool->editing);
    type(u"ab");
    // This refers to the spec of the layer being typed, so values set here act on the open text at
    // once. Use it only until the typing ends.
    TextSpec& s = *tool->editing->text;
    struct Case {
        ToolKey::Code code;
        double tracking, leading;
        double trackingAfter, leadingAfter;
    };
    // With Option held, left and right change the tracking by 20 and keep it between -100 and 800:
    // 790 stops at 800 and -95 at -100. Down and up change the leading by 0.05 between 0.5 and 3:
    // 2.98 stops at 3 and 0.52 at 0.5.
    const Case cases[] = {
        {ToolKey::Code::right, 790, 1, 800, 1},   {ToolKey::Code::right, 800, 1, 800, 1},
        {ToolKey::Code::left, -95, 1, -100, 1},   {ToolKey::Code::left, 100, 1, 80, 1},
        {ToolKey::Code::down, 0, 2.98, 0, 3},     {ToolKey::Code::down, 0, 1.2, 0, 1.25},
        {ToolKey::Code::up, 0, 0.52, 0, 0.5},     {ToolKey::Code::up, 0, 1.25, 0, 1.2},
    };
    const int64_t before = steps();
    for (const Case& k : cases) {
        s.tracking = k.tracking;
        s.leading = k.leading;
        EXPECT_TRUE(tool->typingKey(key(k.code, true)));
        EXPECT_EQ(s.tracking, k.trackingAfter);
        EXPECT_EQ(s.leading, k.leadingAfter);
    }
    // Other modifiers leave the keys to the view.
    EXPECT_FALSE(tool->typingKey(key(ToolKey::Code::right, true, true)));
    EXPECT_FALSE(tool->typingKey(key(ToolKey::Code::right)));
    EXPECT_FALSE(tool->typingKey(key(ToolKey::Code::returnKey)));
    EXPECT_FALSE(tool->typingKey(key(ToolKey::Code::enter, true)));
    EXPECT_FALSE(tool->command(TypingCommand::insertNewline, false));
    // Changes by key belong to the typing and make no steps of their own; the commit records them
    // together with the words.
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(tool->editing);
    // Keypad Enter commits the typing with its settings.
    EXPECT_TRUE(tool->typingKey(key(ToolKey::Code::enter)));
    EXPECT_FALSE(tool->editing);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Text");
    // The last case above left a leading of 1.2, and it must arrive in the layer with the commit.
    EXPECT_EQ(as<TextLayer>(held->active)->text->leading, 1.2);
    // Keys of an idle tool are not the typing's.
    EXPECT_FALSE(tool->typingKey(key(ToolKey::Code::enter)));
    click(150, 100);
    // A new line is left to the view when the second argument is false, as above. When it is true
    // the command ends the typing instead.
    EXPECT_TRUE(tool->command(TypingCommand::insertNewline, true));
    EXPECT_FALSE(tool->editing);
}

TEST_F(TypeToolWindow, StyleKeysFlipStyleAndTextEachFromItsOwnValue) {
    open();
    click(20, 100);
    ASSERT_TRUE(tool->editing);
    type(u"ab");
    TextSpec& s = *tool->editing->text;
    // The style and the open text start out different, so a key that copied one value to the other
    // would fail here. Both flip: the style goes from true to false, the text from false to true.
    tool->style.bold = true;
    s.bold = false;
    EXPECT_TRUE(tool->styleKey(key(ToolKey::Code::other, false, true, true, "b")));
    EXPECT_FALSE(tool->style.bold);
    EXPECT_TRUE(s.bold);
    // The caps go small caps, all caps, none.
    s.caps = 2;
    // From 2 the first press gives 1, and from there the value flips between 0 and 1, so three
    // presses go 1, 0, 1.
    for (const int64_t expected : {1, 0, 1}) {
        EXPECT_TRUE(tool->styleKey(key(ToolKey::Code::other, false, true, true, "k")));
        EXPECT_EQ(s.caps, expected);
    }
    // Shift turns the slash key into a question mark on common layouts, so either character has to
    // work.
    for (const char* strike : {"/", "?"}) {
        const bool was = s.strike;
        EXPECT_TRUE(tool->styleKey(key(ToolKey::Code::other, false, true, true, strike)));
        EXPECT_NE(s.strike, was);
    }
    // The keys count only with Shift and Command held and Option not. Otherwise, or for an unknown
    // letter, the key is handed back as not used.
    EXPECT_FALSE(tool->styleKey(key(ToolKey::Code::other, false, false, true, "b")));
    EXPECT_FALSE(tool->styleKey(key(ToolKey::Code::other, true, true, true, "b")));
    EXPECT_FALSE(tool->styleKey(key(ToolKey::Code::other, false, true, true, "x")));
    tool->cancel();
    EXPECT_FALSE(tool->styleKey(key(ToolKey::Code::other, false, true, true, "b")));
}

TEST_F(TypeToolWindow, ArrowsInLetterByLetterText) {
    open();
    click(20, 60);
    ASSERT_TRUE(tool->editing);
    TextSpec& s = *tool->editing->text;
    // Tracking has to be set before the words are typed, so that the refresh already treats the
    // text as letter by letter. Only then does the tool work out the arrow moves itself from the
    // carets.
    s.tracking = 50;
    type(u"abc\nde");
    ASSERT_TRUE(Vector::carets(s));
    // Up on the first line goes to the text's start; down on the last to its end.
    struct Case {
        TypingRange from;
        TypingCommand command;
        TypingRange to;
    };
    // The first line holds the positions 0 to 3 and the second 4 to 6, with the break between 3
    // and 4. Moving down from 1 while selecting lands at 5, the same place in the second line, and
    // so gives {1, 4}. From 2, scrolling to the document's end goes only to the end of the line,
    // 3.
    const Case cases[] = {
        {{1, 0}, TypingCommand::moveUp, {0, 0}},
        {{5, 0}, TypingCommand::moveDown, {6, 0}},
        {{1, 0}, TypingCommand::moveToEndOfLine, {3, 0}},
        {{5, 0}, TypingCommand::moveToBeginningOfLine, {4, 0}},
        {{1, 0}, TypingCommand::moveDownAndModifySelection, {1, 4}},
        {{2, 0}, TypingCommand::scrollToEndOfDocument, {3, 0}},
    };
    for (const Case& k : cases) {
        box->range = k.from;
        EXPECT_TRUE(tool->command(k.command, false));
        EXPECT_EQ(box->range, k.to) << static_cast<int>(k.command);
    }
    // Left needs no knowledge of lines, so it is handed back to the view. The empty record shows
    // that the moves above set the selection directly.
    EXPECT_FALSE(tool->command(TypingCommand::moveLeft, false));
    EXPECT_TRUE(box->performed.empty());
    // Vertical text: the view performs the turned command instead.
    s.vertical = true;
    // The characters of a vertical text follow one another downwards, while the view keeps them in
    // a row. Down therefore becomes one character right, and up one character left. Moving left
    // goes to the next column, which is the view's next line down.
    const std::pair<TypingCommand, TypingCommand> turned[] = {
        {TypingCommand::moveDown, TypingCommand::moveRight},
        {TypingCommand::moveLeft, TypingCommand::moveDown},
        {TypingCommand::moveUpAndModifySelection, TypingCommand::moveLeftAndModifySelection},
    };
    for (const auto& [received, performed] : turned) {
        EXPECT_TRUE(tool->command(received, false));
        ASSERT_FALSE(box->performed.empty());
        EXPECT_EQ(box->performed.back(), performed);
    }
    EXPECT_FALSE(tool->command(TypingCommand::moveToEndOfLine, false));
    // Esc through the view cancels without a step.
    const int64_t before = steps();
    EXPECT_TRUE(tool->command(TypingCommand::cancel, false));
    EXPECT_FALSE(tool->editing);
    EXPECT_EQ(steps(), before);
    // The new text is taken out again and only the raster layer remains.
    EXPECT_EQ(held->layers.size(), 1u);
}

TEST_F(TypeToolWindow, PressesPlaceTheCaretInLetterByLetterText) {
    open();
    click(20, 60);
    ASSERT_TRUE(tool->editing);
    TextSpec& s = *tool->editing->text;
    s.tracking = 50;
    type(u"hello world");
    const auto carets = Vector::carets(s);
    ASSERT_TRUE(carets);
    // A point just right of a caret and halfway up its line, so that the nearest caret is clear.
    // With no offset to the side a rounding difference could matter.
    const auto on = [&](int64_t k) {
        const Vector::Caret& c = (*carets)[static_cast<size_t>(k)];
        return std::pair{c.x + 0.1, c.y + c.h / 2};
    };
    struct Case {
        const char* what;
        int64_t at;
        bool shift;
        int64_t clicks;
        TypingRange to;
    };
    // The order counts, since each case starts from the selection the one before it left. The
    // first press sets the anchor at 3, so Shift at 8 selects {3, 5}. The double press selects
    // "world", which starts at 6. Shift at 2 then reaches from 2 to that start, which is {2, 4}.
    const Case cases[] = {
        {"a press", 3, false, 1, {3, 0}},
        {"a Shift press extends from the anchor", 8, true, 1, {3, 5}},
        {"a double press picks the word", 8, false, 2, {6, 5}},
        {"a Shift press after it keeps its start", 2, true, 1, {2, 4}},
    };
    for (const Case& k : cases) {
        const auto [x, y] = on(k.at);
        EXPECT_TRUE(tool->pick(at(x, y, k.shift, k.clicks))) << k.what;
        tool->up(at(x, y));
        EXPECT_EQ(box->range, k.to) << k.what;
        EXPECT_EQ(tool->indexAt({x, y}), k.at) << k.what;
    }
    // A drag from a press selects up to the pointer.
    const auto [x1, y1] = on(1);
    const auto [x4, y4] = on(4);
    tool->down(at(x1, y1));
    tool->move(at(x4, y4), true);
    EXPECT_EQ(box->range, (TypingRange{1, 3}));
    tool->up(at(x4, y4));
    // A press far from the text is outside it: the typing ends.
    tool->down(at(190, 140));
    EXPECT_FALSE(tool->editing);
    EXPECT_EQ(lastTitle(), "Text");
}

TEST_F(TypeToolWindow, ChangePaths) {
    // Style only: no text active.
    open();
    tool->change("Text Size", [](TextSpec& s) { s.size = 33; });
    EXPECT_EQ(tool->style.size, 33);
    EXPECT_EQ(c->pendingStep(), "");
    closeAllPictures();

    // Idle on the active text: a delayed step, the kept type data dropped;
    // the value it already has makes none.
    open({textLayer("Hello", 20, 20, "Hello")});
    auto layer = as<TextLayer>(held->active);
    layer->photoshop = std::make_shared<const Bytes>(Bytes{1, 2, 3});
    // The layer is aligned this way already, so nothing changes: no step is waiting and the
    // Photoshop data stays. That data describes the text as it was, so a real change has to drop
    // it.
    tool->change("Align Text", [](TextSpec& s) { s.align = 0; });
    EXPECT_EQ(c->pendingStep(), "");
    EXPECT_TRUE(layer->photoshop);
    tool->change("Align Text", [](TextSpec& s) { s.align = 2; });
    EXPECT_EQ(c->pendingStep(), "Align Text");
    EXPECT_FALSE(layer->photoshop);
    // The delayed step enters the history only when it is flushed, so several quick edits can wait
    // without a step for each.
    EXPECT_EQ(steps(), 0);
    c->flushCommit();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Align Text");

    // Typing: the edit joins the typing's step. The text now ends at its anchor.
    click(10, 30);
    ASSERT_TRUE(tool->editing);
    EXPECT_FALSE(tool->isNew);
    tool->change("Text Colour", [](TextSpec& s) { s.color = 0xFFFF0000; });
    EXPECT_EQ(c->pendingStep(), "");
    EXPECT_EQ(tool->editing->text->color, 0xFFFF0000u);
    EXPECT_EQ(box->look->colour, 0xFFFF0000u);
    tool->commit();
    // The words are the same as before, but the colour alone makes the commit record a step.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastTitle(), "Edit Type");
}

TEST_F(TypeToolWindow, EditNotesShowOncePerWindow) {
    auto missing = textLayer("Hello", 20, 20, "Hello");
    missing->text->font = "No Such Family Anywhere";
    missing->editNotes = std::vector<std::string>{"Some letters were stretched."};
    open({missing});
    click(25, 30);
    ASSERT_TRUE(tool->editing);
    EXPECT_EQ(message(), PsdText::missingFont("No Such Family Anywhere") + "  Some letters were stretched.");
    tool->cancel();
    // A different message takes the place of the notes. If the second click showed them again, it
    // would overwrite this one and the check below would fail.
    c->toast("Something else", false);
    click(25, 30);
    ASSERT_TRUE(tool->editing);
    EXPECT_EQ(message(), "Something else");
    tool->cancel();
}

TEST_F(TypeToolWindow, PathUnderThePointer) {
    open();
    // A straight work path across the picture at y 100.
    held->setWorkPath(PathData{{0, 20, 100, 20, 100, 20, 100, 0, 180, 100, 180, 100, 180, 100, 0}});
    struct Case {
        double points;
        bool found;
    };
    // The reach is counted in screen points and ends somewhere between 5 and 7, so the offset is
    // divided by the scale.
    for (const Case k : {Case{0, true}, Case{5, true}, Case{7, false}}) {
        SCOPED_TRACE(k.points);
        const auto path = tool->pathUnder(*held, at(70, 100 + k.points / z));
        ASSERT_EQ(path.has_value(), k.found);
        // A path has to be there before it is read. The first part is a flat list of x and y
        // values, so four values make two points.
        if (!path) continue;
        // The flattened figure, from its first node to its last.
        ASSERT_GE(path->first.size(), 4u);
        EXPECT_EQ((std::vector<double>(path->first.begin(), path->first.begin() + 2)), (std::vector<double>{20, 100}));
        EXPECT_EQ((std::vector<double>(path->first.end() - 2, path->first.end())), (std::vector<double>{180, 100}));
        // The second part is the distance along the path to the spot nearest the pointer. The path
        // starts at x 20 and the pointer is at 70, which gives 50.
        EXPECT_NEAR(path->second, 50, 1e-9);
    }
    // The press is 3 screen points off the line and still puts the text on the path, starting at
    // the same 50.
    click(70, 100 + 3 / z);
    ASSERT_TRUE(tool->editing);
    ASSERT_TRUE(tool->editing->text->onPath);
    EXPECT_NEAR(tool->editing->text->pathStart, 50, 1e-9);
    tool->cancel();
}

TEST_F(TypeToolWindow, TheViewStandsWhereTheTextStands) {
    open();
    click(100, 100);
    ASSERT_TRUE(tool->editing);
    type(u"abc");
    TextSpec& s = *tool->editing->text;
    // The anchor in view coordinates, worked out before the canvas is turned below. The three
    // alignments are checked against this one point.
    const ToolPoint v = c->toView({s.x, s.y});
    // The plain view measures ten points a character; the frame adds 6.
    const double w = std::max(36.0, 0.4 * s.size * z);
    struct Case {
        int64_t align;
        double centreX;
    };
    // The frame reaches 2 points past the anchor on the side the text is aligned to. With a width
    // of 36 the centre lies 16 right of the anchor for align 0, on it for 1 and 16 left of it for
    // 2. The top edge stays at the anchor's height.
    for (const Case k : {Case{0, v.x - 2 + w / 2}, Case{1, v.x}, Case{2, v.x + 2 - w / 2}}) {
        s.align = k.align;
        tool->dress();
        EXPECT_NEAR(box->placedWidth, w, 1e-9) << k.align;
        EXPECT_NEAR(box->placedCentre.x, k.centreX, 1e-9) << k.align;
        EXPECT_NEAR(box->placedCentre.y, v.y + box->placedHeight / 2, 1e-9) << k.align;
        EXPECT_EQ(box->placedDegrees, 0);
        EXPECT_TRUE(box->look->lettersShown);
        EXPECT_FALSE(box->look->kern);
    }
    // The text's turn and the view's add up.
    s.align = 0;
    s.angle = 10;
    c->rotateCanvas(90);
    tool->viewChanged();
    EXPECT_NEAR(box->placedDegrees, 100, 1e-9);
    // boxAngle keeps the text's own turn alone, 10, while the placed view also has the canvas's
    // 90.
    EXPECT_EQ(tool->boxAngle, 10);
    // Letter by letter the view only keeps the text; its letters are the layer's.
    s.tracking = 50;
    tool->dress();
    EXPECT_FALSE(box->look->lettersShown);
    ASSERT_TRUE(box->look->kern);
    // Tracking counts in thousandths of the size, here scaled to the screen: 50 at a size of 40
    // and a scale of 1 gives 2 points.
    EXPECT_NEAR(*box->look->kern, 50.0 / 1000 * s.size * z, 1e-9);
    tool->cancel();
}

TEST_F(TypeToolWindow, OverlayOfLetterByLetterTypingAndOfTheHoveredText) {
    open({textLayer("Hello", 20, 20, "Hello")});
    const RectD hello = Vector::textBox(*as<TextLayer>(held->active)->text);
    ToolOverlay idle;
    // With no text open, the overlay shows the box of the text under the pointer, beginning at its
    // top left corner. A pointer away from the text gets no shape at all.
    tool->draw(idle, OverlayView(z, ToolPoint{30, 40}));
    ASSERT_EQ(idle.shapes.size(), 1u);
    EXPECT_EQ(idle.shapes[0].stroke, 0xAB6F9CF2u);
    EXPECT_EQ(idle.shapes[0].points.front(), (ToolPoint{hello.x, hello.y}));
    ToolOverlay away;
    tool->draw(away, OverlayView(z, ToolPoint{190, 140}));
    EXPECT_TRUE(away.shapes.empty());

    click(150, 120);
    ASSERT_TRUE(tool->editing);
    // Set before the words, so that the refresh and the drawing below both see a letter by letter
    // text.
    tool->editing->text->tracking = 50;
    type(u"abc");
    box->range = {0, 2};
    ToolOverlay typing;
    tool->draw(typing, OverlayView(z));
    int fills = 0, carets = 0, outlines = 0;
    // The tests go from the most telling feature to the least: the fill marks a selected letter,
    // the stroke and its width mark the caret, and the polygons left over are outlines. Another
    // order would count a filled polygon as an outline. The range {0, 2} gives two fills.
    for (const OverlayShape& shape : typing.shapes) {
        if (shape.fill == 0x596F9CF2u) ++fills;
        else if (shape.stroke == 0xFF6F9CF2u && shape.width == 1.5) ++carets;
        else if (shape.kind == OverlayShape::Kind::polygon) ++outlines;
    }
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(carets, 1);
    EXPECT_EQ(outlines, 2);
    tool->cancel();
}

TEST(TypeToolGeometry, Words) {
    const std::u16string text = u"hello world";
    struct Case {
        int64_t index, start, length;
    };
    // The space at 5 belongs to the word before it, so it gives {0, 5}. Position 11, behind the
    // last letter, and 99, far past the end, both give the last word, which starts at 6 and is 5
    // long.
    for (const Case k : {Case{3, 0, 5}, Case{5, 0, 5}, Case{6, 6, 5}, Case{0, 0, 5}, Case{11, 6, 5}, Case{99, 6, 5}}) {
        const auto [start, length] = TypeTool::word(text, k.index);
        EXPECT_EQ(start, k.start) << k.index;
        EXPECT_EQ(length, k.length) << k.index;
    }
}

TEST(TypeToolGeometry, Highlights) {
    // Two lines: "ab" then a break, "c".
    const std::vector<Vector::Caret> lines = {{0, 0, 10}, {10, 0, 10}, {20, 0, 10}, {0, 12, 10}, {8, 12, 10}};
    struct Case {
        TypingRange range;
        std::vector<RectD> rects;
    };
    // A rectangle reaches from one caret to the next in the same line. The range {3, 9} runs past
    // the end and is cut there: only position 3 has a caret after it, at x 8, so one rectangle 8
    // wide is left.
    const Case horizontal[] = {
        {{0, 2}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        // The line's last position is as wide as the character before it.
        {{1, 2}, {{10, 0, 10, 10}, {20, 0, 10, 10}}},
        {{3, 9}, {{0, 12, 8, 10}}},
        {{TypingRange::notFound, 3}, {}},
        {{1, 0}, {}},
    };
    for (const Case& k : horizontal)
        EXPECT_EQ(TypeTool::highlights(lines, k.range, false, 20), k.rects) << k.range.location;
    // A one-character line's end is half the size wide.
    const std::vector<Vector::Caret> single = {{0, 0, 10}, {10, 0, 10}, {0, 12, 10}};
    EXPECT_EQ(TypeTool::highlights(single, {1, 1}, false, 20), (std::vector<RectD>{{10, 0, 10, 10}}));
    // Vertical: as wide as the size, nothing for the step between columns.
    const std::vector<Vector::Caret> columns = {{0, 0, 0}, {0, 10, 0}, {0, 20, 0}, {-30, 0, 0}, {-30, 10, 0}};
    // The steps from y 0 to 10 and from 10 to 20 give a rectangle each. Position 2 leads to the
    // next column and gives none, and position 3 gives the one at x -30.
    EXPECT_EQ(TypeTool::highlights(columns, {0, 4}, true, 20),
              (std::vector<RectD>{{0, 0, 20, 10}, {0, 10, 20, 10}, {-30, 0, 20, 10}}));
    // A lone caret has no next one to measure to, so there is nothing to mark even though the
    // range holds a character.
    EXPECT_TRUE(TypeTool::highlights({{0, 0, 10}}, {0, 1}, false, 20).empty());
}

TEST(TypeToolGeometry, NearestCaret) {
    struct Case {
        std::vector<Vector::Caret> carets;
        ToolPoint p;
        bool vertical;
        int64_t index;
    };
    // The second line's caret is put at x 95 on purpose, nearer sideways than the one at 100. A
    // search by x alone or by plain distance could then pick the wrong line.
    const std::vector<Vector::Caret> twoLines = {{0, 0, 10}, {100, 0, 10}, {95, 20, 10}};
    const std::vector<Vector::Caret> columns = {{0, 0, 0}, {0, 20, 0}, {0, 40, 0}, {-30, 0, 0}, {-30, 20, 0}};
    // The y of 14 is 4 below the first line's foot and 6 above the second's head, so the first
    // line wins; at 17 it is 7 against 3. Columns are 20 wide here, so x 12 falls in the one from
    // 0 to 20 and x -18 in the one from -30 to -10. Without carets the answer is 0.
    const Case cases[] = {
        {{{0, 0, 10}, {10, 0, 10}}, {5, 5}, false, 0},   // a tie goes to the lower index
        {{{0, 0, 10}, {10, 0, 10}}, {6, 5}, false, 1},
        {twoLines, {95, 14}, false, 1},                  // the line first, though caret 2 is nearer sideways
        {twoLines, {95, 17}, false, 2},
        {columns, {12, 25}, true, 1},                    // the column first, then the nearest in it
        {columns, {-18, 1}, true, 3},
        {columns, {12, 10}, true, 0},                    // a tie in the column goes to the lower index
        {{}, {5, 5}, false, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TypeTool::nearestCaret(k.carets, k.p, k.vertical, 20), k.index) << k.p.x << "," << k.p.y;
}

TEST(TypeToolGeometry, HitsTheTextItsWarpAndItsTurn) {
    TextSpec s;
    s.text = "Hello";
    s.font = "DejaVu Sans";
    s.size = 40;
    s.x = 100;
    s.y = 100;
    const RectD b = Vector::textBox(s);
    // Close to the far end of the box, so that turning the text about its anchor moves this part
    // well away from the point.
    const ToolPoint inside{b.x + b.w * 0.9, b.y + b.h / 2};
    EXPECT_TRUE(TypeTool::hits(s, inside));
    EXPECT_FALSE(TypeTool::hits(s, {b.x + b.w + 5, b.y + b.h / 2}));
    // Turned by 90 degrees about its anchor the far end of the box lies below it.
    TextSpec turned = s;
    turned.angle = 90;
    EXPECT_FALSE(TypeTool::hits(turned, inside));
    // A turn by 90 degrees takes the offset (dx, dy) from the anchor to (-dy, dx), as y grows
    // downwards. The same spot of the text is therefore hit there.
    const double dx = inside.x - s.x, dy = inside.y - s.y;
    EXPECT_TRUE(TypeTool::hits(turned, {s.x - dy, s.y + dx}));
    // The typing frame is the box grown by 4 and 2 screen points.
    const auto frame = TypeTool::typingFrame(s, 2);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_NEAR(frame[0].x, b.x - 2, 1e-9);
    EXPECT_NEAR(frame[0].y, b.y - 1, 1e-9);
    EXPECT_NEAR(frame[2].x, b.x + b.w + 2, 1e-9);
    EXPECT_NEAR(frame[2].y, b.y + b.h + 1, 1e-9);
}

// A host without a window that keeps what the Warp Text sheet would be given.
class SheetHost : public ToolHost {
public:
    // The history gets a first state straight away, so there is something to go back to.
    SheetHost() : doc(200, 150) { doc.history().reset("New"); }
    Document doc;
    std::vector<std::string> commits;
    std::vector<std::string> toasts;
    // Points to a spec the tool owns. The tests write into it as the sheet's controls would, and
    // it stays null if the sheet was not opened.
    TextSpec* sheetSpec = nullptr;
    WarpTextCalls calls;

    Document& document() override { return doc; }
    uint32_t foreground() const override { return 0xFF000000; }
    uint32_t background() const override { return 0xFFFFFFFF; }
    void commit(const std::string& title) override {
        commits.push_back(title);
        // The step really goes into the document's history as well as the list, so that a later
        // revert goes back to the state after it.
        doc.history().commit(title);
    }
    void redrawCanvas() override {}
    void toast(const std::string& message, bool) override { toasts.push_back(message); }
    void pickColour(ToolPoint, bool) override {}
    void revertHistory() override { doc.history().revert(); }
    void runWarpText(TypeTool&, TextSpec& spec, WarpTextCalls given) override {
        sheetSpec = &spec;
        // Opening the sheet returns at once and keeps the calls. A test then decides when to
        // preview, restore or finish, so no event loop is needed.
        calls = std::move(given);
    }
};

class WarpTextSheet : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<SheetHost>();
        tool = std::make_shared<TypeTool>();
        tool->host = host->handle();
        layer = textLayer("Hello", 20, 20, "Hello");
        host->doc.add(layer);
        // Reset again after the layer is added, so that it is part of the state a revert returns
        // to.
        host->doc.history().reset("New");
        drawn = layer->pixels->snapshot();
    }
    std::shared_ptr<SheetHost> host;
    std::shared_ptr<TypeTool> tool;
    std::shared_ptr<TextLayer> layer;
    std::shared_ptr<Tiles> drawn;
};

TEST_F(WarpTextSheet, RefusedWithoutATextLayer) {
    // The new raster layer takes over as the active one, so there is no text to warp although the
    // document still holds one.
    host->doc.add(std::make_shared<RasterLayer>());
    tool->warpText();
    EXPECT_EQ(host->toasts, (std::vector<std::string>{
                                "Choose a text layer to warp (or click into a text with the Type tool)."}));
    EXPECT_EQ(host->sheetSpec, nullptr);
}

TEST_F(WarpTextSheet, OkWithoutAChangeMakesNoStep) {
    tool->warpText();
    ASSERT_NE(host->sheetSpec, nullptr);
    host->sheetSpec->warp = 2;
    host->calls.preview();
    // The preview has to change the pixels first; otherwise getting the old ones back at the end
    // would prove nothing.
    EXPECT_FALSE(sameLook(*layer->pixels, *drawn));
    host->sheetSpec->warp = 0;
    // What counts at OK is whether the values differ from those at the start. Warp went from 0 to
    // 2 and back to 0, so there is no commit and the old pixels return.
    host->calls.done(true);
    EXPECT_TRUE(host->commits.empty());
    EXPECT_EQ(layer->text->warp, 0);
    EXPECT_TRUE(layer->pixels->sameAs(*drawn));
}

TEST_F(WarpTextSheet, PreviewOffRestoresAndOkStillRecords) {
    tool->warpText();
    ASSERT_NE(host->sheetSpec, nullptr);
    host->sheetSpec->warp = 1;
    host->sheetSpec->warpBend = 50;
    host->calls.preview();
    // A copy is needed, since the layer's pixels change again with restore and with the second
    // preview.
    const auto warpedPixels = layer->pixels->snapshot();
    EXPECT_FALSE(sameLook(*warpedPixels, *drawn));
    // Preview off: the layer looks as before, the sheet keeps its values.
    host->calls.restore();
    EXPECT_EQ(layer->text->warp, 0);
    EXPECT_TRUE(layer->pixels->sameAs(*drawn));
    // The sheet's spec is apart from the layer's text. That is why switching the preview off can
    // set the layer back to 0 while the sheet still holds 1.
    EXPECT_EQ(host->sheetSpec->warp, 1);
    host->calls.preview();
    // The warp is drawn anew here, so the pixels are compared by value; they need not be the same
    // tiles.
    EXPECT_TRUE(sameLook(*layer->pixels, *warpedPixels));
    host->calls.done(true);
    EXPECT_EQ(host->commits, (std::vector<std::string>{"Warp Text"}));
    EXPECT_EQ(layer->text->warp, 1);
}

TEST_F(WarpTextSheet, CancelGivesBackTheLayer) {
    tool->warpText();
    ASSERT_NE(host->sheetSpec, nullptr);
    // Several previews in a row check that each leaves the starting state alone. Cancel must go
    // back to the layer from before the first one, not to the preview before the last.
    for (const int64_t style : {3, 7, 9}) {
        host->sheetSpec->warp = style;
        host->sheetSpec->warpBend = 40;
        host->calls.preview();
    }
    host->calls.done(false);
    EXPECT_TRUE(host->commits.empty());
    EXPECT_EQ(layer->text->warp, 0);
    EXPECT_EQ(layer->text->warpBend, 0);
    EXPECT_TRUE(layer->pixels->sameAs(*drawn));
}

TEST_F(WarpTextSheet, TypingIsCommittedFirst) {
    tool->isNew = false;
    tool->begin(layer);
    ASSERT_TRUE(tool->editing);
    // The new words are only in the box, with no refresh after them. The commit therefore has to
    // fetch them from there itself.
    tool->typingBox = std::make_unique<PlainBox>(u"Hi there");
    tool->warpText();
    EXPECT_FALSE(tool->editing);
    EXPECT_EQ(host->commits, (std::vector<std::string>{"Edit Type"}));
    EXPECT_EQ(layer->text->text, "Hi there");
    ASSERT_NE(host->sheetSpec, nullptr);
    // The sheet gets its spec after the typing is committed. Had the spec been taken earlier, it
    // would still say "Hello", and an OK could undo the typed words.
    EXPECT_EQ(host->sheetSpec->text, "Hi there");
}

} // namespace
