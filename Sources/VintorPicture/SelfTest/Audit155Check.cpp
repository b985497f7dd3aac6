// The third audit's majors 2 to 4 and 53 to 58, on engine documents and files
// only: saving as Photoshop names the styles and Smart Filters it cannot
// keep, a Photoshop file's own RGB profile comes back (a CMYK one and our
// sRGB do not), an SVG as Illustrator writes it draws, and its colour and
// font texts are read without looking anything up. The four Photoshop files
// stay in the report folder.

#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <optional>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// A failed encode gives an empty vector, not an exception, so both callers go on with an empty
// picture and the run still reaches its checks.
std::vector<uint8_t> audit155Png(const Bitmap32& bitmap) {
    try {
        return ImageFiles::encode(bitmap, std::string(FileTypes::png), 72, 90, 0xFFFFFFFF, nullptr);
    } catch (...) {
        return {};
    }
}

// "Raised" with a Bevel & Emboss under a smart object "Photo" carrying a
// Gaussian Blur, which is active.
std::shared_ptr<Document> styled155() {
    auto doc = SharedChecks::newDocument(40, 30, "Styled.psd");
    auto raised = SharedChecks::newLayer(*doc, "Raised");
    raised->pixels->fill(RectI(5, 5, 20, 15), 0xFF808080);
    // The effects object is created here and holds nothing but a bevel, so a style named in the
    // save warnings can be traced to this one.
    raised->effects = std::make_shared<LayerEffects>();
    raised->effects->bevel = std::make_shared<BevelFx>();
    auto photo = SharedChecks::newLayer(*doc, "Photo");
    photo->pixels->fill(RectI(0, 0, 10, 10), 0xFF336699);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "photo.png";
    source->fileType = "png ";
    source->width = 10;
    source->height = 10;
    // Encoded from the layer's own pixels before the conversion below, so the embedded file and
    // the layer show the same blue. Its 10 x 10 size must match the width and height set above.
    source->data = audit155Png(*photo->pixels->readRect(RectI(0, 0, 10, 10)));
    // The conversion gives back a separate layer object. That one goes into the document and
    // becomes active; the raster "Photo" is left out of the layer list. The corners match the
    // source's size, so it is placed at full scale.
    std::shared_ptr<SmartObjectLayer> smart = photo->toSmartObject(source, SmartObjects::cornersOf(0, 0, 10, 10));
    auto blur = std::make_shared<SmartFilter>();
    blur->id = "gaussian";
    blur->title = "Gaussian Blur";
    blur->values = {2.0};
    smart->filters.push_back(blur);
    doc->layers = {raised, smart};
    doc->active = smart;
    return doc;
}

// 200 bytes, all 0 but the colour space at 16 and a description at 60.
std::vector<uint8_t> profile155(const std::string& space) {
    // This is no full profile, just enough to tell colour spaces apart. An ICC header keeps its
    // colour space as four characters, hence the trailing blank in "RGB ", which fills bytes 16 to
    // 19. The 29 characters of the description fill 60 to 88, well inside the 200.
    std::vector<uint8_t> bytes(200, 0);
    std::copy(space.begin(), space.end(), bytes.begin() + 16);
    const std::string description = "Adobe RGB (1998) test profile";
    std::copy(description.begin(), description.end(), bytes.begin() + 60);
    return bytes;
}

// A grey 20 x 10 picture carrying the profile (when one is given) saved as
// Photoshop and read back; none when either throws.
std::shared_ptr<Document> throughPsd(const std::optional<std::vector<uint8_t>>& profile, const std::string& name) {
    auto doc = SharedChecks::newDocument(20, 10, name);
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 20, 10), 0xFF808080);
    doc->layers = {background};
    doc->active = background;
    // The profile travels as base64 text under this key. Without one the key stays absent, which
    // is how the sRGB case is made.
    if (profile) doc->meta[Psd::profileKey] = base64(*profile);
    try {
        Psd::save(*doc, out / name);
        // Loaded from the file just written, so what comes back has been through the file and is
        // not the document in memory.
        return Psd::load(out / name);
    } catch (...) {
        return nullptr;
    }
}

