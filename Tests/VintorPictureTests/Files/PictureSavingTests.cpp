/*
 * Checks the rules by which an edited picture is saved: whether it goes back over its own file,
 * becomes a copy or has to go through Save As, which types are offered, and what the writers leave
 * on disk. The decision tests build small documents in memory, tell them what reading their file
 * lost, and compare the step returned. The writing tests save into a scratch folder and read the
 * result back, or make the write fail and look at the old file. Build type, application name, JPEG
 * quality and memory size are process-wide settings here, so the fixture or the test that changes
 * one puts it back.
 */
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;
using Kind = PictureSaving::Step::Kind;

namespace {

const std::string vcpic = VintorFile::vcpicType;
const std::string vinpic = VintorFile::vinpicType;
const std::string psd(FileTypes::photoshop);
const std::string png(FileTypes::png);
const std::string jpeg(FileTypes::jpeg);
const std::string tiff(FileTypes::tiff);
const std::string gif(FileTypes::gif);

// Every test runs as the application does: current native type, product name set.
class PictureSavingTest : public ::testing::Test {
protected:
    // The old globals are stored before they are overwritten. The folder name holds the process id
    // and the test name, so runs side by side do not share files, and clearing it first removes
    // what an aborted run with the same id may have left.
    void SetUp() override {
        savedExtension = VintorFile::fileExtension;
        savedName = VintorFile::appName;
        VintorFile::fileExtension = "vcpic";
        VintorFile::appName = "Vintorcraft Picture";
        dir = fs::temp_directory_path() / ("picture-saving-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // GoogleTest calls this after a fatal assertion too, so a test may change the extension or the
    // memory settings and return early without affecting the next one.
    void TearDown() override {
        VintorFile::fileExtension = savedExtension;
        VintorFile::appName = savedName;
        PictureSaving::undoMemoryGiven.reset();
        platform::setPhysicalMemoryForTesting(0);
        fs::remove_all(dir);
    }

    // Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a
    // comparison with the old contents then fails instead of throwing.
    static std::string text(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
    std::string savedExtension;
    std::string savedName;
};

// The layer is appended and made active, so the first call gives layers[0] and the next layers[1].
// It is returned so that a caller can go on changing it, as the Hidden layer below does. The top
// byte of colour is alpha.
std::shared_ptr<RasterLayer> layerOf(Document& doc, const std::string& name, RectI area, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    layer->pixels->fill(area, colour);
    doc.layers.push_back(layer);
    doc.active = layer;
    return layer;
}

// A one-layer picture, as opened from a flat file.
std::shared_ptr<Document> plain(int64_t w = 8, int64_t h = 6) {
    auto doc = std::make_shared<Document>(w, h);
    // One opaque layer over the whole canvas is what a flat file can hold. Cases that expect a
    // plain save into JPEG or PNG depend on this; lowering the opacity alone already changes the
    // answer.
    layerOf(*doc, "Background", doc->canvas(), 0xFF808080);
    return doc;
}

std::shared_ptr<Document> layered() {
    auto doc = plain();
    layerOf(*doc, "Layer 1", {1, 1, 2, 2}, 0xFF0000FF);
    return doc;
}

// With frames at 0 the document still has an Animation object, only an empty one. That differs
// from layered(), where the pointer is null.
std::shared_ptr<Document> animated(int64_t frames) {
    auto doc = layered();
    doc->animation = std::make_shared<Animation>();
    for (int64_t i = 0; i < frames; ++i) doc->animation->frames.push_back(std::make_shared<AnimFrame>(0.1));
    return doc;
}

// The picture as read from a flat file of kind, with what reading it lost.
std::shared_ptr<Document> readFrom(std::shared_ptr<Document> doc, const std::string& kind,
                                   const std::function<void(PictureSource&)>& lost = {}) {
    // A fresh source replaces an earlier one, and lost runs after kind is set. Without a callback
    // the source records the kind and no loss, since an empty std::function tests as false.
    doc->source = std::make_shared<PictureSource>();
    doc->source->kind = kind;
    if (lost) lost(*doc->source);
    return doc;
}

// Turns a step into one string so that a failed comparison prints readable text: a copy with
// reason "x" becomes copy(x), a save without one just save. The names are indexed by the enum
// value, so a new Kind needs its entry here at the matching place.
std::string describe(const PictureSaving::Step& s) {
    const char* names[] = {"save", "copy", "saveAs"};
    return std::string(names[int(s.kind)]) + (s.reason.empty() ? "" : "(" + s.reason + ")");
}

// These are compared letter for letter with the reasons that step and wouldLose return, so a
// change of wording there has to be made here too.
const std::string cmykText = "the original is in CMYK and pictures are edited in RGB here";
const std::string deepText = "the original has 16 bits a colour and pictures are edited at 8 here";

} // namespace

// The decision of a Save

TEST_F(PictureSavingTest, StepFollowsTheRulesInOrder) {
    // A JPEG of noise cut short: the flat reader opens what it could decode.
    std::vector<uint32_t> noise(64 * 64);
    // The fixed seed gives the same pixels on each run, so the place where the file is cut does
    // not wander.
    std::minstd_rand random(5);
    for (uint32_t& p : noise) p = 0xFF000000u | (uint32_t(random()) & 0xFFFFFF);
    std::vector<uint8_t> cutBytes = ImageCodecs::encodeJpeg(noise.data(), 64, 64, 72, 90);
    // Keeps the first three quarters: 4000 bytes would become 3000. The headers stand at the front
    // and survive, while noise compresses badly, so the cut falls in the pixel data.
    cutBytes.resize(cutBytes.size() * 3 / 4);
    const fs::path cutJpeg = dir / "cut.jpg";
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before a case opens it.
    std::ofstream(cutJpeg, std::ios::binary).write(reinterpret_cast<const char*>(cutBytes.data()),
                                                    std::streamsize(cutBytes.size()));
    auto cmyk = [](PictureSource& s) { s.cmyk = true; };
    auto deep = [](PictureSource& s) { s.bits = 16; };
    auto partial = [] {
        auto doc = layered();
        doc->lostOnOpening = "A part of this file could not be read (px/9).";
        return doc;
    };
    // Each doc is a function, so a picture is built only when its case runs and no case sees
    // another's changes. Several rows satisfy two rules at once and thereby fix their order: a
    // partial read beats a copy, and layers in a flat type beat what the file lost. Apart from
    // cutJpeg the file names need not exist, since the decision is about the name and the
    // document.
    const struct {
        const char* what;
        std::function<std::shared_ptr<Document>()> doc;
        std::optional<std::string> type;
        std::optional<fs::path> file;
        PictureSaving::Step expected;
    } cases[] = {
        {"new picture", [] { return plain(); }, vcpic, std::nullopt, {Kind::save, ""}},
        {"new layered picture", [] { return layered(); }, vcpic, std::nullopt, {Kind::save, ""}},
        {"native file of the current type", [] { return layered(); }, vcpic, "a.vcpic", {Kind::save, ""}},
        {"8-bit RGB JPEG, pixels changed", [] { return readFrom(plain(), jpeg); }, jpeg, "photo.jpg", {Kind::save, ""}},
        {"the same with a second layer",
         [] {
             auto doc = readFrom(plain(), jpeg);
             // A single extra pixel on a second layer is enough: JPEG cannot hold two layers, so
             // the step turns from save to saveAs, with no reason text.
             layerOf(*doc, "Layer 1", {0, 0, 1, 1}, 0xFFFFFFFF);
             return doc;
         },
         jpeg, "photo.jpg", {Kind::saveAs, ""}},
        {"a single layer a flat file cannot hold",
         [] {
             auto doc = plain();
             // Still one layer, so counting layers would not catch this; the layer's own
             // properties have to be looked at.
             doc->layers[0]->opacity = 0.5;
             return doc;
         },
         png, "a.png", {Kind::saveAs, ""}},
        {"layered Photoshop file", [] { return layered(); }, psd, "art.psd", {Kind::save, ""}},
        {"Photoshop file whose reader left a note",
         [] {
             // The note starts with a capital and the expected reason does not, because the reason
             // is placed inside a sentence. The upper case in art.PSD shows that the extension is
             // matched without regard to case.
             return readFrom(layered(), psd, [](PictureSource& s) { s.note = "Some layers were simplified"; });
         },
         psd, "art.PSD", {Kind::copy, "some layers were simplified"}},
        {"old native file", [] { return layered(); }, vinpic, "old.vinpic", {Kind::saveAs, ""}},
        {"native file read only in part", partial, vcpic, "a.vcpic", {Kind::saveAs, ""}},
        {"JPEG cut short, as opening it makes it", [&] { return ImageFiles::open(cutJpeg); }, jpeg, cutJpeg,
         {Kind::saveAs, ""}},
        {"16-bit PNG read only in part: no copy is offered over it",
         [=] {
             auto doc = readFrom(plain(), png, deep);
             // Without this line the picture is the plain 16-bit PNG case, which gives a copy.
             // With it the answer must be saveAs.
             doc->lostOnOpening = "Parts of this picture could not be read: some of its data is damaged.";
             return doc;
         },
         png, "deep.png", {Kind::saveAs, ""}},
        {"read only in part, not yet saved anywhere", partial, vcpic, std::nullopt, {Kind::save, ""}},
        {"CMYK JPEG", [=] { return readFrom(plain(), jpeg, cmyk); }, jpeg, "print.jpg", {Kind::copy, cmykText}},
        {"16-bit PNG", [=] { return readFrom(plain(), png, deep); }, png, "deep.png", {Kind::copy, deepText}},
        {"16-bit PNG renamed to .tiff while open", [=] { return readFrom(plain(), png, deep); }, tiff, "deep.tiff",
         {Kind::save, ""}},
        {"16-bit PNG saved once", [=] {
             auto doc = readFrom(plain(), png, deep);
             // Once saved() has been called, the file on disk no longer has the 16 bits to lose,
             // so the same picture and name that gave a copy now give a save.
             doc->source->saved();
             return doc;
         },
         png, "deep.png", {Kind::save, ""}},
        {"animated GIF opened flat",
         [] { return readFrom(plain(), gif, [](PictureSource& s) { s.frames = 5; }); }, gif, "a.gif",
         {Kind::copy, "the original is animated (5 frames) and one frame is kept here"}},
        {"TIFF of pages", [] { return readFrom(plain(), tiff, [](PictureSource& s) { s.frames = 3; }); }, tiff,
         "scan.TIF", {Kind::copy, "the original has 3 pages and one page is kept here"}},
        {"layers win over what the file lost", [=] { return readFrom(layered(), jpeg, cmyk); }, jpeg, "print.jpg",
         {Kind::saveAs, ""}},
        {"no type: the flat rule is skipped", [=] { return readFrom(layered(), jpeg, cmyk); }, std::nullopt,
         "print.jpg", {Kind::copy, cmykText}},
        {"no file: nothing to lose", [=] { return readFrom(plain(), jpeg, cmyk); }, jpeg, std::nullopt,
         {Kind::save, ""}},
    };
    for (const auto& c : cases) {
        auto doc = c.doc();
        // Both sides go through describe, so kind and reason are checked together, and c.what
        // names the row that failed.
        EXPECT_EQ(describe(PictureSaving::step(*doc, c.type, c.file)), describe(c.expected)) << c.what;
    }
}

// The extension setting stands for the build that is running. One picture is asked about under
// three values of it, which shows that the answer depends on the current value and not on the
// document.
TEST_F(PictureSavingTest, AnOldNativeFileIsSavedInPlaceByABuildOfTheOldType) {
    auto doc = layered();
    VintorFile::fileExtension = "vinpic";
    EXPECT_EQ(PictureSaving::step(*doc, vinpic, fs::path("old.vinpic")).kind, Kind::save);
    // The comparison is exact: any other value is the old type too.
    VintorFile::fileExtension = "VCPIC";
    EXPECT_EQ(PictureSaving::step(*doc, vinpic, fs::path("old.vinpic")).kind, Kind::save);
    // Such a build does not own the new type, so layers are not written over it.
    EXPECT_EQ(PictureSaving::step(*doc, vcpic, fs::path("new.vcpic")).kind, Kind::saveAs);
    // Back to the current type, the very call that gave save above must give saveAs.
    VintorFile::fileExtension = "vcpic";
    EXPECT_EQ(PictureSaving::step(*doc, vinpic, fs::path("old.vinpic")).kind, Kind::saveAs);
}

TEST_F(PictureSavingTest, WouldLoseOnlyForTheKindThatWasRead) {
    auto doc = readFrom(plain(), jpeg, [](PictureSource& s) { s.cmyk = true; });
    // Only the extension is compared with the kind that was read, in either case and for both JPEG
    // spellings. Under another type, or with no name or extension, the original is not
    // overwritten, so nothing is lost.
    const struct {
        std::optional<fs::path> file;
        std::optional<std::string> lost;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"print.jpg", cmykText},
        {"PRINT.JPEG", cmykText},
        {"print.png", std::nullopt},
        {"print", std::nullopt},
        {"print.vcpic", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureSaving::wouldLose(*doc, c.file), c.lost) << (c.file ? c.file->string() : "no file");

    // plain() sets no source, so this also covers a picture that was never read from a file.
    EXPECT_EQ(PictureSaving::wouldLose(*plain(), fs::path("a.jpg")), std::nullopt);
    // A note comes first, with its first letter made lower case.
    doc->source->note = "Text layers were drawn as pixels";
    // The source is still marked CMYK here, so this proves that the note is given in place of the
    // CMYK text, not only when nothing else applies.
    EXPECT_EQ(PictureSaving::wouldLose(*doc, fs::path("print.jpg")), "text layers were drawn as pixels");
}

// Types

TEST_F(PictureSavingTest, TypeIdentifierOfAFile) {
    // The last row holds names without a known extension, which fall back to the native type. In
    // dir.d/file the dot belongs to the folder and must not be taken for an extension.
    const struct {
        const char* file;
        std::string type;
    } cases[] = {
        {"photo.PSB", psd},     {"photo.psd", psd},          {"picture.VCPIC", vcpic},
        {"old.vinpic", vinpic}, {"a.JPG", jpeg},             {"a.jpeg", jpeg},
        {"scan.tif", tiff},     {"b.Png", png},              {"c.gif", gif},
        {"d.bmp", std::string(FileTypes::bmp)},              {"e.heic", std::string(FileTypes::heic)},
        {"f.pdf", "com.adobe.pdf"},                          {"g.svg", "public.svg-image"},
        {"notes.xyz", vcpic},   {"no-extension", vcpic},     {"dir.d/file", vcpic},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureSaving::typeIdentifier(c.file), c.type) << c.file;
    VintorFile::fileExtension = "vinpic";
    // The fallback follows the build: notes.xyz was vcpic a moment ago and is vinpic now, while a
    // known extension keeps its type.
    EXPECT_EQ(PictureSaving::typeIdentifier("notes.xyz"), vinpic);
    EXPECT_EQ(PictureSaving::typeIdentifier("picture.vcpic"), vcpic);
}

TEST_F(PictureSavingTest, WritableTypes) {
    // Photoshop files keep layers, so Save As offers them for every picture.
    const std::vector<std::string> flat = {png, jpeg, tiff, std::string(FileTypes::heic), gif,
                                           std::string(FileTypes::bmp)};
    // The vectors are compared in order, so this also fixes the order of the offer: native type
    // first, then Photoshop, then the flat types.
    std::vector<std::string> all = {vcpic, psd};
    all.insert(all.end(), flat.begin(), flat.end());
    EXPECT_EQ(PictureSaving::writableTypes(*plain()), all);
    EXPECT_EQ(PictureSaving::writableTypes(*layered()), (std::vector<std::string>{vcpic, psd}));
    // GIF comes back for an animated picture although it is layered, because it can hold the
    // frames; the other flat types stay out.
    EXPECT_EQ(PictureSaving::writableTypes(*animated(3)), (std::vector<std::string>{vcpic, psd, gif}));
    // An animation alone makes a picture layered.
    auto one = plain();
    // One layer and an animation without a single frame: the mere presence of the object takes the
    // flat types away.
    one->animation = std::make_shared<Animation>();
    EXPECT_EQ(PictureSaving::writableTypes(*one), (std::vector<std::string>{vcpic, psd, gif}));
    VintorFile::fileExtension = "vinpic";
    // The old build offers its own native type in place of the new one, not beside it.
    EXPECT_EQ(PictureSaving::writableTypes(*layered()), (std::vector<std::string>{vinpic, psd}));
    EXPECT_EQ(flat, PictureSaving::flatTypes());
}

TEST_F(PictureSavingTest, EveryTypeSaveAsOffersIsWritten) {
    // Each offered type, saved under its own extension, gives a file its reader takes back.
    for (const auto& doc : {plain(), layered(), animated(3)}) {
        for (const std::string& type : PictureSaving::writableTypes(*doc)) {
            SCOPED_TRACE(type);
            // A type without a preferred extension would be saved as saved.x, and opening it would
            // then show up as a failure.
            const fs::path target = dir / ("saved." + FileTypes::preferredExtension(type).value_or("x"));
            if (type == FileTypes::heic && !ImageCodecs::canEncodeHeic()) {
                // Offered by the table; this computer says plainly that it has no encoder.
                EXPECT_THROW(PictureSaving::write(*doc, target, type), ImageFileError);
                continue;
            }
            EXPECT_NO_THROW(PictureSaving::write(*doc, target, type));
            EXPECT_NO_THROW(ImageFiles::open(target));
            // The next picture uses the same names, so removing the file keeps an earlier result
            // from being opened in place of one that was not written.
            fs::remove(target);
        }
    }
}

TEST_F(PictureSavingTest, TheTypeTable) {
    using FileTypes::conforms, FileTypes::forExtension, FileTypes::preferredExtension;
    const std::string_view data = FileTypes::data, image = FileTypes::image, heic = FileTypes::heic;
    // Conforming runs one way: png is an image, but image is not a png. An identifier the table
    // does not know still conforms to itself and to data, though not to image. PDF does not count
    // as an image, SVG does.
    const struct {
        std::string_view type, to;
        bool conforms;
    } cases[] = {
        {png, image, true},     {heic, image, true},    {heic, data, true},      {png, png, true},
        {"made.up", "made.up", true},                    {"made.up", data, true}, {"made.up", image, false},
        {data, image, false},   {image, png, false},    {jpeg, png, false},      {FileTypes::pdf, image, false},
        {vcpic, data, true},    {vcpic, vinpic, false}, {vinpic, vcpic, false},  {psd, image, true},
        {gif, gif, true},       {png, gif, false},      {FileTypes::svg, image, true},
    };
    for (const auto& c : cases) EXPECT_EQ(conforms(c.type, c.to), c.conforms) << c.type << " to " << c.to;

    // Fatal, because the next line dereferences the pointer, which is null for an unknown
    // extension. Extensions are given without the dot, so ".png" is as unknown as "xyz".
    ASSERT_TRUE(forExtension("JpEg"));
    EXPECT_EQ(forExtension("JpEg")->identifier, jpeg);
    EXPECT_EQ(forExtension(""), nullptr);
    EXPECT_EQ(forExtension(".png"), nullptr);
    EXPECT_EQ(forExtension("xyz"), nullptr);
    EXPECT_EQ(preferredExtension(jpeg), "jpg");
    EXPECT_EQ(preferredExtension(vcpic), "vcpic");
    // The general type data has no extension, and neither has an unknown identifier; both give
    // nullopt and not an empty string.
    EXPECT_EQ(preferredExtension(data), std::nullopt);
    EXPECT_EQ(preferredExtension("made.up"), std::nullopt);
    ASSERT_TRUE(FileTypes::byIdentifier(psd));
    EXPECT_EQ(FileTypes::byIdentifier(psd)->extensions, (std::vector<std::string>{"psd", "psb"}));

    // The engine's kinds and the saving rules' types come from the same table.
    for (const auto& type : FileTypes::all())
        for (const auto& ext : type.extensions) {
            // Walks the whole table, so a type added there is checked against both lookups without
            // a new row here.
            EXPECT_EQ(PictureSource::kindOf("a." + ext), type.identifier) << ext;
            EXPECT_EQ(ImageFiles::type("a." + ext), type.identifier) << ext;
        }
    for (const auto& type : ImageFiles::exportTypes()) EXPECT_TRUE(FileTypes::conforms(type, image)) << type;
    EXPECT_EQ(FileTypes::description(jpeg), "JPEG image");
    EXPECT_EQ(FileTypes::description("made.up"), "made.up");
}

// Writing

TEST_F(PictureSavingTest, TheWriterFollowsTheTypeAndAPhotoshopName) {
    auto doc = plain();
    // EXPECT_THROW would not show the exception, and both its message and its kind matter here.
    try {
        PictureSaving::write(*doc, dir / "art.webp", "org.webmproject.webp");
        ADD_FAILURE() << "art.webp was written";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()), "This computer cannot write WebP image files.");
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotWrite);
    }
    // The refusal has to come before anything is created, a temporary file included.
    EXPECT_TRUE(fs::is_empty(dir));
    // The name wins over the type: a file called .psd or .psb is a Photoshop file.
    const struct {
        std::string type;
        const char* name;
        bool psb;
    } photoshop[] = {{png, "art.psd", false}, {png, "art.PSB", true}, {psd, "art.png", false}};
    for (const auto& c : photoshop) {
        // write returns its warnings; an empty list means that it had none to report.
        EXPECT_TRUE(PictureSaving::write(*doc, dir / c.name, c.type).empty()) << c.name;
        const std::string bytes = text(dir / c.name);
        // Fatal, because bytes[5] is read below.
        ASSERT_GE(bytes.size(), 6u) << c.name;
        EXPECT_EQ(bytes.substr(0, 4), "8BPS") << c.name;
        // After the four letters a Photoshop file has a two-byte version, high byte first: 1 for
        // PSD, 2 for PSB. Byte 5 is its low byte.
        EXPECT_EQ(bytes[5], c.psb ? 2 : 1) << c.name;
        Psd::Said said;
        EXPECT_EQ(Psd::load(dir / c.name, said)->width(), doc->width()) << c.name;
        fs::remove(dir / c.name);
    }
    // GIF goes to the document's GIF writer, every other flat type to the flat one.
    const std::pair<std::string, const char*> written[] = {{gif, "art.gif"}, {jpeg, "art.jpg"}, {tiff, "art.tif"},
                                                          {std::string(FileTypes::bmp), "art.bmp"}};
    for (const auto& [type, name] : written) {
        EXPECT_TRUE(PictureSaving::write(*doc, dir / name, type).empty());
        const std::string bytes = text(dir / name);
        auto back = ImageFiles::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), name);
        EXPECT_EQ(back.kind, type) << name;
        EXPECT_EQ(back.bitmap->w, doc->width()) << name;
    }
}

