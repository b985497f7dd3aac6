// The third audit's minors 131, 135, 139, 140, 144, 147 and 149: develop on
// see-through pixels, the menu name an action step takes, Tween with Last
// Frame and the Tween dialog's choices, Save for Web's own loop count and its
// safe write, Replace Color starting from the foreground colour, the SVG
// reader's default size, colour forms and groups that multiply each other,
// and PDF and SVG among the kinds a picture is read from.

#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace audit163Parts {

namespace fs = std::filesystem;

// Develops a 40 x 30 picture, its left half one colour and its right half
// opaque grey; an empty picture when the render throws.
std::shared_ptr<Bitmap32> developed(uint32_t left, double exposure) {
    // The bitmap is 32-bit ARGB. Columns 0 to 19 take the given value and columns 20 to 39 an
    // opaque mid grey, so one render answers for a see-through pixel and a solid one together.
    auto bitmap = std::make_shared<Bitmap32>(40, 30);
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) (*bitmap)(x, y) = x < 20 ? left : 0xFF808080u;
    // A throw or a null result both fall through to the fresh bitmap at the end, so callers can
    // read pixels without a null test. The checks then fail on the values they read, and the run
    // goes on.
    try {
        const DevelopSource source{std::shared_ptr<const Bitmap32>(bitmap)};
        DevelopSettings settings;
        // Exposure is the one setting changed here; the others keep what a new DevelopSettings
        // holds. An exposure of 0.0 therefore stands for the defaults.
        settings.exposure = exposure;
        if (auto developedPixels =
                Develop::render(source.region(RectI(0, 0, 40, 30)), settings, Develop::context(source)))
            return developedPixels;
    } catch (...) {
    }
    return std::make_shared<Bitmap32>(40, 30);
}

// Renders twice. The first pass raises the exposure over pixels that are zero in all four
// channels, which would show any colour written into them. The second uses the default settings
// over pixels with zero alpha but a stored colour, which must come back bit for bit.
void seeThroughDeveloped() {
    const std::shared_ptr<Bitmap32> barePixels = developed(0x00000000u, 1.0);
    const Bitmap32& bare = *barePixels;
    // Alpha is the top byte, so a value of at least 0xFF000000 means fully opaque whatever grey
    // the exposure turned 0x808080 into. That half shows that the render ran at all, since a zero
    // left pixel alone could also come from a blank picture.
    check(bare(5, 5) == 0x00000000u && bare(30, 15) >= 0xFF000000u,
          "minor 131: Camera Raw writes no colour into wholly see-through pixels (" + hex8(bare(5, 5)) + ", " +
              hex8(bare(30, 15)) + ")");
    const std::shared_ptr<Bitmap32> colouredPixels = developed(0x00E5484Du, 0.0);
    const Bitmap32& coloured = *colouredPixels;
    // Both halves are compared exactly, with no rounding allowed, because default settings must
    // leave the hidden colour and the opaque grey as they were.
    check(coloured(5, 5) == 0x00E5484Du && coloured(30, 15) == 0xFF808080u,
          "minor 131: a see-through pixel that has a colour keeps it, so Camera Raw at its defaults changes nothing (" +
              hex8(coloured(5, 5)) + ", " + hex8(coloured(30, 15)) + ")");
}

// A title as an action step names it: every "…" gone, trimmed.
std::string cleaned(std::string title) {
    // The ellipsis is one character but several bytes in UTF-8, so the erase below takes
    // dots.size() bytes to remove all of it.
    const std::string dots = "\u2026";
    // The search starts from the front again after each erase. It ends because every erase
    // shortens the title.
    for (size_t at = title.find(dots); at != std::string::npos; at = title.find(dots)) title.erase(at, dots.size());
    const size_t first = title.find_first_not_of(" \t\n");
    // A title of nothing but blanks ends here; going on would hand npos to substr, which throws.
    if (first == std::string::npos) return {};
    const size_t last = title.find_last_not_of(" \t\n");
    // For "  Tween " first is 2 and last is 6, so five characters are kept.
    return title.substr(first, last - first + 1);
}

// Every item under a menu, each before its submenu's, depth first.
void menuItems(QMenu* menu, std::vector<QAction*>& into) {
    // An action without a submenu has a null menu, which is what ends the recursion.
    if (!menu) return;
    for (QAction* item : menu->actions()) {
        into.push_back(item);
        menuItems(item->menu(), into);
    }
}

