#include "VintorEngine/Files/Psd/PsdMerged.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vintor;

TEST(PsdMerged, LayoutCountsEveryPlane) {
    struct Case {
        const char* what;
        Psd::MergedFacts facts;
        int64_t colours;
        bool alpha;
        int64_t extra;
    };
    using F = Psd::MergedFacts;
    std::vector<Case> cases = {
        {"RGB, 3 channels", F{Psd::modeRGB, 3, false, false, {}}, 3, false, 0},
        {"RGB, 5 channels, no layers, no names", F{Psd::modeRGB, 5, false, false, {}}, 3, true, 1},
        {"RGB, 5 channels and layer records", F{Psd::modeRGB, 5, false, true, {}}, 3, false, 2},
        {"layer records but merged alpha", F{Psd::modeRGB, 5, true, true, {}}, 3, true, 1},
        {"a first name of transparency", F{Psd::modeRGB, 4, false, false, "TRANSPARENCY mask"}, 3, true, 0},
        {"a first name of something else", F{Psd::modeRGB, 4, false, false, "Sky"}, 3, false, 1},
        {"grey, 2 channels", F{Psd::modeGrey, 2, false, false, {}}, 1, true, 0},
        {"bitmap, 2 channels", F{Psd::modeBitmap, 2, false, false, {}}, 1, false, 1},
        {"CMYK, 5 channels", F{Psd::modeCMYK, 5, false, false, {}}, 4, true, 0},
        {"CMYK with fewer channels than inks", F{Psd::modeCMYK, 2, false, false, {}}, 2, false, 0},
        {"Lab, 3 channels", F{Psd::modeLab, 3, false, false, {}}, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Psd::MergedLayout layout = Psd::mergedLayout(c.facts);
        EXPECT_EQ(layout.colours, c.colours);
        EXPECT_EQ(layout.alpha, c.alpha);
        EXPECT_EQ(layout.extra, c.extra);
        EXPECT_EQ(layout.colours + (layout.alpha ? 1 : 0) + layout.extra, c.facts.channels);
    }
}

TEST(PsdMerged, AlphaChannelNames) {
    Psd::MergedLayout withTransparency{3, true, 1};
    Psd::MergedLayout without{3, false, 2};
    EXPECT_EQ(Psd::alphaChannelName({}, withTransparency, 0), "Alpha 1");
    // The first of extra + 1 names belongs to the transparency plane.
    EXPECT_EQ(Psd::alphaChannelName({"Transparency", "Sky"}, withTransparency, 0), "Sky");
    EXPECT_EQ(Psd::alphaChannelName({"Sky", "Sea"}, without, 1), "Sea");
    EXPECT_EQ(Psd::alphaChannelName({"", "Sea"}, without, 0), "Alpha 1");
    EXPECT_EQ(Psd::alphaChannelName({"Sky"}, without, 1), "Alpha 2");
}

TEST(PsdMerged, UnmattingUndoesWhite) {
    std::vector<uint32_t> pixels = {0x80FFBF7F, 0x80640000, 0xFF123456, 0x00FFFFFF, 0x01FEFFFF};
    Psd::unmatte(pixels.data(), int64_t(pixels.size()));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0x80FF7F00, 0x80000000, 0xFF123456, 0x00FFFFFF, 0x0100FFFF}));
}
