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

// The MIME package's types with their glob patterns.
std::map<std::string, std::string> declaredTypes() {
    const std::string package = testfiles::readText(desktopDir + "/com.vintorcraft.picture.xml");
    static const std::regex typeWithGlob(R"re(<mime-type type="([^"]+)">[\s\S]*?<glob pattern="([^"]+)"/>)re");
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
};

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
    for (const auto& type : unclaimed) ADD_FAILURE() << "claimed but not opened: " << type;
}
