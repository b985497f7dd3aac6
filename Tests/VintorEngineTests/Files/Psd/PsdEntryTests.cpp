/*
 * Checks loading and saving of Photoshop files from the outside: the sentences a user is told, the
 * documents that come back, and what is left on disk. Files are put together in memory by the
 * psdtest builders, or damaged on purpose, and then read from bytes, from a path or through
 * ImageFiles. Save tests mostly pass in a saver of their own that records its calls and can throw,
 * which shows the choice of format, the second try as PSB and the cleaning up. The later tests
 * take one set of seed files, cut or change them byte by byte, and require that the route through
 * a file and the route through memory give equal outcomes. Loads and saves without an own Said or
 * warnings list share Psd::lastSaid().
 */
#include <gtest/gtest.h>

#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"
#include "PsdFile.hpp"
#include "HeapUse.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

using namespace vintor;
using psdtest::FileBytes;
using psdtest::PsdBytes;
using psdtest::PsdFile;
using psdtest::PsdLayerSpec;

namespace {

namespace fs = std::filesystem;

// These sentences are compared letter by letter with what the engine says, so a change of wording
// there has to be made here as well.
const std::string entryDamaged = "This Photoshop file is damaged and could not be read.";
const std::string entryPsbSentence =
    "The picture is too big for an ordinary Photoshop file, so it was written in Photoshop's large document format "
    "(PSB).";

// The sentence of a failed read, and the Said it left.
struct EntryFailure {
    std::string sentence;
    Psd::Said said;
};

// Passes an allowance on to the load and returns the sentence of either kind of refusal.
// Exceptions of other types are not caught, so they fail the calling test.
EntryFailure entryFailure(const FileBytes& bytes, int64_t allowance = -1) {
    EntryFailure out;
    // Filled with old sentences first, so that a load which merely added to the Said, or left it
    // alone, would be noticed.
    out.said = {{"an old warning"}, {"an old note"}};
    try {
        Psd::load(bytes, out.said, allowance);
        // Records the failure and carries on; the sentence then stays empty.
        ADD_FAILURE() << "the read succeeded";
    } catch (const PsdError& e) {
        out.sentence = e.what();
    } catch (const PsdOverAllowance& e) {
        out.sentence = e.what();
    }
    return out;
}

// A header of 26 bytes, then more.
FileBytes entryHeader(uint16_t version, int32_t side, uint16_t depth, uint16_t mode) {
    PsdBytes b;
    // Signature, version, six zero bytes, channel count, height and width, depth and mode: 4 + 2 +
    // 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes. CMYK, mode 4, gets four channels and the other modes
    // three. One side serves for both measures, so the picture is square.
    b.raw("8BPS").u16(version).zeros(6).u16(mode == 4 ? 4 : 3).i32(side).i32(side).u16(depth).u16(mode);
    return b.b;
}

// A flat RGB file whose merged image is one colour.
FileBytes entryFlat(int32_t w, int32_t h, uint8_t value) {
    PsdFile f;
    f.width = w;
    f.height = h;
    f.mergedValue = value;
    return f.build();
}

// A small file of two pixel layers in a group.
FileBytes entryLayered() {
    PsdFile f;
    f.width = 8;
    f.height = 6;
    // Layers are listed from the bottom up, as the format stores them. The divider of kind 3
    // therefore closes the group below its content, and the one of kind 1 above it carries the
    // group's name.
    f.layers = {PsdLayerSpec::divider(3), PsdLayerSpec::solid("Paper", 0, 0, 8, 6, {255, 255, 255}),
                PsdLayerSpec::solid("Ink", 2, 1, 3, 3, {200, 10, 30}), PsdLayerSpec::divider(1, "Sketch")};
    return f.build();
}

// One call of the saver as Psd::save made it: the format asked for, the path it was to write to,
// and the width of the flattened picture it was handed.
struct SaverCall {
    bool psb = false;
    bool effects = false;
    fs::path file;
    int64_t width = 0;
};

// A saver that writes `content` where it is told, after `fail` has had its say.
Psd::Saver entrySaver(std::vector<SaverCall>& calls, const std::string& content, std::vector<std::string> said,
                      std::function<void(bool psb)> fail = {}) {
    // The list of calls is held by reference and must outlive the saver; the content, the
    // sentences and the fail function are copied.
    return [&calls, content, said, fail](const Document&, bool psb, bool effects, const fs::path& file,
                                         const Bitmap32& flat) {
        calls.push_back({psb, effects, file, flat.w});
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement. When fail throws on the next line, the file is already there for Psd::save to
        // remove.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        if (fail) fail(psb);
        return said;
    };
}

class PsdSave : public testfiles::TempFolderTest {
protected:
    // Puts an old file at the path first, so that a test can tell a replaced target from an
    // untouched one.
    fs::path target(const std::string& name) {
        const fs::path p = dir / name;
        std::ofstream(p) << "old";
        return p;
    }
    static std::string text(const fs::path& p) { return testfiles::readText(p); }
};

} // namespace

