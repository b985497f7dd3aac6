// The third audit's majors 46, 47, 51, 52, 60, 61 and 62: Dehaze with a
// nudged Contrast, small gaussian blurs, HDR Toning of a cut-out, what
// Photomerge's Browse offers, GIF transparency, the resolution cap of large PDF
// pages, and the names Define Custom Shape offers and asks about.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Pdf/PdfPages.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ToolIds.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Writes a number in plain decimal notation for the check messages. to_chars ignores the locale,
// so the decimal mark is a point everywhere: 0.6189 with 2 decimals gives "0.62". Infinities and
// NaN go to value() instead. It is meant for small numbers, since sign, digits, point and decimals
// must fit in 64 characters.
std::string major159Fixed(double v, int decimals) {
    if (!std::isfinite(v)) return value(v);
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    // to_chars puts no terminating zero after the digits, so the string is cut at the end pointer
    // it returns.
    return std::string(text, result.ptr);
}

// llround takes halves away from zero, so 12.5 is reported as 13 and -0.5 as -1.
std::string major159Round(double v) { return value(int64_t(std::llround(v))); }

double major159Mean(const Bitmap32& b) {
    double sum = 0;
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w; ++x) sum += Px::lum(b(x, y));
    // The divisor is at least 1, so a bitmap without pixels gives 0 rather than a division by
    // zero.
    return sum / double(std::max<int64_t>(b.w * b.h, 1));
}

// One frame through the GIF writer and back: its distinct colours and its
// corner pixel; (-1, 0) when either way fails.
std::pair<int64_t, uint32_t> major159GifColours(const Bitmap32& picture) {
    try {
        // The caller lends the picture by reference, so the frame gets a clone of its own to hold.
        const std::vector<uint8_t> data =
            Gif::encode({Gif::Frame(picture.clone(), 0)}, 0, 256, true, true, 0xFFFFFFFF);
        const Gif::Decoded decoded = Gif::decode(data);
        // A decode without frames or pixels counts as a failure too. The count of -1 cannot pass
        // either GIF check, as one wants exactly 256 and the other at least 30.
        if (decoded.frames.empty() || !decoded.frames.front().pixels) return {-1, 0};
        const Bitmap32& frame = *decoded.frames.front().pixels;
        // Whole 32-bit values are collected, alpha included, so a see-through pixel counts as a
        // colour of its own beside opaque black.
        std::set<uint32_t> seen;
        for (int64_t y = 0; y < frame.h; ++y)
            for (int64_t x = 0; x < frame.w; ++x) seen.insert(frame(x, y));
        return {int64_t(seen.size()), frame.w > 0 && frame.h > 0 ? frame(0, 0) : 0};
    } catch (const std::exception&) {
        // An exception turns into the failing count, so the check is still reported and the rest
        // of the audit goes on.
        return {-1, 0};
    }
}

// Develops one ramp twice, with Dehaze at -60 both times and Contrast at its default or at 1, and
// compares mean luminance. Source and context are shared by the two renders, so the nudge is the
// one thing that differs.
void major159Dehaze() {
    auto ramp = std::make_shared<Bitmap32>(120, 80);
    // The byte at bit 16 runs from 0 to 238 across and the one at bit 8 from 0 to 237 down. Both
    // stay below 256, so the additions never carry into a neighbouring channel. A larger ramp
    // would need smaller steps.
    for (int64_t y = 0; y < 80; ++y)
        for (int64_t x = 0; x < 120; ++x)
            (*ramp)(x, y) = 0xFF000000u + (uint32_t(2 * x) << 16) + (uint32_t(3 * y) << 8) + 0x3Cu;
    const DevelopSource source(ramp);
    const DevelopContext context = Develop::context(source);
    // Gives the mean luminance of the developed ramp, or -1 when the render returns nothing or
    // throws. A real mean is not negative, so -1 cannot be mistaken for one.
    const auto developed = [&](bool nudged) -> double {
        DevelopSettings settings;
        settings.dehaze = -60;
        if (nudged) settings.contrast = 1;
        try {
            if (auto out = Develop::render(source.region(RectI(0, 0, 120, 80)), settings, context))
                return major159Mean(*out);
        } catch (const std::exception&) {
        }
        return -1;
    };
    const double plain = major159Mean(*ramp);
    const double veiled = developed(false), nudged = developed(true);
    // The tests for 0 or more matter: two failed renders would both be -1, which differ by 0 and
    // lie far from the plain mean, and would otherwise pass. The distance of more than 8 from the
    // plain picture keeps a Dehaze that does nothing from passing.
    check(veiled >= 0 && nudged >= 0 && std::abs(veiled - nudged) < 4 && std::abs(veiled - plain) > 8,
          "major 46: Dehaze below 0 keeps its veil when Contrast is nudged to +1 (the picture jumped back) (plain " +
              major159Round(plain) + ", veiled " + major159Round(veiled) + ", nudged " + major159Round(nudged) + ")");
}

