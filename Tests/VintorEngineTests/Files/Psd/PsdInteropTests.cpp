#include <gtest/gtest.h>

#include "Programs.hpp"
#include "TempFolder.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Our Photoshop files as other programs open them: GIMP in batch mode,
// ImageMagick and psd-tools. Each is skipped where its program is not installed.

using namespace vintor;
namespace fs = std::filesystem;

namespace {

using testfiles::onPath;

struct InteropRun {
    int status = -1;
    bool timedOut = false;
    std::string out, err;
    std::string said() const { return out + err; }
};

// Runs argv (no shell) in a process group of its own with only the given
// environment, its output into files named after `log`; the whole group is
// killed when it runs longer than `seconds`, a guard against a hung program,
// not a measurement.
InteropRun interopSpawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
                        int seconds) {
    const fs::path outFile = log.string() + ".out", errFile = log.string() + ".err";
    InteropRun run;
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int made = posix_spawn(&pid, args[0], &files, &attr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (made != 0) {
        run.err = "could not start " + argv[0];
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            run.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testfiles::readText(outFile);
    run.err = testfiles::readText(errFile);
    return run;
}

// PATH, and home, settings, cache and data folders inside `dir`, so that no
// program writes the user's own profile; no display.
std::vector<std::string> interopEnvironment(const fs::path& dir) {
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"},  {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    for (const auto& [name, sub] : folders) {
        fs::create_directories(dir / "env" / sub);
        fs::permissions(dir / "env" / sub, fs::perms::owner_all, fs::perm_options::replace);
        env.push_back(std::string(name) + "=" + (dir / "env" / sub).string());
    }
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

// A PNG read with the program's own reader; no pixels when it cannot be read.
Bitmap32 interopPng(const fs::path& p) {
    const std::string bytes = testfiles::readText(p);
    ImageCodecs::Header header;
    std::vector<uint32_t> pixels;
    int64_t w = 0, h = 0;
    const auto status = ImageCodecs::decodeInto(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), int64_t(1) << 24, header,
        [&pixels](int64_t width, int64_t height) {
            pixels.assign(size_t(width * height), 0);
            return pixels.data();
        },
        w, h);
    if (status != ImageCodecs::Status::ok) return Bitmap32(0, 0);
    return Bitmap32(w, h, pixels);
}

// The channels of two straight-alpha pixels differ by at most 1; the colour of
// a clear pixel is not compared.
bool interopNear(uint32_t a, uint32_t b) {
    auto near = [](uint32_t x, uint32_t y) { return (x > y ? x - y : y - x) <= 1; };
    if (!near(a >> 24, b >> 24)) return false;
    if ((a >> 24) == 0 || (b >> 24) == 0) return true;
    for (int s : {16, 8, 0})
        if (!near((a >> s) & 255, (b >> s) & 255)) return false;
    return true;
}

// How many pixels of `got` are not within 1 of `want`; every pixel when the sizes differ.
int64_t interopDifferences(const Bitmap32& got, const Bitmap32& want, uint32_t (*as)(uint32_t)) {
    if (got.w != want.w || got.h != want.h) return want.count() > 0 ? want.count() : 1;
    int64_t bad = 0;
    for (int64_t i = 0; i < want.count(); ++i) bad += interopNear(as(got.px[i]), as(want.px[i])) ? 0 : 1;
    return bad;
}

uint32_t interopSame(uint32_t p) { return p; }
// The transparency and the colour over white, which is what the merged image
// stores: a faint pixel's colour cannot come back closer than that.
uint32_t interopOverWhite(uint32_t p) {
    const uint32_t a = p >> 24;
    uint32_t out = p & 0xFF000000u;
    for (int s : {16, 8, 0}) out |= ((255 - a) + ((a * ((p >> s) & 255) + 127) / 255)) << s;
    return out;
}
// A grey plane as an opaque grey pixel of its value (a mask, a grey PNG).
uint32_t interopGrey(uint32_t p) { return 0xFF000000u | (p & 255) * 0x010101u; }

// An sRGB-coded 8-bit value as a linear one.
uint32_t interopLinear(uint32_t v) {
    const double c = v / 255.0;
    return uint32_t(std::lround(255 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
}

std::shared_ptr<RasterLayer> interopLayer(const std::string& name, RectI area, uint32_t seed, bool holes) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    Bitmap32 b(area.w, area.h);
    for (int64_t y = 0; y < area.h; ++y) {
        for (int64_t x = 0; x < area.w; ++x) {
            uint32_t alpha = 255;
            // The corners stay opaque so the bounds are the whole area.
            const bool corner = (x == 0 || x == area.w - 1) && (y == 0 || y == area.h - 1);
            if (holes && !corner) alpha = (x + y) % 5 == 0 ? 0 : uint32_t(40 + (x * 29 + y * 13 + seed) % 216);
            const uint32_t r = (x * 17 + seed * 3) & 255, g = (y * 23 + seed) & 255, bl = (x * y * 7 + seed * 5) & 255;
            b(x, y) = alpha << 24 | r << 16 | g << 8 | bl;
        }
    }
    layer->pixels->writeRect(area.x, area.y, b);
    return layer;
}

// The document every program reads: pixel layers with holes at offsets, a
// group holding a visible and a hidden layer, and a layer with a mask.
struct InteropDoc {
    std::shared_ptr<Document> doc;
    // Top to bottom, the group's children in place: the pixel layers as a reader lists them.
    std::vector<std::shared_ptr<RasterLayer>> pixels;
};

InteropDoc interopDocument() {
    InteropDoc out;
    out.doc = std::make_shared<Document>(48, 32, 72.0);
    auto paper = interopLayer("Paper", RectI(0, 0, 48, 32), 1, false);
    auto dots = interopLayer("Dots and holes", RectI(6, 5, 14, 10), 2, true);
    auto inner = interopLayer("Inner", RectI(26, 12, 9, 7), 3, true);
    auto hidden = interopLayer("Hidden", RectI(3, 22, 11, 6), 4, true);
    hidden->visible = false;
    auto group = std::make_shared<GroupLayer>();
    group->name = "Folder";
    group->children = {inner, hidden};
    // The mask covers part of the layer; around it the mask hides.
    auto masked = interopLayer("Masked", RectI(20, 3, 16, 12), 5, false);
    masked->mask = std::make_shared<Tiles>(Px::gray(0));
    Bitmap32 m(12, 10);
    for (int64_t y = 0; y < m.h; ++y)
        for (int64_t x = 0; x < m.w; ++x) m(x, y) = Px::gray(int(20 + x * 19 + y * 3));
    masked->mask->writeRect(22, 4, m);
    out.doc->layers = {paper, dots, group, masked};
    out.pixels = {masked, hidden, inner, dots, paper};
    return out;
}

std::shared_ptr<Bitmap32> interopPixels(const RasterLayer& layer) {
    return layer.pixels->readRect(layer.pixels->bounds());
}

// The mask over the layer's own rectangle, as readers that give a mask the layer's size show it.
std::shared_ptr<Bitmap32> interopMask(const RasterLayer& layer) {
    return layer.mask->readRect(layer.pixels->bounds());
}

// The layer as a reader shows it with the mask applied to its transparency.
std::shared_ptr<Bitmap32> interopMasked(const RasterLayer& layer) {
    std::shared_ptr<Bitmap32> b = interopPixels(layer);
    const std::shared_ptr<Bitmap32> m = interopMask(layer);
    for (int64_t i = 0; i < b->count(); ++i) {
        const uint32_t t = (b->px[i] >> 24) * (m->px[i] & 255) + 128;
        b->px[i] = (b->px[i] & 0xFFFFFFu) | ((t + (t >> 8)) >> 8) << 24;
    }
    return b;
}

std::vector<std::string> interopFields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

class PsdInterop : public testfiles::TempFolderTest {
protected:
    fs::path saved() {
        std::vector<std::string> warnings;
        Psd::save(*made.doc, dir / "layers.psd", warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        return dir / "layers.psd";
    }
    InteropDoc made = interopDocument();
};

// A Scheme string of our own path.
std::string interopScheme(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

TEST_F(PsdInterop, GimpOpensTheLayersGroupHiddenLayerAndMask) {
    fs::path gimp = onPath("gimp-console");
    if (gimp.empty()) gimp = onPath("gimp-console-2.10");
    if (gimp.empty()) GTEST_SKIP() << "GIMP (gimp-console) is not installed";
    const fs::path psd = saved();
    const fs::path out = dir / "gimp";
    fs::create_directories(out);
    // Each layer, walking into groups, top to bottom: one line of its number,
    // kind, visibility, offsets, size, mask and name; a PNG of each pixel layer
    // and of each mask.
    const std::string script = "(let* ((dir " + interopScheme(out.string() + "/") + ")"
        "       (image (car (gimp-file-load RUN-NONINTERACTIVE " + interopScheme(psd.string()) + " \"layers.psd\")))"
        "       (port (open-output-file (string-append dir \"layers.txt\")))"
        "       (n 0))"
        "  (define (walk layers)"
        "    (for-each"
        "      (lambda (layer)"
        "        (let* ((group (= 1 (car (gimp-item-is-group layer))))"
        "               (offsets (gimp-drawable-offsets layer))"
        "               (mask (car (gimp-layer-get-mask layer)))"
        "               (name (number->string n))"
        "               (png (string-append dir name \".png\"))"
        "               (maskpng (string-append dir name \"-mask.png\"))"
        "               (applied (string-append dir name \"-applied.png\")))"
        "          (display (string-append name"
        "                     \"\\t\" (if group \"group\" \"pixels\")"
        "                     \"\\t\" (number->string (car (gimp-item-get-visible layer)))"
        "                     \"\\t\" (number->string (car offsets)) \"\\t\" (number->string (cadr offsets))"
        "                     \"\\t\" (number->string (car (gimp-drawable-width layer)))"
        "                     \"\\t\" (number->string (car (gimp-drawable-height layer)))"
        "                     \"\\t\" (if (= mask -1) \"-\" (number->string (car (gimp-layer-get-apply-mask layer))))"
        "                     \"\\t\" (car (gimp-item-get-name layer)) \"\\n\") port)"
        "          (set! n (+ n 1))"
        "          (if group"
        "              (walk (vector->list (cadr (gimp-item-get-children layer))))"
        "              (begin"
        "                (file-png-save2 RUN-NONINTERACTIVE image layer png png 0 1 0 0 0 0 0 0 1)"
        "                (if (not (= mask -1))"
        "                    (let ((copy (car (gimp-layer-copy layer TRUE))))"
        "                      (file-png-save2 RUN-NONINTERACTIVE image mask maskpng maskpng 0 1 0 0 0 0 0 0 0)"
        "                      (gimp-image-insert-layer image copy 0 0)"
        "                      (gimp-layer-remove-mask copy MASK-APPLY)"
        "                      (file-png-save2 RUN-NONINTERACTIVE image copy applied applied 0 1 0 0 0 0 0 0 1)))))))"
        "      layers))"
        "  (walk (vector->list (cadr (gimp-image-get-layers image))))"
        "  (close-output-port port))";
    const InteropRun run = interopSpawn({gimp.string(), "-i", "-d", "-f", "-b", script, "-b", "(gimp-quit 0)"},
                                        interopEnvironment(dir), dir / "gimp", 180);
    ASSERT_FALSE(run.timedOut) << run.said();
    ASSERT_EQ(run.status, 0) << run.said();
    const std::string listing = testfiles::readText(out / "layers.txt");
    ASSERT_FALSE(listing.empty()) << run.said();

    std::vector<std::vector<std::string>> pixelLines;
    std::vector<std::string> groups;
    std::stringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = interopFields(line);
        ASSERT_EQ(f.size(), 9u) << line;
        if (f[1] == "group") {
            groups.push_back(f[8]);
            EXPECT_EQ(f[2], "1") << "the group is visible";
        } else {
            pixelLines.push_back(f);
        }
    }
    EXPECT_EQ(groups, std::vector<std::string>{"Folder"});
    ASSERT_EQ(pixelLines.size(), made.pixels.size()) << listing;
    for (size_t i = 0; i < made.pixels.size(); ++i) {
        const RasterLayer& ours = *made.pixels[i];
        const std::vector<std::string>& f = pixelLines[i];
        SCOPED_TRACE(ours.name);
        EXPECT_EQ(f[8], ours.name);
        const RectI b = ours.pixels->bounds();
        EXPECT_EQ(f[3] + "," + f[4] + " " + f[5] + "x" + f[6], std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                                                                  std::to_string(b.w) + "x" + std::to_string(b.h));
        // GIMP keeps the hidden layer's visibility and the mask as a layer mask, applied.
        EXPECT_EQ(f[2], ours.visible ? "1" : "0");
        EXPECT_EQ(f[7], ours.mask ? "1" : "-");
        // The layer's own pixels, the mask not applied to them.
        const Bitmap32 png = interopPng(out / (f[0] + ".png"));
        EXPECT_EQ(interopDifferences(png, *interopPixels(ours), interopSame), 0);
        if (ours.mask) {
            // GIMP keeps a mask's values linear and exports them sRGB-coded: back to
            // linear here, which an 8-bit round trip keeps within 1.
            const Bitmap32 mask = interopPng(out / (f[0] + "-mask.png"));
            for (int64_t k = 0; k < mask.count(); ++k) mask.px[k] = interopLinear(mask.px[k] & 255);
            EXPECT_EQ(interopDifferences(mask, *interopMask(ours), interopGrey), 0);
            // The layer with its mask applied, as GIMP shows it.
            const Bitmap32 applied = interopPng(out / (f[0] + "-applied.png"));
            EXPECT_EQ(interopDifferences(applied, *interopMasked(ours), interopSame), 0);
        }
    }
}

TEST_F(PsdInterop, ImageMagickOpensTheCompositeAndEveryPixelLayer) {
    // Not the convert found first on PATH, which may be another program's:
    // the one beside ImageMagick's identify.
    fs::path identify = onPath("identify");
    const fs::path convert = identify.empty() ? fs::path() : identify.parent_path() / "convert";
    if (identify.empty() || ::access(convert.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
    const fs::path psd = saved();
    const std::vector<std::string> env = interopEnvironment(dir);
    // Per image: scene, label (the layer's name), page offsets, size and how it is composed.
    const InteropRun listed = interopSpawn(
        {identify.string(), "-format", "%s|%l|%X|%Y|%w|%h|%[compose]\\n", psd.string()}, env, dir / "identify",
        120);
    ASSERT_FALSE(listed.timedOut) << listed.said();
    ASSERT_EQ(listed.status, 0) << listed.said();
    const InteropRun converted = interopSpawn(
        {convert.string(), psd.string(), "-strip", "PNG32:" + (dir / "im-%d.png").string()}, env, dir / "convert",
        120);
    ASSERT_FALSE(converted.timedOut) << converted.said();
    ASSERT_EQ(converted.status, 0) << converted.said();

    std::vector<std::string> lines;
    std::stringstream in(listed.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The composite first, then the pixel layers bottom to top; the group leaves no image.
    ASSERT_EQ(lines.size(), 1 + made.pixels.size()) << listed.said();
    EXPECT_EQ(lines[0], "0||+0|+0|48|32|Over");
    const std::shared_ptr<Bitmap32> flat = made.doc->flatten();
    EXPECT_EQ(interopDifferences(interopPng(dir / "im-0.png"), *flat, interopSame), 0);
    for (size_t i = 1; i < lines.size(); ++i) {
        const RasterLayer& ours = *made.pixels[made.pixels.size() - i];
        SCOPED_TRACE(ours.name);
        const RectI b = ours.pixels->bounds();
        // A hidden layer is kept with its pixels but composed with nothing.
        EXPECT_EQ(lines[i], std::to_string(i) + "|" + ours.name + "|+" + std::to_string(b.x) + "|+" +
                                std::to_string(b.y) + "|" + std::to_string(b.w) + "|" + std::to_string(b.h) + "|" +
                                (ours.visible ? "Over" : "None"));
        // ImageMagick applies the mask to the layer's transparency.
        const Bitmap32 png = interopPng(dir / ("im-" + std::to_string(i) + ".png"));
        EXPECT_EQ(interopDifferences(png, ours.mask ? *interopMasked(ours) : *interopPixels(ours), interopSame), 0);
    }
}

namespace {

// A picture with alpha channels beside its colour: a saved selection and a
// spot channel, both unlike the picture's transparency.
std::shared_ptr<Document> interopChannelsDocument(bool transparent, bool channels) {
    auto doc = std::make_shared<Document>(48, 32, 72.0);
    doc->layers = {interopLayer("Picture", RectI(0, 0, 48, 32), 6, transparent)};
    if (channels) {
        doc->channels.push_back(AlphaChannel::of(Select::rect(48, 32, RectI(30, 2, 14, 9)), "Saved selection"));
        auto spot = std::make_shared<Tiles>(0xFF000000u);
        Bitmap32 ink(48, 32);
        for (int64_t y = 0; y < ink.h; ++y)
            for (int64_t x = 0; x < ink.w; ++x) ink(x, y) = Px::gray(int(x < 24 ? 0 : (x * 5 + y * 3) % 256));
        spot->writeRect(0, 0, ink);
        doc->channels.push_back(std::make_shared<AlphaChannel>("Spot", spot));
    }
    return doc;
}

} // namespace

// psd-tools takes the merged image's transparency from the extra channel the
// alpha identifiers mark, and without them from the last extra channel.
TEST_F(PsdInterop, PsdToolsTakesTheTransparencyFromTheRightChannel) {
    struct Case {
        const char* name;
        bool transparent;
        bool channels;
    };
    const Case cases[] = {
        {"transparent, with a saved selection and a spot channel", true, true},
        {"opaque, with a saved selection and a spot channel", false, true},
        {"transparent, without alpha channels", true, false},
    };
    const fs::path script = testfiles::sourceFolder() / "Tests/VintorEngineTests/Files/Psd/psd_tools_composite.py";
    ASSERT_TRUE(fs::exists(script)) << script;
    // The system's Python first: psd-tools comes as its package.
    std::vector<fs::path> pythons;
    if (::access("/usr/bin/python3", X_OK) == 0) pythons.push_back("/usr/bin/python3");
    if (const fs::path found = onPath("python3"); !found.empty()) pythons.push_back(found);
    if (pythons.empty()) GTEST_SKIP() << "Python is not installed";
    std::vector<std::string> env = interopEnvironment(dir);
    env.push_back("PYTHONDONTWRITEBYTECODE=1");

    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::shared_ptr<Document> doc = interopChannelsDocument(k.transparent, k.channels);
        std::vector<std::string> warnings;
        const fs::path psd = dir / "channels.psd", png = dir / "psd-tools.png";
        fs::remove(png);
        Psd::save(*doc, psd, warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        InteropRun run;
        for (const fs::path& python : pythons) {
            run = interopSpawn({python.string(), script.string(), psd.string(), png.string()}, env, dir / "psd-tools",
                               120);
            if (run.timedOut || run.status != 77) break;
        }
        if (run.status == 77) GTEST_SKIP() << "psd-tools is not installed";
        ASSERT_FALSE(run.timedOut) << run.said();
        ASSERT_EQ(run.status, 0) << run.said();
        const Bitmap32 theirs = interopPng(png);
        const std::shared_ptr<Bitmap32> ours = doc->flatten();
        ASSERT_EQ(theirs.w, ours->w);
        ASSERT_EQ(theirs.h, ours->h);
        // Every pixel's transparency within 1, and its colour where it shows.
        EXPECT_EQ(interopDifferences(theirs, *ours, interopOverWhite), 0);
    }
}