TEST(PsdEntry, FailuresBecomeTheUsersSentenceAndReplaceTheSaid) {
    // A 16-bit CMYK header, then a length that promises 100 bytes of colour data with nothing
    // after it. The read gets far enough to warn about mode and depth before it finds the data cut
    // short.
    FileBytes cutColour = entryHeader(1, 4, 16, 4);
    PsdBytes claim;
    claim.u32(100);
    cutColour.insert(cutColour.end(), claim.b.begin(), claim.b.end());
    // The version 2 header asks for 40,000 by 40,000, or 1.6 thousand million pixels, and is
    // refused for its size. The header alone is valid for its 26 bytes but has no sections after
    // it, which counts as damage.
    const struct {
        const char* what;
        FileBytes bytes;
        std::string sentence;
        std::vector<std::string> warnings;
    } cases[] = {
        {"empty", {}, "This is not a Photoshop file.", {}},
        {"not a Photoshop file", {'G', 'I', 'F', '8', '9', 'a'}, "This is not a Photoshop file.", {}},
        {"the header alone", entryHeader(1, 4, 8, 3), entryDamaged, {}},
        {"version 3", entryHeader(3, 4, 8, 3), "This Photoshop file is of a kind this program does not know.", {}},
        {"too many pixels", entryHeader(2, 40'000, 8, 3), "This Photoshop file is too large to open.", {}},
        // The warnings gathered before the failure are the read's.
        {"cut short after its warnings",
         cutColour,
         "This Photoshop file is cut short: the picture in it is incomplete and could not be read.",
         {"This picture is in CMYK colour: it was converted to RGB, and colours may differ a little.",
          "This picture has 16 bits a channel: it was converted to 8."}},
    };
    for (const auto& c : cases) {
        EntryFailure f = entryFailure(c.bytes);
        EXPECT_EQ(f.sentence, c.sentence) << c.what;
        // Where no warnings are expected this also proves that the old one has been cleared.
        EXPECT_EQ(f.said.warnings, c.warnings) << c.what;
        EXPECT_TRUE(f.said.notes.empty()) << c.what;
    }
}

TEST(PsdEntry, ASmallAllowanceRefusesWhatWouldNotFit) {
    // A profile's kept text is charged before it is made.
    PsdFile f;
    FileBytes profile(4000, 0x22);
    // The colour space field of an ICC profile's header stands at byte 16, so this makes the
    // profile one for RGB.
    std::copy_n("RGB ", 4, profile.begin() + 16);
    f.resources = {{1039, profile}};
    const std::string refusal =
        "This Photoshop file is too large to open: it needs more memory than this computer can spare.";
    EXPECT_EQ(entryFailure(f.build(), 1000).sentence, refusal);
    EXPECT_EQ(PsdOverAllowance().what(), refusal);
}

class PsdEntryFiles : public testfiles::TempFolderTest {};

TEST_F(PsdEntryFiles, AMissingFileIsThePlatformsErrorAndLeavesTheSentences) {
    // A file that cannot be opened fails before there is any reading to report on, so the caller's
    // sentences must come back as they went in.
    Psd::Said said{{"kept"}, {"also kept"}};
    EXPECT_THROW(Psd::load(dir / "missing.psd", said), std::filesystem::filesystem_error);
    EXPECT_EQ(said.warnings, std::vector<std::string>{"kept"});
    EXPECT_EQ(said.notes, std::vector<std::string>{"also kept"});
    EXPECT_THROW(Psd::load(dir), std::filesystem::filesystem_error);
    // The form without a Said writes to the shared lastSaid(). After this failure it must be
    // empty, not holding the sentences of whichever read came before.
    EXPECT_THROW(Psd::load(dir / "missing.psd"), std::filesystem::filesystem_error);
    EXPECT_TRUE(Psd::lastSaid().warnings.empty());
    EXPECT_TRUE(Psd::lastSaid().notes.empty());
}

TEST_F(PsdEntryFiles, TheOneArgumentLoadKeepsItsSentencesOnFailureToo) {
    FileBytes cmyk = entryHeader(1, 4, 16, 4);
    PsdBytes claim;
    claim.u32(100);
    cmyk.insert(cmyk.end(), claim.b.begin(), claim.b.end());
    EXPECT_THROW(Psd::load(file("cmyk.psd", cmyk)), PsdError);
    // Two sentences, one for CMYK and one for 16 bits a channel, kept although the load itself
    // threw.
    EXPECT_EQ(Psd::lastSaid().warnings.size(), 2u);
    // A read with its own Said leaves the kept ones alone.
    Psd::Said own;
    // Fails with a Said of its own, so the count of two checked next is still that of the read
    // before.
    EXPECT_THROW(Psd::load(file("other.psd", {'x'}), own), PsdError);
    EXPECT_EQ(Psd::lastSaid().warnings.size(), 2u);
}

TEST_F(PsdEntryFiles, AFileLargerThanTheAllowanceIsRefusedBeforeItIsRead) {
    Psd::Said said;
    const fs::path big = file("big.psd", entryFlat(64, 64, 9));
    EXPECT_THROW(Psd::load(big, said, 1024), PsdOverAllowance);
}

TEST_F(PsdEntryFiles, ImageFilesNamesTheFileAndTheReadersReason) {
    // A PsdError is passed on as an ImageFileError that puts the file's name in front of the
    // reader's sentence. The name keeps its own spelling, as in "Design.PSD", and the extension is
    // matched in either case.
    const struct {
        const char* name;
        FileBytes bytes;
        std::string message;
    } cases[] = {
        {"Design.PSD", {'8', 'B', 'P', 'S'},
         "Design.PSD cannot be read: This Photoshop file is cut short: the picture in it is incomplete and could not "
         "be read."},
        {"wide.psb", entryHeader(2, 40'000, 8, 3), "wide.psb cannot be read: This Photoshop file is too large to open."},
        {"odd.psd", entryHeader(1, 4, 8, 6),
         "odd.psd cannot be read: This Photoshop file uses a colour mode this program cannot read."},
    };
    for (const auto& c : cases) {
        try {
            ImageFiles::open(file(c.name, c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const ImageFileError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
        }
    }
    try {
        // With no file there is no reason from the reader to quote, so the general sentence for
        // pictures is expected.
        ImageFiles::open(dir / "gone.psd");
        ADD_FAILURE() << "a missing file opened";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()), "gone.psd cannot be read as a picture.");
    }
    // Neither file exists in the test: the answer comes from the name alone, whatever the case of
    // its letters.
    EXPECT_TRUE(ImageFiles::canOpen("a.psd"));
    EXPECT_TRUE(ImageFiles::canOpen("a.PSB"));
}

TEST_F(PsdEntryFiles, AFlatFileOpensAsOneBackgroundLayer) {
    // The stale entry shows whether open clears the list for a file that has nothing to warn of.
    std::vector<std::string> warnings{"stale"};
    auto doc = ImageFiles::open(file("flat.psd", entryFlat(5, 3, 40)), warnings);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(doc->width(), 5);
    EXPECT_EQ(doc->height(), 3);
    EXPECT_EQ(doc->name, "flat.psd");
    ASSERT_EQ(doc->layers.size(), 1u);
    EXPECT_EQ(doc->layers[0]->name, "Background");
    EXPECT_EQ(doc->active, doc->layers[0]);
    // The merged value 40 is 0x28 in each of the three channels, and a flat file without alpha
    // comes out opaque.
    EXPECT_EQ(doc->flatten()->operator()(2, 1), 0xFF282828u);
    EXPECT_FALSE(doc->lostOnOpening);
}

TEST_F(PsdEntryFiles, ALayeredFileOpensWithItsGroupAndTheTopLayerActive) {
    std::vector<std::string> warnings;
    auto doc = ImageFiles::open(file("layers.psd", entryLayered()), warnings);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(warnings.empty());
    // Only the group stands at the top level; both pixel layers are inside it.
    ASSERT_EQ(doc->layers.size(), 1u);
    EXPECT_EQ(doc->layers[0]->name, "Sketch");
    EXPECT_EQ(doc->active, doc->layers.back());
    // Ink starts at column 2 and row 1 and is 3 by 3, so the pixel at (3, 2) is inside it: 200,
    // 10, 30 is C8 0A 1E. The pixel at (0, 0) is outside and shows the white paper.
    EXPECT_EQ(doc->flatten()->operator()(3, 2), 0xFFC80A1Eu);
    EXPECT_EQ(doc->flatten()->operator()(0, 0), 0xFFFFFFFFu);
}

TEST_F(PsdEntryFiles, AFileOpenedInPartIsNotWrittenOverByAPlainSave) {
    PsdFile f;
    f.width = 3;
    f.height = 2;
    // One channel more than RGB needs, so the merged image should also carry an alpha channel.
    f.channels = 4;
    f.layers = {PsdLayerSpec::solid("Ink", 0, 0, 3, 2, {1, 2, 3})};
    // The layers read; the alpha channel after them does not.
    PsdBytes bad;
    // The first two bytes name the compression, and 7 is none that the format defines. The 24
    // bytes after it would have been enough for 3 x 2 pixels in 4 channels, so it is the kind and
    // not the length that fails.
    bad.u16(7).zeros(24);
    f.merged = bad.b;
    std::vector<std::string> warnings;
    auto doc = ImageFiles::open(file("part.psd", f.build()), warnings);
    ASSERT_TRUE(doc);
    // This sentence marks the document as opened only in part. It also stands first among the
    // warnings, ahead of the one that names what was left out.
    ASSERT_TRUE(doc->lostOnOpening);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            *doc->lostOnOpening,
                            "The file's alpha channels (saved selections) could not be read and were left out."}));
    EXPECT_EQ(doc->layers.size(), 1u);
    EXPECT_TRUE(doc->channels.empty());
}

TEST_F(PsdEntryFiles, AFileWithDamagedLayerBlocksIsNotWrittenOverByAPlainSave) {
    PsdFile f;
    PsdLayerSpec ink = PsdLayerSpec::solid("Ink", 0, 0, 4, 4, {1, 2, 3});
    // A block under a key that occurs once in the file, so that the search below finds its place
    // in the built bytes.
    ink.blocks = {{"zzzz", {1, 2, 3, 4}}};
    f.layers = {ink};
    FileBytes bytes = f.build();
    // The block's length now runs far past its record.
    const std::string key = "8BIMzzzz";
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    // Stops the test if the key is missing, since the fill on the next line would otherwise write
    // past the end of the bytes.
    ASSERT_NE(at, bytes.end());
    // The four length bytes follow the signature and key, which take eight. With 0x7F in each of
    // them the block claims over 2 thousand million bytes.
    std::fill_n(at + 8, 4, uint8_t(0x7F));
    std::vector<std::string> warnings;
    auto doc = ImageFiles::open(file("blocks.psd", bytes), warnings);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->lostOnOpening);
    EXPECT_EQ(warnings, (std::vector<std::string>{*doc->lostOnOpening, Psd::blocksDamaged}));
    // The damage costs the layer its extra blocks but not its place in the document.
    EXPECT_EQ(doc->layers.size(), 1u);
}

