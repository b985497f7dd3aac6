// Save for Web with animated GIFs: the GIF of a picture with three frames
// (each frame as it shows, its delay, the looping chosen, which the picture
// then takes), the settings remembered and nothing left half-written; the GIF
// opened again as a layer and a frame per GIF frame; a still picture's one
// frame with its clear part on white, the preview's line and the dialog's words.

#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vintor::SharedChecks {

namespace {

namespace fs = std::filesystem;

// Alpha is the top byte, and these three are opaque. The value 0 that webPixel gives for a missing
// pixel therefore equals none of them.
constexpr uint32_t webBall = 0xFFE5484Du;
constexpr uint32_t webBlue = 0xFF2050D0u;
constexpr uint32_t webWhite = 0xFFFFFFFFu;

// A missing picture or a place outside it reads as 0, so a check against a colour fails instead of
// reading out of bounds.
uint32_t webPixel(const std::shared_ptr<Bitmap32>& picture, int64_t x, int64_t y) {
    return picture && x >= 0 && y >= 0 && x < picture->w && y < picture->h ? (*picture)(x, y) : 0;
}

// The lengths are compared first, since the subtraction would wrap for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The file's frames; none when it cannot be read or decoded.
Gif::Decoded webDecoded(const fs::path& file) {
    // A file that does not open leaves bytes empty, and the result then has no frames. Callers
    // test the frame count before they index a frame, so that case fails the check without a read
    // past the end.
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return bytes.empty() ? Gif::Decoded() : Gif::decode(bytes);
    } catch (...) {
        return {};
    }
}

// Save for Web with the choice into the file, waited for as the window
// writes it in the background.
void webSave(CheckDriver& driver, const CheckWindow& window, const fs::path& file, const SaveForWebChoice& choice) {
    // The target has to be set before the command runs. It stays set after this returns, until
    // saveForWeb202 clears it at its end.
    SaveForWeb::saveTo = file;
    driver.saveForWeb(window, choice);
    // Both conditions are needed: an idle window alone does not show that a file was written, and
    // a file may exist while the window is still busy. The file must not exist beforehand, or it
    // would satisfy its half of the test at once.
    driver.spinUntil(30, [&] {
        std::error_code ignored;
        return !driver.busy(window) && fs::exists(file, ignored);
    });
    // Nothing to wait for: the file is written; this runs what the save's end posted.
    driver.settle();
}

// 60 x 40: the left half blue, the right half clear.
std::shared_ptr<Document> stillPicture202() {
    Bitmap32 half(60, 40);
    // Columns 0 to 29 are blue and 30 to 59 have alpha 0, so the checks sample (10, 10) for the
    // blue half and (50, 10) for the clear one.
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 60; ++x) half(x, y) = x < 30 ? webBlue : 0u;
    return oneLayer197("Still 202", half);
}

// Reads the file back as a document, checks its layers and frames, then shows it in a window of
// its own to check the Timeline. That window is closed here, and the one the GIF was saved from is
// not touched.
void webOpensAgain(CheckDriver& driver, const fs::path& file) {
    std::shared_ptr<Document> opened;
    try {
        std::vector<std::string> warnings;
        opened = driver.readPicture(file, warnings);
    } catch (...) {
        opened = nullptr;
    }
    // The results start as false, so a picture that does not open fails all three and the report
    // still lists them.
    std::vector<bool> g(3, false);
    if (opened) {
        std::vector<std::string> names;
        for (const LayerPtr& layer : opened->layers) names.push_back(layer->name);
        std::vector<double> delays;
        if (opened->animation)
            for (const auto& frame : opened->animation->frames) delays.push_back(frame->delay);
        g[0] = names == std::vector<std::string>{"Layer 1", "Layer 2", "Layer 3"} && opened->animation &&
               opened->animation->frames.size() == 3 && opened->animation->loops == 0 &&
               delays == std::vector<double>{0.2, 0.5, 1.0};
        // The ball is at (15, 40) in the first frame and at (55, 40) in the third. White at (15,
        // 40) in the third shows that the first frame's ball does not remain there.
        if (opened->animation) {
            const auto one = opened->animation->render(opened->layers, opened->width(), opened->height(), 0);
            const auto three = opened->animation->render(opened->layers, opened->width(), opened->height(), 2);
            g[1] = webPixel(one, 15, 40) == webBall && webPixel(three, 55, 40) == webBall &&
                   webPixel(three, 15, 40) == webWhite;
        }
        const CheckWindow window = driver.show(opened);
        if (PictureWindowModel* model = driver.model(window)) {
            const Document& shown = model->doc();
            std::vector<std::string> words;
            if (shown.animation)
                for (const auto& card : Timeline::cards(*shown.animation)) words.push_back(card.delay);
            // The cards' words come from the delays read from the file: 0.2 must show as "0.2 sec"
            // and 1.0 as "1.0 sec", with the decimal kept.
            g[2] = Timeline::shown(&shown) && words == std::vector<std::string>{"0.2 sec", "0.5 sec", "1.0 sec"};
        }
        driver.close(window);
    }
    SelfTest::check(SelfTest::allHold(g),
                    "the animated GIF opens again as Photoshop opens one: a layer for each frame, the frames showing "
                    "them in turn with their delays and the looping, the Timeline's cards saying the delays (" +
                        SelfTest::list(g) + ")");
}