TEST_F(PictureSavingTest, AJpegSavedOverItselfKeepsItsMetadata) {
    // A photograph with its date taken, opened, edited and saved back.
    Bitmap32 pixels(8, 4);
    pixels.fill(0xFF336699);
    auto jpegBytes = ImageFiles::encodeWith(pixels, jpeg, 72, 90, 0xFFFFFFFF, nullptr);
    const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x32, 0x01, 2, 0,
                                       20, 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0, '2', '0', '2', '0', ':', '0', '1', ':',
                                       '0', '2', ' ', '0', '3', ':', '0', '4', ':', '0', '5', 0};
    // Finds the end of the first segment. Bytes 0 and 1 open the file, 2 and 3 are the segment's
    // marker, and 4 and 5 its length, high byte first, counting those two bytes. A length of 16
    // gives 4 + 16 = 20.
    const size_t at = 4 + (size_t(jpegBytes[4]) << 8 | jpegBytes[5]);
    std::vector<uint8_t> photo(jpegBytes.begin(), jpegBytes.begin() + long(at));
    // The Exif segment goes right behind the first one. Its length counts its own two bytes, here
    // 52 + 2 = 54. The high byte is written as 0, so the block may be at most 253 bytes long.
    photo.insert(photo.end(), {0xFF, 0xE1, 0, uint8_t(exif.size() + 2)});
    photo.insert(photo.end(), exif.begin(), exif.end());
    photo.insert(photo.end(), jpegBytes.begin() + long(at), jpegBytes.end());
    fs::path target = dir / "photo.jpg";
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));

    auto doc = ImageFiles::open(target);
    // If opening did not keep the metadata, the checks after this would say nothing about saving,
    // so the test ends here.
    ASSERT_TRUE(doc->source && doc->source->metadata);
    EXPECT_EQ(PictureSaving::step(*doc, jpeg, target).kind, Kind::save);
    // The target is the file the document was read from, so the metadata has to be carried over by
    // the write that replaces it.
    EXPECT_TRUE(PictureSaving::write(*doc, target, jpeg).empty());
    const std::string saved = text(target);
    auto date = ImageMetadata::valueIn(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), "Exif.Image.DateTime");
    EXPECT_EQ(date, "2020:01:02 03:04:05");
    // As PNG the photograph's metadata does not come along.
    EXPECT_TRUE(PictureSaving::write(*doc, dir / "photo.png", png).empty());
    const std::string other = text(dir / "photo.png");
    EXPECT_EQ(ImageMetadata::valueIn(reinterpret_cast<const uint8_t*>(other.data()), other.size(), "Exif.Image.DateTime"),
              std::nullopt);
}

