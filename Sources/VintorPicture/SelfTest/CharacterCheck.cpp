// Character and Paragraph: kerning, baseline shift, capitals, paragraph
// spacing, indents and justification measured on the text engine; the
// settings kept in the native file; and the Type tool drawing out a text box
// and opening the Character and Paragraph panel from its options bar.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/SelfTest/TypeChecks.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace vintor::SelfTest {

namespace TypeChecks {

// Groups the first count carets by height and keeps the largest x of each group. Carets at (20,
// 10), (90, 10), (20, 50) and (60, 50) give {90, 60}; a count beyond the list is cut to what is
// there.
std::vector<double> lineEnds(const std::vector<CaretAt>& carets, size_t count) {
    std::map<int64_t, double> ends;
    for (size_t i = 0; i < std::min(count, carets.size()); ++i) {
        // Heights are compared as whole thousandths, so a tiny difference from the layout's
        // arithmetic does not split one line in two. The map sorts by this key, which puts the
        // lines in order from the top down.
        const int64_t key = toInt(std::round(carets[i].y * 1000));
        const auto [at, made] = ends.try_emplace(key, -1e9);
        at->second = std::max(at->second, carets[i].x);
    }
    std::vector<double> out;
    for (const auto& [key, x] : ends) out.push_back(x);
    return out;
}

// Compares the ends of the same lines under three alignments with the box's right edge. With right
// = 420, left {200, 150}, justify {420, 150} and justify all {420, 420} pass: the first line is
// spread by both, the last by Justify All alone.
bool justifiedEnds(const std::vector<double>& left, const std::vector<double>& justify,
                   const std::vector<double>& justifyAll, double right) {
    const size_t n = left.size();
    // A different number of lines means the text wrapped differently, and the ends could not be
    // compared pair by pair. With fewer than two lines there is none before the last to judge.
    if (n < 2 || justify.size() != n || justifyAll.size() != n) return false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (justify[i] < left[i] - 0.5 || std::abs(justifyAll[i] - justify[i]) >= 1) return false;
        // A line may also keep its left-aligned end, as a single long word with no gap to widen
        // does. An end that is neither within 1.5 of the edge nor within 0.5 of the left-aligned
        // one fails.
        if (std::abs(justify[i] - right) > 1.5 && std::abs(justify[i] - left[i]) >= 0.5) return false;
    }
    // The loop would accept lines that were not spread at all, so the first one has to gain more
    // than 30 pixels here. The last has to stay put under Justify and gain more than 20 under
    // Justify All.
    return justify[0] > left[0] + 30 && std::abs(justify[n - 1] - left[n - 1]) < 1 &&
           justifyAll[n - 1] > justify[n - 1] + 20;
}

} // namespace TypeChecks

