/*
 * Checks how a requested font name, or a comma-separated list of names, becomes the font a text is
 * drawn with. Resolving gives two answers: a FontSource, which says whether to load a family, a
 * single face or the system font, and a FontChoice, which keeps the request, names the font used
 * and flags a substitute. Other tests follow that result into the face picked for a TextSpec, with
 * its synthetic bold and italic, and into the list of missing fonts gathered from a layer tree.
 * The expected values name exact fonts, so the DejaVu, Liberation and Noto Color Emoji families
 * must be available to the tests.
 */
#include "VintorEngine/Vector/Fonts.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

using Vector::FontChoice;
using Vector::FontSource;
using Kind = Vector::FontSource::Kind;

// Sets just the text and the font name, so layers built here differ from each other in the font
// alone.
std::shared_ptr<TextLayer> textIn(const std::string& font) {
    auto layer = std::make_shared<TextLayer>();
    layer->text->text = "x";
    layer->text->font = font;
    return layer;
}

TEST(VectorFonts, AnInstalledFamilyInAnyCase) {
    for (const char* name : {"DejaVu Sans", "dejavu sans", "DEJAVU SANS", "  dEjAvU sAnS  "}) {
        auto [source, choice] = Vector::resolve(name);
        EXPECT_EQ(source, (FontSource{Kind::family, "DejaVu Sans"})) << name;
        // The request is kept exactly as given, blanks and case included; only the used name takes
        // the installed spelling.
        EXPECT_EQ(choice, (FontChoice{name, "DejaVu Sans", false})) << name;
    }
}

TEST(VectorFonts, ListsTakeTheFirstFontFoundInEitherOrder) {
    // The last list has empty entries at both ends and a blank before a comma; these are skipped
    // and do not end the search.
    for (const char* list : {"Nowhere Grotesk, Liberation Serif", "Liberation Serif,Nowhere Grotesk",
                             ",, Nowhere Grotesk ,liberation serif,"}) {
        auto [source, choice] = Vector::resolve(list);
        EXPECT_EQ(source, (FontSource{Kind::family, "Liberation Serif"})) << list;
        // Passing over a missing first name is no substitution, as long as a later name in the
        // list is found.
        EXPECT_FALSE(choice.isSubstitute) << list;
    }
    // Helvetica stands for Liberation Sans wherever it is in the list.
    EXPECT_EQ(Vector::resolve("Nowhere Grotesk, Helvetica").first, (FontSource{Kind::family, "Liberation Sans"}));
    EXPECT_EQ(Vector::resolve("Helvetica, Nowhere Grotesk").first, (FontSource{Kind::family, "Liberation Sans"}));
}

TEST(VectorFonts, AFaceByItsPostScriptName) {
    auto [source, choice] = Vector::resolve("DejaVuSans-Bold");
    // The source carries the PostScript name to load by, while the choice below reports the
    // readable full name, "DejaVu Sans Bold".
    EXPECT_EQ(source, (FontSource{Kind::face, "DejaVuSans-Bold"}));
    EXPECT_EQ(choice, (FontChoice{"DejaVuSans-Bold", "DejaVu Sans Bold", false}));
    TextSpec spec;
    spec.font = "DejaVuSans-Bold";
    Vector::Face face = Vector::face(spec);
    ASSERT_TRUE(face.font);
    EXPECT_EQ(face.font->info().postscript, "DejaVuSans-Bold");
    // The named face is bold already, so a synthetic stroke would thicken it twice.
    EXPECT_FALSE(face.synthBold);
}