TEST_F(PictureSavingTest, NativeTypesGoToTheNativeWriter) {
    auto doc = layered();
    // The build is still of the new type, yet the old one is written too: step decides whether a
    // file may be saved in place, and write just writes the type it is given.
    for (const std::string& type : {vcpic, vinpic}) {
        fs::path target = dir / ("layers." + std::string(type == vcpic ? "vcpic" : "vinpic"));
        EXPECT_TRUE(PictureSaving::write(*doc, target, type).empty());
        auto back = VintorFile::load(target);
        // Fatal, because layers[1] is read next.
        ASSERT_EQ(back->layers.size(), 2u) << type;
        EXPECT_EQ(back->layers[1]->name, "Layer 1");
    }
}

TEST_F(PictureSavingTest, APngWriteCompositesTheWholePicture) {
    // Larger than a tile, so the composite crosses tile edges.
    auto doc = std::make_shared<Document>(300, 260, 200);
    // Covers rows 0 to 199, so rows 200 to 259 stay clear except for the corner that Top fills,
    // columns 250 to 299 and rows 240 to 259.
    layerOf(*doc, "Base", {0, 0, 300, 200}, 0xFF102030);
    layerOf(*doc, "Top", {250, 240, 50, 20}, 0xFF0000FF);
    // Lies over the whole canvas, so if an invisible layer were drawn, every pixel check below
    // would fail.
    layerOf(*doc, "Hidden", {0, 0, 300, 260}, 0xFFFF0000)->visible = false;
    fs::path target = dir / "flat.png";
    std::ofstream(target) << "the old file";

    int64_t asked = 0;
    auto before = PictureSaving::jpegQuality;
    // Counts the calls and returns 500, a quality beyond the usual 0 to 100, which must not
    // disturb a PNG. The lambda refers to a local variable, so the old function has to be back
    // before the test returns.
    PictureSaving::jpegQuality = [&asked] { return ++asked, int64_t(500); };
    auto warnings = PictureSaving::write(*doc, target, png);
    PictureSaving::jpegQuality = before;
    EXPECT_TRUE(warnings.empty());
    // The quality is asked for exactly once per write, even for a type that is not JPEG.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(dir / "flat.png.saving"));

    std::string bytes = text(target);
    auto back = ImageFiles::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), "flat.png");
    // Fatal together with the height, because the pixel reads below need a bitmap of this size.
    ASSERT_EQ(back.bitmap->w, 300);
    ASSERT_EQ(back.bitmap->h, 260);
    EXPECT_DOUBLE_EQ(back.dpi, 200);
    const Bitmap32& b = *back.bitmap;
    EXPECT_EQ(b(0, 0), 0xFF102030u);
    EXPECT_EQ(b(299, 199), 0xFF102030u);
    EXPECT_EQ(b(260, 250), 0xFF0000FFu);
    // Clear parts stay clear in a type with transparency.
    EXPECT_EQ(b(10, 250), 0u);
    // One column left of Top on the last row, so a composite shifted by a single pixel is noticed.
    EXPECT_EQ(b(249, 259), 0u);
}