namespace {

// characterEnds looks at 84 carets, the number of characters in this text, so the two have to
// change together.
const std::string characterWrapped =
    "Wrap me here: incomprehensibilities characteristically interdisciplinary, to the end";

// The defaults go in first and set runs last, so a caller can override each of them. The anchor x
// = 20 is part of the positions that characterParagraph and characterJustify expect.
TextSpec characterSpec(const std::string& text, const std::function<void(TextSpec&)>& set = {}) {
    TextSpec spec;
    spec.text = text;
    spec.font = "Times New Roman";
    spec.size = 60;
    spec.x = 20;
    spec.y = 20;
    spec.color = 0xFF000000u;
    if (set) set(spec);
    return spec;
}

// Width and height here are those of the text engine's box, while characterInk below measures
// drawn pixels, which show a raised baseline or smaller capitals.
double characterWidth(const TextSpec& spec) { return Vector::textBox(spec).w; }
double characterHeight(const TextSpec& spec) { return Vector::textBox(spec).h; }

// Draws the text on a layer that belongs to no document and returns the extent of its pixels, so
// two settings can be compared without a picture or a window.
RectI characterInk(const TextSpec& spec) {
    TextLayer layer;
    *layer.text = spec;
    Vector::render(layer);
    return layer.pixels->bounds();
}

std::vector<double> characterEnds(int64_t align) {
    const TextSpec spec = characterSpec(characterWrapped, [align](TextSpec& s) {
        s.boxWidth = 400;
        s.size = 30;
        s.align = align;
        // An indent of a millionth of a pixel moves no line end by an amount that the half-pixel
        // tolerances in justifiedEnds could notice.
        s.indentLeft = align == 0 ? 0.000001 : 0;
    });
    const std::optional<std::vector<Vector::Caret>> carets = Vector::carets(spec);
    // Without carets the list stays empty, which justifiedEnds turns down for having fewer than
    // two lines.
    if (!carets) return {};
    std::vector<TypeChecks::CaretAt> at;
    for (const Vector::Caret& caret : *carets) at.push_back({caret.x, caret.y});
    return TypeChecks::lineEnds(at, 84);
}

std::string characterWhole(const std::vector<double>& values) {
    std::string out;
    for (const double v : values) out.append(out.empty() ? "" : "/").append(decimal(toInt(v)));
    return out;
}

// The values all differ from each other, so two settings swapped on the way through the file would
// show. characterFile compares with the same numbers, and a change has to be made in both.
TextSpec characterFileText() {
    return characterSpec("Small caps", [](TextSpec& s) {
        s.caps = 2;
        s.baselineShift = 5;
        s.indentFirst = 12;
        s.spaceAfter = 8;
        s.kerning = 1;
        s.align = 3;
        s.boxWidth = 300;
    });
}

std::shared_ptr<Document> characterPicture() {
    return SharedChecks::textPicture(500, 300, "Character", 0xFFFFFFFFu, "Words", characterFileText());
}

// What a panel shows, depth first: labels, fields, buttons' titles (a pop-up's
// chosen item, each segment).
void characterWalk(const QWidget& view, std::vector<std::string>& texts) {
    if (const auto* label = qobject_cast<const QLabel*>(&view)) texts.push_back(label->text().toStdString());
    else if (const auto* field = qobject_cast<const QLineEdit*>(&view)) texts.push_back(field->text().toStdString());
    else if (const auto* popup = qobject_cast<const QComboBox*>(&view))
        texts.push_back(popup->currentText().toStdString());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&view))
        texts.push_back(button->text().replace("&&", "&").toStdString());
    // children() can also hold layouts and other objects that are not widgets, which the cast
    // leaves out. A widget's own text comes before those of its children.
    for (const QObject* child : view.children())
        if (const auto* widget = qobject_cast<const QWidget*>(child)) characterWalk(*widget, texts);
}

// Lays out the same letters three ways. The default kerning uses the font's pairs; a value of 1
// turns them off and has to come out more than 3 pixels wider. Tracking of 1 has the letters laid
// out singly and has to stay within 2 pixels of the default.
void characterKerning() {
    const double metrics = characterWidth(characterSpec("AVAVAV"));
    const double none = characterWidth(characterSpec("AVAVAV", [](TextSpec& s) { s.kerning = 1; }));
    const double spaced = characterWidth(characterSpec("AVAVAV", [](TextSpec& s) { s.tracking = 1; }));
    check(metrics + 3 < none && std::abs(spaced - metrics) < 2,
          "Kerning: Metrics keeps the font's pairs (AV tucked in), also when laid out a letter at a time; 0 sets "
          "them apart (metrics " +
              fixedDecimals(metrics, 1) + ", a letter at a time " + fixedDecimals(spaced, 1) + ", none " +
              fixedDecimals(none, 1) + ")");
}

// y grows downwards, so raising the text by 25 makes its top smaller: a top at 40 has to come out
// near 15. The height is compared too, since the letters should move and not change.
void characterShift() {
    const RectI b0 = characterInk(characterSpec("Type"));
    const RectI b1 = characterInk(characterSpec("Type", [](TextSpec& s) { s.baselineShift = 25; }));
    check(std::abs(b0.y - 25 - b1.y) < 3 && std::abs(b0.h - b1.h) < 3,
          "Baseline shift raises the text by that many pixels (top " + decimal(b0.y) + " -> " + decimal(b1.y) + ")");
}