TEST(VectorFonts, EveryTableRowResolvesToAnInstalledFamily) {
    const auto& families = Vector::availableFamilies();
    for (const auto& [name, row] : Vector::standIns()) {
        // The binary search needs the family list sorted and the row's family in its exact
        // installed spelling; a difference in case alone would fail here.
        EXPECT_TRUE(std::binary_search(families.begin(), families.end(), row.family)) << row.family;
        auto [source, choice] = Vector::resolve(name);
        EXPECT_EQ(source, (FontSource{Kind::family, row.family})) << name;
        EXPECT_EQ(choice.used, row.family) << name;
        // Being in the table does not by itself mean a substitute: each row carries its own flag,
        // which must come through unchanged.
        EXPECT_EQ(choice.isSubstitute, row.substitute) << name;
    }
    // The keys are looked up in lower case here, and at() throws if a row is gone, so a removed
    // row fails the test.
    EXPECT_EQ(Vector::standIns().at("menlo").family, "DejaVu Sans Mono");
    EXPECT_EQ(Vector::standIns().at("segoe ui emoji").family, "Noto Color Emoji");
    EXPECT_EQ(Vector::standIns().at("times new roman").family, "Liberation Serif");
    EXPECT_EQ(Vector::standIns().at("courier").family, "Liberation Mono");
    // The default family of a new text is drawn as the system font and never flagged.
    EXPECT_EQ(Vector::fontChoice(TextSpec().font), (FontChoice{"Segoe UI", "DejaVu Sans", false}));
    // A flagged row counts for the first name of a list only, with blanks and any case.
    EXPECT_EQ(Vector::fontChoice("  CONSOLAS , Nowhere Grotesk"),
              (FontChoice{"  CONSOLAS , Nowhere Grotesk", "Liberation Mono", true}));
}

TEST(VectorFonts, EmptyAndMissingNames) {
    // A request holding nothing but blanks and commas names no font, so the system font is used
    // without a flag: nothing asked for is missing.
    for (const char* empty : {"", " , ,, ", "\t\n"}) {
        auto [source, choice] = Vector::resolve(empty);
        EXPECT_EQ(source.kind, Kind::system);
        EXPECT_EQ(choice, (FontChoice{empty, Vector::systemFontName, false}));
        EXPECT_FALSE(Vector::fontSubstitute(empty));
    }
    // Here a name was given and not found, so the same DejaVu Sans is now flagged, and
    // fontSubstitute returns it.
    EXPECT_EQ(Vector::fontChoice("Nowhere Grotesk"), (FontChoice{"Nowhere Grotesk", "DejaVu Sans", true}));
    EXPECT_EQ(Vector::fontSubstitute("Nowhere Grotesk"), "DejaVu Sans");
    EXPECT_FALSE(Vector::fontSubstitute("Liberation Sans"));
}

TEST(VectorFonts, MissingFontsListsEachNameOnceInGroupsToo) {
    auto group = std::make_shared<GroupLayer>();
    // Both names occur inside the group and again at the top level, so repeats must be recognised
    // across levels.
    group->children = {textIn("Nowhere Grotesk"), textIn("Consolas")};
    auto raster = std::make_shared<RasterLayer>();
    std::vector<LayerPtr> layers = {textIn("Nowhere Grotesk"), raster, group, textIn(""), textIn("Segoe UI"),
                                    textIn("Arial"), textIn("Consolas")};
    std::vector<FontChoice> missing = Vector::missingFonts(layers);
    // Seven entries, one of them a group of two, leave two names: the raster layer has no text,
    // Segoe UI and Arial are not flagged, and the repeats are dropped. The assertion also guards
    // the indexing below.
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].requested, "Nowhere Grotesk");
    EXPECT_EQ(missing[1], (FontChoice{"Consolas", "Liberation Mono", true}));
}