// Blurs a single bright point to see how far it spreads, then an even plane to see that nothing is
// gained or lost.
void major159Blurs() {
    // The plane is 21 x 21, so index 220 is row 10, column 10, the exact centre, and 221 is its
    // right-hand neighbour. Changing the size means changing these indexes as well.
    const auto impulse = [] {
        std::vector<float> plane(441, 0.0f);
        plane[220] = 1.0f;
        return plane;
    };
    std::vector<float> half = impulse(), six = impulse(), one = impulse();
    Raster::gaussianBlur(half.data(), 21, 21, 0.5);
    Raster::gaussianBlur(six.data(), 21, 21, 0.6);
    Raster::gaussianBlur(one.data(), 21, 21, 1.0);
    // At 0.5 some of the point must have reached the neighbour and left the centre. For 0.6 and
    // 1.0 the centres are compared, because a wider blur leaves less there.
    check(half[221] > 0.01f && half[220] < 0.9f && std::abs(six[220] - one[220]) > 0.02f,
          "major 47: a blur of radius 0.5 blurs (it did nothing), and 0.6 and 1.0 differ (they gave the same) "
          "(centre at 0.5: " +
              major159Fixed(half[220], 2) + ", at 0.6: " + major159Fixed(six[220], 2) + ", at 1.0: " +
              major159Fixed(one[220], 2) + ")");

    // An even plane stays even only if the weights add up to 1 at the borders too. Taking what
    // lies outside the plane as 0 would pull the edge values below 0.5.
    std::vector<float> flat(441, 0.5f);
    Raster::gaussianBlur(flat.data(), 21, 21, 0.8);
    // This sums the point blurred at 0.6 above, not the flat plane. It held 1 in total, ten pixels
    // from the nearest edge, so 1 must still be there after spreading.
    double total = 0;
    for (float v : six) total += v;
    const auto [low, high] = std::minmax_element(flat.begin(), flat.end());
    const bool level = std::all_of(flat.begin(), flat.end(), [](float v) { return std::abs(v - 0.5f) <= 0.0001f; });
    check(level && std::abs(total - 1) <= 0.001,
          "major 47 (a desktop check): a small blur leaves a flat area flat, edges too, and keeps what it spreads "
          "(flat from " +
              major159Fixed(*low, 4) + " to " + major159Fixed(*high, 4) + ", spread total " +
              major159Fixed(total, 4) + ")");
}