// Size 42 is 70% of the usual 60, so "ACME" at that size gives the width that small capitals
// should have. y + h is the lower edge of the ink and stands in for the baseline, as none of these
// letters reaches below it.
void characterCaps() {
    const RectI c0 = characterInk(characterSpec("acme"));
    const RectI c2 = characterInk(characterSpec("acme", [](TextSpec& s) { s.caps = 2; }));
    const RectI c1 = characterInk(characterSpec("acme", [](TextSpec& s) { s.caps = 1; }));
    const RectI c70 = characterInk(characterSpec("ACME", [](TextSpec& s) { s.size = 42; }));
    check(c2.h + 3 < c1.h && c2.h >= c0.h && std::abs(c2.w - c70.w) < 3 &&
              std::abs((c2.y + c2.h) - (c0.y + c0.h)) < 3,
          "All Caps draws capitals, Small Caps smaller capitals on the same baseline (heights: as typed " +
              decimal(c0.h) + ", small caps " + decimal(c2.h) + ", all caps " + decimal(c1.h) + "; small caps " +
              decimal(c2.w) + " wide, capitals at 70% " + decimal(c70.w) + ")");
}

void characterParagraph() {
    // The text holds two paragraphs, and the height is expected to grow by 30 and not by 60: the
    // space counts between them but not above the first.
    const double h0 = characterHeight(characterSpec("one\ntwo"));
    const double h1 = characterHeight(characterSpec("one\ntwo", [](TextSpec& s) { s.spaceBefore = 30; }));
    const std::optional<std::vector<Vector::Caret>> c = Vector::carets(characterSpec("one\ntwo", [](TextSpec& s) {
        s.indentFirst = 40;
        s.indentLeft = 10;
    }));
    // Carets go one to a character, the line break included, so index 4 is the "t" of "two". Both
    // paragraphs should start at 20 + 10 + 40 = 70, from anchor, left indent and first-line
    // indent. With too few carets the starts stay 0 and the check fails.
    const bool found = c && c->size() > 4;
    const double first = found ? (*c)[0].x : 0.0, second = found ? (*c)[4].x : 0.0;
    check(std::abs(h1 - h0 - 30) < 1 && found && std::abs(first - 70) < 1 && std::abs(second - 70) < 1,
          "Paragraph: space before adds room between paragraphs; first-line and left indents move the start "
          "(height " +
              fixedDecimals(h0, 1) + " -> " + fixedDecimals(h1, 1) + "; starts " + fixedDecimals(first, 1) + ", " +
              fixedDecimals(second, 1) + " (anchor 20))");
}

void characterJustify() {
    const std::vector<double> e0 = characterEnds(0), e3 = characterEnds(3), e4 = characterEnds(4);
    // The right edge is the anchor 20 plus the box width 400 that characterEnds sets.
    check(TypeChecks::justifiedEnds(e0, e3, e4, 420),
          "Justify spreads each line but the last to the box's width; Justify All the last one too (line ends: "
          "left " +
              characterWhole(e0) + ", justify " + characterWhole(e3) + ", justify all " + characterWhole(e4) + ")");
}

// Exceptions from saving and loading are swallowed on purpose of the single check at the end: read
// then stays null, the check fails and the report shows -1 for both values.
void characterFile(const Document& doc) {
    const std::filesystem::path file = out / "character.vinpic";
    try {
        VintorFile::save(doc, file);
    } catch (const std::exception&) {
    }
    std::shared_ptr<TextSpec> read;
    try {
        if (const std::shared_ptr<Document> loaded = VintorFile::load(file))
            for (const Document::WalkEntry& entry : loaded->walk(true))
                if (const auto* text = as<TextLayer>(entry.layer.get())) {
                    // Taking the text's own shared pointer keeps the settings alive once the
                    // loaded document is released at the end of the if.
                    read = text->text;
                    break;
                }
    } catch (const std::exception&) {
    }
    check(read && read->caps == 2 && read->baselineShift == 5 && read->indentFirst == 12 && read->spaceAfter == 8 &&
              read->kerning == 1 && read->align == 3,
          "the Character and Paragraph settings are kept in a " + VintorFile::appName + " file (caps " +
              decimal(read ? read->caps : -1) + ", shift " + value(read ? read->baselineShift : -1.0) + ")");
}

