// The third audit's minors 63 to 74 and 77: what saving as a Photoshop file
// says it leaves out, a grey mask in a Photoshop file, Photoshop files too
// large to open, Photoshop type with a damaged placement, Image > Duplicate,
// linked layers after duplicating, and a recovery copy still being written at
// quit.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Puts " | " between entries but not before the first, so "a" and "b" give "a | b" and an empty
// list gives an empty string. The checks search this one string for phrases, so it doesn't matter
// which warning holds which words.
std::string minors161Joined(const std::vector<std::string>& warnings) {
    std::string joined;
    for (const std::string& w : warnings) joined += (joined.empty() ? "" : " | ") + w;
    return joined;
}

// Takes a fresh id from the document but does not add the layer to it. The caller still has to put
// the result into doc.layers, as minors161Paths and minors161Links do.
std::shared_ptr<RasterLayer> minors161Layer(Document& doc, const std::string& name) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    return layer;
}

// Returns the first layer in walk order with exactly this name, or null. With duplicate names the
// later ones are never reached, so the checks give their layers distinct names.
LayerPtr minors161Find(const Document& doc, const std::string& name) {
    for (const Document::WalkEntry& entry : doc.walk(true))
        if (entry.layer && entry.layer->name == name) return entry.layer;
    return nullptr;
}

// Saved as a Photoshop file into the report folder: the error's words, or
// else every warning joined; ok when it was written.
std::pair<bool, std::string> minors161Save(const Document& doc, const std::string& name) {
    std::vector<std::string> warnings;
    try {
        Psd::save(doc, out / name, warnings);
    } catch (...) {
        // The text in this half is an error, not a warning. Callers test the bool first, otherwise
        // an error that happens to contain the wanted words could pass a check.
        return {false, friendly(std::current_exception())};
    }
    return {true, minors161Joined(warnings)};
}

// 60 x 40: white "Background" under "Masked" (a mid-grey mask with no tiles),
// the saved path "Outline" and one vertical guide.
std::shared_ptr<Document> minors161Paths() {
    auto doc = std::make_shared<Document>(60, 40, 72.0);
    doc->name = "Paths.psd";
    auto background = minors161Layer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 60, 40), 0xFFFFFFFF);
    auto masked = minors161Layer(*doc, "Masked");
    // With no tiles, every point of the mask reads as the background value, whose low byte is
    // 0x80, or 128. That makes the background itself the mid grey which the mask checks in
    // minors161Files read back.
    masked->mask = std::make_shared<Tiles>(0xFF808080u);
    masked->pixels->fill(RectI(5, 5, 20, 20), 0xFF2050D0);
    doc->layers = {background, masked};
    doc->active = masked;
    doc->paths.push_back(NamedPath{"Outline", {{1, 10, 10, 10, 10, 10, 10, 0, 30, 10, 30, 10, 30, 10, 0, 30, 30, 30,
                                                 30, 30, 30, 0}}});
    doc->guides.push_back(Guide{true, 20});
    return doc;
}

// 30 x 20: a framed layer, a Desaturate adjustment, 53 alpha channels and two frames.
std::shared_ptr<Document> minors161Frames() {
    auto doc = std::make_shared<Document>(30, 20, 72.0);
    doc->name = "Frames.psd";
    auto framed = minors161Layer(*doc, "Framed");
    framed->pixels->fill(RectI(0, 0, 30, 20), 0xFF30A060);
    // The frame is 20 x 10 at (2, 2), so it lies wholly inside the 30 x 20 canvas and cuts off
    // part of the layer's fill.
    framed->frame = std::make_shared<FrameSpec>();
    framed->frame->x = 2;
    framed->frame->y = 2;
    framed->frame->w = 20;
    framed->frame->h = 10;
    // This adjustment is here for the warning it causes: the save is expected to say that it is
    // not written to Photoshop files yet.
    auto grey = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("desaturate"));
    grey->id = doc->newId();
    grey->name = "Grey";
    doc->layers = {framed, grey};
    doc->active = framed;
    // 53 is one more than the 52 channels the check expects to be kept, so exactly one has to be
    // reported as left out.
    for (int64_t i = 1; i <= 53; ++i) {
        const int64_t j = i - 1;
        // Each channel selects a single pixel, and the remainders keep it on the 30 x 20 canvas:
        // the last one, with j = 52, is at (22, 12). The pair of remainders repeats only after 60
        // steps, so no two of the 53 channels are alike.
        doc->channels.push_back(
            AlphaChannel::of(Select::rect(30, 20, RectI(j % 30, j % 20, 1, 1)), "Alpha " + std::to_string(i)));
    }
    // Starting the animation gives one frame and duplicating adds the second. The object must be
    // assigned first, because duplicate is called on it.
    doc->animation = Animation::start(*doc);
    doc->animation->duplicate();
    return doc;
}