TEST(PsdEntry, ASmartObjectsPhotoshopSourceIsComposited) {
    SmartSource source;
    // A whole Photoshop file serves as the smart object's content. Decoding must give its merged
    // picture, whose value 80 is 0x50 in each channel.
    source.data = entryFlat(6, 4, 80);
    source.fileName = "inner.psd";
    auto picture = SmartObjects::decode(source);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->w, 6);
    EXPECT_EQ(picture->h, 4);
    EXPECT_EQ(picture->operator()(0, 0), 0xFF505050u);
}

TEST_F(PsdSave, TheFormatIsChosenBySizeAndExtension) {
    // An extension of .psb in either case asks for the large format, and so does a side over
    // 30,000 whatever the name says. The cases stand on both sides of that bound: 30,000 stays PSD
    // and 30,001 does not.
    const struct {
        const char* name;
        int64_t width, height;
        bool psb;
    } cases[] = {
        {"small.psd", 10, 10, false}, {"small.PSB", 10, 10, true},    {"small.psb", 10, 10, true},
        {"wide.psd", 40'000, 100, true}, {"tall.psd", 1, 30'001, true}, {"edge.psd", 30'000, 2, false},
    };
    for (const auto& c : cases) {
        Document doc(c.width, c.height);
        std::vector<SaverCall> calls;
        std::vector<std::string> warnings{"stale"};
        const fs::path t = target(c.name);
        // The saver is given the target's path with ".saving" added, and the finished file then
        // takes the target's place. After a good save the target has the new content and the
        // temporary name is gone.
        Psd::save(doc, t, warnings, entrySaver(calls, "new", {}));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].psb, c.psb) << c.name;
        EXPECT_EQ(calls[0].width, c.width) << c.name;
        EXPECT_EQ(calls[0].file, fs::path(t.string() + ".saving")) << c.name;
        // The side rule chose PSB before writing: no sentence about it.
        EXPECT_TRUE(warnings.empty()) << c.name;
        EXPECT_EQ(text(t), "new") << c.name;
        EXPECT_FALSE(fs::exists(t.string() + ".saving")) << c.name;
    }
}