void characterTool(CheckDriver& driver, const std::shared_ptr<Document>& picture) {
    // The picture's "Words" layer is a text too, so finding a text layer active proves nothing by
    // itself. The id taken before the window opens tells the newly drawn box from it.
    const int64_t wordsId = picture->active ? picture->active->id : -1;
    const CheckWindow window = driver.show(picture);
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->typeTool) {
        check(false, "a picture for the Type tool opens");
        return;
    }
    TypeTool& tool = *c->typeTool;
    c->selectTool(&tool);
    // The drag runs from x = 40 to x = 240, so the new box should be 200 wide and start at 40,
    // each within one pixel.
    drag(window, QPointF(40, 235), QPointF(240, 290), 1, 8);
    wait(5, [c, wordsId] {
        const auto* layer = as<TextLayer>(c->doc().active.get());
        return layer && layer->id != wordsId;
    });
    const auto* made = as<TextLayer>(c->doc().active.get());
    const bool isMade = made && made->id != wordsId;
    const double boxWidth = made ? made->text->boxWidth : 0.0, x = made ? made->text->x : 0.0;
    const bool boxRight = isMade && std::abs(boxWidth - 200) <= 1 && std::abs(x - 40) <= 1;

    if (auto* button = qobject_cast<QAbstractButton*>(tool.characterButton.data())) button->click();
    // The panel is waited for twice, first to exist and then to be on screen. Its texts are read
    // and the shot is taken before the popover is closed, while the widgets are still there.
    wait(5, [&tool] { return !tool.characterPanel.isNull(); });
    waitUntilShown(5, qobject_cast<QWidget*>(tool.characterPanel.data()));
    std::vector<std::string> texts;
    if (auto* panel = qobject_cast<QWidget*>(tool.characterPanel.data())) {
        characterWalk(*panel, texts);
        shotView(panel, "11a character paragraph");
    }
    if (auto* popover = qobject_cast<QWidget*>(tool.characterPopover.data())) popover->close();
    tool.cancel();
    c->selectTool(c->moveTool.get());

    // One check covers both halves: the result starts from the box's and turns false as soon as
    // one of the titles is not among the panel's texts.
    bool labels = boxRight;
    for (const char* label : {"Kerning", "Baseline shift", "Small Caps", "Faux Bold", "Indent left", "First line",
                              "Space before", "Space after"})
        labels = labels && std::ranges::find(texts, std::string(label)) != texts.end();
    std::string shown;
    int64_t kept = 0;
    // The report names at most the first twelve texts that are not empty; the search for titles
    // above looks through the full list.
    for (const std::string& text : texts) {
        if (text.empty() || kept == 12) continue;
        shown += (kept++ ? ", " : "") + text;
    }
    check(labels, "dragging with the Type tool makes a text box; \"Character & Paragraph\" in the options bar opens "
                  "both panels (box " +
                      value(boxWidth) + " at " + value(x) + "; panel: " + shown + ")");
    driver.close(window);
}

} // namespace

// The measuring checks need no window. characterFile has to come before characterTool, which shows
// the same picture and edits it.
void character122With(CheckDriver& driver) {
    section("Character and Paragraph (" + VintorFile::appName + " 1.21)");
    characterKerning();
    characterShift();
    characterCaps();
    characterParagraph();
    characterJustify();
    const std::shared_ptr<Document> picture = characterPicture();
    characterFile(*picture);
    characterTool(driver, picture);
}

void character122(CheckDriver& driver) {
    character122With(driver);
}

} // namespace vintor::SelfTest