// Works with two windows: a new one for the still picture, closed here on every path, and the
// animated one, which must still be open and hold its three frames.
void webStill(CheckDriver& driver, const CheckWindow& animated, const fs::path& folder) {
    const CheckWindow window = driver.show(stillPicture202());
    PictureWindowModel* model = driver.model(window);
    if (!model) {
        SelfTest::check(false, "a still picture for Save for Web opens");
        driver.close(window);
        return;
    }
    const fs::path file = folder / "still.gif";
    // 16 colours, no dither, no transparency, looping 0. Transparency is off so that the clear
    // half has to come out white in the file.
    webSave(driver, window, file, {16, false, false, 0});
    const Gif::Decoded still = webDecoded(file);
    std::vector<bool> s;
    // The document is checked too: saving a still picture as a GIF must not give it an animation.
    s.push_back(still.frames.size() == 1 && webPixel(still.frames[0].pixels, 10, 10) == webBlue &&
                webPixel(still.frames[0].pixels, 50, 10) == webWhite && !model->doc().animation);

    bool previewed = false;
    try {
        // Transparency is on here, unlike in the save above, so the same clear pixel has to stay
        // clear.
        const auto [picture, bytes] = SaveForWeb::preview(model->doc(), {16, false, true});
        // A word of at most 0x00FFFFFF has alpha 0, whatever its colour bits are. The info line is
        // judged by its ending, as the part before it depends on the byte count.
        previewed = picture && picture->w == 60 && webPixel(picture, 50, 10) <= 0x00FFFFFFu && bytes > 0 &&
                    endsWith(SaveForWeb::info(model->doc(), bytes), "60 x 40 px  \u00B7  1 frame");
    } catch (...) {
    }
    s.push_back(previewed);

    bool framesCounted = false;
    if (PictureWindowModel* bounce = driver.model(animated)) {
        try {
            // The animated picture goes through the same preview call, and its info line has to
            // count 3 frames where the still one counts 1. An exception leaves the result false.
            const auto [picture, bytes] = SaveForWeb::preview(bounce->doc(), {256, true, true});
            framesCounted =
                picture && endsWith(SaveForWeb::info(bounce->doc(), bytes), "120 x 80 px  \u00B7  3 frames");
        } catch (...) {
        }
    }
    s.push_back(framesCounted);
    driver.close(window);

    const SaveForWebWords words = driver.saveForWebWords(animated);
    const bool note = std::find(words.texts.begin(), words.texts.end(),
                                "Each frame gets its own palette of the colours it uses most. Without transparency, "
                                "see-through parts are put on white.") != words.texts.end();
    std::vector<std::string> counts;
    // The counts are held against a written-out list and against the dialog's words, so a change
    // to either one alone fails the check.
    for (const int64_t n : SaveForWeb::colourChoices) counts.push_back(std::to_string(n));
    s.push_back(words.labels == std::vector<std::string>{"Format", "Colors", "Dither", "Looping"} &&
                words.formats == std::vector<std::string>{"GIF"} &&
                words.dither == std::vector<std::string>{"Diffusion", "No Dither"} && note &&
                counts == std::vector<std::string>{"2", "4", "8", "16", "32", "64", "128", "256"} &&
                words.colours == counts);
    SelfTest::check(SelfTest::allHold(s),
                    "a still picture saves as one frame; without transparency its clear part goes on white; the "
                    "preview shows the frame as the GIF will, with about how big the file is; the dialog's words (" +
                        SelfTest::list(s) + ")");
}

} // namespace