TEST_F(PictureSavingTest, AFailedWriteLeavesTheOldFileWhole) {
    // Random pixels make a PNG of about a megabyte.
    auto doc = std::make_shared<Document>(512, 512);
    auto layer = layerOf(*doc, "Background", {}, 0);
    Bitmap32 noise(512, 512);
    std::mt19937 rng(7);
    for (int64_t i = 0; i < noise.count(); ++i) noise.px[i] = rng() | 0xFF000000u;
    layer->pixels->writeRect(0, 0, noise);

    try {
        PictureSaving::write(*doc, dir / "missing" / "pic.png", png);
        ADD_FAILURE();
    } catch (const ImageFileError& e) {
        // The message has the file name alone, without the folder, and the system's reason after
        // it.
        EXPECT_STREQ(e.what(), "Cannot write pic.png: No such file or directory.");
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // The disk fills up half way: a file size limit makes every write past it fail.
    fs::path target = dir / "pic.png";
    std::ofstream(target) << "the old file";
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error; by default the signal would
    // end the test process. The current limits are read first so that they can be restored.
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    // Only the soft limit is lowered. The hard one stays, since a process without privileges could
    // not raise it again. 64 KiB has room for the old file but not for the noise.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept in a flag and checked after the limit is lifted, so that the limit does
    // not affect output from the test framework. An ImageFileError of another kind leaves it
    // false.
    bool threw = false;
    try {
        PictureSaving::write(*doc, target, png);
    } catch (const ImageFileError& e) {
        threw = e.kind == ImageFileError::Case::cannotWrite;
    }
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_TRUE(threw);
    EXPECT_EQ(text(target), "the old file");
    EXPECT_FALSE(fs::exists(dir / "pic.png.saving"));

    // A picture too big for the flat reader is not written.
    Document huge(40'000, 10'001);
    // 40,000 times 10,001 is 400,040,000 pixels, a single row above 400 million. The refusal must
    // leave the old file in place as well.
    EXPECT_THROW(PictureSaving::write(huge, target, png), ImageFileError);
    EXPECT_EQ(text(target), "the old file");
}

// Links, full disks and the names in messages

// The writers of a native, a flat and a GIF file, each with its extension.
struct WriterCase {
    // The extension has no dot; the tests add it when they build names.
    std::string type;
    std::string extension;
};
// Built from constants defined earlier in this same source file, which are therefore initialised
// before it.
const WriterCase writerCases[] = {{vcpic, "vcpic"}, {png, "png"}, {gif, "gif"}};

TEST_F(PictureSavingTest, EveryWriterWritesThroughALinkAndKeepsIt) {
    fs::create_directory(dir / "real");
    for (const WriterCase& c : writerCases) {
        SCOPED_TRACE(c.extension);
        const fs::path real = dir / "real" / ("pic." + c.extension);
        const fs::path link = dir / ("link." + c.extension);
        std::ofstream(real) << "the old file";
        // The link's target is relative, and the system resolves it from the link's own folder. A
        // writer that took it from the working directory would miss the file.
        fs::create_symlink(fs::path("real") / real.filename(), link);
        auto doc = plain(12, 9);
        PictureSaving::write(*doc, link, c.type);
        // Renaming a finished temporary file onto the link would turn it into an ordinary file, so
        // both the link and its stored target are checked.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("real") / real.filename());
        auto back = ImageFiles::open(real);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width(), 12);
        EXPECT_FALSE(fs::exists(real.string() + ".saving"));
        // symlink_status looks at the name itself. A plain exists would follow a leftover link and
        // report a dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link.string() + ".saving")));
    }
}