// Tones an even grey picture and a copy with most of it cleared, then compares one pixel that is
// opaque in both. Cleared pixels that counted towards the tone would shift the cut-out's result.
void major159HdrCutOut() {
    Bitmap32 whole(100, 100);
    whole.fill(0xFF808080u);
    const std::shared_ptr<Bitmap32> cutOut = whole.clone();
    // Keeps the top left 20 x 20 pixels, 400 of 10,000, and sets the others to 0, alpha included.
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 100; ++x)
            if (x >= 20 || y >= 20) (*cutOut)(x, y) = 0;
    const FilterKindPtr& kind = Tonal::hdrToning();
    // Returns the luminance at (10, 10), inside the square the cut-out keeps. The caller chooses
    // the value that stands for no result, whether from a missing filter, an empty or too small
    // output, or an exception.
    const auto toned = [&kind](const Bitmap32& source, int missing) -> int {
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
        try {
            if (kind)
                if (auto out = kind->run(source, Filters::defaults(*kind), context); out && out->w > 10 && out->h > 10)
                    return Px::lum((*out)(10, 10));
        } catch (const std::exception&) {
        }
        return missing;
    };
    // The two failure values differ on purpose: if both runs fail, -1 and -999 are 998 apart and
    // the check fails, while equal values would have passed it.
    const int bright = toned(whole, -1), cut = toned(*cutOut, -999);
    check(std::abs(bright - cut) < 16,
          "major 51: HDR Toning of a cut-out (one twenty-fifth of the canvas showing) comes out as bright as the "
          "same picture whole (whole " +
              value(bright) + ", cut-out " + value(cut) + ")");
}

// Puts one file name of each kind through three conditions and compares the survivors with the
// expected list.
void major159Browse() {
    // The program's own kind is the one it saves now.
    const std::string own = VintorFile::fileExtension;
    const std::vector<std::string> kinds = {"pdf", "svg", own, "psd", "png", "jpg"};
    std::vector<std::string> offered;
    for (const std::string& kind : kinds) {
        // Nothing is written at this path here; the conditions are given a name to judge, not a
        // file made for them.
        const fs::path file = out / ("photomerge-kind." + kind);
        std::string extension = file.extension().string();
        // extension() includes the dot, so ".pdf" becomes "pdf" before it is looked up among the
        // vector kinds.
        if (!extension.empty()) extension.erase(0, 1);
        extension = asciiLower(extension);
        if (!Batch::vector().contains(extension) && Batch::canOpen(file) && PhotomergeFilter::shouldEnable(file))
            offered.push_back(kind);
    }
    std::string shown;
    for (const std::string& kind : offered) shown += (shown.empty() ? "" : ", ") + kind;
    // The vectors are compared in order. The offered kinds keep the order of the list above, so
    // reordering that list means reordering this one.
    check(offered == std::vector<std::string>{own, "psd", "png", "jpg"},
          "major 52: Photomerge's Browse offers pictures (" + VintorFile::appName +
              " and Photoshop files too), not PDF or SVG (offered: " + shown + ")");
}

void major159Gif() {
    // Column x holds the grey x in all three channels, 0 to 255, so there are exactly 256 opaque
    // colours. That fills a GIF colour table, and a slot set aside for transparency would cost one
    // of them.
    Bitmap32 greys(256, 4);
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 256; ++x) greys(x, y) = 0xFF000000u + uint32_t(x) * 0x010101u;
    const int64_t kept = major159GifColours(greys).first;
    check(kept == 256, "major 60: a GIF of 256 greys (Transparency on, nothing see-through) keeps all 256 (it kept "
                       "about 32) (" +
                           value(kept) + " greys)");
    // Clearing one corner pixel leaves black in the three rows below it. The picture now has 257
    // different values, one more than a GIF table holds, so the next check asks for a range and
    // not an exact count.
    const std::shared_ptr<Bitmap32> seeThrough = greys.clone();
    (*seeThrough)(0, 0) = 0;
    const auto [count, corner] = major159GifColours(*seeThrough);
    // A corner below 0x01000000 has an alpha byte of 0. A failed round trip also reports corner 0,
    // but its count of -1 fails the lower bound.
    check(count >= 30 && count <= 256 && corner < 0x01000000u,
          "major 60 (a desktop check): with one see-through pixel the GIF keeps its see-through slot (the pixel stays "
          "see-through, " +
              value(count) + " colours in all, corner " + hex8(corner) + ")");
}