// Collects every menu item inside the callback and carries out only a bool. The QAction pointers
// belong to menus that may be gone once withMenuBar returns, so they must not be kept beyond it.
void menuNameOfAStep(CheckDriver& driver) {
    bool found = false;
    // Read while the menu bar is there: a picture brought up for it goes again.
    withMenuBar(driver, [&found](QMenuBar* bar) {
        std::vector<QAction*> items;
        // A null bar gives an empty list, so found stays false and the check fails without a
        // crash.
        for (QAction* top : bar ? bar->actions() : QList<QAction*>()) {
            items.push_back(top);
            menuItems(top->menu(), items);
        }
        // Menu titles go through the same cleaning as the step's title below, so
        // "Brightness/Contrast…" and "Brightness/Contrast" count as the same name. The match is on
        // the whole name, and "Contrast" alone would not do.
        found = std::ranges::any_of(items, [](const QAction* item) {
            return cleaned(menusPlain(item->text())) == "Brightness/Contrast";
        });
    });
    const std::string step = cleaned("Brightness/Contrast\u2026");
    check(step == "Brightness/Contrast" && found,
          "minor 135: an action step's name is the menu item's own (Brightness/Contrast, not Contrast) (" + step +
              "; in the menus " + value(found) + ")");
}

// Works on a document built by hand, with no window. Two duplicates follow the start, then the
// tween adds two frames, so the five expected frames are three that were there and two new ones.
void tweenFromTheFirstFrame() {
    Document doc(20, 20, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = "L";
    doc.layers = {layer};
    doc.active = layer;
    const std::shared_ptr<Animation> animation = Animation::start(doc);
    // These starting values already fail the check, so an animation that could not be started
    // needs no branch of its own.
    int64_t added = 0;
    bool firstKept = false;
    size_t frames = 0;
    int64_t current = -1;
    if (animation) {
        doc.animation = animation;
        animation->duplicate();
        animation->duplicate();
        // Held as a pointer so that the later comparison is by identity: the very same frame must
        // still be in front, not merely one that looks like it.
        const AnimFramePtr first = animation->frames.empty() ? nullptr : animation->frames.front();
        // Set by hand so the tween begins at the first frame, wherever the two duplicates left the
        // current one.
        animation->current = 0;
        added = animation->tween(Animation::TweenWith::last, 2, true, true);
        frames = animation->frames.size();
        firstKept = first && !animation->frames.empty() && animation->frames.front() == first;
        current = animation->current;
    }
    check(added == 2 && frames == 5 && firstKept && current == 0,
          "minor 139: Tween with Last Frame from the first frame adds the new frames after the last, not before frame "
          "1 (" +
              value(int64_t(frames)) + " frames, first kept " + value(firstKept) + ")");
}

// The attributes are joined straight onto the xmlns value, so a non-empty string has to begin with
// a space, as in " width=...".
std::string svgOf(const std::string& inside, const std::string& attributes) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attributes + ">" + inside + "</svg>";
}

void svgSizeAndColours() {
    std::optional<std::pair<double, double>> measured;
    try {
        // The rectangle is 10 x 10 on purpose: the expected 300 x 150, the default CSS gives a
        // replaced element, cannot be mistaken for the size of the contents.
        measured = SvgReader::size(svgOf("<rect width=\"10\" height=\"10\"/>", ""));
    } catch (...) {
    }
    std::shared_ptr<Bitmap32> drawn;
    try {
        // hsl(120, 100%, 25%) has a chroma of 0.5 and nothing added to it, so green is half of
        // 255, rounded to 0x80, and the result is 0xFF008000. The CSS name rebeccapurple is
        // 0xFF663399. An unread colour would fall to another value in its own square.
        drawn = SvgReader::render(svgOf("<rect width=\"10\" height=\"10\" fill=\"hsl(120, 100%, 25%)\"/>"
                                        "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"rebeccapurple\"/>",
                                        " width=\"20\" height=\"10\""),
                                  20, 10);
    } catch (...) {
        drawn = nullptr;
    }
    const std::string size =
        measured ? value(measured->first) + " x " + value(measured->second) : std::string("no size");
    // The samples at x = 5 and x = 15 lie in the middle of each 10-pixel square, where smoothed
    // edges cannot change the colour.
    const std::string pixels = drawn ? hex8((*drawn)(5, 5)) + ", " + hex8((*drawn)(15, 5)) : std::string("not drawn");
    check(measured && measured->first == 300 && measured->second == 150 && drawn && (*drawn)(5, 5) == 0xFF008000u &&
              (*drawn)(15, 5) == 0xFF663399u,
          "minor 147: an SVG with no size is 300 x 150; hsl() and rebeccapurple are drawn in their colours, not black (" +
              size + "; " + pixels + ")");
}