// 40 x 30 white with two frames, a setting of its own and a JPEG's date taken.
std::shared_ptr<Document> minors161Anim() {
    auto doc = std::make_shared<Document>(40, 30, 72.0);
    doc->name = "Anim.png";
    auto background = minors161Layer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 40, 30), 0xFFFFFFFF);
    doc->layers = {background};
    doc->active = background;
    doc->animation = Animation::start(*doc);
    doc->animation->duplicate();
    // An arbitrary key that minors161Duplicate looks up in the copy. Key and value must stay the
    // same in both places.
    doc->meta["test.key"] = "kept";
    auto source = std::make_shared<PictureSource>();
    source->kind = std::string(FileTypes::jpeg);
    // The date is attached to the source's metadata and not to the pixels, so the duplicate can
    // only show it if it carries the source over. minors161Duplicate compares with this exact
    // text.
    source->metadata = ImageMetadata::withText(nullptr, "Exif.Photo.DateTimeOriginal", "2026:11:26 10:00:00");
    doc->source = source;
    // Reset comes last, so the history begins from the finished document and the building steps
    // above are not part of it.
    doc->history().reset("Open");
    return doc;
}

// A one-channel 16-bit grey Photoshop file of raw rows, each going black to white.
std::vector<uint8_t> minors161Grey16(int64_t w, int64_t h) {
    // The 40 bytes are the 26-byte header, three empty sections of which only the 4-byte zero
    // lengths are present, and a 2-byte zero meaning uncompressed rows. Pixel data is then
    // appended straight after them.
    std::vector<uint8_t> bytes(40, 0);
    // Writes the lowest "size" bytes of v with the highest first, as Photoshop files are
    // big-endian: 16 in two bytes becomes 0, 16. The target bytes must already exist, because
    // nothing is appended here.
    const auto at = [&bytes](size_t offset, uint32_t v, int size) {
        for (int i = 0; i < size; ++i) bytes[offset + size_t(i)] = uint8_t(v >> (8 * (size - 1 - i)));
    };
    bytes[0] = '8';
    bytes[1] = 'B';
    bytes[2] = 'P';
    bytes[3] = 'S';
    at(4, 1, 2);
    at(12, 1, 2);
    // Height comes before width in this header. Offsets 14 and 18 are also the ones minors161Files
    // overwrites to claim a larger size.
    at(14, uint32_t(h), 4);
    at(18, uint32_t(w), 4);
    at(22, 16, 2);
    // Colour mode 1 is greyscale, which agrees with the single channel and 16-bit depth set above.
    at(24, 1, 2);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Scales x so that the last column reaches exactly 65535: for a width of 3 the values
            // are 0, 32767 and 65535. The divisor is held at 1 or more, so a one-pixel row gives 0
            // instead of dividing by zero.
            const uint32_t v = uint32_t(x * 65535 / std::max<int64_t>(w - 1, 1));
            bytes.push_back(uint8_t(v >> 8));
            bytes.push_back(uint8_t(v));
        }
    return bytes;
}

// Overwrites four existing bytes, highest first: 30000 becomes 00 00 75 30. The offset is not
// checked, so offset + 4 must not go past the end of the vector.
void minors161Put(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(v >> (8 * (3 - i)));
}

// Turns a refusal into the words a user would read. The loaded picture is dropped, and a file that
// opens gives "opened", which holds none of the phrases searched for and so fails those checks.
std::string minors161Refusal(const std::vector<uint8_t>& bytes) {
    Psd::Said said;
    try {
        (void)Psd::load(bytes, said);
    } catch (...) {
        return friendly(std::current_exception());
    }
    return "opened";
}

// Lets the refusal checks match "too large" whatever its capitals, for instance at the start of a
// sentence.
std::string minors161Lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }

void minors161Files() {
    const auto paths = minors161Paths();
    const auto [pathsSaved, pathsSaid] = minors161Save(*paths, "audit3-minors.psd");
    check(pathsSaved && pathsSaid.find("saved paths") != std::string::npos &&
              pathsSaid.find("guides") != std::string::npos,
          "minor 64: saving as Photoshop says the saved paths and guides are not kept (they were left out without a "
          "word) (" +
              pathsSaid + ")");

    const auto frames = minors161Frames();
    const auto [framesSaved, framesSaid] = minors161Save(*frames, "audit3-frames.psd");
    // The init-capture refers to framesSaid under a plain name, since a structured binding could
    // not be captured directly before C++20. It is a reference, so the lambda must not outlive
    // framesSaid.
    const auto has = [&said = framesSaid](const char* words) { return said.find(words) != std::string::npos; };
    // 53 channels less the 52 kept gives the "1 was left out" looked for here. The last term works
    // the other way round: the word "counterpart" must not appear anywhere in the warnings.
    check(framesSaved && has("Frames and artboards") && has("52 alpha channels: 1 was left out") &&
              has("Timeline's frames") && has("is not written to Photoshop files yet and was left out") &&
              !has("counterpart"),
          "minor 64: frames, alpha channels past 52, the Timeline's frames and an adjustment not written yet are "
          "said too, in " +
              VintorFile::appName + "'s words (" + framesSaid + ")");

    // Filled from the file written at the start of this function. If the file cannot be read or
    // has no "Masked" layer this stays null, and both mask checks below fail without touching it.
    std::shared_ptr<Tiles> mask;
    try {
        if (const auto read = Psd::load(out / "audit3-minors.psd"))
            if (const LayerPtr masked = minors161Find(*read, "Masked")) mask = masked->mask;
    } catch (...) {
        note("audit3-minors.psd did not open again: " + friendly(std::current_exception()));
    }
    const uint32_t background = mask ? mask->background() : 0;
    // The test for a mask has to come first: a missing one leaves background at 0, which would
    // otherwise count as a valid default colour.
    check(mask && ((background & 0xFF) == 0 || (background & 0xFF) == 255),
          "minor 72: a mask whose background is a mid grey is written with Photoshop's default colour, 0 or 255 (" +
              (mask ? hex8(background) : std::string("no mask")) + ")");
    // (40, 30) is on the 60 x 40 canvas but outside the layer's own pixels, which end at 24 both
    // ways. It therefore tests that the grey was written for the whole canvas and not just under
    // the layer's content.
    const int64_t inside = mask ? int64_t(mask->get(40, 30) & 0xFF) : -1;
    // Values from 126 to 130 pass, which leaves room for rounding around 128. A missing mask gives
    // -1.
    check(mask && std::abs(inside - 128) < 3,
          "minor 72: the grey mask is still grey inside the canvas once saved and opened again (" + value(inside) +
              ")");

    // The file really holds one pixel, 42 bytes in all. Only its header is changed to claim 40,000
    // x 30,000, or 1,200,000,000 pixels against 2^30 = 1,073,741,824, so the refusal can be tested
    // without a huge buffer.
    std::vector<uint8_t> huge = minors161Grey16(1, 1);
    minors161Put(huge, 14, 30000);
    minors161Put(huge, 18, 40000);
    const std::string refused = minors161Refusal(huge);
    check(minors161Lower(refused).find("too large") != std::string::npos,
          "minor 67: a Photoshop file of 40,000 x 30,000 pixels (over 2^30) is refused at once as too large (" +
              refused + ")");
    std::vector<uint8_t> cut = huge;
    // Offset 26 is the length of the first section after the header, now said to be far longer
    // than the file. A reader that went on to this section before judging the size would report
    // damage and not "too large".
    minors161Put(cut, 26, 0x7FFFFFFF);
    const std::string first = minors161Refusal(cut);
    check(minors161Lower(first).find("too large") != std::string::npos,
          "minor 67: the size is refused before the rest of the file is read (with its settings cut short it still "
          "says too large: " +
              first + ")");

    std::vector<std::string> notes;
    // One of the six placement numbers is not a number and another is infinite. Position and size
    // must all come out finite, so each is tested separately below.
    const std::shared_ptr<TextSpec> spec = PsdText::read(
        {std::nan(""), 0, 0, 1, std::numeric_limits<double>::infinity(), 10}, "Hi", nullptr, "Broken", notes);
    check(spec && std::isfinite(spec->x) && std::isfinite(spec->y) && std::isfinite(spec->size),
          "minor 68: Photoshop text with a damaged placement is read at a finite place (it made the picture "
          "unsaveable) (" +
              (spec ? value(spec->x) + ", " + value(spec->y) : std::string("not read")) + ")");
}

