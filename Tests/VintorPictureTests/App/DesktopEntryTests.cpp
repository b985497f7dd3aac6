// The desktop entry claims exactly the types the editor opens: every readable
// row of the file-type table, and the two native types the MIME package declares.

#include "VintorEngine/Files/FileTypes.hpp"
#include "TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace vintor;

namespace {

const std::string desktopDir = (testfiles::sourceFolder() / "Sources/VintorPicture/Resources/Desktop").string();

std::set<std::string> claimedTypes() {
    std::istringstream entry(testfiles::readText(desktopDir + "/com.vintorcraft.picture.desktop"));
    std::set<std::string> types;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("MimeType=", 0) != 0) continue;
        std::istringstream list(line.substr(9));
        for (std::string type; std::getline(list, type, ';');)
            if (!type.empty()) types.insert(type);
    }
    return types;
}

// The types the MIME package defines (with a comment of their own), with their glob patterns.
std::map<std::string, std::string> declaredTypes() {
    const std::string package = testfiles::readText(desktopDir + "/com.vintorcraft.picture.xml");
    static const std::regex typeWithGlob(
        R"re(<mime-type type="([^"]+)">\s*<comment>[\s\S]*?<glob pattern="([^"]+)"/>)re");
    std::map<std::string, std::string> types;
    for (auto it = std::sregex_iterator(package.begin(), package.end(), typeWithGlob); it != std::sregex_iterator();
         ++it)
        types[(*it)[1]] = (*it)[2];
    return types;
}

// The MIME types desktops use for the table's readable picture types. A type
// that becomes readable needs its row here and in the entry.
const std::map<std::string, std::set<std::string>, std::less<>> mimeOf = {
    {"public.png", {"image/png"}},
    {"public.jpeg", {"image/jpeg"}},
    {"public.tiff", {"image/tiff"}},
    // Some databases call .heic files image/heif, others image/heic.
    {"public.heic", {"image/heic", "image/heif"}},
    {"public.heif", {"image/heif"}},
    {"public.avif", {"image/avif"}},
    {"com.compuserve.gif", {"image/gif"}},
    {"com.microsoft.bmp", {"image/bmp"}},
    {"com.microsoft.ico", {"image/vnd.microsoft.icon"}},
    {"org.webmproject.webp", {"image/webp"}},
    {"com.adobe.photoshop-image", {"image/vnd.adobe.photoshop"}},
    // The camera-raw extensions the desktop's database names.
    {"public.camera-raw-image",
     {"image/x-adobe-dng", "image/x-canon-cr2", "image/x-canon-cr3", "image/x-canon-crw", "image/x-nikon-nef",
      "image/x-nikon-nrw", "image/x-sony-arw", "image/x-sony-srf", "image/x-sony-sr2", "image/x-olympus-orf",
      "image/x-panasonic-rw2", "image/x-fuji-raf", "image/x-pentax-pef", "image/x-kodak-kdc", "image/x-kodak-dcr",
      "image/x-minolta-mrw", "image/x-sigma-x3f"}},
};

// The drawings the editor opens as new pictures of pixels.
const std::map<std::string, std::string, std::less<>> drawingMime = {
    {"com.adobe.pdf", "application/pdf"},
    {"public.svg-image", "image/svg+xml"},
};

// The types the package only adds glob patterns to, with those patterns.
std::map<std::string, std::vector<std::string>> addedGlobs() {
    const std::string package = testfiles::readText(desktopDir + "/com.vintorcraft.picture.xml");
    static const std::regex type(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
    static const std::regex glob(R"re(<glob pattern="([^"]+)"/>)re");
    std::map<std::string, std::vector<std::string>> types;
    for (auto it = std::sregex_iterator(package.begin(), package.end(), type); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[2];
        if (body.find("<comment") != std::string::npos) continue;
        auto& globs = types[(*it)[1]];
        for (auto g = std::sregex_iterator(body.begin(), body.end(), glob); g != std::sregex_iterator(); ++g)
            globs.push_back((*g)[1]);
    }
    return types;
}

} // namespace

TEST(DesktopEntry, ClaimsTheNativeTypesByTheirExtensions) {
    const auto declared = declaredTypes();
    const auto claimed = claimedTypes();
    ASSERT_EQ(declared.size(), 2u);
    std::set<std::string> patterns;
    for (const auto& [type, glob] : declared) {
        patterns.insert(glob);
        EXPECT_TRUE(claimed.contains(type)) << type;
    }
    std::set<std::string> ownPatterns;
    for (std::string_view id : {FileTypes::vcpic, FileTypes::vinpic})
        for (const auto& extension : FileTypes::byIdentifier(id)->extensions) ownPatterns.insert("*." + extension);
    EXPECT_EQ(patterns, ownPatterns);
}

TEST(DesktopEntry, ClaimsExactlyTheReadablePictureTypes) {
    auto unclaimed = claimedTypes();
    for (const auto& [type, glob] : declaredTypes()) unclaimed.erase(type);
    for (const auto& row : FileTypes::all()) {
        if (!row.readable || FileTypes::conforms(row.identifier, FileTypes::vcpic) ||
            FileTypes::conforms(row.identifier, FileTypes::vinpic))
            continue;
        const auto mime = mimeOf.find(row.identifier);
        if (mime == mimeOf.end()) {
            ADD_FAILURE() << row.identifier << " is readable but has no MIME type here nor in the desktop entry";
            continue;
        }
        for (const auto& type : mime->second) {
            EXPECT_TRUE(claimedTypes().contains(type)) << row.identifier << " as " << type;
            unclaimed.erase(type);
        }
    }
    for (const auto& [identifier, type] : drawingMime) unclaimed.erase(type);
    for (const auto& type : unclaimed) ADD_FAILURE() << "claimed but not opened: " << type;
}

// PDF and SVG files open as new pictures, so the entry offers the editor for them too.
TEST(DesktopEntry, ClaimsTheDrawingsItOpens) {
    const auto claimed = claimedTypes();
    for (const auto& row : FileTypes::all()) {
        if (row.readable || row.place(FileTypes::List::openPanel) == 0) continue;
        const auto mime = drawingMime.find(row.identifier);
        ASSERT_NE(mime, drawingMime.end()) << row.identifier << " is opened but has no MIME type here";
        EXPECT_TRUE(claimed.contains(mime->second)) << row.identifier << " as " << mime->second;
    }
    for (const auto& [identifier, type] : drawingMime)
        EXPECT_GT(FileTypes::byIdentifier(identifier)->place(FileTypes::List::openPanel), 0) << identifier;
}

// The package adds the names the desktop's database lacks to the types they
// belong to: .psb to Photoshop documents and .jfif to JPEG; only to types the
// entry claims, and nothing else to them.
TEST(DesktopEntry, AddsTheMissingNamesToTypesItClaims) {
    const auto added = addedGlobs();
    const std::map<std::string, std::vector<std::string>> expected = {
        {"image/jpeg", {"*.jfif"}},
        {"image/vnd.adobe.photoshop", {"*.psb"}},
    };
    EXPECT_EQ(added, expected);
    for (const auto& [type, globs] : added) EXPECT_TRUE(claimedTypes().contains(type)) << type;
    // The Photoshop row reads .psb files as the type the glob goes to.
    EXPECT_EQ(FileTypes::forExtension("psb")->identifier, FileTypes::photoshop);
}