// An empty result means either no document or no profile in it. A caller that expects "no profile"
// must test the document too, or a file that failed to load would pass as one that kept nothing.
std::optional<std::string> keptProfile(const std::shared_ptr<Document>& doc) {
    if (!doc) return std::nullopt;
    const auto kept = doc->meta.find(Psd::profileKey);
    if (kept == doc->meta.end()) return std::nullopt;
    return kept->second;
}

// For the report text: the missing document is told apart first, since keptProfile alone cannot do
// so.
std::string profileState(const std::shared_ptr<Document>& doc) {
    if (!doc) return "not read back";
    return keptProfile(doc) ? "kept" : "not kept";
}

// As Illustrator writes it: namespaces through entities of its DOCTYPE, an
// xlink:href picture, 100% sizes, a clip made of <use>, a turned gradient,
// and colour and font texts naming files elsewhere.
std::string illustratorSvg(const std::string& pictureBase64) {
    // The 400 x 200 view is drawn at half size. The clip is the 100 x 100 square moved by 300,
    // 100, so it covers 300 to 400 by 100 to 200, or pixels 150 to 200 by 50 to 100. The
    // gradient's box covers pixels 50 to 100 across the full height. The last rectangle lands on
    // pixels 125 to 135 by 10 to 20, away from every sampled point: it is there to be parsed, not
    // measured.
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE svg [<!ENTITY ns_svg \"http://www.w3.org/2000/svg\"><!ENTITY ns_xlink "
           "\"http://www.w3.org/1999/xlink\">]>\n"
           "<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" width=\"200\" height=\"100\" viewBox=\"0 0 400 200\">\n"
           "  <defs>\n"
           "    <rect id=\"r\" x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\n"
           "    <clipPath id=\"c\"><use xlink:href=\"#r\" x=\"300\" y=\"100\"/></clipPath>\n"
           "    <linearGradient id=\"g\" gradientTransform=\"rotate(90)\"><stop offset=\"0\" stop-color=\"black\"/>"
           "<stop offset=\"1\" stop-color=\"white\"/></linearGradient>\n"
           "  </defs>\n"
           "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
           "  <image xlink:href=\"data:image/png;base64," +
           pictureBase64 +
           "\" x=\"0\" y=\"0\" width=\"100\" height=\"100\"/>\n"
           "  <rect x=\"100\" y=\"0\" width=\"100\" height=\"200\" fill=\"url(#g)\"/>\n"
           "  <rect x=\"200\" y=\"0\" width=\"200\" height=\"200\" fill=\"#30A060\" clip-path=\"url(#c)\"/>\n"
           "  <rect x=\"250\" y=\"20\" width=\"20\" height=\"20\" fill=\"ContextColor file://localhost/none.icc "
           "1,0,0\" font-family=\"\\\\localhost\\share#Font\"/>\n"
           "</svg>";
}

void psdChecks155() {
    std::vector<std::string> warnings;
    std::optional<std::string> error;
    try {
        Psd::save(*styled155(), out / "audit3-styles.psd", warnings);
    } catch (...) {
        error = friendly(std::current_exception());
    }
    std::string said;
    for (const std::string& w : warnings) said += (said.empty() ? "" : " | ") + w;
    // Both names are searched for in the joined warnings, so their order and the words around them
    // may change. An exception fails the check and its text replaces the warnings in the report.
    check(!error && said.find("Bevel & Emboss") != std::string::npos && said.find("Smart Filters") != std::string::npos,
          "majors 2 and 4: saving as Photoshop says Bevel & Emboss (not kept yet) and Smart Filters (kept as pixels "
          "only) are lost, rather than dropping them without a word (" +
              error.value_or(said) + ")");

    const std::vector<uint8_t> rgb = profile155("RGB ");
    const auto own = throughPsd(rgb, "audit3-profile.psd");
    // Comparing the optional with the text fails for a missing profile and for a failed load as
    // well, so no separate test of the document is needed here.
    check(keptProfile(own) == base64(rgb),
          "major 3: a Photoshop file's own (not sRGB) colour profile is kept with the picture and written back on "
          "saving (" +
              (own ? (keptProfile(own) ? "kept" : "lost") : std::string("not read back")) + ")");

    const auto cmyk = throughPsd(profile155("CMYK"), "audit3-profile-cmyk.psd");
    const auto none = throughPsd(std::nullopt, "audit3-profile-none.psd");
    // Both documents must have loaded before a missing profile counts, because keptProfile gives
    // the same empty result for a null one.
    check(cmyk && none && !keptProfile(cmyk) && !keptProfile(none),
          "major 3: only an RGB profile of its own is kept: not a CMYK one, nor this computer's own sRGB that every "
          "file saved here has (CMYK " +
              profileState(cmyk) + ", sRGB " + profileState(none) + ")");
}

uint32_t at155(const std::shared_ptr<Bitmap32>& b, int64_t x, int64_t y) {
    // Points outside the bitmap read as 0, which is none of the exact colours expected below, so a
    // drawing of the wrong size fails instead of reading out of bounds.
    if (!b || x < 0 || y < 0 || x >= b->w || y >= b->h) return 0;
    return (*b)(x, y);
}

void svgChecks155() {
    Bitmap32 picture(2, 2);
    // One flat colour keeps its exact value when 2 x 2 pixels are stretched to 50 x 50, whatever
    // the smoothing, so the middle can be compared exactly.
    picture.fill(0xFFE5484D);
    const std::string svg = illustratorSvg(base64(audit155Png(picture)));
    std::shared_ptr<Bitmap32> drawn;
    try {
        drawn = SvgReader::render(svg, 200, 100);
    } catch (...) {
        check(false, "majors 53-57: an SVG as Illustrator writes it opens (" + friendly(std::current_exception()) +
                         ")");
    }
    if (drawn) {
        // With a straight run from black to white, row 2 is about 2.5% down and row 97 about
        // 97.5%, near 6 and 249 of 255. The limits 39 and 216 leave the same room at both ends.
        const int top = Px::lum(at155(drawn, 75, 2)), bottom = Px::lum(at155(drawn, 75, 97));
        // Two points on one row near the box's sides. Without the turn the gradient would run
        // between them and they would differ by far more than 8.
        const int left = Px::lum(at155(drawn, 52, 50)), right = Px::lum(at155(drawn, 98, 50));
        // Pixel 160, 75 is 320, 150 in the view, inside the clip. Pixels 195, 5 and 110, 25 lie in
        // the green rectangle but outside the clip, so they must show the white behind. The first
        // also proves the 100% size: a background of 200 x 100 view units would end at pixel 100.
        check(at155(drawn, 25, 25) == 0xFFE5484D && at155(drawn, 195, 5) == 0xFFFFFFFF &&
                  at155(drawn, 160, 75) == 0xFF30A060 && at155(drawn, 110, 25) == 0xFFFFFFFF && top <= 39 &&
                  bottom >= 216 && std::abs(left - right) < 8,
              "majors 53-57: an SVG as Illustrator writes it opens (entities in a DOCTYPE); xlink:href pictures are "
              "drawn; 100% is of the view; a clip made of <use> clips; a turned gradient runs top to bottom "
              "(picture " +
                  hex8(at155(drawn, 25, 25)) + ", corner " + hex8(at155(drawn, 195, 5)) + ", clipped in " +
                  hex8(at155(drawn, 160, 75)) + " out " + hex8(at155(drawn, 110, 25)) + ", gradient " +
                  std::to_string(top) + ".." + std::to_string(bottom) + ")");
    }
    // Once the escapes are read, this is the same font text that the last rectangle of the SVG
    // carries.
    const std::string path = SvgReader::plainFont("\\\\localhost\\share#Font");
    const std::string plain = SvgReader::plainFont("Georgia");
    // A finished drawing is part of the condition because the colour text naming a profile file is
    // read while rendering.
    check(drawn && path == "Segoe UI" && plain == "Georgia",
          "major 58: an SVG's colour text is read from the app's own table (no profile address is looked up) and a "
          "font name with a path is not used (a path gives " +
              path + ", Georgia gives " + plain + ")");
}

} // namespace

// The driver is left unnamed since these checks need no window. The two groups share no state, so
// either can run alone.
void audit155(CheckDriver&) {
    section("Third audit: majors 2-4, Photoshop files, and 53-58, SVG (" + VintorFile::appName + " 1.54)");
    psdChecks155();
    svgChecks155();
}

} // namespace vintor::SelfTest