// Minor 73: Image > Duplicate of the window's picture; the copy is closed again.
void minors161Duplicate(CheckDriver& driver, const CheckWindow& window) {
    PictureDocumentController& documents = PictureDocumentController::shared();
    PictureDocument* const shown = QtCheckDriver::document(window);
    // The count taken before the command is how the new document is recognised, so it must be read
    // before the command runs.
    const size_t before = documents.documents().size();
    QtCheckDriver::run(window, Cmd::duplicateImage);
    wait(2, [&] { return documents.documents().size() > before; });
    // The last document is taken as the copy only if the list has grown. Without that test a
    // failed duplicate would hand back an older picture, which would then be examined and closed.
    PictureDocument* copy =
        documents.documents().size() > before ? documents.documents().back() : nullptr;
    if (copy == shown) copy = nullptr;
    const std::shared_ptr<Document> made = copy ? copy->doc : nullptr;
    const bool other = made && shown && made != shown->doc;
    const int64_t frames = made && made->animation ? int64_t(made->animation->frames.size()) : 0;
    std::string metaText = "none";
    // Stays "none" when there is no copy or no such key, so the check's message tells a missing
    // setting from a changed one.
    if (made)
        if (const auto meta = made->meta.find("test.key"); meta != made->meta.end()) metaText = meta->second;
    check(other && frames == 2 && metaText == "kept",
          "minor 73: Image > Duplicate keeps the Timeline's frames and the picture's own settings (frames " +
              value(frames) + ", meta " + metaText + ")");

    const PictureSourcePtr source = made ? made->source : nullptr;
    std::optional<std::string> taken;
    if (source)
        if (const ImageMetadata::Record* record = ImageMetadata::of(source->metadata))
            taken = ImageMetadata::value(*record, "Exif.Photo.DateTimeOriginal");
    // True when copy and original have equal metadata. The check accepts this in place of reading
    // the date, but metadata that is missing still fails.
    const bool same = source && source->metadata && shown && shown->doc->source &&
                      source->metadata == shown->doc->source->metadata;
    check(source && source->metadata && (taken == "2026:11:26 10:00:00" || same) && !source->loss(),
          "minor 73: Image > Duplicate keeps the photo's details (date taken), for a JPEG exported from the copy, "
          "and nothing to lose by saving (taken " +
              taken.value_or("none") + ")");

    if (copy) {
        // The copy's window goes first, then the original is shown, raised and activated, because
        // the checks that follow send their commands and drags to it.
        driver.close(QtCheckDriver::windowOf(copy));
        if (shown) shown->showWindows();
        if (PictureWindow* shownWindow = QtCheckDriver::widgets(window).window) {
            bringToFront(shownWindow);
            shownWindow->activateWindow();
        }
    }
}

// Minor 74: Duplicate Layer, and an Alt-drag with the Move tool.
void minors161Links(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    auto one = minors161Layer(doc, "One");
    auto two = minors161Layer(doc, "Two");
    // Two layers with the same number form a linked pair. Duplicating one and deleting the other
    // then tests both rules at once: the copy starts unlinked, and a link with a single member is
    // dropped.
    one->link = 7;
    two->link = 7;
    doc.layers.push_back(one);
    doc.layers.push_back(two);
    doc.active = one;
    // With nothing picked, the command has only the active layer "One" to work on.
    doc.picked.clear();
    QtCheckDriver::run(window, Cmd::duplicateLayer);
    const LayerPtr copy = doc.active;
    // Removes "Two" straight from the list, and the commit after it records the change. The link
    // of "One" is read only after that commit, when a link left with one layer is expected to be
    // gone.
    std::erase_if(doc.layers, [](const LayerPtr& layer) { return layer && layer->name == "Two"; });
    c.commit("Delete Layer");
    const LayerPtr left = minors161Find(doc, "One");
    // The message shows -1 for a missing layer, because 0 is the value that means "not linked" and
    // would look like success.
    check(copy && copy != one && copy->link == 0 && left && left->link == 0,
          "minor 74: a duplicated layer is not linked to its original, and a link left with one layer goes (copy "
          "link " +
              value(copy && copy != one ? copy->link : int64_t(-1)) + ", left link " +
              value(left ? left->link : int64_t(-1)) + ")");

    auto three = minors161Layer(doc, "Three");
    // Covers x and y from 5 to 14, so the drag below, which starts at (10, 10), begins on this
    // layer's own pixels.
    three->pixels->fill(RectI(5, 5, 10, 10), 0xFFE5484D);
    auto four = minors161Layer(doc, "Four");
    four->pixels->fill(RectI(25, 15, 10, 10), 0xFF2050D0);
    three->link = 9;
    four->link = 9;
    doc.layers.push_back(three);
    doc.layers.push_back(four);
    doc.active = three;
    doc.picked.clear();
    doc.invalidateAll();
    c.commit("Linked");
    c.selectTool(c.moveTool.get());
    const bool keptAutoSelect = c.moveTool->autoSelect;
    // Auto-Select is switched off so that the drag acts on the active layer, not on whatever lies
    // under the pointer. The old setting is put back straight after the drag.
    c.moveTool->autoSelect = false;
    drag(window, QPointF(10, 10), QPointF(10, 20), 1, 24, KeyCombo::optionFlag);
    c.moveTool->autoSelect = keptAutoSelect;
    const LayerPtr moved = doc.active;
    // The copy is found as the active layer after the drag, and its name shows that it is not the
    // original. Both originals must still have link 9, so leaving the copy out must not break up
    // the pair.
    check(moved && moved->name == "Three copy" && moved->link == 0 && three->link == 9 && four->link == 9,
          "minor 74: a copy Alt-dragged with the Move tool is not linked to its original, which keeps its link (" +
              (moved ? moved->name : std::string("none")) + ": link " + value(moved ? moved->link : int64_t(-1)) +
              "; originals " + value(three->link) + ", " + value(four->link) + ")");
}