// Builds 24 groups that each use the one before twice. The number of rectangles doubles at every
// level, so drawing g24 in full would mean 2 to the 24th, or 16,777,216, copies of g0 from a text
// of only a few kilobytes.
void svgGroupsThatMultiply() {
    std::string defs = "<defs><rect id=\"g0\" width=\"1\" height=\"1\" fill=\"red\"/>";
    for (int i = 1; i <= 24; ++i) {
        const std::string before = "#g" + std::to_string(i - 1);
        // Group i refers only to group i - 1, so there is no cycle to detect: g3 uses g2 twice and
        // so stands for eight copies of g0. A reader has to limit the total work, not just look
        // for loops.
        defs += "<g id=\"g" + std::to_string(i) + "\"><use xlink:href=\"" + before + "\"/><use xlink:href=\"" +
                before + "\"/></g>";
    }
    defs += "</defs>";
    // The blue square is written before the groups and lies at x = 10 to 20, while the groups only
    // ever cover the 1 x 1 corner. The pixel at (15, 5) is therefore blue however much of the
    // groups was drawn.
    const std::string text =
        svgOf("<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>" + defs + "<use xlink:href=\"#g24\"/>",
              " xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"10\"");
    // A steady clock is used because a change of the system time during the drawing must not alter
    // the measured span.
    const auto started = std::chrono::steady_clock::now();
    std::shared_ptr<Bitmap32> drawn;
    std::string said;
    try {
        drawn = SvgReader::render(text, 20, 10);
    } catch (...) {
        // The error's text is kept for the report. The picture stays null in that case, so a
        // reader that refuses the file with an exception fails the check too.
        said = friendly(std::current_exception());
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (said.empty()) said = drawn ? hex8((*drawn)(15, 5)) : std::string("nothing");
    check(drawn && (*drawn)(15, 5) == 0xFF0000FFu && took < 15.0,
          "minor 147: groups that use each other without end are drawn in good time, not frozen on (" +
              fixedDecimals(took, 1) + " s; " + said + ")");
}

void fileKinds() {
    // The kinds a picture is opened from: the reader's, then the drawings the
    // document opens through their own dialogs.
    const std::vector<std::string> readable = OpenPanel::types();
    // The lambda refers to the list above it, which has to outlive it. Types are compared as whole
    // strings.
    const auto reads = [&readable](std::string_view type) { return std::ranges::find(readable, type) != readable.end(); };
    check(reads(FileTypes::pdf) && reads(FileTypes::svg), "minor 149: PDF and SVG are in Picture's list of file kinds");
}

// A reading of the filter panel's first value as a 32-bit colour; none
// without one or outside the range.
std::optional<uint32_t> asColour(const std::vector<double>& values) {
    // Converting a NaN, an infinity or an out-of-range double to uint32_t is undefined, so those
    // are turned away before the cast.
    if (values.empty() || !std::isfinite(values.front())) return std::nullopt;
    // A double holds every 32-bit integer exactly: 0xFFE5484D arrives as 4293216333.0 and converts
    // back unchanged. A fraction is dropped, not rounded.
    const double whole = std::trunc(values.front());
    if (whole < 0 || whole > 4294967295.0) return std::nullopt;
    return uint32_t(whole);
}

// Opens Replace Color with the foreground colour, reads the colour it starts
// from and cancels it.
std::optional<uint32_t> replaceColorStart(const CheckWindow& window, PictureWindowModel& c, uint32_t colour) {
    // The colour is set before the command runs, because the dialog takes its starting value as it
    // opens.
    c.setForeColour(colour);
    QtCheckDriver::run(window, Cmd::replaceColor);
    wait(2, [&window] { return QtCheckDriver::activeSheet(window) != nullptr; });
    std::optional<uint32_t> reading;
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) {
        // The values are read before the cancel, while the sheet and its panel are still up.
        if (const ParamPanel* panel = QtCheckDriver::activeFilterPanel(window)) reading = asColour(panel->values);
        sheet->cancel();
        // The caller opens the dialog a second time. Without this wait the next call could find
        // the old sheet still active and read the first colour again.
        wait(2, [&window] { return QtCheckDriver::activeSheet(window) == nullptr; });
    }
    return reading;
}