// Saves a three-frame picture as a GIF, checks the file and the picture, then hands file and
// window to webOpensAgain and webStill. Settings that outlive the window are changed on the way,
// so they are read first and put back at the end; the early return comes before any of them
// changes.
void saveForWeb202(CheckDriver& driver) {
    SelfTest::section("Shared code: Save for Web and animated GIFs (the same checks on every edition)");
    const CheckWindow window = driver.show(bounce202());
    PictureWindowModel* model = driver.model(window);
    if (!model || !model->timelineHost) {
        SelfTest::check(false, "a picture for Save for Web opens");
        driver.close(window);
        return;
    }
    const SaveForWeb::Settings keptSettings = SaveForWeb::remembered();
    const std::optional<std::string> keptTimeline = Timeline::setting();
    Timeline::setSetting(std::nullopt);
    const fs::path folder = SelfTest::out / "web202";
    std::error_code ignored;
    // A bounce.gif or still.gif left from an earlier run would let webSave stop waiting too soon,
    // so the folder starts empty.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);

    Document& doc = model->doc();
    threeFrames202(driver, window);
    // Three different delays, so that frames swapped or sharing one delay show up in the checks.
    model->timelineHost->setFrameDelay(0, 0.2);
    model->timelineHost->setFrameDelay(1, 0.5);
    model->timelineHost->setFrameDelay(2, 1.0);
    // The looping has to differ from the 0 chosen in the save below; otherwise the check that the
    // picture takes the choice would prove nothing.
    if (doc.animation && doc.animation->loops != 3) {
        doc.animation->loops = 3;
        model->commit("Change Looping");
    }

    const fs::path bounce = folder / "bounce.gif";
    webSave(driver, window, bounce, {128, true, true, 0});
    const Gif::Decoded decoded = webDecoded(bounce);
    const auto& frames = decoded.frames;
    std::vector<bool> r;
    // The blue at (95, 10) is in the first frame and gone in the second, while the ball moves from
    // (15, 40) to (55, 40) by the third. Each frame is thus judged by what it alone should show.
    r.push_back(frames.size() == 3 && webPixel(frames[0].pixels, 15, 40) == webBall &&
                webPixel(frames[0].pixels, 95, 10) == webBlue && webPixel(frames[1].pixels, 95, 10) == webWhite &&
                webPixel(frames[2].pixels, 55, 40) == webBall && webPixel(frames[2].pixels, 15, 40) == webWhite);
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.001; };
    r.push_back(frames.size() == 3 && near(frames[0].delay, 0.2) && near(frames[1].delay, 0.5) &&
                near(frames[2].delay, 1.0) && decoded.loops == 0);
    // The looping was 3 before the save, so 0 here is the choice taken over, with an undo step
    // named for it.
    r.push_back(doc.animation && doc.animation->loops == 0 && doc.history().undoTitle() == "Change Looping");
    const SaveForWeb::Settings remembered = SaveForWeb::remembered();
    // The choice's 128 colours, dither and transparency must be what is remembered, and no
    // "bounce.gif.saving" may lie beside the finished file.
    r.push_back(remembered.colours == 128 && remembered.dither && remembered.transparency &&
                !fs::exists(bounce.string() + ".saving", ignored) && !driver.busy(window));
    SelfTest::check(SelfTest::allHold(r),
                    "Save for Web writes every frame into the GIF as the frame shows it, with its delay and the "
                    "looping chosen (Forever), which the picture takes once it is saved; the settings are kept; "
                    "nothing left half-written (" +
                        SelfTest::list(r) + ", " + std::to_string(frames.size()) + " frames)");

    // Both need bounce.gif or its folder, and webStill needs this window as well, so they run
    // before the folder is removed and the window closed.
    webOpensAgain(driver, bounce);
    webStill(driver, window, folder);

    // The kept colours, dither and transparency go back, so that the 128 and 16 colours used here
    // do not stay as the remembered choice.
    SaveForWeb::remember({keptSettings.colours, keptSettings.dither, keptSettings.transparency, 0});
    SaveForWeb::saveTo = std::nullopt;
    fs::remove_all(folder, ignored);
    Timeline::setSetting(keptTimeline);
    driver.close(window);
}

} // namespace vintor::SharedChecks