void major159PdfCap() {
    // At 600 ppi the page would be 36,000 x 14,400. Bringing the long side to 30,000 takes 500
    // ppi, and the short side must shrink with it to 12,000. That is 360 million pixels, under the
    // area limit, so here the side decides.
    const double ppi = PdfPages::cappedPpi(60, 24, 600);
    check(std::abs(ppi - 500) <= 0.5 && std::llround(60 * ppi) == 30000 && std::llround(24 * ppi) == 12000,
          "major 62: a 60 x 24 inch page asked for at 600 ppi is drawn at 500 ppi, 30,000 x 12,000 (it came out "
          "30,000 x 14,400) (" +
              major159Fixed(ppi, 1) + " ppi)");
    // Here the area decides: 300 ppi gives 30,000 x 30,000, or 900 million pixels. The limit of
    // 400 million allows a side of 20,000, which is 200 ppi.
    const double big = PdfPages::cappedPpi(100, 100, 300);
    const double side = double(std::llround(100 * big));
    const double area = side * side;
    const QLocale locale;
    // The lower bound matters as much as the upper one: a cap that cut the page far below the
    // limit would fail too.
    check(area >= 0.99 * 400000000.0 && area <= 1.001 * 400000000.0,
          "major 62 (a desktop check): a 100 x 100 inch page at 300 ppi is drawn at " + major159Fixed(big, 1) +
              " ppi, within the " + locale.toString(qlonglong(400000000)).toStdString() +
              " pixels a picture may have (" + locale.toString(qlonglong(std::llround(area))).toStdString() + ")");
}

// 200 x 120, the one rectangle shape layer "Box" active.
std::shared_ptr<Document> major159Shapes() {
    auto doc = std::make_shared<Document>(200, 120, 72.0);
    doc->name = "Shapes";
    auto box = std::make_shared<ShapeLayer>();
    box->id = doc->newId();
    box->name = "Box";
    box->shape->kind = ShapeKind::rectangle;
    box->shape->x = 20;
    box->shape->y = 20;
    box->shape->w = 120;
    box->shape->h = 60;
    Vector::render(*box);
    doc->layers.push_back(box);
    doc->active = box;
    // Called last, when the layer is drawn, added and active.
    doc->history().reset("New");
    return doc;
}

// Finds a shape's data by name regardless of case. The entry's name alone is lowered here, so the
// argument must already be in lower case. The first match wins, and no match gives nullopt.
std::optional<std::string> major159Data(const std::string& lowerName) {
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all()) {
        if (asciiLower(e.name) == lowerName) return e.data;
    }
    return std::nullopt;
}

// What one Edit > Define Custom Shape… met: the name prompt's offered name
// and the replace question, if either came.
struct Major159Asked {
    // Stays empty when the prompt never came, which differs from a prompt without a name field,
    // recorded as "(no field)".
    std::optional<std::string> offered;
    std::optional<std::string> question;
};

// Runs the menu item, answering the name prompt through its hook (typed in
// place of the offered name when given, then OK) and Cancel to any question;
// the hook and the prepared answers are put back after the call.
Major159Asked major159Define(const CheckWindow& window, const std::optional<std::string>& typed) {
    Major159Asked seen;
    const auto keptPrepare = UIAnswers::prepared<TextDialog::Prepare>();
    const auto keptQueue = UIAnswers::queued;
    // The list of questions is not cleared, so its length now marks where the questions of this
    // call begin.
    const size_t askedBefore = UIAnswers::asked.size();
    // The hook refers to seen and typed, which end with this call, so it must be replaced before
    // returning.
    UIAnswers::prepared<TextDialog::Prepare>() = [&seen, &typed](TextDialog::Form& form) {
        seen.offered = form.field ? form.field->text().toStdString() : std::string("(no field)");
        if (form.field && typed) form.field->setText(QString::fromStdString(*typed));
        form.ok();
    };
    UIAnswers::queued = {0};
    // Takes the real menu path first and runs the command by its id if the item is missing or
    // cannot be performed.
    QAction* item = menuItem(QtCheckDriver::widgets(window).window, {"Edit", "Define Custom Shape\u2026"});
    if (!item || !QtCheckDriver::performMenuItem(window, item))
        QtCheckDriver::run(window, Cmd::defineCustomShape);
    for (size_t i = askedBefore; i < UIAnswers::asked.size(); ++i)
        if (!seen.question) seen.question = UIAnswers::asked[i];
    UIAnswers::prepared<TextDialog::Prepare>() = keptPrepare;
    UIAnswers::queued = keptQueue;
    return seen;
}