TEST_F(PsdSave, APsdThatOverflowsIsWrittenAgainAsPsb) {
    Document doc(8, 8);
    doc.guides.push_back({true, 3});
    std::vector<SaverCall> calls;
    std::vector<std::string> warnings;
    const fs::path t = target("big.psd");
    // The fail function throws for the ordinary format only, so the first call ends in tooBig and
    // the second, as PSB, succeeds.
    Psd::save(doc, t, warnings, entrySaver(calls, "written", {"kept a little"}, [](bool psb) {
                  if (!psb) throw PsdFail::tooBig();
              }));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].psb);
    EXPECT_TRUE(calls[1].psb);
    // The writer's own sentence comes once, since the first call threw and returned nothing. The
    // change of format follows it, and what the file cannot hold comes last.
    EXPECT_EQ(warnings, (std::vector<std::string>{"kept a little", entryPsbSentence,
                                                  "The guides are not written to Photoshop files yet."}));
    // The large format was written under the name the caller chose, which still ends in .psd.
    EXPECT_EQ(text(t), "written");
}

TEST_F(PsdSave, AFailedSaveRemovesItsTemporaryFileAndLeavesTheTarget) {
    const std::string tooBig = "The picture is too big to be written as a Photoshop file.";
    // The number of calls shows when a second try is made. Another error is passed on after one
    // call; tooBig leads on to PSB only from the ordinary format, so a .psb target also stops
    // after one, and a .psd that fails in both takes two.
    const struct {
        const char* what;
        const char* name;
        std::function<void(bool)> fail;
        std::string message;
        size_t calls;
    } cases[] = {
        {"the writer's own error", "a.psd", [](bool) { throw PsdError("The disk is full."); }, "The disk is full.", 1},
        {"too big for PSB", "b.psb", [](bool) { throw PsdFail::tooBig(); }, tooBig, 1},
        {"too big for both", "c.psd", [](bool) { throw PsdFail::tooBig(); }, tooBig, 2},
    };
    for (const auto& c : cases) {
        Document doc(4, 4);
        std::vector<SaverCall> calls;
        std::vector<std::string> warnings{"stale"};
        const fs::path t = target(c.name);
        try {
            // The sentence "never" must not turn up anywhere: the fail function throws before the
            // saver can return it.
            Psd::save(doc, t, warnings, entrySaver(calls, "partial", {"never"}, c.fail));
            ADD_FAILURE() << c.what;
        } catch (const PsdError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(calls.size(), c.calls) << c.what;
        // The stale warning is gone even though the save failed.
        EXPECT_TRUE(warnings.empty()) << c.what;
        // The old content shows that the partial bytes went to the temporary file alone.
        EXPECT_EQ(text(t), "old") << c.what;
        EXPECT_FALSE(fs::exists(t.string() + ".saving")) << c.what;
    }
}

TEST_F(PsdSave, AFailedMoveRemovesTheTemporaryFile) {
    Document doc(4, 4);
    std::vector<SaverCall> calls;
    std::vector<std::string> warnings;
    const fs::path t = dir / "taken.psd";
    // The target turns into a folder with something in it while the file is written.
    auto saver = entrySaver(calls, "new", {}, [t](bool) {
        // Runs after the temporary file has been written. A file cannot be moved onto a folder
        // that has something in it, so the writing succeeds and the move is what fails.
        fs::create_directories(t / "inside");
    });
    // The failed move must reach the caller as a PsdError, not as the file system's own exception,
    // and must leave the folder that is in the way as it was.
    EXPECT_THROW(Psd::save(doc, t, warnings, saver), PsdError);
    EXPECT_TRUE(fs::is_directory(t / "inside"));
    EXPECT_FALSE(fs::exists(t.string() + ".saving"));
}

TEST_F(PsdSave, WhatTheFileCannotKeepIsToldAfterTheSave) {
    const std::string app = VintorFile::appName;
    auto alphas = [](Document& d, int n) {
        // The names A0, A1 and so on keep the channels apart; the first argument is null because
        // no content is needed here.
        for (int i = 0; i < n; ++i) d.channels.push_back(AlphaChannel::of(nullptr, "A" + std::to_string(i)));
    };
    // The limit of 52 is tried at the bound and past it, where 53 leaves out one ("was") and 55
    // leaves out three ("were"). The case with everything fixes the order of the sentences. A
    // timeline with a single frame loses nothing and so gives no warning.
    const struct {
        const char* what;
        std::function<void(Document&)> set;
        std::vector<std::string> warnings;
    } cases[] = {
        {"nothing", [](Document&) {}, {}},
        {"52 alpha channels", [&](Document& d) { alphas(d, 52); }, {}},
        {"53 alpha channels", [&](Document& d) { alphas(d, 53); },
         {"Photoshop files hold at most 52 alpha channels: 1 was left out."}},
        {"55 alpha channels", [&](Document& d) { alphas(d, 55); },
         {"Photoshop files hold at most 52 alpha channels: 3 were left out."}},
        {"everything",
         [&](Document& d) {
             d.paths = {NamedPath{"One", {}}, NamedPath{"Two", {}}};
             d.guides.push_back({false, 2});
             d.animation = std::make_shared<Animation>();
             d.animation->frames = {std::make_shared<AnimFrame>(), std::make_shared<AnimFrame>()};
             auto group = std::make_shared<GroupLayer>();
             // The group is collapsed and has one framed layer in it, while another stands at the
             // top level. The two together must still give just one sentence about frames.
             group->expanded = false;
             auto framed = std::make_shared<RasterLayer>();
             framed->frame = std::make_shared<FrameSpec>();
             group->children.push_back(framed);
             auto other = std::make_shared<RasterLayer>();
             other->frame = std::make_shared<FrameSpec>();
             d.layers = {group, other};
             alphas(d, 54);
         },
         {"The saved paths (2) are not written to Photoshop files yet: keep a " + app + " file to keep them.",
          "The guides are not written to Photoshop files yet.",
          "The Timeline's frames are not written to Photoshop files yet: the layers are, as the current frame shows "
          "them.",
          "Frames and artboards are written as ordinary layers and groups with masks.",
          "Photoshop files hold at most 52 alpha channels: 2 were left out."}},
        {"one animation frame",
         [](Document& d) {
             d.animation = std::make_shared<Animation>();
             d.animation->frames = {std::make_shared<AnimFrame>()};
         },
         {}},
    };
    for (const auto& c : cases) {
        Document doc(4, 4);
        c.set(doc);
        std::vector<SaverCall> calls;
        std::vector<std::string> warnings;
        Psd::save(doc, target("told.psd"), warnings, entrySaver(calls, "x", {"first the writer's"}));
        // What the writer itself said goes first, and the sentences about what was left out are
        // added behind it.
        std::vector<std::string> expected{"first the writer's"};
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        EXPECT_EQ(warnings, expected) << c.what;
    }
}

TEST_F(PsdSave, TheOneArgumentSaveWritesTheFileAndKeepsItsSentences) {
    Document doc(4, 4);
    doc.guides.push_back({true, 1});
    const fs::path t = target("real.psd");
    // No saver is passed here, so the real writer runs. Its sentences go to lastSaid(), and the
    // bytes on disk must start with the signature and load again.
    Psd::save(doc, t);
    EXPECT_EQ(Psd::lastSaid().warnings, (std::vector<std::string>{"The guides are not written to Photoshop files yet."}));
    EXPECT_EQ(text(t).substr(0, 4), "8BPS");
    EXPECT_FALSE(fs::exists(t.string() + ".saving"));
    Psd::Said said;
    auto back = Psd::load(t, said);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 4);
}

