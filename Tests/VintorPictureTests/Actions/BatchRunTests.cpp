// Which files a batch opens, by their names alone.

#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace vintor;

TEST(BatchRun, TheDrawingKindsAreExactlyPdfSvgAiAndEps) {
    EXPECT_EQ(Batch::vector(), (std::set<std::string>{"pdf", "svg", "ai", "eps"}));
}

TEST(BatchRun, OpensThePicturesItReadsByTheirExtensionInAnyCase) {
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"one.png", true},         {"ONE.PNG", true},        {"photo.jpeg", true},      {"scan.TIF", true},
        {"anim.gif", true},        {"phone.heic", true},     {"old.vinpic", true},      {"new.vcpic", true},
        {"NEW.VcPic", true},       {"big.psb", true},        {"layers.psd", true},      {"camera.dng", true},
        {"camera.NEF", true},      {"notes.txt", false},     {"page.pdf", false},       {"PAGE.PDF", false},
        {"drawing.svg", false},    {"art.ai", false},        {"print.eps", false},      {"no extension", false},
        {".png", false},           {"archive.zip", false},   {"unknown.qqq", false},    {"folder.d/plain", false},
        {"two.dots.png", true},    {"ends with dot.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Batch::canOpen(std::filesystem::path("/pictures") / c.name), c.opens) << c.name;
}

TEST(BatchRun, DecidesWithoutReadingTheFile) {
    // Neither exists; the answer comes from the names.
    EXPECT_TRUE(Batch::canOpen("/nowhere/at/all/missing.png"));
    EXPECT_FALSE(Batch::canOpen("/nowhere/at/all/missing.txt"));
}