TEST_F(PictureSavingTest, AFailedWriteNamesTheUsersFileAndTheReason) {
    // Sets the process-wide flag for as long as the object lives, so it is cleared even when the
    // write throws.
    struct FullDisk {
        FullDisk() { SafeFile::fullDiskForTesting = true; }
        ~FullDisk() { SafeFile::fullDiskForTesting = false; }
    };
    fs::create_directory(dir / "real");
    for (const WriterCase& c : writerCases) {
        SCOPED_TRACE(c.extension);
        auto doc = plain(64, 64);
        const fs::path file = dir / ("pic." + c.extension);
        const fs::path real = dir / "real" / ("pic." + c.extension);
        const fs::path link = dir / ("link." + c.extension);
        std::ofstream(file) << "the old file";
        std::ofstream(real) << "the old file";
        fs::create_symlink(real, link);
        // Gives the text of the error, or "saved" when nothing was thrown, so an unexpected
        // success appears as a readable mismatch. The optional holds the simulated full disk only
        // when asked, until the lambda returns.
        auto message = [&](const fs::path& target, bool full) -> std::string {
            std::optional<FullDisk> disk;
            if (full) disk.emplace();
            try {
                PictureSaving::write(*doc, target, c.type);
            } catch (const std::exception& e) {
                return e.what();
            }
            return "saved";
        };
        const std::string name = "pic." + c.extension;
        EXPECT_EQ(message(file, true), "Cannot write " + name + ": No space left on device.");
        // Through a link the message names the file the user chose, not the one it leads to.
        EXPECT_EQ(message(link, true), "Cannot write link." + c.extension + ": No space left on device.");
        // The folder is really missing and the disk is not simulated as full, so the reason comes
        // from a different failure while the form of the message stays the same.
        EXPECT_EQ(message(dir / "missing" / name, false), "Cannot write " + name + ": No such file or directory.");
        EXPECT_EQ(text(file), "the old file");
        EXPECT_EQ(text(real), "the old file");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    // Nothing but the files and links themselves is left.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".saving") << entry.path();
}

// GIF copies

TEST_F(PictureSavingTest, GifNotice) {
    // Starts with a space because it is appended to the first sentence. One frame or none counts
    // as a flat copy; the animation wording and the frame count appear with three.
    const std::string keep = " To keep the layers, also save as a Vintorcraft Picture file.";
    EXPECT_EQ(PictureSaving::gifNotice(*animated(3), "Poster.gif"),
              "Saved the animation as Poster.gif (3 frames)." + keep);
    EXPECT_EQ(PictureSaving::gifNotice(*animated(1), "Poster.gif"), "Saved a flat copy as Poster.gif." + keep);
    EXPECT_EQ(PictureSaving::gifNotice(*animated(0), "Poster.gif"), "Saved a flat copy as Poster.gif." + keep);
    EXPECT_EQ(PictureSaving::gifNotice(*layered(), "Poster.gif"), "Saved a flat copy as Poster.gif." + keep);
}

// Two things must hold together: the type is GIF and the picture has something a flat GIF drops. A
// plain picture, another type or no type each give false.
TEST_F(PictureSavingTest, GifIsCopy) {
    EXPECT_TRUE(PictureSaving::gifIsCopy(*layered(), gif));
    EXPECT_TRUE(PictureSaving::gifIsCopy(*animated(2), gif));
    EXPECT_FALSE(PictureSaving::gifIsCopy(*plain(), gif));
    EXPECT_FALSE(PictureSaving::gifIsCopy(*layered(), std::nullopt));
    EXPECT_FALSE(PictureSaving::gifIsCopy(*layered(), png));
    EXPECT_FALSE(PictureSaving::gifIsCopy(*layered(), vcpic));
}

// Undo memory

TEST_F(PictureSavingTest, HistoryLimit) {
    constexpr int64_t MiB = 1 << 20;
    // The budget is the given value or else a quarter of the memory, divided by the open pictures
    // and rounded down, with at least 128 MiB each. 1024 MiB over 3 is 357,913,941 bytes; over 16
    // it would be 64 MiB and is raised to 128, so the shares may add up to more than the budget.
    // Without a given value 16384 MiB yields 4096. A count of 0 or -5 is treated as 1.
    const struct {
        std::optional<int64_t> given;
        uint64_t memory;
        int64_t open;
        int64_t share;
    } cases[] = {
        {1024 * MiB, 0, 0, 1024 * MiB},
        {1024 * MiB, 0, 1, 1024 * MiB},
        {1024 * MiB, 0, 2, 512 * MiB},
        {1024 * MiB, 0, 3, 357'913'941},
        {1024 * MiB, 0, 8, 134'217'728},
        {1024 * MiB, 0, 16, 134'217'728},
        {1024 * MiB, 0, -5, 1024 * MiB},
        {100 * MiB, 0, 1, 134'217'728},
        {std::nullopt, 16384 * uint64_t(MiB), 1, 4096 * MiB},
        {std::nullopt, 16384 * uint64_t(MiB), 3, 1'431'655'765},
        {std::nullopt, 256 * uint64_t(MiB), 1, 134'217'728},
    };
    for (const auto& c : cases) {
        // Both settings are assigned for every row, an absent value included, so no row inherits
        // from the one before.
        PictureSaving::undoMemoryGiven = c.given;
        platform::setPhysicalMemoryForTesting(c.memory);
        EXPECT_EQ(PictureSaving::historyLimit(c.open), c.share) << c.open << " open";
    }
}