namespace {

// The whole files the load fuzzer starts from.
std::vector<std::pair<std::string, FileBytes>> entryFuzzSeeds() {
    std::vector<std::pair<std::string, FileBytes>> seeds;
    seeds.emplace_back("flat-rgb", entryFlat(6, 5, 120));
    seeds.emplace_back("layered-group", entryLayered());
    PsdFile cmyk;
    cmyk.mode = 4;
    cmyk.channels = 4;
    cmyk.depth = 16;
    cmyk.resources = {{1005, FileBytes{0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1}}};
    seeds.emplace_back("cmyk-16", cmyk.build());
    PsdFile indexed;
    indexed.mode = 2;
    indexed.channels = 1;
    indexed.colourModeData = FileBytes(768);
    // 768 bytes are 256 colours of three components each. The product wraps at 256, which gives
    // the palette varied entries.
    for (size_t i = 0; i < 768; ++i) indexed.colourModeData[i] = uint8_t(i * 5);
    indexed.resources = {{1047, FileBytes{0, 3}}};
    indexed.mergedValue = 3;
    seeds.emplace_back("indexed-palette", indexed.build());
    PsdFile psb;
    psb.psb = true;
    psb.width = 5;
    psb.height = 3;
    // Four channels with the three of RGB leave one for alpha; the 4 in the resource below counts
    // the letters of its name.
    psb.channels = 4;
    psb.layers = {PsdLayerSpec::solid("Only", 1, 0, 3, 3, {9, 99, 199}, 128)};
    psb.resources = {{1006, FileBytes{4, 'M', 'a', 's', 'k'}}};
    seeds.emplace_back("psb-layer-alpha", psb.build());
    // Stored, not deflated, so every zlib makes the same bytes.
    PsdFile zip;
    zip.width = 7;
    zip.height = 3;
    // 7 by 3 pixels in three channels, 63 bytes in planes one after another.
    FileBytes planes(size_t(7 * 3 * 3));
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = uint8_t(i * 11);
    // compressBound gives the most room the stream can need, and compress2 then sets packed to
    // what it used. The resize has to follow, or unused bytes would end up in the seed.
    uLongf packed = compressBound(uLong(planes.size()));
    FileBytes stream(packed);
    EXPECT_EQ(compress2(stream.data(), &packed, planes.data(), uLong(planes.size()), Z_NO_COMPRESSION), Z_OK);
    stream.resize(packed);
    PsdBytes merged;
    // The compression number comes first, 2 for zip, and then the stream.
    merged.u16(2).raw(stream);
    zip.merged = merged.b;
    seeds.emplace_back("zip-merged", zip.build());

    // One small file for each kind of layer content, then all of them together.
    auto oneLayer = [](psdtest::PsdLayerSpec layer, std::vector<psdtest::PsdBlock> globals = {}) {
        PsdFile f;
        f.layers = {std::move(layer)};
        f.globals = std::move(globals);
        return f.build();
    };
    PsdLayerSpec masked = PsdLayerSpec::solid("Masked", 0, 0, 4, 4, {200, 30, 30});
    psdtest::UserMask::solid(1, 1, 2, 2, 255, 0).addTo(masked);
    seeds.emplace_back("user-mask", oneLayer(masked));
    seeds.emplace_back("vector-mask",
                       oneLayer(psdtest::blankLayer("Shape", {{"SoCo", psdtest::solidColourBlock(0, 0, 255)},
                                                              {"vmsk", psdtest::PathBlock().box(1, 0, 0, 0.5, 1).b.b}})));
    seeds.emplace_back("levels", oneLayer(psdtest::blankLayer(
                                     "Levels", {{"levl", psdtest::levelsBlock({{10, 240, 0, 255, 120}})}})));
    PsdLayerSpec styled = PsdLayerSpec::solid("Styled", 1, 1, 2, 2, {30, 200, 30});
    styled.blocks = {{"lfx2", psdtest::shadowAndStrokeBlock({0, 0, 0}, {255, 255, 0})}};
    seeds.emplace_back("effects", oneLayer(styled));
    PsdLayerSpec placed = PsdLayerSpec::solid("Placed", 0, 0, 4, 4, {90, 90, 90});
    placed.blocks = {{"SoLd", psdtest::PlacedBlock().bytes()}};
    psdtest::LinkEntry link;
    // The id ties the linked file, a PNG of one pixel, to the list that is stored for the whole
    // document and not in the layer.
    link.id = "src";
    link.data = psdtest::tinyPng(1, 1, {0xFF8000FF});
    seeds.emplace_back("smart-object", oneLayer(placed, {{"lnk2", psdtest::linkList({link})}}));
    PsdLayerSpec title = PsdLayerSpec::solid("Title", 0, 1, 4, 2, {0, 0, 0});
    title.blocks = {{"TySh", psdtest::TypeBlock().bytes()}};
    seeds.emplace_back("type", oneLayer(title));
    seeds.emplace_back("content", psdtest::contentFile(8).build());
    return seeds;
}

} // namespace

