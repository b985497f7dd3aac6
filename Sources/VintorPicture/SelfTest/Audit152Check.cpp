// The third audit's critical findings C1 to C3. C1: greyscale Photoshop files
// of 16 and 8 bits, written byte by byte, open converted to 8-bit RGB, so the
// saving rules name their loss and the first Save makes a copy; one this
// program wrote in RGB names none. C2: a changed picture with an alpha
// channel, a saved path and one frame gets a recovery copy that reads back
// with all three. C3: a Photomerge panorama of two crops of the synthetic
// scene counts as unsaved. The Photoshop files stay in the report folder; the
// recovery folder stays in it for the rest of the run.

#include "VintorPicture/SelfTest/Audit152Check.hpp"

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/RecoveryParts.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/AlignCommands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPointer>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

namespace Audit152 {

namespace {

void u16(std::vector<uint8_t>& bytes, uint64_t v) {
    bytes.push_back(uint8_t((v >> 8) & 0xFF));
    bytes.push_back(uint8_t(v & 0xFF));
}

void u32(std::vector<uint8_t>& bytes, uint64_t v) {
    u16(bytes, v >> 16);
    u16(bytes, v & 0xFFFF);
}

} // namespace

std::vector<uint8_t> greyPsd(int64_t width, int64_t height, int64_t bits) {
    const bool wide = bits == 16;
    std::vector<uint8_t> bytes{'8', 'B', 'P', 'S'};
    u16(bytes, 1);
    bytes.insert(bytes.end(), 6, 0);
    u16(bytes, 1);
    u32(bytes, uint64_t(height));
    u32(bytes, uint64_t(width));
    u16(bytes, wide ? 16 : 8);
    u16(bytes, 1);
    u32(bytes, 0);
    u32(bytes, 0);
    u32(bytes, 0);
    u16(bytes, 0);
    const int64_t d = width - 1 >= 1 ? width - 1 : 1;
    std::vector<uint8_t> row;
    for (int64_t x = 0; x < width; ++x) {
        const uint64_t v = uint64_t(x) * 65535 / uint64_t(d);
        if (wide) u16(row, v);
        else row.push_back(uint8_t(v >> 8));
    }
    for (int64_t y = 0; y < height; ++y) bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

} // namespace Audit152

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace audit152Parts {

namespace fs = std::filesystem;

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
    try {
        ImageFiles::writeFile(file, bytes);
    } catch (...) {
        // The open that follows fails and says so.
    }
}

// 40 x 20 at 72 ppi, one grey "Background", saved as an 8-bit RGB Photoshop file.
void writePlain(const fs::path& file) {
    auto doc = SharedChecks::newDocument(40, 20, "plain.psd");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 40, 20), 0xFF808080);
    SharedChecks::finish(*doc, {background}, background);
    try {
        Psd::save(*doc, file);
    } catch (...) {
        // As above: the open fails and says so.
    }
}

std::optional<std::string> lossOf(const PictureDocument* picture) {
    if (!picture || !picture->doc) return std::nullopt;
    return PictureSaving::wouldLose(*picture->doc, picture->fileURL);
}

// Closed without asking, its change count cleared (its history not marked
// saved), and waited for until the close has let go of it.
void closePicture(PictureDocument* picture) {
    if (!picture) return;
    const QPointer<PictureDocument> closing = picture;
    RecoveryParts::closeClean(picture);
    flushDeletions();
    wait(1, [&] { return closing.isNull(); });
}

void c1() {
    const fs::path grey16 = out / "audit3-grey16.psd", grey8 = out / "audit3-grey8.psd",
                   plainFile = out / "audit3-plain.psd";
    writeBytes(grey16, Audit152::greyPsd(40, 20, 16));
    writeBytes(grey8, Audit152::greyPsd(40, 20, 8));
    writePlain(plainFile);

    QPointer<PictureDocument> deep = open(grey16);
    QPointer<PictureDocument> plain = open(plainFile);
    QPointer<PictureDocument> shallow = open(grey8);

    const std::optional<std::string> deepLoss = lossOf(deep);
    const std::optional<std::string> plainLoss = lossOf(plain);
    check(deepLoss && deepLoss->find("16 bits") != std::string::npos && plain && !plainLoss,
          "C1: a 16-bit greyscale Photoshop file is not saved over by the first Save (it becomes Save a Copy, "
          "saying why); one saved here in RGB is (16-bit: " +
              deepLoss.value_or("nothing") + "; plain: " + (plain ? plainLoss.value_or("nothing") : "did not open") +
              ")");

    const std::optional<std::string> shallowLoss = lossOf(shallow);
    check(shallowLoss && shallowLoss->find("greyscale") != std::string::npos &&
              shallowLoss->find("16 bits") == std::string::npos,
          "C1: an 8-bit greyscale Photoshop file opens in RGB and says so, so its first Save is a copy too (" +
              shallowLoss.value_or("nothing") + ")");

    closePicture(deep);
    closePicture(plain);
    closePicture(shallow);
}