// Minor 77: a copy being written when the picture is let go and the program quits.
void minors161Recovery(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    // Changes some pixels if the layer is there and is a raster layer, so that the state handed to
    // the recovery write is a new one.
    if (const LayerPtr background = minors161Find(doc, "Background"))
        if (auto* raster = as<RasterLayer>(background.get())) raster->pixels->fill(RectI(0, 0, 10, 10), 0xFFE5484D);
    doc.invalidateAll();
    c.commit("Paint");
    // Sends recovery files to the report folder. This has to come before the write, as the folder
    // is asked for again below when looking for leftovers.
    Recovery::useFolder(out / "Recovery");
    PictureDocument* picture = QtCheckDriver::document(window);
    bool writing = false;
    std::vector<std::string> left;
    if (picture) {
        const Recovery::CopyPtr copy = Recovery::copy(*picture);
        if (const auto state = doc.history().current()) Recovery::write(*picture, copy, state, nullptr);
        // Read at once after the write begins, because the case only counts if the picture is
        // forgotten while writing is still going on. If it had already ended, the check fails.
        writing = Recovery::writing;
        // Forgetting comes before waiting: the write then finishes for a picture that is no longer
        // wanted, and its files must still be gone afterwards.
        Recovery::forget(picture);
        Recovery::waitForWriting();
        const fs::path folder = Recovery::folder();
        // Looks for the finished picture, its description and the half-written file, as any of
        // them left behind would be a leftover.
        for (const std::string& name : {copy->id + ".vinpic", copy->id + ".json", copy->id + ".vinpic.saving"}) {
            // The overload with an error code does not throw, so a path that cannot be examined
            // counts as not there.
            std::error_code ignored;
            if (fs::exists(folder / name, ignored)) left.push_back(name);
        }
    }
    wait(10, [] { return !Recovery::writing; });
    std::string leftText;
    for (const std::string& name : left) leftText += (leftText.empty() ? "" : ", ") + name;
    check(writing && left.empty(),
          "minor 77: quitting lets a recovery copy being written finish, and the copy of a picture closed meanwhile "
          "is not left to be offered back at the next start (writing " +
              value(writing) + "; left " + (left.empty() ? std::string("nothing") : leftText) + ")");
}

} // namespace

void audit161(CheckDriver& driver) {
    section("Third audit: minors 63-74 and 77, Photoshop files and documents (" + VintorFile::appName + " 1.60)");
    // Works on documents and bytes alone, so it runs before a window is opened and still reports
    // if opening one fails.
    minors161Files();

    const CheckWindow window = driver.show(minors161Anim());
    PictureWindowModel* c = driver.model(window);
    // Without a model the remaining checks cannot run. A failed check is recorded so that their
    // absence shows in the report.
    if (!c) {
        check(false, "a picture for the third audit's minors 73-77 opens");
        return;
    }
    minors161Duplicate(driver, window);
    // The model is asked for again because the step before opened and closed another window. If it
    // is gone, the last two groups are skipped.
    if ((c = driver.model(window))) {
        minors161Links(window, *c);
        minors161Recovery(window, *c);
    }
    note("minors 63 and 70 (a group's Fill and Lab or CMYK Blend If in Photoshop files) need such files; not checked "
         "here (as on " +
         VintorFile::appName + ")");
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