TEST(PsdEntry, FuzzSeedsAreTheBuildersBytes) {
    for (const auto& [name, bytes] : entryFuzzSeeds()) {
        // The seed known under this name must match what the builder makes now, so a change to a
        // builder shows up here.
        EXPECT_EQ(psdtest::fuzzSeed("PsdLoad", name, bytes), bytes) << name;
        Psd::Said said;
        // Each seed has to load undamaged, or the tests that cut and change them would start from
        // files that fail anyway.
        EXPECT_NO_THROW(Psd::load(bytes, said)) << name;
    }
}

TEST(PsdEntry, CutOrChangedFilesFailOnlyWithTheirSentence) {
    for (const auto& [name, bytes] : entryFuzzSeeds()) {
        std::vector<FileBytes> damaged;
        // Each beginning of the file, from no bytes at all to one byte short of the whole.
        for (size_t n = 0; n < bytes.size(); ++n) damaged.emplace_back(bytes.begin(), bytes.begin() + n);
        // Every byte of the header and the section lengths, then a third of the rest.
        for (size_t at = 0; at < bytes.size(); at += at < 64 ? 1 : 3) {
            FileBytes changed = bytes;
            // Flipping bits with a mask that is not zero always gives a different byte, whatever
            // stood there.
            changed[at] ^= 0xA5;
            damaged.push_back(changed);
        }
        for (const FileBytes& b : damaged) {
            Psd::Said said;
            try {
                // The allowance of 16 MiB keeps a damaged size or length from asking for a great
                // deal of memory; being refused for it is an accepted outcome.
                std::shared_ptr<Document> doc = Psd::load(b, said, int64_t(16) << 20);
                ASSERT_TRUE(doc) << name;
                // Damage may leave a document without layers, but one that has layers must also
                // have an active one.
                EXPECT_TRUE(doc->layers.empty() || doc->active) << name;
            } catch (const PsdError& e) {
                // A refusal has to say something. Other kinds of exception are not caught and end
                // the test as a failure.
                EXPECT_GT(std::string(e.what()).size(), 0u) << name;
            } catch (const PsdOverAllowance&) {
            }
        }
    }
}