// Opens the dialog twice with different colours, since a dialog that took the foreground colour
// only once would pass on the first reading alone. The user's own foreground colour is put back
// afterwards.
void replaceColorFromForeground(const CheckWindow& window, PictureWindowModel& c) {
    const uint32_t kept = c.foreColour;
    const std::optional<uint32_t> first = replaceColorStart(window, c, 0xFFE5484Du);
    const std::optional<uint32_t> second = replaceColorStart(window, c, 0xFF2050D0u);
    // Both dialogs were cancelled, yet the check expects the second colour among the remembered
    // values. The starting colour thus has to be stored when the dialog opens, not only on OK.
    const auto entry = c.filterValues.find(Tonal::replaceColor()->id);
    const std::optional<uint32_t> remembered =
        entry == c.filterValues.end() ? std::nullopt : asColour(entry->second);
    c.setForeColour(kept);
    const auto shown = [](const std::optional<uint32_t>& v) { return v ? hex8(*v) : std::string("no dialog"); };
    // An optional without a value is unequal to any colour, so a dialog that never opened fails
    // here.
    check(first == 0xFFE5484Du && second == 0xFF2050D0u && remembered == 0xFF2050D0u,
          "minor 144: Replace Color starts from the foreground colour each time (only the first time before) (" +
              shown(first) + ", then " + shown(second) + ")");
}

// The items of a pop-up, in order.
std::vector<std::string> itemsOf(const QComboBox* box) {
    std::vector<std::string> titles;
    // A null box ends the loop at once and gives an empty list.
    for (int i = 0; box && i < box->count(); ++i) titles.push_back(box->itemText(i).toStdString());
    return titles;
}

// The dialog's button of that title pressed; false when it has none.
bool press163(QDialog* dialog, const QString& title) {
    if (!dialog) return false;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == title) {
            // Returns straight after the click. Its handlers run inside the call and may close the
            // dialog, after which the remaining plain pointers in the list should not be touched.
            button->click();
            return true;
        }
    return false;
}

// Gives the window's document an animation of a first frame and its duplicate, then reads the
// choices the Tween dialog offers. The animation stays on the document, and saveForWebLoops
// depends on it.
void tweenChoices(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    doc.animation = Animation::start(doc);
    if (doc.animation) {
        doc.animation->duplicate();
        // The offered choices depend on the current frame, so it is moved to the first one before
        // the step is committed.
        doc.animation->current = 0;
    }
    c.commit("Create Frame Animation");
    std::vector<std::string> titles;
    // A copy of the earlier handler, put back after the dialog. The handler set below refers to
    // the local titles, so leaving it in place would give later dialogs a dangling reference.
    const auto kept = UIAnswers::prepared<TweenDialog::Prepare>();
    UIAnswers::prepared<TweenDialog::Prepare>() = [&titles](TweenDialog::Form& form) {
        // The choices' pop-up: the one offering frames.
        for (QComboBox* box : form.dialog ? form.dialog->findChildren<QComboBox*>() : QList<QComboBox*>()) {
            const std::vector<std::string> items = itemsOf(box);
            // The leading space matters: "Next Frame" matches, while an item that reads just
            // "Frame" does not.
            if (std::ranges::any_of(items, [](const std::string& t) { return t.ends_with(" Frame"); })) {
                titles = items;
                break;
            }
        }
        if (form.dialog) shot(form.dialog, "64a tween");
        // Cancel is pressed as a person would press it. The form's own cancel is the fallback when
        // no button carries exactly that text.
        if (!press163(form.dialog, "Cancel")) form.cancel();
        if (!form.answered) form.answered = false;
    };
    QtCheckDriver::tweenDialog(window);
    UIAnswers::prepared<TweenDialog::Prepare>() = kept;
    // Vector equality checks count and order too, so an extra "First Frame" fails, and so does an
    // empty list from a dialog that never came up.
    check(titles == std::vector<std::string>{"Next Frame", "Last Frame"},
          "minor 139: from the first frame, Tween offers Next Frame and Last Frame, not First Frame (" +
              [&titles] {
                  std::string joined;
                  for (const std::string& t : titles) joined += (joined.empty() ? "" : ", ") + t;
                  return joined;
              }() +
              ")");
}