// 80 x 60 at 72 ppi: a white "Background", the alpha channel "Alpha 1" of
// (10, 10, 20, 20), the saved path "Outline" (a closed triangle of corner
// nodes) and an animation of one frame, with one saved step "Open".
std::shared_ptr<Document> recoveryFixture() {
    auto doc = SharedChecks::newDocument(80, 60, "Recover me.vinpic");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 80, 60), 0xFFFFFFFF);
    doc->layers = {background};
    doc->active = background;
    doc->channels.push_back(AlphaChannel::of(Select::rect(80, 60, RectI(10, 10, 20, 20)), "Alpha 1"));
    doc->paths.push_back(NamedPath{"Outline",
                                   {{1, 10, 10, 10, 10, 10, 10, 0, 50, 10, 50, 10, 50, 10, 0, 50, 50, 50, 50, 50, 50, 0}}});
    doc->animation = Animation::start(*doc);
    doc->history().reset("Open");
    return doc;
}

// The open picture document that holds the engine document; null for none.
PictureDocument* holding(const std::shared_ptr<Document>& doc) {
    for (PictureDocument* picture : PictureDocumentController::shared().documents())
        if (picture && picture->doc == doc) return picture;
    return nullptr;
}

// The copy of the picture's current state, written and read back.
void recoveryCopy(PictureDocument& picture, PictureWindowModel& c) {
    Document& doc = c.doc();
    if (RasterLayer* layer = doc.layers.empty() ? nullptr : as<RasterLayer>(doc.layers.front().get()))
        layer->pixels->fill(RectI(0, 0, 10, 10), 0xFFE5484D);
    doc.invalidateAll();
    c.commit("Paint");

    Recovery::useFolder(out / "Recovery");
    const Recovery::CopyPtr record = Recovery::copy(picture);
    if (const std::shared_ptr<const DocState> state = doc.history().current())
        Recovery::write(picture, record, state, nullptr);
    RecoveryParts::waitForCopy(10);

    std::shared_ptr<Document> back;
    try {
        back = VintorFile::load(Recovery::folder() / (record->id + ".vinpic"));
    } catch (...) {
        note("recovery copy unreadable: " + friendly(std::current_exception()));
    }
    const int64_t channels = back ? int64_t(back->channels.size()) : -1;
    const int64_t paths = back ? int64_t(back->paths.size()) : -1;
    const bool animated = back && back->animation;
    check(channels == 1 && paths == 1 && animated && back->animation->frames.size() == 1 &&
              back->paths.front().name == "Outline",
          "C2: the recovery copy keeps the alpha channels, the saved paths and the Timeline's frames, not only the "
          "layers (" +
              value(channels) + " channels, " + value(paths) + " paths, animation " + (animated ? "kept" : "lost") +
              ")");
    Recovery::forget(&picture);
}

void c2(CheckDriver& driver) {
    const std::shared_ptr<Document> fixture = recoveryFixture();
    const CheckWindow window = driver.show(fixture);
    PictureWindowModel* c = driver.model(window);
    PictureDocument* picture = QtCheckDriver::document(window);
    if (!c || !picture)
        check(false, "C2: a picture to make a recovery copy of opens");
    else
        recoveryCopy(*picture, *c);
    // Closed whether or not its window came.
    closePicture(picture ? picture : holding(fixture));
}

void c3(CheckDriver& driver) {
    const std::shared_ptr<Bitmap32> scene = SelfTest::scene(900, 500, 11);
    std::vector<Photomerge::Picture> pictures = {{"a.jpg", cut(*scene, 0, 40, 520, 400)},
                                                 {"b.jpg", cut(*scene, 330, 60, 520, 400)}};
    PhotomergeKit::lastPanorama = nullptr;
    if (PictureWindowModel* c = driver.model(QtCheckDriver::frontWindow())) c->finishTool();
    // Shared with the completion, which may come after the wait gave up.
    auto made = std::make_shared<QPointer<PictureDocument>>();
    auto done = std::make_shared<bool>(false);
    Photomerge::run(std::move(pictures), Align::Projection::reposition, false, false, 72, nullptr,
                    [made, done](PictureDocument* panorama) {
                        *made = panorama;
                        *done = true;
                    });
    wait(90, [&] { return *done; });
    // The panorama's window, up and laid out.
    wait(2, [&] {
        const CheckWindow shown = QtCheckDriver::windowOf(*made);
        const WindowWidgets views = QtCheckDriver::widgets(shown);
        return !*made || (views.window && views.window->isVisible());
    });

    const QPointer<PictureDocument> panorama = *made;
    const bool modified = panorama && panorama->doc && panorama->doc->history().modified();
    const bool edited = panorama && panorama->edited();
    check(panorama && modified && edited,
          "C3: a Photomerge panorama counts as not saved (closing it asks, and it gets a recovery copy) (made " +
              value(bool(panorama)) + ", modified " + value(modified) + ", edited " + value(edited) + ")");
    if (!panorama) return;
    const CheckWindow window = QtCheckDriver::windowOf(panorama);
    if (driver.model(window)) {
        driver.close(window);
    } else {
        closePicture(panorama);
    }
}

} // namespace audit152Parts

void audit152(CheckDriver& driver) {
    using namespace audit152Parts;
    section("Third audit: critical findings C1-C3 (" + VintorFile::appName + " 1.51)");
    c1();
    c2(driver);
    c3(driver);
}

} // namespace vintor::SelfTest