namespace {

// What one read gave, to compare the routes a file's bytes can take.
struct EntryOutcome {
    std::string sentence;
    std::vector<std::string> warnings, notes, layers, channels;
    std::vector<uint32_t> flat;
    std::string lost;
    // Compares each field, so a new one takes part in the comparison of routes without further
    // code.
    bool operator==(const EntryOutcome&) const = default;
};

// Runs one read and flattens its result into plain values that can be compared. After a refusal
// the layers, channels and pixels stay empty and the sentence is set.
EntryOutcome entryOutcome(const std::function<std::shared_ptr<Document>(Psd::Said&)>& read) {
    EntryOutcome out;
    Psd::Said said;
    try {
        const std::shared_ptr<Document> doc = read(said);
        for (const Document::WalkEntry& entry : doc->walk(true)) out.layers.push_back(entry.layer->name);
        for (const auto& channel : doc->channels) out.channels.push_back(channel->name);
        const std::shared_ptr<Bitmap32> flat = doc->flatten();
        out.flat.assign(flat->px, flat->px + flat->count());
        out.lost = doc->lostOnOpening.value_or("");
    } catch (const PsdError& e) {
        out.sentence = e.what();
    } catch (const PsdOverAllowance& e) {
        out.sentence = e.what();
    }
    // Copied after the try, because a failed read leaves warnings as well and the routes must
    // agree on those.
    out.warnings = said.warnings;
    out.notes = said.notes;
    return out;
}

EntryOutcome entryFromBytes(const FileBytes& bytes) {
    // No allowance is given on this route, so it serves as the measure for the reads from a file.
    return entryOutcome([&](Psd::Said& said) { return Psd::load(bytes, said); });
}

EntryOutcome entryFromFile(const fs::path& file, int64_t allowance = -1) {
    return entryOutcome([&](Psd::Said& said) { return Psd::load(file, said, allowance); });
}

// The cast comes before the shift so that products are worked out in 64 bits: three times 1 GiB is
// already more than a signed 32-bit number holds.
constexpr int64_t entryMiB = int64_t(1) << 20;
constexpr int64_t entryGiB = int64_t(1) << 30;

} // namespace

TEST_F(PsdEntryFiles, AFileReadsAsItsBytesDoWholeCutOrChanged) {
    // The file route reads only the sections' bytes: a file whose lengths run
    // past its end, or whose merged image is cut, must read as the whole does.
    const fs::path p = dir / "read.psd";
    for (const auto& [name, bytes] : entryFuzzSeeds()) {
        // Writes the whole seed afresh, since the loop over cuts at the end of the last pass left
        // the file empty.
        file("read.psd", bytes);
        ASSERT_EQ(entryFromFile(p), entryFromBytes(bytes)) << name;
        // Every byte of the header and the section lengths, then a third of the rest.
        for (size_t at = 0; at < bytes.size(); at += at < 64 ? 1 : 3) {
            FileBytes changed = bytes;
            changed[at] ^= 0xA5;
            // Opened for reading and writing, the file keeps its other bytes and only this one is
            // replaced. The temporary stream closes at the end of the statement, so the change is
            // on disk before the next read.
            std::fstream(p, std::ios::binary | std::ios::in | std::ios::out).seekp(long(at)).put(char(changed[at]));
            ASSERT_EQ(entryFromFile(p), entryFromBytes(changed)) << name << ", byte " << at << " changed";
            // Puts the byte back, so that each read sees exactly one changed byte.
            std::fstream(p, std::ios::binary | std::ios::in | std::ios::out).seekp(long(at)).put(char(bytes[at]));
        }
        // Going from the longest cut to the shortest means that each step only shortens the same
        // file. Growing it again would fill the end with zeros instead of the seed's bytes.
        for (size_t n = bytes.size(); n-- > 0;) {
            fs::resize_file(p, n);
            ASSERT_EQ(entryFromFile(p), entryFromBytes(FileBytes(bytes.begin(), bytes.begin() + long(n))))
                << name << ", cut to " << n;
        }
    }
}

TEST_F(PsdEntryFiles, WhatFollowsTheMergedImageIsNeitherReadNorCharged) {
    std::vector<std::pair<std::string, FileBytes>> cases = entryFuzzSeeds();
    // Files the editor writes, PSD and PSB: layers, a transparent area and an
    // alpha channel, whose plane is read after the layers.
    for (const char* name : {"saved.psd", "saved.psb"}) {
        Document doc(40, 30);
        auto paper = std::make_shared<RasterLayer>();
        paper->name = "Paper";
        // The paper covers 30 of the 40 columns, so the rest of the picture stays transparent.
        paper->pixels->fill(RectI(0, 0, 30, 30), 0xFFF0E0D0);
        auto ink = std::make_shared<RasterLayer>();
        ink->name = "Ink";
        ink->pixels->fill(RectI(5, 4, 12, 9), 0xFF2040C0);
        doc.layers = {paper, ink};
        auto plane = std::make_shared<Tiles>(0xFF000000u);
        plane->fill(RectI(3, 3, 20, 10), 0xFFFFFFFFu);
        doc.channels.push_back(std::make_shared<AlphaChannel>("Kept", plane));
        std::vector<std::string> warnings;
        Psd::save(doc, dir / name, warnings);
        // The saved file joins the cases as plain bytes, so the loop below treats it just like a
        // seed.
        cases.emplace_back(name, read(dir / name));
    }
    const fs::path p = dir / "junk.psd";
    for (const auto& [name, bytes] : cases) {
        const EntryOutcome expected = entryFromBytes(bytes);
        // Two refusals with the same sentence would also compare equal, so the case must first be
        // shown to load.
        ASSERT_TRUE(expected.sentence.empty()) << name << ": " << expected.sentence;
        file("junk.psd", bytes);
        // 3 GiB of zeros after the file's end, taking no disk.
        fs::resize_file(p, bytes.size() + uint64_t(3 * entryGiB));
        EntryOutcome got;
        // The allowance is far below the 3 GiB on disk, so a load that charged for the whole file
        // would be refused. The growth of the heap shows in addition that the zeros were not read
        // into memory.
        const int64_t growth = heapuse::peakGrowthDuring([&] { got = entryFromFile(p, 16 * entryMiB); });
        EXPECT_EQ(got, expected) << name;
        // The growth tells something only where the heap can be measured; the comparison of
        // outcomes is made in any case.
        if (heapuse::heapIsMeasurable) {
            EXPECT_LT(growth, 16 * entryMiB) << name;
        }
        // Bytes in memory with junk after them read as before.
        FileBytes longer = bytes;
        longer.resize(longer.size() + 4096, 0x5A);
        EXPECT_EQ(entryFromBytes(longer), expected) << name;
    }
}