// Runs the dialog twice, choosing Forever both times: first refused, then accepted. The picture's
// loop count must go 5, 5, 0. It needs the animation left by tweenChoices; without one the count
// reads as -1 and the check fails.
void saveForWebLoops(const CheckWindow& window, PictureWindowModel& c, CheckDriver& driver) {
    Document& doc = c.doc();
    const fs::path file = out / "audit3-loops.gif";
    std::error_code ignored;
    // A file left by an earlier run would make the cancelled pass look as if it had written one.
    // The error code keeps an absent file from throwing.
    fs::remove(file, ignored);
    if (doc.animation) doc.animation->loops = 5;
    // Fixes where the file goes. It is cleared again below so that later saves do not land on the
    // same path.
    SaveForWeb::saveTo = file;
    std::vector<std::string> choices;
    const auto kept = UIAnswers::prepared<SaveForWebDialog::Answer>();
    // Chooses Forever as a person would, then Save… (true) or Cancel (false).
    const auto forever = [&choices](bool save) {
        // The inner function runs after the outer one has returned, so save is captured by value.
        // The choices are captured by reference and live in saveForWebLoops, which must take the
        // handler out before it ends.
        return [&choices, save](SaveForWebForm& form) {
            // Read on the first pass only, before the choice changes, so the list is the one the
            // dialog opened with.
            if (choices.empty()) choices = itemsOf(form.looping);
            if (form.looping) {
                const int at = form.looping->findText(QStringLiteral("Forever"));
                if (at >= 0) {
                    form.looping->setCurrentIndex(at);
                    // QComboBox sends activated only for a user's choice, not for setCurrentIndex,
                    // so the signal is sent by hand to reach the dialog's handler.
                    Q_EMIT form.looping->activated(at);
                }
            }
            if (form.dialog && !save) shot(form.dialog, "64b save for web");
            return save;
        };
    };
    UIAnswers::prepared<SaveForWebDialog::Answer>() = forever(false);
    QtCheckDriver::saveForWebAsked(window);
    const int64_t afterCancel = doc.animation ? doc.animation->loops : -1;
    const bool fileAfterCancel = fs::exists(file, ignored);
    UIAnswers::prepared<SaveForWebDialog::Answer>() = forever(true);
    QtCheckDriver::saveForWebAsked(window);
    // The save may still be running when the call above returns. Both conditions are needed: the
    // driver might not be busy yet when first asked, and the file alone does not show that the
    // work after it is done.
    wait(30, [&] { return !driver.busy(window) && fs::exists(file, ignored); });
    UIAnswers::prepared<SaveForWebDialog::Answer>() = kept;
    SaveForWeb::saveTo = std::nullopt;
    const int64_t afterSave = doc.animation ? doc.animation->loops : -1;
    const bool saved = fs::exists(file, ignored);
    // The name with ".saving" added is the file written beside the real one. It must be gone when
    // the save ends.
    const bool halfWritten = fs::exists(file.string() + ".saving", ignored);
    std::string joined;
    for (const std::string& t : choices) joined += (joined.empty() ? "" : ", ") + t;
    check(std::ranges::find(choices, "5 Times") != choices.end() && afterCancel == 5 && !fileAfterCancel &&
              afterSave == 0 && saved && !halfWritten,
          "minor 140: Save for Web shows a loop count of its own (5 Times), changes the picture's looping only once "
          "the file is saved (Cancel left it), and writes the file beside first (choices " +
              joined + "; after Cancel " + value(afterCancel) + ", after saving " + value(afterSave) + "; saved " +
              value(saved) + ", left half-written " + value(halfWritten) + ")");
}

// The history is reset last, once the layers are in place, so the picture starts with the single
// step "Open" as a newly opened file would.
std::shared_ptr<Document> coloursPicture() {
    auto doc = std::make_shared<Document>(20, 20, 72.0);
    doc->name = "Colours.png";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), 0xFFFFFFFFu);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("Open");
    return doc;
}

} // namespace audit163Parts

// The first six checks run without the shared window. The rest share one picture in a fixed order:
// the animation made by tweenChoices is the one whose loop count saveForWebLoops changes.
void audit163(CheckDriver& driver) {
    using namespace audit163Parts;
    section("Third audit: minors 131, 135, 139, 140, 144, 147, 149 (" + VintorFile::appName + " 1.62)");
    seeThroughDeveloped();
    menuNameOfAStep(driver);
    tweenFromTheFirstFrame();
    svgSizeAndColours();
    svgGroupsThatMultiply();
    fileKinds();

    const CheckWindow window = driver.show(coloursPicture());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "a picture for the third audit's minors 139-144 opens");
        return;
    }
    replaceColorFromForeground(window, *c);
    // The model is asked for again before each part, because the dialogs run in between may have
    // taken the window away. A null model skips the part, where the old pointer might dangle.
    if ((c = driver.model(window))) tweenChoices(window, *c);
    if ((c = driver.model(window))) saveForWebLoops(window, *c, driver);
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