// The face table: a real face when the family has one, else a synthetic stroke or slant.
TEST(VectorFonts, FaceTable) {
    struct Case {
        const char* font;
        bool bold, italic;
        // The face expected to be loaded; the two flags after it tell what must still be imitated
        // because that face lacks it.
        const char* postscript;
        bool synthBold, synthItalic;
    };
    const Case cases[] = {
        {"Liberation Sans", false, false, "LiberationSans", false, false},
        {"Liberation Sans", true, false, "LiberationSans-Bold", false, false},
        {"Liberation Sans", false, true, "LiberationSans-Italic", false, false},
        {"Liberation Sans", true, true, "LiberationSans-BoldItalic", false, false},
        // An italic face asked for italic stays; bold of it is the bold italic face.
        {"LiberationSans-Italic", false, true, "LiberationSans-Italic", false, false},
        {"LiberationSans-Italic", true, true, "LiberationSans-BoldItalic", false, false},
        // A bold face asked for bold needs nothing more.
        {"DejaVuSans-Bold", true, false, "DejaVuSans-Bold", false, false},
        // A family of one face: everything synthetic.
        {"DejaVu Math TeX Gyre", true, false, "DejaVuMathTeXGyre-Regular", true, false},
        {"DejaVu Math TeX Gyre", false, true, "DejaVuMathTeXGyre-Regular", false, true},
        {"DejaVu Math TeX Gyre", true, true, "DejaVuMathTeXGyre-Regular", true, true},
    };
    for (const Case& c : cases) {
        TextSpec spec;
        spec.font = c.font;
        spec.bold = c.bold;
        spec.italic = c.italic;
        Vector::Face face = Vector::face(spec);
        ASSERT_TRUE(face.font) << c.font;
        EXPECT_EQ(face.font->info().postscript, c.postscript) << c.font << c.bold << c.italic;
        EXPECT_EQ(face.synthBold, c.synthBold) << c.font << c.bold << c.italic;
        EXPECT_EQ(face.synthItalic, c.synthItalic) << c.font << c.bold << c.italic;
    }
}

TEST(VectorFonts, FaceSizesFromBadSettings) {
    TextSpec spec;
    // Positive infinity also falls to 1 rather than to some largest size.
    for (double size : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        spec.size = size;
        EXPECT_EQ(Vector::face(spec).size, 1) << size;
    }
    // A finite size below 1 is raised to 1, while 30 passes through unchanged.
    spec.size = 0.2;
    EXPECT_EQ(Vector::face(spec).size, 1);
    spec.size = 30;
    EXPECT_EQ(Vector::face(spec).size, 30);
}

// Names resolved for the first time on several threads at once, while others
// read the family and face lists and load faces: every lock is taken in one
// order, so all finish, each with the answer one thread alone would give.
TEST(VectorFonts, ResolvingFromSeveralThreads) {
    std::vector<std::string> names;
    // The number makes 40 different requests, and the second name is the one that is found,
    // whatever its case.
    for (int i = 0; i < 40; ++i) names.push_back("Threaded Missing " + std::to_string(i) + ", liberation MONO");
    // Sized before the threads start: each thread appends to its own element only, so no lock is
    // needed, and the outer vector must not grow meanwhile.
    std::vector<std::vector<FontChoice>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < names.size(); ++i) {
                // Each thread starts ten names further on: thread 3 begins at name 30 and wraps to
                // name 0 at i = 10. They work on different names at the same time, yet each covers
                // the full 40.
                const std::string& name = names[(i + t * 10) % names.size()];
                // Threads 1 and 3 mix list reads and a face lookup in between, while 0 and 2 only
                // resolve.
                if (t % 2) {
                    platform::Fonts::familyNames();
                    platform::Fonts::faceNamed("LiberationMono-Bold");
                }
                TextSpec spec;
                spec.font = name;
                spec.bold = true;
                Vector::face(spec);
                seen[t].push_back(Vector::fontChoice(name));
            }
        });
    // Joining comes before reading the results, as the threads write to them through references;
    // destroying a thread still joinable would also end the program.
    for (auto& th : threads) th.join();
    for (const auto& choices : seen) {
        ASSERT_EQ(choices.size(), names.size());
        for (const FontChoice& c : choices) {
            EXPECT_EQ(c.used, "Liberation Mono");
            EXPECT_FALSE(c.isSubstitute);
        }
    }
}

} // namespace
} // namespace vintor