TEST_F(PsdEntryFiles, AHugeFileThatIsNoPhotoshopFileIsRefusedFromItsHeader) {
    const fs::path p = dir / "zeros.psd";
    // 3 GiB is past the range of a signed 32-bit size and 6 GiB past that of an unsigned one.
    // After a bare signature the zeros read as version 0, which is an unknown kind.
    const struct {
        const char* what;
        FileBytes start;
        int64_t size;
        std::string sentence;
    } cases[] = {
        {"3 GiB of zeros", {}, 3 * entryGiB, "This is not a Photoshop file."},
        {"6 GiB of zeros", {}, 6 * entryGiB, "This is not a Photoshop file."},
        {"a signature, then zeros", {'8', 'B', 'P', 'S'}, 3 * entryGiB,
         "This Photoshop file is of a kind this program does not know."},
        {"a header too large to open, then zeros", entryHeader(1, 300'000, 8, 3), 6 * entryGiB,
         "This Photoshop file is too large to open."},
    };
    for (const auto& c : cases) {
        file("zeros.psd", c.start);
        // Growing the file fills it with zeros, so only the given first bytes have to be written.
        fs::resize_file(p, uint64_t(c.size));
        EntryOutcome got;
        // An allowance far below the file's size: nothing of it is charged.
        const int64_t growth = heapuse::peakGrowthDuring([&] { got = entryFromFile(p, entryMiB); });
        EXPECT_EQ(got.sentence, c.sentence) << c.what;
        EXPECT_TRUE(got.warnings.empty()) << c.what;
        if (heapuse::heapIsMeasurable) {
            EXPECT_LT(growth, 4 * entryMiB) << c.what;
        }
    }
    // As the user is told it, with this computer's own allowance.
    try {
        // The file is still that of the last case, with its header of 300,000 by 300,000.
        ImageFiles::open(p);
        ADD_FAILURE() << "a file of zeros opened";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()), "zeros.psd cannot be read: This Photoshop file is too large to open.");
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
    }
    // Cutting to nothing first removes that header; growing the file again then gives zeros from
    // the first byte on.
    fs::resize_file(p, 0);
    fs::resize_file(p, uint64_t(6 * entryGiB));
    try {
        ImageFiles::open(p);
        ADD_FAILURE() << "a file of zeros opened";
    } catch (const ImageFileError& e) {
        EXPECT_EQ(std::string(e.what()), "zeros.psd cannot be read: This is not a Photoshop file.");
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
    }
}

TEST_F(PsdEntryFiles, ALayerSectionRunningPastTheFilesEndReadsAsACutFile) {
    // The layer section's length (after empty colour data and resources) made
    // to run far past the end, with the file's own bytes after it.
    auto longer = [](FileBytes bytes) {
        // The header takes 26 bytes and the two empty lengths 4 each, so the layer section's
        // length starts at byte 34. With 0x7F as its highest byte it claims at least 2,130,706,432
        // bytes.
        bytes[34] = 0x7F;
        return bytes;
    };
    PsdFile flat;
    flat.width = 3;
    flat.height = 2;
    flat.layers = {PsdLayerSpec::solid("Gone", 0, 0, 1, 1, {1, 2, 3})};
    FileBytes flatBytes = flat.build();
    // A layer count of 0 (after the layer info's length): no layers, so only
    // the merged image could be read.
    flatBytes[42] = 0, flatBytes[43] = 0;
    // With layers the file opens and only warns, because they can still be read from the bytes
    // there are. Without any, the picture would have to come from the merged image, which lies
    // behind the section's false end, so the load is refused.
    const struct {
        const char* what;
        FileBytes bytes;
        std::string sentence;
        std::vector<std::string> warnings, layers;
    } cases[] = {
        {"with layers", longer(entryLayered()), "", {"The file is cut short: some of it may be missing."},
         {"Sketch", "Ink", "Paper"}},
        {"without layers", longer(flatBytes),
         "This Photoshop file is cut short: the picture in it is incomplete and could not be read.", {}, {}},
    };
    for (const auto& c : cases) {
        // The allowance of 1 MiB would not cover the length claimed, so passing shows that only
        // bytes really in the file are charged.
        EntryOutcome got = entryFromFile(file("cut.psd", c.bytes), entryMiB);
        EXPECT_EQ(got.sentence, c.sentence) << c.what;
        EXPECT_EQ(got.warnings, c.warnings) << c.what;
        // The names come from the top down, the group before its content, which is the reverse of
        // the order in which the layers are stored.
        EXPECT_EQ(got.layers, c.layers) << c.what;
        EXPECT_EQ(got, entryFromBytes(c.bytes)) << c.what;
    }
}