// Works on a shape library in a folder of its own. The folder override is shared state, so both
// ways out of this function reset it.
void major159ShapeNames(CheckDriver& driver) {
    const fs::path folder = out / "shapes159";
    // With an error code remove_all does not throw. Shapes left from an earlier run would change
    // which name is free, so the folder is emptied first.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ShapeLibrary::testFolder = folder;
    const auto& builtIn = CustomShapes::builtIn();
    if (builtIn.size() > 1) ShapeLibrary::add("Shape 1", builtIn[1].data);
    // Remembers the data as the library itself returns it, to be compared after the cancelled
    // replacement.
    std::optional<std::string> kept;
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == "Shape 1") {
            kept = e.data;
            break;
        }

    const CheckWindow window = driver.show(major159Shapes());
    if (!driver.model(window)) {
        check(false, "major 61: a picture for Define Custom Shape opens");
        driver.close(window);
        ShapeLibrary::testFolder.reset();
        return;
    }

    // The prompt is answered through its hook and the question from the
    // prepared answers, inside the call: nothing is left to wait for after it.
    const Major159Asked first = major159Define(window, std::nullopt);
    bool keptSecond = false, mine = false;
    for (const ShapeLibrary::Entry& e : ShapeLibrary::all())
        if (e.name == "Shape 2") {
            keptSecond = true;
            mine = e.mine;
            break;
        }
    // An offered name that never came is an empty optional and does not equal "Shape 2", so a
    // prompt that fails to open fails the check.
    check(first.offered == "Shape 2" && keptSecond && mine && !first.question,
          "major 61 (a desktop check): Define Custom Shape offers the first name no shape has (\"Shape 1\" taken: " +
              first.offered.value_or("") + "), and keeps the shape under it without a question (kept " +
              value(keptSecond) + ", asked " + value(first.question.has_value()) + ")");

    // Typed in lower case while the library holds "Shape 1", so the clash has to be found
    // regardless of case.
    const Major159Asked second = major159Define(window, std::string("shape 1"));
    const std::optional<std::string> found = major159Data("shape 1");
    std::string question = "not asked";
    if (second.question)
        question = second.question->find("already") != std::string::npos ? *second.question
                                                                          : std::string("(asked something else)");
    // Had the replacement gone through, the entry would hold the Box rectangle instead of the
    // built-in shape's data. Both optionals are tested before they are compared.
    check(question.find("already a shape called") != std::string::npos && kept && found && *found == *kept,
          "major 61 (a desktop check): a name a shape already has is asked about before it is replaced, and Cancel "
          "keeps that shape (" +
              question + "; kept " + value(kept && found && *kept == *found) + ")");

    driver.selectTool(window, Tools::move);
    driver.close(window);
    ShapeLibrary::testFolder.reset();
}

} // namespace

// The first six checks work on data alone and need no window; the last one needs the driver.
void audit159(CheckDriver& driver) {
    section("Third audit: majors 46, 47, 51, 52, 60, 61, 62 (" + VintorFile::appName + " 1.58)");
    major159Dehaze();
    major159Blurs();
    major159HdrCutOut();
    major159Browse();
    major159Gif();
    major159PdfCap();
    major159ShapeNames(driver);
}

} // namespace vintor::SelfTest
