// The third audit's later minors (89-91, 94, 106, 113, 117) on a window like
// the one the audit's first checks leave: a white "Background", the blue
// smart object and the grey "Flat" layer on top, active.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/Audit164Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <string>
#include <vector>

namespace vintor {
namespace {

// Builds the three-layer picture that the later audit164 checks expect, shows it through a real
// driver and hands the window to SelfTest::audit164Later. The picture is made in dependent steps:
// the blue pixels are filled, encoded as the smart object's source, turned into the smart object
// and rendered, and only then are the layers listed and the history reset. One test compares the
// report lines, the other the Mixer Brush settings. The window is used up by the call, since the
// checks close it.
std::shared_ptr<Document> auditLaterPicture() {
    auto doc = std::make_shared<Document>(200, 160, 72.0);
    doc->name = "Smart.png";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(RectI{0, 0, 200, 160}, 0xFFFFFFFFu);
    auto blue = std::make_shared<RasterLayer>();
    blue->id = doc->newId();
    blue->name = "Smart";
    blue->pixels->fill(RectI{60, 50, 80, 60}, 0xFF2050D0u);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "s.png";
    source->fileType = "png ";
    source->width = 80;
    source->height = 60;
    source->data = ImageFiles::encode(*blue->pixels->readRect(RectI{60, 50, 80, 60}), std::string(FileTypes::png), 72,
                                      90, 0xFFFFFFFFu, nullptr);
    auto smart = blue->toSmartObject(source, SmartObjects::cornersOf(60, 50, 80, 60));
    SmartObjects::render(*smart, RectI{0, 0, 200, 160});
    auto flat = std::make_shared<RasterLayer>();
    flat->id = doc->newId();
    flat->name = "Flat";
    flat->pixels->fill(RectI{0, 0, 200, 160}, 0xFF808080u);
    doc->layers = {background, smart, flat};
    doc->active = flat;
    doc->history().reset("Open");
    return doc;
}

class Audit164LaterRun : public AppTests::ScriptReportTest {
protected:
    // Keeps user data in a sandbox for the length of each test.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(Audit164LaterRun, TheLaterMinorsPassAndTheWindowCloses) {
    const CheckWindow window = driver.show(auditLaterPicture());
    PictureWindowController* c = QtCheckDriver::controller(window);
    // Without a controller there is no window to check, so the test ends before the checks are
    // called with it.
    ASSERT_TRUE(c);
    SelfTest::audit164Later(driver, window);

    // The entries stand in the order the checks write their lines, since entry i is compared with
    // line i; those cut off at a bracket or a figure leave the rest of the measurement open.
    const std::vector<std::string> expected = {
        "ok    minor 89: with Red alone on screen the RGB thumbnail is still the picture's colours (it was the red "
        "channel's grey) (FFE02020)",
        "ok    minor 90: with an alpha channel shown, a step that changes no pixels leaves the screen's copy alone (it "
        "composed the whole picture again) (up to date first true, dirty after false)",
        "ok    minor 90 (a desktop check): a step that changes the alpha channel on screen draws that part again "
        "(marked true; the filled corner ",
        "ok    minor 91: Quick Mask with an alpha channel picked goes back to the picture (RGB) and works on the Quick "
        "Mask (channel worked on -1, colours shown 7)",
        "ok    minor 94: changing only the blend mode in Blending Options keeps a switched-off style (off), and gives "
        "a layer with none no empty style (style kept true, on false, blend 3; the other none)",
        "ok    minor 106: a number key sets the Mixer Brush's Wet (it changed a hidden Opacity) (wet 30.0, opacity ",
        "ok    minor 113: the pattern list is not read again while nothing changed (",
        "ok    minor 113 (a desktop check): the same list gives the same pictures, a changed one is read again (2 then "
        "1)",
        "ok    minor 117 (a desktop check): Cancel in the custom crop ratio dialog puts the Shape box back, so Custom… "
        "can be chosen again (asked true, the box shows Free)"};
    // Nine lines and no title: audit164Later writes only its checks. The assertion also keeps the
    // loop below within both lists.
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(SelfTest::lines[i].substr(0, expected[i].size()), expected[i]) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(Audit164LaterRun, TheMixerBrushsWetIsPutBackAfterTheKey) {
    const CheckWindow window = driver.show(auditLaterPicture());
    PictureWindowController* c = QtCheckDriver::controller(window);
    ASSERT_TRUE(c);
    // Holds the tool by its own shared pointer, because the checks close the window: the tool can
    // still be read afterwards, while c is not used again after the call.
    const std::shared_ptr<MixerBrushTool> mixer = c->mixerBrushTool;
    const double opacity = mixer->brush.opacity;
    // The check's key sets Wet to 30, as its report line shows. Starting from 70 tells a restored
    // value from one left by the key; a start of 30 would prove nothing.
    mixer->wet = 70;
    SelfTest::audit164Later(driver, window);
    EXPECT_EQ(mixer->wet, 70);
    // Exact equality is meant: the key must act on Wet, and the brush's opacity has to be the same
    // number as before.
    EXPECT_EQ(mixer->brush.opacity, opacity);
}

} // namespace
} // namespace vintor
